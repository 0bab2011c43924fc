#include <QtTest>

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBar>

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

    ZqGCode g;
    ZqGToolsTableModel model{&g};
    ZqDataWidget widget;
};

} // namespace

// The table widget: one edit fills the selected cells of its column, the
// column chooser opens on a header, and tool bars ask for the current row
// and column.
class tst_ZqDataWidget : public QObject
{
    Q_OBJECT
private slots:
    void fillSelection_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QVariantList>("diameters");
        QTest::newRow("Enter fills the column") << int(Qt::Key_Return) << QVariantList{6.0, 2, 6.0, 6.0, 7};
        // The next cell's editor is still open when the table goes: the
        // sanitizers see whether its close reaches a widget half gone.
        QTest::newRow("Tab fills it too") << int(Qt::Key_Tab) << QVariantList{6.0, 2, 6.0, 6.0, 7};
        QTest::newRow("Escape fills nothing") << int(Qt::Key_Escape) << QVariantList{1, 2, 3, 4, 7};
    }

    // Selected: D of tools 1, 3 and 4, H of tool 2, the "all" cell of tool 1;
    // the GCode cell of tool 7 cannot be selected. D of tool 1 is edited.
    void fillSelection()
    {
        QFETCH(int, key);
        QFETCH(QVariantList, diameters);
        ToolTable t;
        t.select({t.cell(0, 1), t.cell(2, 1), t.cell(3, 1), t.cell(1, 2), t.cell(0, 3), t.cell(4, 0)});
        t.view()->selectionModel()->setCurrentIndex(t.cell(0, 1), QItemSelectionModel::NoUpdate);
        QSignalSpy toolWrites(&t.g, &ZqGCode::changedTool);
        t.view()->edit(t.cell(0, 1));
        auto *editor = t.view()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText("6");
        QTest::keyClick(editor, Qt::Key(key));
        const auto shown = [&t] {
            QVariantList d;
            for (int tool : {1, 2, 3, 4, 7})
                d << t.g.getTool(tool).value("D");
            return d;
        };
        // The delegate commits Enter from the event loop; the editor goes then.
        const QPointer<QLineEdit> closing(editor);
        QTRY_VERIFY(!closing);
        QCOMPARE(shown(), diameters);
        QCOMPARE(t.g.getTool(2).value("H"), QVariant(20));
        QVERIFY(!t.g.getTool(1).contains("all"));
        QCOMPARE(t.g.getTool(7).value("GCode"), QVariant("T7"));
        // One write per filled cell.
        QCOMPARE(toolWrites.count(), key == Qt::Key_Escape ? 0 : 3);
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
