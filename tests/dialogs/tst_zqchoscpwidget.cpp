/*
 * Drives a channel source selector against a simulated controller and checks both what it shows
 * and what it sends. Most tests hand the module a made-up reply with the offer; the last one has
 * the module ask the simulator. A selector built afterwards fills its boxes from that offer, and
 * changes in the boxes go out as commands. The simulator's receive log and state lines tell what
 * arrived, so a round trip comes before they are read. One device serves the whole class, which is
 * why each test first puts its own offer in place.
 */
#include <QtTest>

#include "simdevice.h"
#include "zqchoscpwidget.h"
#include "zqmoduleaxis.h"
#include "zqmoduleioput.h"
#include "zqmoduleoscp.h"

namespace {

// The sources sent for `channel`, as "kind index item" in hex, in order.
QStringList sourcesSent(SimProcess &sim, int channel)
{
    // A matching line has exactly seven bytes: a leading one that is not looked at, 11, 02, the
    // channel, and the three that are kept. For channel 2, a line ending in "11 02 02 01 05 02"
    // gives "01 05 02".
    QStringList sent;
    // The log is compared as text, so the channel needs the same form: two upper-case hex digits,
    // with 10 becoming "0A".
    const QString ch = QStringLiteral("%1").arg(channel, 2, 16, QLatin1Char('0')).toUpper();
    for (const QString &hex : sim.logged("rx")) {
        const QStringList bytes = hex.split(' ');
        if (bytes.size() == 7 && bytes.at(1) == QLatin1String("11") && bytes.at(2) == QLatin1String("02")
            && bytes.at(3) == ch)
            sent << bytes.mid(4).join(' ');
    }
    return sent;
}

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

using Offer = QList<QPair<int, int>>;

} // namespace

// The channel selector over the simulated controller: the offered kinds and
// data kinds, the index ranges, and the source each change sends.
class tst_ZqChOscpWidget : public QObject
{
    Q_OBJECT
private:
    SimDevice d;
    ZqModuleOscp *oscp() const { return d.module<ZqModuleOscp>(ZqModule::typeMOscp); }

    // The controller's offer as its reply brings it.
    void offer(const Offer &pairs)
    {
        // One code byte, then two bytes per pair: {{1, 0}, {6, 0}} becomes the code, 1, 0, 6, 0.
        // An empty offer is the code alone.
        QByteArray reply(1, char(ZqModuleOscp::replySources));
        for (const auto &p : pairs)
            reply.append(char(p.first)).append(char(p.second));
        oscp()->readCommand(reply);
    }

private slots:
    void initTestCase() { QVERIFY(d.start(testAddress())); }
    void init()
    {
        // The round trip comes first so that traffic left from the previous test is in the log
        // before it is cleared.
        QVERIFY(d.roundTrip());
        d.sim.control("log clear");
    }

