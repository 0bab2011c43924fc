#include <QtTest>

#include "tabfixture.h"
#include "whenopen.h"
#include "zqdatascwidget.h"
#include "zqenternum.h"
#include "zqgsctablemodel.h"

// The row menu of the coordinate-system tab: the active system, and records
// stored only under the systems 1 to 105, so a swap loses nothing.
class tst_ZqDataSCWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(t.start()); }
    void cleanupTestCase() { t.stop(); }

    // G54, G55 and system 110, which a file may hold but no G word selects.
    void init()
    {
        ZqData systems;
        systems.setData(1, {{"X", 1}, {"GCode", "G54"}});
        systems.setData(2, {{"X", 2}, {"GCode", "G55"}});
        systems.setData(110, {{"X", 110}, {"GCode", "G154 P104"}});
        t.gcode()->setDataSC(systems);
        t.gcode()->setSC(1);
    }

    void menuEntries()
    {
        std::unique_ptr<QMenu> menu(t.tab->createRowMenu(0));
        QCOMPARE(t.entries(menu.get()), QStringList({"set current SC", "copy to...", "copy", "[paste]", "swap", "close"}));
    }

    void setCurrentSC()
    {
        QSignalSpy changed(t.gcode(), &ZqGCode::changedSC);
        t.run(0, "set current SC");
        QCOMPARE(changed.count(), 0);
        t.run(1, "set current SC");
        QCOMPARE(t.gcode()->getSC(), 2);
        QCOMPARE(t.gcode()->getSCGStr(), QString("G55"));
        t.run(2, "set current SC");
        QCOMPARE(t.gcode()->getSC(), 2);
    }

    // The questions offer only 1 to 105.
    void swapStaysWithinTheSystems_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("partner");
        QTest::addColumn<QList<int>>("systems");
        QTest::newRow("0 typed is 1") << 1 << 0 << 1 << QList<int>{1, 2, 110};
        QTest::newRow("106 typed is 105") << 0 << 106 << 105 << QList<int>{1, 2, 105, 110};
    }

    void swapStaysWithinTheSystems()
    {
        QFETCH(int, row);
        QFETCH(int, typed);
        QFETCH(int, partner);
        QFETCH(QList<int>, systems);
        const int key = t.gcode()->getDataSC().getKeyAt(row);
        const QVariant x = t.gcode()->getSC(key).value("X");
        const QVariant partnerX = t.gcode()->getSC(partner).value("X");
        QString question;
        whenOpen<ZqEnterNum>(this, [&](ZqEnterNum *d) {
            question = d->ui.label->text();
            QCOMPARE(d->ui.doubleSpinBox->minimum(), 1.0);
            QCOMPARE(d->ui.doubleSpinBox->maximum(), 105.0);
            d->ui.doubleSpinBox->setValue(typed);
            d->accept();
        });
        t.run(row, "swap");
        QCOMPARE(question, QString("Enter index sc:"));
        QCOMPARE(t.gcode()->getDataSC().keys(), systems);
        QCOMPARE(t.gcode()->getSC(partner).value("X"), x);
        QCOMPARE(t.gcode()->getSC(key).value("X"), partnerX);
    }

    // A record outside the systems asks nothing and stays where it is.
    void noSwapFromOutsideTheSystems()
    {
        bool asked = false;
        {
            QObject watching;
            whenOpen<ZqEnterNum>(&watching, [&asked](ZqEnterNum *d) {
                asked = true;
                d->reject();
            });
            // A question would be answered inside the run.
            t.run(2, "swap");
        }
        QVERIFY(!asked);
        QCOMPARE(t.gcode()->getSC(110).value("X"), QVariant(110));
    }

    void copyToAnotherSystem()
    {
        whenOpen<ZqEnterNum>(this, [](ZqEnterNum *d) {
            d->ui.doubleSpinBox->setValue(7);
            d->accept();
        });
        t.run(1, "copy to...");
        QCOMPARE(t.gcode()->getSC(7).value("X"), QVariant(2));
        QCOMPARE(t.gcode()->getSC(7).value("GCode"), QVariant("G154 P1"));
        QCOMPARE(t.gcode()->getSC(2).value("X"), QVariant(2));
    }

private:
    TabFixture<ZqDataSCWidget, ZqGSCTableModel> t;
};

QTEST_MAIN(tst_ZqDataSCWidget)
#include "tst_zqdatascwidget.moc"
