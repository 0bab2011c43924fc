/*
 * Tests a single ZqGDrive: its settings in XML, its GName, its backlash arithmetic and its touch
 * move. The round trip and the touch run on the axes of one MachineSim, started before the first
 * test and shared. The other tests pass a null axis module and check what the drive works out by
 * itself.
 */
#include "machinesim.h"
#include "threadspy.h"
#include "zqgdrive.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtTest>

class tst_ZqGDrive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void configurationRoundTrip();
    void letter();
    void backlash();
    void touch();
    void touchRefusesUnknownStep();

private:
    MachineSim m;
};

void tst_ZqGDrive::initTestCase()
{
    QVERIFY2(m.start(), "the simulator did not start");
}

// Builds the layout of the configuration text, ZqGDrive elements inside one Drive element, so that
// the result can be read again. The caller writes each element's start and end around
// writeXMLData().
static QString writeDrives(const QList<ZqGDrive *> &drives)
{
    QString text;
    QXmlStreamWriter w(&text);
    w.writeStartElement("Drive");
    for (ZqGDrive *d : drives) {
        w.writeStartElement("ZqGDrive");
        d->writeXMLData(w);
        w.writeEndElement();
    }
    w.writeEndElement();
    return text;
}

// The built-in four drives, written, read into new drives and written again.
void tst_ZqGDrive::configurationRoundTrip()
{
    const QString source =
        "<Drive>"
        "<ZqGDrive name=\"X\" indexMAxis=\"0\" type=\"0\" Dim=\"2,60,1600\" MinPosition=\"0.000\" MaxPosition=\"400.000\""
        " Position=\"12.345\" orgPosition=\"0.000\" homePosition=\"60.000\" orgSize=\"5.000\" logicFindPos=\"0\""
        " ofstSlaveAxis=\"0.1,0.2\" feedVFind1=\"5\" feedVFind2=\"5\" backDistFind=\"5\" Backlash=\"0.1\" Pad=\"main,0,1000,350,-1500\"/>"
        "<ZqGDrive name=\"Y\" indexMAxis=\"1\" type=\"0\" Dim=\"2,60,1600\" MinPosition=\"0.000\" MaxPosition=\"600.000\""
        " homePosition=\"50.000\" orgSize=\"5.000\" logicFindPos=\"0\" Pad=\"main,0,1500,400,-1500\"/>"
        "<ZqGDrive name=\"Z\" indexMAxis=\"2\" type=\"0\" Dim=\"2,60,1600\" MinPosition=\"-200.000\" MaxPosition=\"0.000\""
        " homePosition=\"50.000\" orgSize=\"5.000\" GName=\"X\" Pad=\"main,0,1500,100,-2000;mainMinus,0,2000,150,-1500\"/>"
        "<ZqGDrive name=\"A\" indexMAxis=\"3\" type=\"1\" Dim=\"2,360,6400\" homePosition=\"0.000\" orgSize=\"5.000\""
        " Pad=\"main,0,100,10,-100\"/>"
        "</Drive>";
    QList<ZqGDrive *> first, second;
    QXmlStreamReader r(source);
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("Drive"))
            continue;
        first << new ZqGDrive(QString(), m.axes());
        QVERIFY(first.last()->readXMLData(r));
        // readXMLData() leaves the reader inside the drive's element. Without the skip, the next
        // readNextStartElement() would meet that element's end, return false and stop the loop
        // after one drive.
        r.skipCurrentElement();
    }
    QCOMPARE(first.size(), 4);
    QCOMPARE(first[0]->position(), 12.345);
    // A position taken from the settings is a stored number and must not make the drive count as
    // homed.
    QVERIFY(!first[0]->isFlag(DRF_TRUPOS));
    QCOMPARE(first[0]->getOfstSlaveAxis(1), 0.2);
    QCOMPARE(first[0]->getHalfBacklash(), 0.05);
    QCOMPARE(first[2]->getGName(), QString("Z"));
    QVERIFY(first[3]->isFlag(DRF_INF));
    // The axis counts whole steps, so floor(v + 0.5) rounds to the nearest one. The count is
    // polled because it need not be there at once.
    QTRY_COMPARE(m.axis(0)->getPosition(), qint32(std::floor(12.345 / first[0]->getStepSize() + 0.5)));
    const QString written = writeDrives(first);
    QVERIFY(written.contains("MinPosition=\"-200.000\" MaxPosition=\"0.000\""));
    QVERIFY(written.contains("Backlash=\"0.1\""));
    QXmlStreamReader again(written);
    while (again.readNextStartElement()) {
        if (again.name() == QLatin1String("Drive"))
            continue;
        second << new ZqGDrive(QString(), m.axes());
        QVERIFY(second.last()->readXMLData(again));
        again.skipCurrentElement();
    }
    // Compared with the first output, not with the source: the source leaves out attributes for
    // some drives.
    QCOMPARE(writeDrives(second), written);
    for (ZqGDrive *d : first + second)
        d->setIndexModuleAxisStr(QString());
    qDeleteAll(first + second);
}

void tst_ZqGDrive::letter()
{
    // Z keeps its own letter whatever is set, while U takes the new one and stores it in upper
    // case.
    ZqGDrive z("Z", nullptr), u("U", nullptr);
    z.setGName("x");
    QCOMPARE(z.getGName(), QString("Z"));
    u.setGName("c");
    QCOMPARE(u.getGName(), QString("C"));
}

