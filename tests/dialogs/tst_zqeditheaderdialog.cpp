/*
 * Operates the column chooser ZqEditHeaderDialog on a tool table model with the columns A to E
 * over a ZqGCode that has one tool. The dialog offers the known keys in one list and keeps the
 * shown columns, in order, in a second. The buttons change that second list, and accept() hands it
 * to the model, which passes it on to the tool data of the ZqGCode.
 */
#include <QtTest>

#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "whenopen.h"
#include "zqeditheaderdialog.h"
#include "zqgcode.h"
#include "zqgtoolstablemodel.h"

namespace {

QStringList texts(const QListWidget *list)
{
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t << list->item(i)->text();
    return t;
}

} // namespace

// The column chooser: insert, order, remove and accept the shown columns.
class tst_ZqEditHeaderDialog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The model is built on this object through a plain pointer, so ownership stays with g.
        g = std::make_unique<ZqGCode>();
        // The keys of the tool appear among the keys offered, which is why "Diam" can be chosen
        // without being a column.
        g->setTool(1, {{"D", 1}, {"H", 2}, {"Diam", 3}});
        model = std::make_unique<ZqGToolsTableModel>(g.get());
        model->setHeaders("A,B,C,D,E");
    }

    void listsAtOpening()
    {
        ZqEditHeaderDialog d(model.get());
        // The first seven entries are compared in order, two fixed ones and the present columns;
        // of the keys after them the test asks just for "Diam".
        QCOMPARE(texts(d.ui.listWidgetSrc).mid(0, 7), QStringList({"all", "index", "A", "B", "C", "D", "E"}));
        QVERIFY(texts(d.ui.listWidgetSrc).contains("Diam"));
        QCOMPARE(texts(d.ui.listWidgetShow), QStringList({"A", "B", "C", "D", "E"}));
    }

    void moveUpAndDown_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("after");
        // The selection follows the entry that moves: E goes up from row 4 to row 3 and stays
        // current. At either end a move changes nothing.
        QTest::newRow("up on the first") << 0 << "pbUp" << QStringList{"A", "B", "C", "D", "E"} << 0;
        QTest::newRow("down on the last") << 4 << "pbDown" << QStringList{"A", "B", "C", "D", "E"} << 4;
        QTest::newRow("up on the last") << 4 << "pbUp" << QStringList{"A", "B", "C", "E", "D"} << 3;
        QTest::newRow("down on the second") << 1 << "pbDown" << QStringList{"A", "C", "B", "D", "E"} << 2;
        // Removing C at row 2 leaves row 2 current, which is now D, so repeated clicks remove one
        // entry after another.
        QTest::newRow("remove") << 2 << "pbRemove" << QStringList{"A", "B", "D", "E"} << 2;
        QTest::newRow("clear") << 2 << "pbClear" << QStringList() << -1;
    }

    void moveUpAndDown()
    {
        QFETCH(int, current);
        QFETCH(QString, button);
        QFETCH(QStringList, shown);
        QFETCH(int, after);
        ZqEditHeaderDialog d(model.get());
        d.ui.listWidgetShow->setCurrentRow(current);
        // The data rows give object names, so they must match the names in the dialog's form.
        d.findChild<QPushButton *>(button)->click();
        QCOMPARE(texts(d.ui.listWidgetShow), shown);
        QCOMPARE(d.ui.listWidgetShow->currentRow(), after);
    }

    void insertGoesAboveTheCurrentEntry()
    {
        ZqEditHeaderDialog d(model.get());
        d.ui.pbClear->click();
        // Looked up by text, because the position of a tool key in the offered list is not fixed
        // by these tests.
        d.ui.listWidgetSrc->setCurrentRow(texts(d.ui.listWidgetSrc).indexOf("H"));
        d.ui.pbInsert->click();
        QCOMPARE(texts(d.ui.listWidgetShow), QStringList({"H"}));
        // H stays current through both inserts. D goes above it, then "all" (row 0 of the offered
        // keys) also goes directly above it, which gives D, all, H.
        d.ui.listWidgetShow->setCurrentRow(0);
        d.ui.listWidgetSrc->setCurrentRow(texts(d.ui.listWidgetSrc).indexOf("D"));
        d.ui.pbInsert->click();
        d.ui.listWidgetSrc->setCurrentRow(0);
        d.ui.pbInsert->click();
        QCOMPARE(texts(d.ui.listWidgetShow), QStringList({"D", "all", "H"}));
        QCOMPARE(d.ui.listWidgetShow->currentItem()->text(), QString("H"));
    }

    void newKeyWarnsWhenNotUnique_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("warned");
        QTest::newRow("a key of the table") << "D" << true;
        QTest::newRow("a new key") << "Tq" << false;
    }

    void newKeyWarnsWhenNotUnique()
    {
        QFETCH(QString, key);
        QFETCH(bool, warned);
        ZqEditHeaderDialog d(model.get());
        // With the shown list empty, a warning about D can't come from a duplicate among the shown
        // columns; the key is compared with those of the table.
        d.ui.pbClear->click();
        QString warning;
        whenOpen<QInputDialog>(this, [&](QInputDialog *input) {
            input->setTextValue(key);
            // The handler for the warning is registered from inside the first one, before the
            // input is accepted, because the warning follows that step. It is left out when no box
            // is expected.
            if (warned)
                whenOpen<QMessageBox>(this, [&](QMessageBox *box) {
                    warning = box->text();
                    box->accept();
                });
            input->accept();
        });
        d.ui.pbInsertNew->click();
        // The warning doesn't stop the insertion: a key that is not unique is added as well.
        QCOMPARE(texts(d.ui.listWidgetShow), QStringList({key}));
        QCOMPARE(warning, warned ? key + " is not unique" : QString());
        d.accept();
        QCOMPARE(model->getHeaders(), QStringList({key}));
        QCOMPARE(model->data(model->index(0, 0), Qt::BackgroundRole).isValid(), false);
    }

    void cancelledKeyAddsNothing()
    {
        ZqEditHeaderDialog d(model.get());
        whenOpen<QInputDialog>(this, [](QInputDialog *input) { input->reject(); });
        d.ui.pbInsertNew->click();
        QCOMPARE(texts(d.ui.listWidgetShow).size(), 5);
    }

    void acceptSetsTheColumns_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("three") << QStringList{"GCode", "D", "all"} << QStringList{"GCode", "D", "all"};
        // Accepting an empty list doesn't leave the table without columns but brings back the
        // default set.
        QTest::newRow("none: the default") << QStringList()
                                           << QStringList{"GCode", "Diam", "D", "H", "Xo", "Yo", "Zo", "all"};
    }

    void acceptSetsTheColumns()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, columns);
        ZqEditHeaderDialog d(model.get());
        // Fills the list directly, so this test covers accept() apart from the buttons.
        d.ui.listWidgetShow->clear();
        d.ui.listWidgetShow->addItems(shown);
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(model->getHeaders(), columns);
        QCOMPARE(g->getDataTools().getShowHeaders(), columns);
    }

private:
    std::unique_ptr<ZqGCode> g;
    std::unique_ptr<ZqGToolsTableModel> model;
};

QTEST_MAIN(tst_ZqEditHeaderDialog)
#include "tst_zqeditheaderdialog.moc"
