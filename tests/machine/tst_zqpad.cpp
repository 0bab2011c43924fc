/*
 * Checks the speed profiles: reading them from text, writing them back, saving them and changing
 * the loaded one. A pad holds a list of named profiles and, after Load, a working profile, which
 * getData returns for an empty name. Speed and acceleration changes act on the working profile,
 * and several are limited by the values it was loaded with. The tests of text and saving take
 * their rows from the function of the same name ending in _data.
 */
#include "zqpad.h"

#include <QtTest>
#include <limits>

class tst_ZqPad : public QObject
{
    Q_OBJECT
private slots:
    void fromString_data();
    void fromString();
    void saveRules_data();
    void saveRules();
    void saveTT();
    void scaling();
    void acceleration();
    void lookups();
};

// What the lenient reading makes of a text, what the configuration's check
// says of it (empty: every profile taken as it stands), and the text written
// back, with every digit a value needs.
void tst_ZqPad::fromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("problem");
    // The older form is separated by spaces and has the maximum speed before the acceleration: 200
    // is Vma and 50 is Aac, and they swap places when written back.
    QTest::newRow("older form") << "main 0 200 50 -60" << "main,0,50,200,-60" << "";
    QTest::newRow("trailing separator") << "main,0,100,100,-100;" << "main,0,100,100,-100"
                                        << "not of the form name,Vst,Aac,Vma,Ade at \"\"";
    // An empty text still gives one profile, nameless and with default values, while the empty
    // piece after a trailing separator adds none.
    QTest::newRow("empty text") << "" << ",0,100,100,-100" << "not of the form name,Vst,Aac,Vma,Ade at \"\"";
    // The first profile of a name wins; the later one is dropped.
    QTest::newRow("repeated name") << "a,1,2,3,-4;a,5,6,7,-8" << "a,1,2,3,-4"
                                   << "wrong in the profile \"a\": it is given twice";
    QTest::newRow("not numbers") << "m,x,y,z,w" << "m,0,0,0,0" << "wrong in the profile \"m\": \"x\" is not a number";
    // Reading keeps values that break the rules, here a start of 5 above a maximum of 4; only the
    // check reports them.
    QTest::newRow("start above max") << "m,5,100,4,-100" << "m,5,100,4,-100"
                                     << "wrong in the profile \"m\": the start speed Vst is above the maximum speed Vma";
    QTest::newRow("deceleration 0") << "m,0,100,4,0" << "m,0,100,4,0"
                                    << "wrong in the profile \"m\": the deceleration Ade is not below 0";
    QTest::newRow("large speed") << "main,0,100,1000000,-100;b,0.5,1e-05,2,-3"
                                 << "main,0,100,1e+06,-100;b,0.5,1e-05,2,-3" << "";
    QTest::newRow("more digits than six") << "main,0.1234567,1234.56789,99.87654321,-2345.6789"
                                          << "main,0.1234567,1234.56789,99.87654321,-2345.6789" << "";
}

void tst_ZqPad::fromString()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QFETCH(QString, problem);
    ZqPad pad;
    pad.fromString(text);
    QCOMPARE(pad.toString(), written);
    QCOMPARE(ZqPad::textProblem(text), problem);
}

void tst_ZqPad::saveRules_data()
{
    const double inf = std::numeric_limits<double>::infinity();
    // The columns follow the arguments of SaveAD, Vma before Aac, unlike the written text, where
    // Aac comes first.
    QTest::addColumn<double>("Vst");
    QTest::addColumn<double>("Vma");
    QTest::addColumn<double>("Aac");
    QTest::addColumn<double>("Ade");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("valid") << 0.0 << 100.0 << 100.0 << -100.0 << true;
    QTest::newRow("deceleration 0") << 0.0 << 100.0 << 100.0 << 0.0 << false;
    QTest::newRow("start above max") << 150.0 << 100.0 << 100.0 << -100.0 << false;
    QTest::newRow("infinite acceleration") << 0.0 << 100.0 << inf << -100.0 << false;
    // Every comparison with NaN is false, so a plain test for start above maximum would let it
    // through.
    QTest::newRow("NaN speed") << 0.0 << std::nan("") << 100.0 << -100.0 << false;
    QTest::newRow("infinite deceleration") << 0.0 << 100.0 << 100.0 << -inf << false;
}