void tst_ZqGDrive::backlash()
{
    ZqGDrive d("X", nullptr);
    d.setBacklash(0.1);
    d.setBacklash(-1);
    QCOMPARE(d.getHalfBacklash(), 0.05);
    QVERIFY(d.setPosition(10));
    QVERIFY(d.setRealPosition(10));
    // The view position moves only when an edge of the band pushes it.
    const QList<QPair<double, double>> walk{{10.03, 10}, {10.2, 10.15}, {10.1, 10.15}, {10.0, 10.05}};
    // With half the backlash at 0.05, 10.03 stays inside 9.95 to 10.05 and the view remains 10.
    // Then 10.2 pushes it to 10.2 - 0.05 = 10.15, 10.1 just reaches the lower edge, and 10.0 pulls
    // it to 10.0 + 0.05 = 10.05.
    for (const auto &step : walk) {
        QVERIFY(d.setPosition(step.first));
        QCOMPARE(d.getViewPosition(), step.second);
    }
    QVERIFY(d.setPosition(10));
    // The real position may differ from the drive's 10 by no more than 0.05, so 10.04 is taken and
    // 10.2 refused.
    QVERIFY(d.setRealPosition(10.04));
    QVERIFY(!d.setRealPosition(10.2));
    QCOMPARE(d.setMovAbs(20, false), 1);   // last change plus
    QCOMPARE(d.getRealPosition(), 9.95);
    QCOMPARE(d.setMotBl(20), 1);
    // After a plus move the real position trails by 0.05, so the drive must go to 20.05 to bring
    // it to 20.
    QCOMPARE(d.nextPosition(), 20.05);
    QCOMPARE(d.setMovAbs(5, false), 1);    // last change minus
    QCOMPARE(d.getRealPosition(), 10.05);
    // The change to minus already put the real position at 10.05, so no move is needed.
    QCOMPARE(d.setMotBl(10.05), 0);
}

// A touch runs to its switch, ends out of auto mode with the latch readable,
// and gives the home input its configured action back.
void tst_ZqGDrive::touch()
{
    ZqGDrive *d = new ZqGDrive("X", m.axes());
    m.setUp(d, "0", -100, 100);
    m.bindInput(m.axis(0), ZqAxis::AXIS_inORG, 2, ZqIOPut::actInNone);
    QVERIFY(m.sensor(d, 2, 0, 10, 1000));
    ThreadSpy ended(d, &ZqDrive::autoFinished);
    d->reset();
    d->setMovTouch(1, 600, false);
    d->setMovTouch(1, 600, false);   // refused while the first runs
    d->startTask();
    QTRY_VERIFY(ended.count() == 1 && !d->isMotion());
    QVERIFY(!d->isFlag(DRF_AUTO));
    QCOMPARE(d->getTouchMode(), ZqGDrive::TouchMode::None);
    // The latch keeps the place where the switch closed, near 10. The drive may run on while it
    // stops, so its own position is only held below 11.
    QVERIFY(std::fabs(d->getLatch2Pos() - 10) < 0.05);
    QVERIFY(d->position() < 11);
    // The restored action is checked in three places: the program's own value, the simulated
    // controller's, polled because it may follow later, and the XML, where a leftover touch action
    // would be saved.
    QCOMPARE(m.axis(0)->getActIn(ZqAxis::AXIS_inORG), ZqIOPut::actInNone);
    QTRY_VERIFY(m.simState("axis 0 inORG=").contains("act=0,"));
    QString axisXml;
    QXmlStreamWriter w(&axisXml);
    w.writeStartElement("Axis");
    m.axis(0)->writeXMLData(w);
    w.writeEndElement();
    QVERIFY2(axisXml.contains("actInORG=\"0\""), qPrintable(axisXml));
    d->setIndexModuleAxisStr(QString());
    delete d;
}

// Only 0 (toward the minimum) and 1 (toward the maximum) start a touch; any
// other first step would start no move and leave the drive in auto mode.
void tst_ZqGDrive::touchRefusesUnknownStep()
{
    ZqGDrive d("X", nullptr);
    ThreadSpy messages(&d, &ZqDrive::sendMessage);
    for (int step : {-1, 2, 3, 4}) {
        d.setMovTouch(step, 600, false);
        QVERIFY(!d.isFlag(DRF_AUTO));
        QCOMPARE(d.getTouchMode(), ZqGDrive::TouchMode::None);
    }
    // One message for each refused step, with the code as its third argument. In the loop, m is a
    // recorded message and hides the simulator member.
    QCOMPARE(messages.count(), 4);
    for (const QList<QVariant> &m : qAsConst(messages))
        QCOMPARE(m.at(2).toInt(), -10);
    d.setMovTouch(0, 600, true);
    QVERIFY(d.isFlag(DRF_AUTO));
    QCOMPARE(d.getTouchMode(), ZqGDrive::TouchMode::SmoothStop);
    QCOMPARE(d.getStepAuto(), ZqDrive::AutoStep::TouchToMin);
}

QTEST_GUILESS_MAIN(tst_ZqGDrive)
#include "tst_zqgdrive.moc"
