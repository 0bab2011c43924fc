/*
 * Pins down how a point of nine doubles is written as text, read back, masked, tested and
 * calculated with. Qt Test runs a test slot once per row of the slot with the same name plus
 * _data, and QFETCH takes the columns by name, so names and types must agree in both. The points
 * in rows and expected results come mainly from pt(), and the free toString() prints them when a
 * comparison fails. Components that must stay untouched start at values such as 7, 8 or 9, so that
 * a stray write shows.
 */
#include <QtTest>

#include "zqgpoint.h"

#include <cmath>
#include <limits>

namespace {
// NaN differs from each number and from itself, so no expected point holds one; such results are
// looked at through isValid(), std::isnan() or !=.
const double qnan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Axes left out are zero: pt(0, 3, 0, 0, 0, 0, 0, 4) sets y and v and leaves w at 0.
ZqGPoint pt(double x, double y, double z, double a = 0, double b = 0, double c = 0,
            double u = 0, double v = 0, double w = 0)
{
    return ZqGPoint(x, y, z, a, b, c, u, v, w);
}
}

// QCOMPARE finds this overload through the argument's type. Seventeen significant digits tell any
// two doubles apart: 0.1 + 0.2 prints as 0.30000000000000004, where six digits would show 0.3 on
// both sides of a failure.
char *toString(const ZqGPoint &p)
{
    // Qt Test frees the result with delete[], and the buffer behind qPrintable() dies with the
    // temporary string, so a qstrdup() copy is returned.
    return qstrdup(qPrintable(QString::asprintf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g",
                                                p.x, p.y, p.z, p.a, p.b, p.c, p.u, p.v, p.w)));
}

class tst_ZqGPoint : public QObject
{
    Q_OBJECT
private slots:
    void toString_data();
    void toString();
    void fromString_data();
    void fromString();
    void textRoundTrip_data();
    void textRoundTrip();
    void getSetByName_data();
    void getSetByName();
    void toGString_data();
    void toGString();
    void setMaskKeepsUVW();
    void nullAndValid_data();
    void nullAndValid();
    void arithmetic();
    void lengthAndNormalize();
    void sixDConversions();
};

// The three texts are those of toString() without an argument, with false and with true.
void tst_ZqGPoint::toString_data()
{
    QTest::addColumn<ZqGPoint>("point");
    QTest::addColumn<QString>("six");
    QTest::addColumn<QString>("three");
    QTest::addColumn<QString>("nine");
    QTest::newRow("G28 home") << pt(0, 0, 150)
        << "X 0,Y 0,Z 150,A 0,B 0,C 0" << "X 0,Y 0,Z 150"
        << "X 0,Y 0,Z 150,A 0,B 0,C 0,U 0,V 0,W 0";
    // Nine digits survive in Y and seven in Z; six significant digits would turn 123456.7 into
    // 123457. 1e-5 takes the exponent form, 0.0001 does not.
    QTest::newRow("all digits") << pt(0.1, -3.14159265, 123456.7, 1234567, 1e-5, 0.0001, 1, 2, -2.5)
        << "X 0.1,Y -3.14159265,Z 123456.7,A 1234567,B 1e-05,C 0.0001" << "X 0.1,Y -3.14159265,Z 123456.7"
        << "X 0.1,Y -3.14159265,Z 123456.7,A 1234567,B 1e-05,C 0.0001,U 1,V 2,W -2.5";
    // A whole value can take the exponent form too: 1e6 gives 1e+06 while 999999 stays plain, so
    // whatever reads this text must accept exponents.
    QTest::newRow("one million") << pt(1e6, 999999, -1e6)
        << "X 1e+06,Y 999999,Z -1e+06,A 0,B 0,C 0" << "X 1e+06,Y 999999,Z -1e+06"
        << "X 1e+06,Y 999999,Z -1e+06,A 0,B 0,C 0,U 0,V 0,W 0";
}

void tst_ZqGPoint::toString()
{
    QFETCH(ZqGPoint, point);
    QFETCH(QString, six);
    QFETCH(QString, three);
    QFETCH(QString, nine);
    QCOMPARE(point.toString(), six);
    QCOMPARE(point.toString(false), three);
    QCOMPARE(point.toString(true), nine);
}

