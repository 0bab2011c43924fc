#include <QtTest>

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

#include "modalanswer.h"
#include "whenopen.h"
#include "zqdatawidget.h"
#include "zqeditheaderdialog.h"
#include "zqgcode.h"
#include "zqgtoolstablemodel.h"
#include "zqtbardata.h"

namespace {

// Tools 1 to 4 and 7, columns GCode, D, H, all.
struct ToolTable
{
    ToolTable()
    {
        for (int t : {1, 2, 3, 4, 7})
            g.setTool(t, {{"D", t}, {"H", t * 10}});
        widget.setModel(&model);
        widget.setHeadersTable("GCode,D,H,all");
        widget.resize(500, 400);
        widget.show();
    }
    QTableView *view() { return widget.ui.tableViewData; }
    QModelIndex cell(int row, int column) { return model.index(row, column); }
    void select(std::initializer_list<QModelIndex> cells)
    {
        for (const QModelIndex &c : cells)
            view()->selectionModel()->select(c, QItemSelectionModel::Select);
    }

    // Types into the cell's editor and ends the edit with `key`; the editor,
    // which goes once the delegate has committed from the event loop.
    QPointer<QLineEdit> type(const QModelIndex &at, const QString &text, Qt::Key key)
    {
        view()->edit(at);
        auto *editor = view()->viewport()->findChild<QLineEdit *>();
        opened = editor;
        if (!editor)
            return nullptr;
        editor->setText(text);
        QTest::keyClick(editor, key);
        return editor;
    }

    ZqGCode g;
    ZqGToolsTableModel model{&g};
    ZqDataWidget widget;
    bool opened = false;   // the last type() found an editor
};

} // namespace

