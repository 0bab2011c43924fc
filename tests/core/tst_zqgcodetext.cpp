/*
 * Checks the texts the interpreter makes of its state: the summary of active codes, the list of
 * modal codes, the list of word values and the static help. The tests run G-code lines through the
 * fixture, or set state fields directly, and compare the text. The modal list is also fed into a
 * second interpreter, which shows what such a transfer carries over and what it leaves behind.
 */
#include <QtTest>

#include "gcodefixture.h"

using namespace gcodefixture;

class tst_ZqGCodeText : public QObject
{
    Q_OBJECT
private slots:
    void activeTextOfNewInterpreter();
    void stateTexts();
    void turningAndPolarContext();
    void valueList_data();
    void valueList();
    void contextCarriedOver();
    void helpTexts();
};

void tst_ZqGCodeText::activeTextOfNewInterpreter()
{
    ZqGCode g;
    QCOMPARE(g.getActivGCodeString(), QString("G53 G1 G17 G61 G80 G90 G94 G98 \nF0 S0 T0(0) D0 H0"));
}

void tst_ZqGCodeText::stateTexts()
{
    ZqGCode g;
    for (const char *line : {"G55 G43 G64 P0.05 Q0.05", "G51 X2", "G52 X1 Y2", "G41 G1 F250 S1200 T3 D4 H5"})
        QCOMPARE(run(g, line), QString());
    // The codes come in numeric order after the system, not as programmed. Axes left out of G51
    // read as factor 1, those left out of G52 as shift 0. The number in brackets after T is the
    // current tool, still 0 although T3 is programmed.
    QCOMPARE(g.getActivGCodeString(),
             QString("G55 G1 G17 G41 G43 G51 G64(P0.05Q0.05) G80 G90 G94 G98 "
                     "\nG51(X2 Y1 Z1)\nG52(X1 Y2 Z0)\nF250 S1200 T3(0) D4 H5"));
    // The system G55 and the G52 shift are not in this list. G51 appears twice: as a plain code,
    // and at the end with its factors.
    QCOMPARE(g.getContextGCodeList(),
             (QStringList{"G1 ", "G17 ", "G41 ", "G43 ", "G51 ", "G64 P0.05 Q0.05", "G80 ", "G90 ",
                          "G94 ", "G98 ", "G51 X2 Y1 Z1"}));

    // With a negative current tool the brackets show the programmed T instead, so T3(0) becomes
    // T3(3) below.
    g.state().curTool = -1;
    g.setOverrideFeed(500);
    QCOMPARE(run(g, "G40 G53 G61.1"), QString());
    QVERIFY(g.getActivGCodeString().startsWith("G1 G17 G43 G51 G53 G61.1 G80"));
    // An override feed replaces the programmed F250 in the text and is marked Fov.
    QVERIFY(g.getActivGCodeString().endsWith("\nFov500 S1200 T3(3) D4 H5"));
    QVERIFY(g.getContextGCodeList().contains("G61.1 "));
}

void tst_ZqGCodeText::turningAndPolarContext()
{
    ZqGCode g;
    g.state().typeCode = 1;
    QCOMPARE(run(g, "G8 G16"), QString());
    // The two texts differ on purpose of content: the list has G8 and leaves out G16, the summary
    // has G16 and leaves out G8. The space after the number keeps G8 from being confused with G80.
    QVERIFY(g.getContextGCodeList().contains("G8 "));
    QVERIFY(!g.getContextGCodeList().contains("G16 "));
    QVERIFY(!g.getActivGCodeString().contains("G8 "));
    QVERIFY(g.getActivGCodeString().contains("G16 "));

    QCOMPARE(run(g, "G7"), QString());
    QVERIFY(g.getActivGCodeString().contains("G7 "));
    // Changing the type alone hides G7 from the summary; no line is run in between.
    g.state().typeCode = 0;
    QVERIFY(!g.getActivGCodeString().contains("G7 "));
}