// Texts of three, six or nine parts are accepted and fill the axes from x on; none, two or four
// are refused. The axis letters may be missing or in lower case.
void tst_ZqGPoint::fromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<ZqGPoint>("expected");
    // A refused text must leave the point as it was, so this has to equal the point that
    // fromString() below starts from.
    const ZqGPoint start = pt(9, 9, 9, 9, 9, 9, 9, 9, 9);
    QTest::newRow("two numbers") << "X 1,Y 2" << false << start;
    QTest::newRow("four numbers") << "1,2,3,4" << false << start;
    QTest::newRow("empty text") << "" << false << start;
    QTest::newRow("three bare") << "1,2,3" << true << pt(1, 2, 3, 9, 9, 9, 9, 9, 9);
    // An empty part still counts and holds its place: y becomes 0 instead of keeping its 9, and
    // the 3 still lands in z.
    QTest::newRow("empty part") << "X 1,,Z 3" << true << pt(1, 0, 3, 9, 9, 9, 9, 9, 9);
    QTest::newRow("six axis") << "X 1,Y 2,Z 150,A 4,B 5,C -6" << true << pt(1, 2, 150, 4, 5, -6, 9, 9, 9);
    QTest::newRow("nine axis") << "X 1,Y 2,Z 3,A 4,B 5,C 6,U 7,V 8,W 9.5" << true << pt(1, 2, 3, 4, 5, 6, 7, 8, 9.5);
    QTest::newRow("lower case") << "x1,y2,z3" << true << pt(1, 2, 3, 9, 9, 9, 9, 9, 9);
    // A part that is no number gives 0 and the text is still accepted, so a true result does not
    // vouch for the single values.
    QTest::newRow("not a number") << "X 1,Y foo,Z 3" << true << pt(1, 0, 3, 9, 9, 9, 9, 9, 9);
    QTest::newRow("exponents") << "X 1e+06,Y 1E-5,Z -2.5e-05" << true << pt(1e6, 1e-5, -2.5e-5, 9, 9, 9, 9, 9, 9);
}

void tst_ZqGPoint::fromString()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(ZqGPoint, expected);
    ZqGPoint p = pt(9, 9, 9, 9, 9, 9, 9, 9, 9);
    QCOMPARE(p.fromString(text), accepted);
    QCOMPARE(p, expected);
}

void tst_ZqGPoint::textRoundTrip_data()
{
    QTest::addColumn<ZqGPoint>("point");
    QTest::newRow("integers") << pt(1, -2, 3, 90, -180, 360, 4, 5, 6);
    QTest::newRow("fractions") << pt(0.125, -12.5, 1e-05, 123456, 0.333333, -99.9999, 1e+06, 7.5, -0.5);
    // 0.1 + 0.2 and 1.0 / 3 have no short decimal form; they come back as the same double only if
    // up to 17 significant digits are written.
    QTest::newRow("machine positions") << pt(1234.5678, -987.654321, 0.1 + 0.2, 359.99999, 1.0 / 3, -0.0001234, 0, 0, 0);
}

void tst_ZqGPoint::textRoundTrip()
{
    QFETCH(ZqGPoint, point);
    ZqGPoint nine;
    QVERIFY(nine.fromString(point.toString(true)));
    QCOMPARE(nine, point);

    // The sevens show that a text of six numbers leaves u, v and w alone; the eights further down
    // do the same for a, b and c with three numbers.
    ZqGPoint six = pt(0, 0, 0, 0, 0, 0, 7, 7, 7);
    QVERIFY(six.fromString(point.toString()));
    QCOMPARE(six, pt(point.x, point.y, point.z, point.a, point.b, point.c, 7, 7, 7));

    ZqGPoint three = pt(0, 0, 0, 8, 8, 8, 7, 7, 7);
    QVERIFY(three.fromString(point.toString(false)));
    QCOMPARE(three, pt(point.x, point.y, point.z, 8, 8, 8, 7, 7, 7));
}

