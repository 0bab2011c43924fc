/*
 * Exercises the G-code interpreter as scripts see it. One test walks the Qt meta-object to fix the
 * callable signatures and their order. The next evaluates script text against a wrapped
 * interpreter and checks the effect from C++, then loads a G-code line and lets the script read
 * that back. The last calls the same kind of setters from C++ to show which row the "current" tool
 * or system resolves to. Each test builds its own interpreter, but inside a test the statements
 * build on each other, so their order matters.
 */
#include <QtTest>

#include "gcodefixture.h"

#include <QScriptEngine>

using namespace gcodefixture;

class tst_ZqGCodeScript : public QObject
{
    Q_OBJECT
private slots:
    void scriptMethods();
    void scriptDrivesInterpreter();
    void currentToolAndSystem();
};

// Every method scripts call on GCODE, in the order they are declared.
void tst_ZqGCodeScript::scriptMethods()
{
    // The strings are in the normalized form indexOfMethod() looks for: no spaces, no const or
    // reference. A shorter form such as pop() beside pop(bool) has a meta-object entry of its own
    // and so needs its own string here.
    const QStringList methods = {
        "addValueCurTool(QString,double)", "setCurTool(int)", "getCurTool()", "setOffsetTool(int)",
        "setOffsetTool()", "getOffsetTool()", "setXDiam(bool)", "setXDiam()", "isXDiam()", "removeTool(int)",
        "setDataTool(int,QString,QVariant)", "setDataCurTool(QString,QVariant)", "removeSC(int)",
        "setDataSC(int,QString,QVariant)", "setDataCurSC(QString,QVariant)", "isContainsDataTool(int,QString)",
        "isContainsDataSC(int,QString)", "isContainsDataCurTool(QString)", "isContainsDataCurSC(QString)",
        "getDataToolNum(int,QString,double)", "getDataToolStr(int,QString,QString)",
        "getDataCurToolNum(QString,double)", "getDataCurToolStr(QString,QString)",
        "getDataSCNum(int,QString,double)", "getDataSCStr(int,QString,QString)", "getDataCurSCNum(QString,double)",
        "getDataCurSCStr(QString,QString)", "setRotSC(int,double)", "setRotCurSC(double)",
        "calcRotSC(int,double,double)", "calcRotCurSC(double,double)", "getRotSC(int)", "getRotCurSC()",
        "setHTool(int,double)", "setDTool(int,double)", "getT()", "setT(double)", "getSC()", "setSC(int)",
        "getSCGStr(int)", "getSCGStr()", "getTGStr(int)", "getTGStr()", "getValue(QString)", "getGSC()",
        "getHTool(int)", "getDTool(int)", "isGCode(int)", "push()", "pop(bool)", "pop()", "clearPush()",
        "readToolFile(QString)", "writeToolFile(QString)", "readSCFile(QString)", "writeSCFile(QString)",
        "clearG59Values()", "isValidG59Value(int)", "getG59Value(int,double)", "getFeed()", "getOverrideFeed()",
        "setOverrideFeed(double)", "isOverrideFeed()", "setPositionG28(QString,double)",
        "getPositionG28(QString)", "setOffsetBackLongDrill(double)", "setOffsetBackLongDrill()",
        "getOffsetBackLongDrill()"};
    const QMetaObject *meta = &ZqGCode::staticMetaObject;
    // indexOfMethod() gives -1 for an unknown signature, so starting at -1 lets the single test i
    // > previous catch both a missing method and one declared out of order.
    int previous = -1;
    for (const QString &m : methods) {
        const int i = meta->indexOfMethod(m.toLatin1().constData());
        QVERIFY2(i > previous, qPrintable(m));
        previous = i;
    }
    for (const char *s : {"changedF()", "changedTool(int)", "changedSC(int)"})
        QCOMPARE(meta->method(meta->indexOfSignal(s)).methodType(), QMetaMethod::Signal);
}