void tst_ZqGCodeText::valueList_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("list");

    QTest::newRow("all") << "" << "" << QStringList{"F200", "S0", "T0", "D0", "H0"};
    QTest::newRow("F and S") << "" << "FS" << QStringList{"F200", "S0"};
    // The filter is case-sensitive, so small letters select nothing.
    QTest::newRow("lower case") << "" << "fs" << QStringList{};
    // The filter only selects. T stays before H although the filter names H first.
    QTest::newRow("order kept") << "" << "HT" << QStringList{"T0", "H0"};
    // Read back as G-code: six significant digits would lose the value.
    QTest::newRow("no exponent") << "F1234567 S2500000" << "FS" << QStringList{"F1234567", "S2500000"};
}

void tst_ZqGCodeText::valueList()
{
    QFETCH(QString, line);
    QFETCH(QString, filter);
    QFETCH(QStringList, list);
    ZqGCode g;
    QCOMPARE(run(g, line), QString());
    QCOMPARE(g.getContextGValueList(filter), list);
}

void tst_ZqGCodeText::contextCarriedOver()
{
    ZqGCode a;
    for (const char *line : {"G51 X2 Y0.5", "G55 G16 G90.1 G61.1"})
        QCOMPARE(run(a, line), QString());
    ZqGCode b;
    b.setContextList(a.getContextGCodeList());
    // G61.1 sets the entry for 61 and a flag of its own, and both must arrive.
    QVERIFY(b.state().GCode[61] && b.state().GCode[ZqGCodeState::flagG61_1]);
    QCOMPARE(b.state().scaleG51, pt(2, 0.5, 1));
    // G16, G90.1 and the system G55 were active in the first interpreter but are not carried over,
    // so the second stays in system 0.
    QVERIFY(!b.state().GCode[16]);
    QVERIFY(!b.state().GCode[ZqGCodeState::flagG90_1]);
    QCOMPARE(b.getSC(), 0);

    QCOMPARE(run(a, "G64 P0.02 Q0.3"), QString());
    b.setContextList(QStringList{"X[1+]"} + a.getContextGCodeList()); // a failing entry does not stop the rest
    // G61 and G64 exclude each other: loading G64 also clears the G61 left by the first transfer.
    QVERIFY(b.state().GCode[64] && !b.state().GCode[61]);
    // The tolerances pass through single precision. 0.02f differs from 0.02 by more than QCOMPARE
    // allows for doubles, so the expected value takes the same path.
    QCOMPARE(b.state().smoothG64P, double(0.02f));
    QCOMPARE(b.state().smoothG64Q, double(0.3f));
}

void tst_ZqGCodeText::helpTexts()
{
    // Just the two ends of this long text are fixed; entries between them can change without
    // failing the test.
    QVERIFY(ZqGCode::getSupportGCode().startsWith("<b>GCode:</font></b><ol><li>P(offset tool)</li>"));
    QVERIFY(ZqGCode::getSupportGCode().endsWith("<li>G111(backlash),G112(pre backlash)</li></ol>"));
    QCOMPARE(ZqGCode::getSupportSCData(),
             QString("<b>SC Data:</font></b><ol><li> X,Y,Z,A,B,C (offset of G53)</li><li> Rot (rot SC in plane XY) "
                     "</li><li> Xrot0,Yrot0 (base point rot) </li><li> Xrot1,Yrot1 (check point rot) </li></ol>"));
    QCOMPARE(ZqGCode::getSupportToolData(),
             QString("<b>Tool Data:</font></b><ol><li> Xo,Yo,Zo (tool offset)</li><li> Xw,Yw,Zw (add tool offset) "
                     "</li><li> H,Hw (tool height) </li><li> D,Dw (tool diametr) </li></ol>"));
}

QTEST_GUILESS_MAIN(tst_ZqGCodeText)
#include "tst_zqgcodetext.moc"
