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

    // The questions take only 1 to 105: a key typed outside them is refused
    // in the question, and no system is written, G54 least of all.
    void typedSystemOutsideIsRefused_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::newRow("copy to 0") << "copy to..." << 1 << "0";
        QTest::newRow("swap with 0") << "swap" << 1 << "0";
        QTest::newRow("swap with 106") << "swap" << 0 << "106";
    }
    void typedSystemOutsideIsRefused()
    {
        QFETCH(QString, entry);
        QFETCH(int, row);
        QFETCH(QString, typed);
        const QList<int> keys = t.gcode()->getDataSC().keys();
        QList<QVariantMap> records;
        for (int key : keys)
            records << t.gcode()->getSC(key);
        QSignalSpy changed(t.gcode(), &ZqGCode::changedSC);
        decltype(t)::Typed seen;
        t.typeKey(this, typed, &seen);
        t.run(row, entry);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(t.gcode()->getDataSC().keys(), keys);
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(t.gcode()->getSC(keys.at(i)), records.at(i));
        QVERIFY(seen.okGreyed);
        QVERIFY(seen.stayedOpen);
    }

    void swapWithinTheSystems()
    {
        whenOpen<ZqEnterNum>(this, [&](ZqEnterNum *d) {
            QCOMPARE(d->ui.label->text(), QString("Enter index sc:"));
            QCOMPARE(d->ui.doubleSpinBox->minimum(), 1.0);
            QCOMPARE(d->ui.doubleSpinBox->maximum(), 105.0);
            d->ui.doubleSpinBox->setValue(105);
            d->accept();
        });
        t.run(0, "swap");
        QCOMPARE(t.gcode()->getDataSC().keys(), (QList<int>{1, 2, 105, 110}));
        QCOMPARE(t.gcode()->getSC(105).value("X"), QVariant(1));
        QCOMPARE(t.gcode()->getSC(1).value("X"), QVariant());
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