void tst_ZqGCodeScript::scriptDrivesInterpreter()
{
    ZqGCode g;
    QScriptEngine engine;
    // The engine wraps the object without owning it. The interpreter is declared before the
    // engine, so it outlives the wrapper when the test returns.
    engine.globalObject().setProperty("GCODE", engine.newQObject(&g));
    QSignalSpy tools(&g, &ZqGCode::changedTool);
    // A script exception is only printed here. It fails the test through a later check of the
    // state or of the returned value.
    auto eval = [&](const QString &code) {
        const QScriptValue v = engine.evaluate(code);
        if (engine.hasUncaughtException())
            qWarning() << engine.uncaughtException().toString();
        return v;
    };

    // The script sets state; a line read afterwards uses it.
    eval("GCODE.setSC(2); GCODE.setDataCurSC('X', 100); GCODE.setDataTool(3, 'H', 12.5);"
         "GCODE.setOffsetBackLongDrill(-1); GCODE.setOffsetBackLongDrill(0.25); GCODE.setT(2.2);"
         "GCODE.setOverrideFeed(750); GCODE.setPositionG28('z', 40)");
    // setSC(2) ran first in the script, so setDataCurSC() wrote X into row 2 and not into the
    // system active before.
    QCOMPARE(g.getActivSC(), 2);
    QCOMPARE(g.getOffsetSC(2).x, 100.0);
    QCOMPARE(g.getHTool(3), 12.5);
    QCOMPARE(g.state().ofstBackLongDrill, 0.25);
    // The script passed 2.2 and 3 comes back: a fraction goes up to the next tool number, not to
    // the nearest.
    QCOMPARE(g.getT(), 3);
    QCOMPARE(g.getFeed(), 750.0);
    QCOMPARE(g.state().positionG28.z, 40.0);
    QVERIFY(tools.count() >= 3);

    QCOMPARE(g.loadStr("G43 H3 G1 X10 Z-1 G59 V4 F9.5"), QString());
    // H is 3 on the loaded line, and row 3 holds the length 12.5 set by the script; with X10 that
    // gives 22.5.
    QCOMPARE(eval("GCODE.getHTool(GCODE.getValue('H')) + GCODE.getValue('X')").toNumber(), 22.5);
    QCOMPARE(eval("GCODE.isGCode(43) && !GCODE.isGCode(5000) && GCODE.isOverrideFeed()").toBool(), true);
    // The line stored 9.5 under number 4, and the true of isValidG59Value() counts as 1, giving
    // 10.5. A value not found would give the default -1 plus 0.
    QCOMPARE(eval("GCODE.getG59Value(4, -1) + GCODE.isValidG59Value(4)").toNumber(), 10.5);
    // "G55" followed by the number 55, joined as text. G59 with V stored a value and left system 2
    // active.
    QCOMPARE(eval("GCODE.getSCGStr() + GCODE.getGSC()").toString(), QString("G5555"));

    // Stack and modal codes from the script.
    eval("GCODE.push(); GCODE.setXDiam()");
    QVERIFY(!g.isXDiam()); // milling ignores G7
    g.state().typeCode = 1;
    eval("GCODE.setXDiam(); GCODE.setOffsetTool(); GCODE.clearG59Values()");
    QVERIFY(g.isXDiam());
    QVERIFY(!g.isValidG59Value(4));
    // The state was pushed before G7 took effect, so the pop brings back radius programming.
    eval("GCODE.pop()");
    QVERIFY(!g.isXDiam());
    QCOMPARE(eval("GCODE.getOffsetTool()").toInt32(), 0);

    // A text the table's file could not give back: false to the script,
    // the reason to the operator, the row as it was.
    QSignalSpy refused(&g, &ZqGCode::refusedEntry);
    QCOMPARE(eval("GCODE.setDataTool(2, 'Name', '\\x02T2 drill 8\\x03')").toBool(), false);
    QCOMPARE(eval(QString::fromUtf8("GCODE.setDataCurSC('Name', 'Fräser')")).toBool(), false);
    QCOMPARE(eval("GCODE.setDataTool(2, 'Name', 'T2 drill 8')").toBool(), true);
    // The third write was taken, so it adds no signal to the two refusals.
    QCOMPARE(refused.count(), 2);
    QVERIFY(refused.at(0).at(0).toString().contains("U+0002"));
    QVERIFY(refused.at(1).at(0).toString().contains("U+00E4"));
    QCOMPARE(g.getDataTool(2, "Name", QVariant()).toString(), QStringLiteral("T2 drill 8"));
    QVERIFY(!g.isContainsDataSC(g.getActivSC(), "Name"));
}

void tst_ZqGCodeScript::currentToolAndSystem()
{
    ZqGCode g;
    g.setGCode(54);
    g.setRotSC(1, 5);
    QCOMPARE(g.loadStr("T7"), QString());
    g.setCurTool(3);
    g.setDataCurTool("D", 6); // the programmed T, not the current tool
    QCOMPARE(g.getDataToolNum(7, "D", 0), 6.0);
    QVERIFY(!g.isContainsDataCurTool("D"));
    QCOMPARE(g.getCurTool(), 3);
    // A negative current tool hands over to the programmed T, here 7, so the D stored above
    // becomes readable through the current-tool getters.
    g.setCurTool(-1);
    QCOMPARE(g.getCurTool(), 7);
    QCOMPARE(g.getDataCurToolStr("D", "none"), QString("6"));

    const ZqData tools = g.getDataTools();
    g.setDataCurSC("Rot", 30);
    QCOMPARE(g.getRotCurSC(), 30.0);
    QCOMPARE(g.getDataCurSCNum("Rot", 0), 30.0);
    QCOMPARE(g.getDataCurSCStr("Missing", "dflt"), QString("dflt"));
    QVERIFY(g.isContainsDataCurSC("Rot"));
    QCOMPARE(g.getDataTools().count(), tools.count());
    g.setRotCurSC(0);
    g.setRotPointSC(1, 0, pt(0, 0, 0));
    g.setRotPointSC(1, 1, pt(1, 0, 0));
    // The base point is (0,0) and the check point (1,0), a direction of 0 degrees. The measured
    // point (0,1) lies at 90 degrees from the base, and the difference is the rotation.
    QCOMPARE(g.calcRotCurSC(0, 1), 90.0);
}

// Runs on a QCoreApplication, so the test needs no display. The include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_ZqGCodeScript)
#include "tst_zqgcodescript.moc"