// A name is exactly one axis letter in either case. The values are those of the point 1 to 9 in
// the test, so b gives 5; an unknown name gives 0.
void tst_ZqGPoint::getSetByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("value");
    QTest::newRow("X") << "X" << true << 1.0;
    QTest::newRow("lower b") << "b" << true << 5.0;
    QTest::newRow("W") << "W" << true << 9.0;
    QTest::newRow("Q") << "Q" << false << 0.0;
    QTest::newRow("XY") << "XY" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("X with blank") << "X " << false << 0.0;
}

void tst_ZqGPoint::getSetByName()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(double, value);
    const ZqGPoint start = pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Starts as the opposite of the expected answer, so get() must write the flag both for known
    // and for unknown names.
    bool ok = !known;
    QCOMPARE(start.get(name, &ok), value);
    QCOMPARE(ok, known);

    ZqGPoint p = start;
    p.set(name, -1);
    QCOMPARE(p.get(name), known ? -1.0 : 0.0);
    // The length of the difference shows that no other axis moved: setting b from 5 to -1 gives
    // exactly 6, and a name that is not known gives 0.
    QCOMPARE((p - start).getR(), known ? std::abs(-1 - value) : 0.0);
}

// A component of the mask that is not zero selects the word of its axis. Z, A, B and C bring a
// blank before them, X and Y do not.
void tst_ZqGPoint::toGString_data()
{
    QTest::addColumn<ZqGPoint>("point");
    QTest::addColumn<ZqGPoint>("mask");
    QTest::addColumn<QString>("words");
    QTest::newRow("xyz") << pt(10, 20.5, -3, 1, 2, 3) << pt(1, 1, 1) << "X10Y20.5 Z-3";
    QTest::newRow("all six") << pt(1, 2, 3, 4, 5, 6) << pt(1, 1, 1, 1, 1, 1) << "X1Y2 Z3 A4 B5 C6";
    // Any size or sign selects, here 2 and -1. The leading blank stays when X and Y are left out.
    QTest::newRow("z and c") << pt(1, 2, 3, 4, 5, 6) << pt(0, 0, 2, 0, 0, -1) << " Z3 C6";
    // NaN is not equal to zero, so it selects like a number.
    QTest::newRow("qnan selects") << pt(1, 2, 3) << pt(qnan, 0, 0) << "X1";
    QTest::newRow("uvw never") << pt(1, 2, 3, 4, 5, 6, 7, 8, 9) << pt(0, 0, 0, 0, 0, 0, 1, 1, 1) << "";
    // Fixed notation: no exponent (an E word), no digits lost to rounding.
    QTest::newRow("residue") << pt(10, -1.77636e-15, 2e-7) << pt(1, 1, 1) << "X10Y0 Z0";
    // Six decimals survive in Y, and 1e6 is written out in full, unlike the 1e+06 of toString().
    // Smaller remains, such as the 2e-7 of the residue row, become a plain 0 without a sign.
    QTest::newRow("decimals kept") << pt(1234.56789, -0.000125, 1e6) << pt(1, 1, 1) << "X1234.56789Y-0.000125 Z1000000";
}

void tst_ZqGPoint::toGString()
{
    QFETCH(ZqGPoint, point);
    QFETCH(ZqGPoint, mask);
    QFETCH(QString, words);
    QCOMPARE(point.toGString(mask), words);
}

