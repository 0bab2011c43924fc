/*
 * Checks how the settings of ZqGCode are written to and read from one XML element. Writing is
 * compared as whole text, reading field by field against a state filled with known values
 * beforehand. The last test joins both directions by loading one object from the text of another
 * and writing it again.
 */
#include <QtTest>

#include "gcodefixture.h"
#include "xmlhelpers.h"

using namespace gcodefixture;

class tst_ZqGCodeXml : public QObject
{
    Q_OBJECT
private slots:
    void writeSettings();
    void readSettings_data();
    void readSettings();
    void settingsRoundTrip();
};

void tst_ZqGCodeXml::writeSettings()
{
    ZqGCode g;
    // With -1 here, the curTool of 4 in the output can only come from setting T.
    g.state().curTool = -1;
    g.setValue('T', 4);
    g.state().maxErrorIJK = 0.0125;
    g.state().strRunProgram = "G90 <G54>";
    // The text is compared whole, so the order of the attributes counts as well. strInit and
    // typeCode show the defaults of a new object.
    QCOMPARE(writeXml(&g, "GCode"),
             QString("<GCode ofstBackLongDrill=\"1\" strRunProgram=\"G90 &lt;G54&gt;\" "
                     "strInit=\"G64 P0.05 Q0.05\" curTool=\"4\" typeCode=\"0\" maxErrorIJK=\"0.0125\"/>"));
}

// An absent attribute has two outcomes, as the first row shows: the back-off, the run text and
// typeCode fall back to 0 or empty, while curTool and maxErrorIJK keep their 6 and 0.5.
void tst_ZqGCodeXml::readSettings_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<double>("back");
    QTest::addColumn<QString>("runText");
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<int>("curTool");
    QTest::addColumn<double>("maxError");
    QTest::addColumn<QList<int>>("toolSignals");

    using L = QList<int>;
    // Before each row: ofstBackLongDrill 3, strRunProgram "old", typeCode 2,
    // curTool 6, maxErrorIJK 0.5.
    QTest::newRow("init text only") << "<GCode strInit=\"G64 P0.2 Q0.3\"/>" << 0.0 << "" << 0 << 6 << 0.5 << L{};
    QTest::newRow("all") << "<GCode ofstBackLongDrill=\"2.5\" strRunProgram=\"G91\" strInit=\"\" curTool=\"5\" "
                            "typeCode=\"1\" maxErrorIJK=\"0.01\"/>"
                         << 2.5 << "G91" << 1 << 5 << 0.01 << L{5};
    // Damage: nothing of the element is taken.
    QTest::newRow("negative back-off") << "<GCode strRunProgram=\"G91\" ofstBackLongDrill=\"-2\"/>" << 3.0 << "old" << 2
                                       << 6 << 0.5 << L{};
    // The run text is good and stands before the bad number, yet it must not be taken, so nothing
    // may be stored until the whole element has been read.
    QTest::newRow("unreadable number") << "<GCode strRunProgram=\"G91\" typeCode=\"y\"/>" << 3.0 << "old" << 2 << 6 << 0.5
                                       << L{};
    QTest::newRow("no such dialect") << "<GCode typeCode=\"3\" curTool=\"5\"/>" << 3.0 << "old" << 2 << 6 << 0.5 << L{};
    // Qt's conversion from text to double accepts "nan", so a successful conversion alone does not
    // make the value usable.
    QTest::newRow("error not a number") << "<GCode maxErrorIJK=\"nan\"/>" << 3.0 << "old" << 2 << 6 << 0.5 << L{};
}

void tst_ZqGCodeXml::readSettings()
{
    QFETCH(QString, element);
    QFETCH(double, back);
    QFETCH(QString, runText);
    QFETCH(int, typeCode);
    QFETCH(int, curTool);
    QFETCH(double, maxError);
    QFETCH(QList<int>, toolSignals);

    ZqGCode g;
    ZqGCodeState &s = g.state();
    s.ofstBackLongDrill = 3;
    s.strRunProgram = "old";
    s.typeCode = 2;
    s.curTool = 6;
    s.maxErrorIJK = 0.5;
    // The spy starts after curTool is preset to 6, so it records what reading causes: one 5 in the
    // row that changes the tool.
    QSignalSpy tools(&g, &ZqGCode::changedTool);
    readXml(&g, element);
    QCOMPARE(s.ofstBackLongDrill, back);
    QCOMPARE(s.strRunProgram, runText);
    QCOMPARE(s.typeCode, typeCode);
    QCOMPARE(s.curTool, curTool);
    QCOMPARE(s.maxErrorIJK, maxError);
    QCOMPARE(spied(tools), toolSignals);
}

// The init text runs last, under the dialect read from the same element.
void tst_ZqGCodeXml::settingsRoundTrip()
{
    ZqGCode a;
    a.state().typeCode = 1;
    a.state().strInit = "G7 G64 P0.2 Q0.3";
    a.state().ofstBackLongDrill = 0.75;
    a.setCurTool(8);
    ZqGCode b;
    readXml(&b, writeXml(&a, "GCode"));
    QCOMPARE(writeXml(&b, "GCode"), writeXml(&a, "GCode"));
    // G7 stands only in the init text, so diameter mode in b proves that the text was run and not
    // just stored.
    QVERIFY(b.isXDiam());
    // The P value passes through single precision. 0.2f widened to double differs from 0.2 by
    // about 3e-9, too much for QCOMPARE on doubles.
    QCOMPARE(b.state().smoothG64P, double(0.2f));
}

QTEST_GUILESS_MAIN(tst_ZqGCodeXml)
#include "tst_zqgcodexml.moc"