// The table widget: one edit fills the selected cells of its column once
// the operator agrees, a refused one fills nothing, the column chooser
// opens on a header, and tool bars ask for the current row and column.
class tst_ZqDataWidget : public QObject
{
    Q_OBJECT
private slots:
    // Selected: D of tools 1, 3 and 4, H of tool 2, the "all" cell of tool 1;
    // the GCode cell of tool 7 cannot be selected. D of tool 1 is edited: the
    // operator is asked first whether the rows of tools 3 and 4 take it too.
    void fillSelection_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");   // to the question; 0: none is asked
        QTest::addColumn<QVariantList>("diameters");
        QTest::addColumn<int>("writes");
        QTest::newRow("Enter, the rows agreed") << int(Qt::Key_Return) << int(QMessageBox::Yes)
                                                << QVariantList{6.0, 2, 6.0, 6.0, 7} << 3;
        QTest::newRow("Enter, the edited cell only") << int(Qt::Key_Return) << int(QMessageBox::No)
                                                     << QVariantList{6.0, 2, 3, 4, 7} << 1;
        // The next cell's editor is still open when the table goes: the
        // sanitizers see whether its close reaches a widget half gone. It
        // commits its unchanged H as the question takes the focus.
        QTest::newRow("Tab fills it too") << int(Qt::Key_Tab) << int(QMessageBox::Yes)
                                          << QVariantList{6.0, 2, 6.0, 6.0, 7} << 4;
        QTest::newRow("Escape fills nothing") << int(Qt::Key_Escape) << 0 << QVariantList{1, 2, 3, 4, 7} << 0;
    }

    void fillSelection()
    {
        QFETCH(int, key);
        QFETCH(int, answer);
        QFETCH(QVariantList, diameters);
        QFETCH(int, writes);
        ToolTable t;
        t.select({t.cell(0, 1), t.cell(2, 1), t.cell(3, 1), t.cell(1, 2), t.cell(0, 3), t.cell(4, 0)});
        t.view()->selectionModel()->setCurrentIndex(t.cell(0, 1), QItemSelectionModel::NoUpdate);
        QSignalSpy toolWrites(&t.g, &ZqGCode::changedTool);
        QStringList asked;
        ModalAnswer<QMessageBox> question([&asked, answer](QMessageBox *box) {
            asked << box->windowTitle() + ": " + box->text();
            box->button(QMessageBox::StandardButton(answer ? answer : QMessageBox::No))->click();
        });
        const QPointer<QLineEdit> closing = t.type(t.cell(0, 1), "6", Qt::Key(key));
        QVERIFY(t.opened);
        QTRY_VERIFY(!closing);
        if (answer)
            QTRY_COMPARE(asked.size(), 1);
        QCoreApplication::processEvents();
        const auto shown = [&t] {
            QVariantList d;
            for (int tool : {1, 2, 3, 4, 7})
                d << t.g.getTool(tool).value("D");
            return d;
        };
        QCOMPARE(asked, answer ? QStringList{"Fill the selected cells: Write 6.000 into the column D of these other "
                                             "selected rows as well: 3, 4?"}
                               : QStringList{});
        QCOMPARE(shown(), diameters);
        QCOMPARE(t.g.getTool(2).value("H"), QVariant(20));
        QVERIFY(!t.g.getTool(1).contains("all"));
        QCOMPARE(t.g.getTool(7).value("GCode"), QVariant("T7"));
        // One write per cell written.
        QCOMPARE(toolWrites.count(), writes);
    }

    // What the interpreter or the table's file could not take is refused at
    // the cell: the operator is told why, the cell keeps its value and no
    // other selected cell is written.
    void refusedEntry_data()
    {
        QTest::addColumn<int>("column");   // 1 D, 2 H or the third of `headers`
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("headers");
        QTest::newRow("text") << 2 << "xyz" << "T1, H: \"xyz\" is not a number" << "";
        QTest::newRow("negative diameter") << 1 << "-5" << "T1, D: \"-5\" is a negative diameter" << "";
        QTest::newRow("beyond the bound") << 2 << "1e12"
                                          << "T1, H: \"1e12\" is out of range (-1000000000 to 1000000000)" << "";
        QTest::newRow("overflow") << 2 << "1e400" << "T1, H: \"1e400\" is not a finite number" << "";
        QTest::newRow("infinity") << 1 << "inf" << "T1, D: \"inf\" is not a finite number" << "";
        QTest::newRow("not a number") << 2 << "nan" << "T1, H: \"nan\" is not a finite number" << "";
        QTest::newRow("10 kB of text") << 2 << QString(10240, 'x')
                                       << "T1, H: \"" + QString(40, 'x') + "...\" is not a number" << "";
        // A column the file would read as no column of the table, and a
        // text the file could not give back.
        QTest::newRow("length column in small letters") << 2 << "25"
                                                        << "T1, h: the column \"h\" is unknown (the table has \"H\")"
                                                        << "GCode,D,h,all";
        QTest::newRow("barcode framing") << 2 << "\x02T1\x03"
                                         << "T1, Name: the column \"Name\": \"\x02T1\x03\" holds the control character "
                                            "U+0002, which the file cannot hold"
                                         << "GCode,D,Name,all";
        QTest::newRow("letters outside the code page") << 2 << QString::fromUtf8("Fräser")
                                                       << QString::fromUtf8("T1, Name: the column \"Name\": \"Fräser\" holds the "
                                                                            "character \"ä\" (U+00E4), which the code page "
                                                                            "Windows-1251 of the file does not hold")
                                                       << "GCode,D,Name,all";
    }

    void refusedEntry()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, why);
        QFETCH(QString, headers);
        ToolTable t;
        if (!headers.isEmpty())
            t.widget.setHeadersTable(headers);
        const QString shown = t.model.data(t.cell(0, column)).toString();
        t.select({t.cell(0, column), t.cell(2, column)});
        t.view()->selectionModel()->setCurrentIndex(t.cell(0, column), QItemSelectionModel::NoUpdate);
        const ZqData before = t.g.getDataTools();
        QStringList told;
        ModalAnswer<QMessageBox> box([&told](QMessageBox *b) {
            told << b->windowTitle() + ": " + b->text();
            b->done(QMessageBox::Ok);
        });
        const QPointer<QLineEdit> closing = t.type(t.cell(0, column), typed, Qt::Key_Return);
        QVERIFY(t.opened);
        QTRY_VERIFY(!closing);
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(told.first(), "Entry refused: " + why + "\nThe cell keeps its value.");
        QCOMPARE(t.g.getDataTools().getData(1), before.getData(1));
        QCOMPARE(t.g.getDataTools().getData(3), before.getData(3));
        QCOMPARE(t.model.data(t.cell(0, column)).toString(), shown);
    }

    void currentRowAndColumn()
    {
        ZqDataWidget bare;
        QCOMPARE(bare.curData(), QString("no model"));
        QCOMPARE(bare.curIndex(), -1);
        ToolTable t;
        QCOMPARE(t.widget.curIndex(), -1);
        QCOMPARE(t.widget.curData(), QString());
        t.view()->setCurrentIndex(t.cell(4, 2));
        QCOMPARE(t.widget.curIndex(), 7);
        QCOMPARE(t.widget.curData(), QString("H"));
        QCOMPARE(t.widget.getHeaderTable(), QStringList({"GCode", "D", "H", "all"}));
    }

    void headerDoubleClickOpensTheChooser()
    {
        ToolTable t;
        t.widget.setSupportStr("<b>help</b>");
        QStringList source, shown;
        QString info;
        whenOpen<ZqEditHeaderDialog>(this, [&](ZqEditHeaderDialog *d) {
            for (int i = 0; i < d->ui.listWidgetSrc->count(); ++i)
                source << d->ui.listWidgetSrc->item(i)->text();
            for (int i = 0; i < d->ui.listWidgetShow->count(); ++i)
                shown << d->ui.listWidgetShow->item(i)->text();
            info = d->ui.labelInfo->text();
            d->ui.listWidgetShow->clear();
            d->reject();
        });
        QHeaderView *header = t.view()->horizontalHeader();
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, 5));
        QCOMPARE(source.value(0), QString("all"));
        QVERIFY(source.contains("index") && source.contains("H"));
        QCOMPARE(shown, QStringList({"GCode", "D", "H", "all"}));
        QCOMPARE(info, QString("<b>help</b>"));
        QCOMPARE(t.widget.getHeaderTable(), shown);
    }

    void toolBarIsBoundAndDocked()
    {
        ToolTable t;
        auto *bar = new ZqTBarData(QString(), nullptr);
        auto *plain = new QToolBar;
        QCOMPARE(bar->curIndex(), -1);
        t.widget.addToolBar(bar);
        t.widget.addToolBar(plain);
        QCOMPARE(bar->parentWidget(), &t.widget);
        QCOMPARE(t.widget.ui.vLayout->indexOf(t.view()), 0);
        QCOMPARE(t.widget.ui.vLayout->indexOf(bar), 1);
        QCOMPARE(t.widget.ui.vLayout->indexOf(plain), 2);
        t.view()->setCurrentIndex(t.cell(1, 1));
        QCOMPARE(bar->curIndex(), 2);
        QCOMPARE(bar->curData(), QString("D"));
    }
};

QTEST_MAIN(tst_ZqDataWidget)
#include "tst_zqdatawidget.moc"
