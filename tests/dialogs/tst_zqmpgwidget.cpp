#include <QtTest>

#include "simdevice.h"
#include "zqioput.h"
#include "zqmoduleioput.h"
#include "zqmodulempg.h"
#include "zqmpg.h"
#include "zqmpgwidget.h"

namespace {

// The selection commands (axis, multiplier, velocity mode) the simulator received.
QStringList selections(SimProcess &sim)
{
    QStringList sent;
    for (const QString &hex : sim.logged("rx")) {
        const QStringList bytes = hex.split(' ');
        const int code = bytes.value(2).toInt(nullptr, 16);
        if (bytes.size() == 5 && bytes.at(1) == QLatin1String("02")
            && (code == ZqMPG::cmdIndexAxis || code == ZqMPG::cmdIndexX || code == ZqMPG::cmdVmode))
            sent << bytes.mid(2).join(' ');
    }
    return sent;
}

} // namespace

// The hand-wheel selector dock over the simulated controller: the groups
// its flag bits enable, clicks and keys reaching the controller, and the
// controller's selection mirrored without being sent back.
class tst_ZqMPGWidget : public QObject
{
    Q_OBJECT
private:
    SimDevice d;
    ZqMPG *mpg() const { return d.module<ZqModuleMPG>(ZqModule::typeMMPG)->getMPG(0); }

    // The flag byte set and known to the panel, the log empty.
    void useFlags(ZqMPGWidget &panel, quint8 flags)
    {
        mpg()->setFlag(flags);
        panel.update();
        QVERIFY(d.roundTrip());
        d.sim.control("log clear");
    }

private slots:
    void initTestCase() { QVERIFY(d.start(testAddress())); }

    void groupsFollowTheFlagBits_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QList<bool>>("enabled");   // axis, multiplier, velocity mode
        QTest::newRow("all from inputs") << 0x00 << QList<bool>{false, false, false};
        QTest::newRow("axis") << 0x20 << QList<bool>{true, false, false};
        QTest::newRow("multiplier") << 0x40 << QList<bool>{false, true, false};
        QTest::newRow("velocity mode") << 0x80 << QList<bool>{false, false, true};
        QTest::newRow("all by the host, binary bits ignored") << 0xF8 << QList<bool>{true, true, true};
    }
    void groupsFollowTheFlagBits()
    {
        QFETCH(int, flags);
        QFETCH(QList<bool>, enabled);
        ZqMPGWidget panel(mpg());
        useFlags(panel, quint8(flags));
        QCOMPARE((QList<bool>{panel.ui.groupBoxAxis->isEnabled(), panel.ui.groupBoxX->isEnabled(),
                              panel.ui.groupBoxV->isEnabled()}),
                 enabled);
    }

    // Each click is one command, also on the button already checked.
    void clicksSend()
    {
        ZqMPGWidget panel(mpg());
        useFlags(panel, 0xE0);
        panel.ui.rbZ->click();
        panel.ui.rbZ->click();
        panel.ui.rbX100->click();
        panel.ui.cbVmode->click();
        panel.ui.rbOff->click();
        QVERIFY(d.roundTrip());
        QCOMPARE(selections(d.sim), (QStringList{"08 00 03", "08 00 03", "09 00 03", "0A 00 01", "08 00 00"}));
        QTRY_VERIFY(d.state("mpg 0").contains(" axis=0 x=3 vmode=1 "));
    }

    // Keys click only in a usable group; a held key sends once.
    void keys_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("axis keys") << 0x20 << "20qv" << QStringList{"08 00 02", "08 00 00"};
        QTest::newRow("only the multiplier: digits do nothing") << 0x40 << "3wqe7"
                                                              << QStringList{"09 00 02", "09 00 01", "09 00 03"};
        QTest::newRow("velocity mode toggles") << 0x80 << "v1vw" << QStringList{"0A 00 01", "0A 00 00"};
        QTest::newRow("all from inputs: nothing") << 0x00 << "1qv" << QStringList();
    }
    void keys()
    {
        QFETCH(int, flags);
        QFETCH(QString, keys);
        QFETCH(QStringList, sent);
        ZqMPGWidget panel(mpg());
        useFlags(panel, quint8(flags));
        panel.ui.cbVmode->setChecked(false);
        QTest::keyClicks(&panel, keys);
        QVERIFY(d.roundTrip());
        QCOMPARE(selections(d.sim), sent);
    }

    void heldKeyDoesNotRepeat()
    {
        ZqMPGWidget panel(mpg());
        useFlags(panel, 0x20);
        QTest::keyPress(&panel, Qt::Key_4);
        for (int i = 0; i < 5; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), true);
            QApplication::sendEvent(&panel, &repeat);
        }
        QTest::keyRelease(&panel, Qt::Key_4);
        QVERIFY(d.roundTrip());
        QCOMPARE(selections(d.sim), QStringList{"08 00 04"});
    }

    // The selection read on the controller's inputs shows in the panel,
    // and nothing goes back.
    void mirrorsWithoutEcho()
    {
        ZqMPGWidget panel(mpg());
        // Input 4 selects axis 3, input 5 the multiplier x1 and the
        // velocity mode; input 0 is always off.
        const unsigned char axis[] = {0, 0, 4, 0, 0, 0, 0, 0};
        mpg()->setInAxis(axis, 8);
        const unsigned char x[] = {5, 0, 0, 0};
        mpg()->setInX(x, 4);
        mpg()->setInVmode(5);
        for (int i = 2; i < 7; ++i)
            d.sim.control(QStringLiteral("input %1 0").arg(i));
        useFlags(panel, 0x00);
        QVERIFY(!panel.ui.groupBoxAxis->isEnabled());
        d.sim.control("input 4 1");
        QTRY_VERIFY(panel.ui.rbZ->isChecked());
        d.sim.control("input 5 1");
        QTRY_VERIFY(panel.ui.rbX1->isChecked());
        QTRY_VERIFY(panel.ui.cbVmode->isChecked());
        d.sim.control("input 5 0");
        d.sim.control("input 4 0");
        QTRY_VERIFY(panel.ui.rbOff->isChecked());
        QTRY_VERIFY(!panel.ui.cbVmode->isChecked());
        // No multiplier input is on: index 0 has no button, x1 stays.
        QVERIFY(panel.ui.rbX1->isChecked());
        QVERIFY(d.roundTrip());
        QCOMPARE(selections(d.sim), QStringList());
    }

    void withoutHandWheelDisabled()
    {
        ZqMPGWidget panel(nullptr);
        QVERIFY(!panel.isEnabled());
    }
};

QTEST_MAIN(tst_ZqMPGWidget)
#include "tst_zqmpgwidget.moc"