// The mask clears axes among the first six where it is zero and passes u, v and w through; NaN
// keeps an axis, as in toGString().
void tst_ZqGPoint::setMaskKeepsUVW()
{
    const ZqGPoint p = pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
    QCOMPARE(p.setMask(pt(1, 0, qnan, 0, 2, 0)), pt(1, 0, 3, 0, 5, 0, 7, 8, 9));
    QCOMPARE(p.setMask(ZqGPoint()), pt(0, 0, 0, 0, 0, 0, 7, 8, 9));
    // The masked point is a new one; p itself must not change.
    QCOMPARE(p, pt(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

// The two tests cover different axes: isNull() looks at all nine, isValid() only at x to c. So w =
// 1 is enough to be not null, while an infinite u or a NaN in w still passes as valid.
void tst_ZqGPoint::nullAndValid_data()
{
    QTest::addColumn<ZqGPoint>("point");
    QTest::addColumn<bool>("null");
    QTest::addColumn<bool>("valid");
    QTest::newRow("zero") << ZqGPoint() << true << true;
    QTest::newRow("w set") << pt(0, 0, 0, 0, 0, 0, 0, 0, 1) << false << true;
    QTest::newRow("qnan y") << pt(0, qnan, 0) << false << false;
    QTest::newRow("infinite c") << pt(0, 0, 0, 0, 0, -inf) << false << false;
    QTest::newRow("infinite u") << pt(0, 0, 0, 0, 0, 0, inf) << false << true;
    QTest::newRow("qnan w") << pt(0, 0, 0, 0, 0, 0, 0, 0, qnan) << false << true;
}

void tst_ZqGPoint::nullAndValid()
{
    QFETCH(ZqGPoint, point);
    QFETCH(bool, null);
    QFETCH(bool, valid);
    QCOMPARE(point.isNull(), null);
    QCOMPARE(point.isValid(), valid);
}

void tst_ZqGPoint::arithmetic()
{
    const ZqGPoint p = pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const ZqGPoint q = pt(9, 8, 7, 6, 5, 4, 3, 2, 1);
    QCOMPARE(p + q, pt(10, 10, 10, 10, 10, 10, 10, 10, 10));
    QCOMPARE(p - q, pt(-8, -6, -4, -2, 0, 2, 4, 6, 8));
    QCOMPARE(p * 2, pt(2, 4, 6, 8, 10, 12, 14, 16, 18));
    QCOMPARE(p / 2, pt(0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5));
    QVERIFY(p != q);
    QVERIFY(!(p != pt(1, 2, 3, 4, 5, 6, 7, 8, 9)));
    // The NaN sits in w, the last axis, so this also shows that the comparison reaches that far.
    const ZqGPoint withNan = pt(0, 0, 0, 0, 0, 0, 0, 0, qnan);
    QVERIFY(withNan != withNan);
    // Dividing by zero still returns a point, and isValid() is the way to notice it afterwards.
    QVERIFY(!(p / 0).isValid());
}

// The length runs over all nine axes: 3 in y and 4 in v give 5, and normalizing divides by it to
// 0.6 and 0.8.
void tst_ZqGPoint::lengthAndNormalize()
{
    const ZqGPoint p = pt(2, 0, 0, 0, 0, 0, 0, 0, 0) + pt(0, 0, 0, 0, 0, 0, 0, 0, 1);
    QCOMPARE(p.getR(), std::sqrt(5.0));
    QCOMPARE(pt(0, 3, 0, 0, 0, 0, 0, 4).getR(), 5.0);
    QCOMPARE(pt(0, 3, 0, 0, 0, 0, 0, 4).normalize(), pt(0, 0.6, 0, 0, 0, 0, 0, 0.8));
    // A point of length zero becomes NaN rather than staying zero, so a caller that cannot take
    // NaN has to ask isNull() first.
    const ZqGPoint zero = ZqGPoint().normalize();
    QVERIFY(std::isnan(zero.x) && std::isnan(zero.w));
}

void tst_ZqGPoint::sixDConversions()
{
    ZqGPoint p = pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Zq3DPoint p3 = p.to3D();
    QCOMPARE(QVector<double>({p3.x, p3.y, p3.z}), QVector<double>({1, 2, 3}));
    const Zq6DPoint p6 = p.to6D();
    QCOMPARE(QVector<double>({p6.x, p6.y, p6.z, p6.a, p6.b, p6.c}),
             QVector<double>({1, 2, 3, 4, 5, 6}));
    // Six values go in, and u, v and w keep what they held.
    p.from6D(Zq6DPoint(-1, -2, -3, -4, -5, -6));
    QCOMPARE(p, pt(-1, -2, -3, -4, -5, -6, 7, 8, 9));
}

QTEST_GUILESS_MAIN(tst_ZqGPoint)
#include "tst_zqgpoint.moc"