void tst_ZqPad::saveRules()
{
    QFETCH(double, Vst);
    QFETCH(double, Vma);
    QFETCH(double, Aac);
    QFETCH(double, Ade);
    QFETCH(bool, accepted);
    ZqPad pad;
    // The second profile shows that a save replaces its own entry in place and leaves its
    // neighbour alone.
    pad.fromString("main,0,10,20,-30;other,0,1,2,-3");
    QCOMPARE(pad.SaveAD(Vst, Vma, Aac, Ade, "main"), accepted);
    const QString expected = accepted ? dataPad{Vst, Vma, Aac, Ade, "main"}.toString() + ";other,0,1,2,-3"
                                      : "main,0,10,20,-30;other,0,1,2,-3";
    QCOMPARE(pad.toString(), expected);
    // An accepted save also makes the profile current; a refused one leaves the name empty, as
    // nothing was loaded.
    QCOMPARE(pad.getName(), accepted ? QString("main") : QString());
}

void tst_ZqPad::saveTT()
{
    ZqPad pad;
    QVERIFY(pad.SaveTT(0, 100, 0.5, 0.25, "p"));
    // The times become rates: 100 / 0.5 = 200 up and -100 / 0.25 = -400 down.
    QCOMPARE(pad.getData("p").Aac, 200.0);
    QCOMPARE(pad.getData("p").Ade, -400.0);
    QVERIFY(!pad.SaveTT(0, 100, 0, 0.25, "q"));
    QVERIFY(!pad.SaveTT(0, 100, 0.5, 0, "q"));
    QVERIFY(!pad.SaveTT(0, 100, std::nan(""), 0.5, "q"));
    QVERIFY(!pad.SaveTT(0, 100, std::numeric_limits<double>::infinity(), 0.5, "q"));
    // None of the refused calls may leave a partly made profile behind.
    QVERIFY(!pad.findData("q"));
}

void tst_ZqPad::scaling()
{
    ZqPad pad;
    pad.fromString("main,5,100,100,-100");
    QVERIFY(pad.Load("main"));
    QVERIFY(pad.setSpeed(3));
    QCOMPARE(pad.getData(QString()).Vma, 3.0);
    // The start speed of 5 is pulled down with the maximum, so that it doesn't exceed 3.
    QCOMPARE(pad.getData(QString()).Vst, 3.0);
    QVERIFY(!pad.setSpeed(200));
    QVERIFY(pad.setSpePer(50));
    // The percentage is taken of the loaded values, not of the 3 set before: 50 % of 100 is 50,
    // and of 5 is 2.5.
    QCOMPARE(pad.getData(QString()).Vma, 50.0);
    QCOMPARE(pad.getData(QString()).Vst, 2.5);
    QVERIFY(pad.addSpeK(0.5));
    QVERIFY(pad.addSpeK(0.5));
    // Factors build on each other: 50 * 0.5 * 0.5 = 12.5.
    QCOMPARE(pad.getData(QString()).Vma, 12.5);
    // Refused although 12.5 * 1.5 = 18.75 would still be below the loaded 100.
    QVERIFY(!pad.addSpeK(1.5));
}

void tst_ZqPad::acceleration()
{
    ZqPad pad;
    pad.fromString("main,0,100,100,-100");
    QVERIFY(pad.Load("main"));
    QVERIFY(pad.setAcc(50));
    QCOMPARE(pad.getData(QString()).Ade, -50.0);
    QVERIFY(pad.setAcc(25));
    QCOMPARE(pad.getData(QString()).Aac, 25.0);
    QCOMPARE(pad.getData(QString()).Ade, -50.0);
    // 60 is refused although the profile was loaded with 100: the earlier reductions count here.
    QVERIFY(!pad.setAcc(60));
    QVERIFY(pad.setAccPer(150));
    // 150 % is capped at the loaded acceleration, which also undoes the earlier reductions.
    QCOMPARE(pad.getData(QString()).Aac, 100.0);
    QVERIFY(pad.setAccVT(0, 2));
    // The speed change over the time: (100 - 0) / 2 = 50.
    QCOMPARE(pad.getData(QString()).Aac, 50.0);
}

void tst_ZqPad::lookups()
{
    ZqPad pad;
    pad.fromString("main,0,1,2,-3");
    // Set to true first, so the false checked below must come from the call.
    bool ok = true;
    // With nothing loaded, an empty name gives the default profile with its Vma of 100, not the
    // stored one with 2.
    QCOMPARE(pad.getData(QString(), &ok).Vma, 100.0);
    QVERIFY(!ok);
    QCOMPARE(pad.getData("main", &ok).Vma, 2.0);
    QVERIFY(ok);
    QVERIFY(pad.Load(QString()));
    QCOMPARE(pad.getName(), QString());
    QVERIFY(!pad.Load("absent"));
}

QTEST_GUILESS_MAIN(tst_ZqPad)
#include "tst_zqpad.moc"
