/*
 * Checks a frame of three offsets x, y, z and three angles a, b, c: its text form in both
 * directions and its conversion to a matrix. The text tests start from a frame of nines, so a
 * value that was left alone can be told from one that was read. The matrix test builds the
 * expected rotation from single-axis turns.
 */
#include <QtTest>

#include "matrixcheck.h"
#include "zqframe.h"

using namespace matrixcheck;

// QCOMPARE calls this to print frames that differ. 17 significant digits tell any two doubles
// apart, and Qt Test frees the returned array, hence qstrdup.
char *toString(const ZqFrame &f)
{
    return qstrdup(qPrintable(QString::asprintf("%.17g %.17g %.17g %.17g %.17g %.17g",
                                                f.x, f.y, f.z, f.a, f.b, f.c)));
}

// QCOMPARE needs this for frames. It compares exactly, without tolerance, so a rounded digit fails
// the test.
bool operator==(const ZqFrame &l, const ZqFrame &r)
{
    return l.x == r.x && l.y == r.y && l.z == r.z && l.a == r.a && l.b == r.b && l.c == r.c;
}

class tst_ZqFrame : public QObject
{
    Q_OBJECT
private slots:
    void toString_data();
    void toString();
    void fromString_data();
    void fromString();
    void toM_data();
    void toM();
};

void tst_ZqFrame::toString_data()
{
    QTest::addColumn<ZqFrame>("frame");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << ZqFrame() << "X 0,Y 0,Z 0,A 0,B 0,C 0";
    QTest::newRow("axis direction") << ZqFrame(1, 0, 0) << "X 1,Y 0,Z 0,A 0,B 0,C 0";
    // Every digit set is kept: rounding here moved a saved frame at the next start.
    QTest::newRow("all digits") << ZqFrame(-0.5, 123.4567, 1e6, 90, -45.123456, 1e-5)
                                << "X -0.5,Y 123.4567,Z 1e+06,A 90,B -45.123456,C 1e-05";
}

void tst_ZqFrame::toString()
{
    QFETCH(ZqFrame, frame);
    QFETCH(QString, text);
    QCOMPARE(frame.toString(), text);
    // No expected text holds a 9 as a whole value, so a part that fromString() skipped would show
    // in the text made from it.
    ZqFrame back(9, 9, 9, 9, 9, 9);
    QVERIFY(back.fromString(text));
    QCOMPARE(back.toString(), text);
}

void tst_ZqFrame::fromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<ZqFrame>("expected");
    // The same nines that fromString() starts with: a refused text has to leave all six values
    // untouched.
    const ZqFrame start(9, 9, 9, 9, 9, 9);
    QTest::newRow("six") << "X 1,Y 2,Z 3,A 4,B 5,C 6" << true << ZqFrame(1, 2, 3, 4, 5, 6);
    // Three parts set the offsets alone; the angles keep their nines.
    QTest::newRow("three keeps angles") << "X 1,Y 2,Z 3" << true << ZqFrame(1, 2, 3, 9, 9, 9);
    QTest::newRow("nine is refused") << "1,2,3,4,5,6,7,8,9" << false << start;
    QTest::newRow("two is refused") << "X 1,Y 2" << false << start;
    // A capital E followed straight by a digit is not an exponent: both are dropped and "1E5"
    // gives 1, not 100000. With a sign, as in "1E-5" below, it is one.
    QTest::newRow("capital E and digit dropped") << "X 1E5,Y 0,Z 0" << true << ZqFrame(1, 0, 0, 9, 9, 9);
    QTest::newRow("lower exponent") << "X 1e+05,Y 2.5e-05,Z 0" << true << ZqFrame(1e5, 2.5e-5, 0, 9, 9, 9);
    QTest::newRow("capital E with sign") << "X 1E-5,Y 0,Z 0" << true << ZqFrame(1e-5, 0, 0, 9, 9, 9);
    // An empty part reads as 0 and keeps its place, so Z stays 3 and the text still counts as six
    // parts.
    QTest::newRow("empty part") << "X 1,,Z 3,A 4,B 5,C 6" << true << ZqFrame(1, 0, 3, 4, 5, 6);
}

void tst_ZqFrame::fromString()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(ZqFrame, expected);
    ZqFrame f(9, 9, 9, 9, 9, 9);
    QCOMPARE(f.fromString(text), accepted);
    QCOMPARE(f, expected);
}

void tst_ZqFrame::toM_data()
{
    QTest::addColumn<ZqFrame>("frame");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("zyx");  // the expected rotation order
    QTest::addColumn<bool>("rotated");
    const ZqFrame mixed(10, -20, 30.5, 30, 45, 60);
    const ZqFrame odd(-1.25, 0, 1000, -170, 12.5, 95);
    QTest::newRow("zyx mixed") << mixed << 0 << true << true;
    QTest::newRow("zyx odd") << odd << 0 << true << true;
    // At b = -90 the turns about Z and X fall on one line, and the sines and cosines are 0 or ±1,
    // where a swapped sign shows plainly.
    QTest::newRow("zyx quarter turns") << ZqFrame(1, 2, 3, 90, -90, 180) << 0 << true << true;
    QTest::newRow("xyz mixed") << mixed << 1 << false << true;
    QTest::newRow("xyz odd") << odd << 1 << false << true;
    QTest::newRow("unknown order is translation") << mixed << 2 << true << false;
}

void tst_ZqFrame::toM()
{
    QFETCH(ZqFrame, frame);
    QFETCH(int, order);
    QFETCH(bool, zyx);
    QFETCH(bool, rotated);
    // A turn by 0 is the identity, which stays the expected rotation for an unknown order.
    M3 r = rot('X', 0);
    if (rotated) {
        // The angles keep their axes in both orders, a about Z, b about Y and c about X; only the
        // sequence of the product is reversed.
        r = zyx ? rot('Z', frame.a) * rot('Y', frame.b) * rot('X', frame.c)
                : rot('X', frame.c) * rot('Y', frame.b) * rot('Z', frame.a);
    }
    // The cast lets the table pass 2 as an order, for which the offsets must still arrive while
    // the angles are ignored.
    QVERIFY(equals(frame.toM(FRAME_TYPE_ABC(order)), r, frame.x, frame.y, frame.z));
}

QTEST_GUILESS_MAIN(tst_ZqFrame)
#include "tst_zqframe.moc"
