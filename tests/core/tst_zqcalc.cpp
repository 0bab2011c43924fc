/*
 * Checks the free geometry functions: rotation matrices, angles between vectors, quaternions, bit
 * strings and the frame through three points. Matrices are held against products of rot() or axes
 * written out by hand, through equals(). Most tests read their cases from the _data function of
 * the same name, which QtTest runs first. The quaternion tests take their input from getRotMatrix,
 * so an error there shows up in them as well.
 */
#include <QtTest>

#include "matrixcheck.h"
#include "zqcalc.h"

#include <cmath>

using namespace matrixcheck;

Q_DECLARE_METATYPE(Zq3DPoint)

namespace {
// Compares each component with its sign, so -q does not match q although both stand for the same
// rotation. The scalar part comes first.
bool near(const QQuaternion &q, float w, float x, float y, float z)
{
    const float e = 1e-4f;
    const bool ok = std::abs(q.scalar() - w) < e && std::abs(q.x() - x) < e
        && std::abs(q.y() - y) < e && std::abs(q.z() - z) < e;
    if (!ok)
        qWarning() << q;
    return ok;
}
}

class tst_ZqCalc : public QObject
{
    Q_OBJECT
private slots:
    void rotMatrix_data();
    void rotMatrix();
    void angles_data();
    void angles();
    void quaternions();
    void quaternionRoundTrip_data();
    void quaternionRoundTrip();
    void bits_data();
    void bits();
    void plane_data();
    void plane();
};

void tst_ZqCalc::rotMatrix_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::newRow("none") << 0.0 << 0.0 << 0.0;
    QTest::newRow("about X") << 30.0 << 0.0 << 0.0;
    QTest::newRow("about Y") << 0.0 << -75.0 << 0.0;
    QTest::newRow("about Z") << 0.0 << 0.0 << 200.0;
    // The one row that turns about two axes, so the only one here that can tell a wrong order of
    // the factors.
    QTest::newRow("view drag, X and Y") << 2.5 << -1.5 << 0.0;
}

void tst_ZqCalc::rotMatrix()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    QVERIFY(equals(getRotMatrix(a, b, c), rot('X', a) * rot('Y', b) * rot('Z', c), 0, 0, 0));
}

void tst_ZqCalc::angles_data()
{
    QTest::addColumn<Zq3DPoint>("p");
    QTest::addColumn<Zq3DPoint>("q");
    QTest::addColumn<double>("degrees");
    QTest::newRow("equal") << Zq3DPoint(1, 2, 3) << Zq3DPoint(1, 2, 3) << 0.0;
    // A cosine rounded just past 1 would make acos return NaN; this row demands a plain 0 degrees.
    QTest::newRow("same direction, rounding past 1") << Zq3DPoint(0.7, 0.7, 0.7) << Zq3DPoint(2.1, 2.1, 2.1) << 0.0;
    QTest::newRow("opposite, rounding past -1") << Zq3DPoint(0.7, 0.7, 0.7) << Zq3DPoint(-2.1, -2.1, -2.1) << 180.0;
    QTest::newRow("perpendicular") << Zq3DPoint(1, 0, 0) << Zq3DPoint(0, 0, 5) << 90.0;
    QTest::newRow("45 degrees") << Zq3DPoint(1, 0, 0) << Zq3DPoint(1, 1, 0) << 45.0;
    QTest::newRow("zero vector") << Zq3DPoint(0, 0, 0) << Zq3DPoint(1, 0, 0) << qQNaN();
}

void tst_ZqCalc::angles()
{
    QFETCH(Zq3DPoint, p);
    QFETCH(Zq3DPoint, q);
    QFETCH(double, degrees);
    // NaN makes every comparison below false, so the bounds would fail even on the right result;
    // it needs its own check.
    if (std::isnan(degrees)) {
        QVERIFY(std::isnan(calcACos(p, q)));
        QVERIFY(std::isnan(calcAngleRad(p, q)));
        return;
    }
    QVERIFY(std::abs(calcAngleGrd(p, q) - degrees) < 1e-6);
    QVERIFY(std::abs(calcAngleRad(p, q) - degrees * M_PI / 180) < 1e-8);
    // Despite its name calcACos gives the cosine itself, not an angle: about 0.70711 for 45
    // degrees.
    QVERIFY(std::abs(calcACos(p, q) - std::cos(degrees * M_PI / 180)) < 1e-12);
}