    void offeredKinds_data()
    {
        QTest::addColumn<Offer>("pairs");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<bool>("indexEnabled");
        QTest::addColumn<int>("indexMax");
        // Kinds are expected in order of first appearance, here 1, 6, 13, 4. The second {1, 0}
        // must add neither a kind nor a data entry, while {6, 11} still joins the earlier {6, 0}.
        const Offer mixed{{1, 0}, {1, 2}, {6, 0}, {1, 0}, {13, 2}, {4, 0}, {6, 11}};
        const QStringList kinds{"typeEInput", "typeEAxis", "typeEPlanner", "typeEEncoder"};
        QTest::newRow("inputs, deduplicated") << mixed << "typeEInput" << kinds
                                              << QStringList{"dataIOPut_now", "dataIOPut_enable"} << true << 6;
        QTest::newRow("axes") << mixed << "typeEAxis" << kinds << QStringList{"dataAxis_pos", "dataAxis_outPid"}
                              << true << -2;
        QTest::newRow("planner index fixed at 0") << mixed << "typeEPlanner" << kinds
                                                  << QStringList{"dataPlanner_Fsum"} << true << 0;
        QTest::newRow("no rule: index off, no names") << mixed << "typeEEncoder" << kinds
                                                      << QStringList{"no initial"} << false << -1;
        QTest::newRow("a number its kind does not name") << Offer{{2, 9}} << "typeEOutput"
                                                         << QStringList{"typeEOutput"} << QStringList{""} << true << 12;
    }
    void offeredKinds()
    {
        QFETCH(Offer, pairs);
        QFETCH(QString, kind);
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, data);
        QFETCH(bool, indexEnabled);
        QFETCH(int, indexMax);
        offer(pairs);
        ZqChOscpWidget selector(oscp(), 1);
        QCOMPARE(selector.ui.groupBox->title(), QStringLiteral("Channel 2"));
        QCOMPARE(items(selector.ui.cbElement), kinds);
        selector.ui.cbElement->setCurrentText(kind);
        QCOMPARE(items(selector.ui.cbTypeData), data);
        QCOMPARE(selector.ui.sbIndex->isEnabled(), indexEnabled);
        // The number of axes comes from the running device, so the row carries -2 as a marker. A
        // row with -1 stays negative and skips the check of the maximum.
        if (indexMax == -2)   // the last axis
            indexMax = d.module<ZqModuleAxis>(ZqModule::typeMAxis)->getCount() - 1;
        if (indexMax >= 0)
            QCOMPARE(selector.ui.sbIndex->maximum(), indexMax);
    }

    // Unchecked, every change sends "no source"; checked, the choice.
    void sendsTheSource()
    {
        offer({{1, 0}, {1, 2}, {6, 0}});
        ZqChOscpWidget selector(oscp(), 2);
        selector.ui.cbElement->setCurrentIndex(1);
        selector.ui.sbIndex->setValue(3);
        QVERIFY(d.roundTrip());
        const QStringList unchecked = sourcesSent(d.sim, 2);
        QVERIFY(unchecked.size() >= 2);
        // The filter looks for a substring, but each entry is just three bytes long, so a match
        // means the whole entry is zero.
        QCOMPARE(unchecked.filter("00 00 00").size(), unchecked.size());
        d.sim.control("log clear");
        selector.ui.groupBox->setChecked(true);
        selector.ui.cbElement->setCurrentIndex(0);
        selector.ui.sbIndex->setValue(5);
        // The data box is set last because its list depends on the chosen kind. Kind 1 was offered
        // with items 0 and 2, so position 1 is item 2.
        selector.ui.cbTypeData->setCurrentIndex(1);
        QVERIFY(d.roundTrip());
        // Each change may send its own command, so only the last one has to hold the complete
        // choice.
        QCOMPARE(sourcesSent(d.sim, 2).last(), QStringLiteral("01 05 02"));
        QVERIFY(d.state("oscp channel 2").endsWith("kind=1 index=5 item=2"));
        selector.ui.groupBox->setChecked(false);
        QVERIFY(d.roundTrip());
        QVERIFY(d.state("oscp channel 2").endsWith("kind=0 index=0 item=0"));
    }

    // The same offer again keeps the list and rebuilds the choices; an
    // empty one leaves nothing to choose and a checked channel sends kind 0.
    void newOffers()
    {
        offer({{1, 0}, {6, 0}});
        ZqChOscpWidget selector(oscp(), 0);
        selector.ui.groupBox->setChecked(true);
        selector.ui.cbElement->setCurrentIndex(1);
        // The second kind is selected at this point, so finding position 0 afterwards shows that
        // the choices were really rebuilt.
        offer({{1, 0}, {6, 0}});
        QCOMPARE(items(selector.ui.cbElement), (QStringList{"typeEInput", "typeEAxis"}));
        QCOMPARE(selector.ui.cbElement->currentIndex(), 0);
        d.sim.control("log clear");
        offer({});
        QCOMPARE(selector.ui.cbElement->count(), 0);
        QCOMPARE(selector.ui.cbTypeData->count(), 0);
        QVERIFY(!selector.ui.sbIndex->isEnabled());
        QVERIFY(d.roundTrip());
        // Only the kind byte is compared; the index and item sent with it are left open.
        QCOMPARE(sourcesSent(d.sim, 0).last().left(2), QStringLiteral("00"));
    }

    // The controller's own offer, as the module asks for it.
    void offerFromTheController()
    {
        // The spy is connected before the request, so the answer cannot arrive unseen.
        QSignalSpy offered(oscp(), &ZqModuleOscp::changedSource);
        oscp()->getAvaibleSource();
        QVERIFY(offered.wait(eventWaitMs));
        ZqChOscpWidget selector(oscp(), 0);
        QVERIFY(items(selector.ui.cbElement).contains("typeEInput"));
        QVERIFY(items(selector.ui.cbElement).contains("typeEAxis"));
    }
};

QTEST_MAIN(tst_ZqChOscpWidget)
#include "tst_zqchoscpwidget.moc"