void tst_ZqCalc::quaternions()
{
    QVERIFY(near(calcQuanternion(QMatrix4x4()), 1, 0, 0, 0));
    const QMatrix4x4 rz90 = getRotMatrix(0, 0, 90).toQMatrix4x4();
    // A quaternion holds half the angle: cos 45 = sin 45 = 0.70711 for the quarter turn.
    QVERIFY(near(calcQuanternion(rz90), 0.70711f, 0, 0, 0.70711f));
    QVERIFY(near(calcQuanternion(rz90.toGenericMatrix<3, 3>()), 0.70711f, 0, 0, 0.70711f));
    // MatrixToQuaternion returns the vector part with the opposite sign, the conjugate of what
    // calcQuanternion gives for the same matrix.
    QVERIFY(near(MatrixToQuaternion(rz90), 0.70711f, 0, 0, -0.70711f));
    // trace -1: the largest-diagonal branch
    QVERIFY(near(MatrixToQuaternion(getRotMatrix(180, 0, 0).toQMatrix4x4()), 0, 1, 0, 0));
}

void tst_ZqCalc::quaternionRoundTrip_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::newRow("small") << 10.0 << 20.0 << 30.0;
    QTest::newRow("near half turn about Y") << 0.0 << 179.0 << 0.0;
    QTest::newRow("half turn about Z") << 0.0 << 0.0 << 180.0;
    QTest::newRow("mixed large") << 150.0 << -60.0 << 120.0;
}

void tst_ZqCalc::quaternionRoundTrip()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    const QMatrix4x4 m = (getRotMatrix(a, 0, 0) * getRotMatrix(0, b, 0) * getRotMatrix(0, 0, c)).toQMatrix4x4();
    QQuaternion q = MatrixToQuaternion(m);
    // Undoes the conjugate: from (w, -v), negating w gives (-w, -v), which is the same rotation as
    // (w, v). Without it the matrix read back would be the transpose of m.
    q.setScalar(-q.scalar());
    const QMatrix3x3 back = q.toRotationMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            QVERIFY2(std::abs(back(i, j) - m(i, j)) < 1e-4, qPrintable(QString("%1,%2").arg(i).arg(j)));
}

void tst_ZqCalc::bits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("5 in 4") << 5 << 4 << "0101";
    QTest::newRow("count 0") << 5 << 0 << "";
    QTest::newRow("negative count") << 5 << -3 << "";
    // Digits beyond the 32 bits of an int are 0, not copies of the sign bit: 34 digits are two
    // zeros and 32 ones.
    QTest::newRow("-1 in 34") << -1 << 34 << "00" + QString(32, '1');
    QTest::newRow("top bit") << int(0x80000000) << 33 << "01" + QString(31, '0');
}

void tst_ZqCalc::bits()
{
    QFETCH(int, value);
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(toStringBits(value, count), text);
}

void tst_ZqCalc::plane_data()
{
    QTest::addColumn<Zq3DPoint>("p0");
    QTest::addColumn<Zq3DPoint>("p1");
    QTest::addColumn<Zq3DPoint>("p2");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVector<double>>("axes");  // columns X, Y, Z
    QTest::newRow("xy plane") << Zq3DPoint(0, 0, 0) << Zq3DPoint(1, 0, 0) << Zq3DPoint(0, 1, 0) << true
                              << QVector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // X runs from p0 to p1: (0, 2, 0) scaled to (0, 1, 0). Z is X cross (p2 - p0), (4, 0, 0)
    // scaled to (1, 0, 0), and Y is Z cross X = (0, 0, 1).
    QTest::newRow("tilted, offset") << Zq3DPoint(5, 5, 5) << Zq3DPoint(5, 7, 5) << Zq3DPoint(5, 5, 9) << true
                                    << QVector<double>{0, 1, 0, 0, 0, 1, 1, 0, 0};
    // Points on one line have no normal, so Y and Z are zero columns, yet the call still reports
    // success: ok alone does not promise a rotation.
    QTest::newRow("collinear") << Zq3DPoint(0, 0, 0) << Zq3DPoint(1, 0, 0) << Zq3DPoint(3, 0, 0) << true
                               << QVector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0};
    // The axes of this row are not compared; on failure the test expects a default-built matrix.
    QTest::newRow("p2 on p1") << Zq3DPoint(0, 0, 0) << Zq3DPoint(1, 2, 3) << Zq3DPoint(1, 2, 3) << false
                              << QVector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1};
}

void tst_ZqCalc::plane()
{
    QFETCH(Zq3DPoint, p0);
    QFETCH(Zq3DPoint, p1);
    QFETCH(Zq3DPoint, p2);
    QFETCH(bool, ok);
    QFETCH(QVector<double>, axes);
    // Starts as the wrong answer, so a call that leaves the flag untouched fails.
    bool valid = !ok;
    const ZqMatrix4d m = calcPlane(p0, p1, p2, &valid);
    QCOMPARE(valid, ok);
    M3 r;
    // The list runs column by column: the z part of axis Y is axes[1 * 3 + 2], stored as r[2][1].
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            r[row][col] = axes[col * 3 + row];
    QVERIFY(ok ? equals(m, r, p0.x, p0.y, p0.z) : m == ZqMatrix4d());
    calcPlane(p0, p1, p2);  // no flag wanted
}

QTEST_GUILESS_MAIN(tst_ZqCalc)
#include "tst_zqcalc.moc"
