/*
 * Checks the rotations, the inverse and the conversion of ZqMatrix4d to a QMatrix4x4. Expected
 * rotations are built from the matrices of matrixcheck, apart from the class under test, and
 * equals() compares a matrix with such a rotation and three translation values.
 */
#include <QtTest>

#include "matrixcheck.h"
#include "zqmatrix4d.h"

using namespace matrixcheck;

class tst_ZqMatrix4d : public QObject
{
    Q_OBJECT
private slots:
    void rotate_data();
    void rotate();
    void inverted_data();
    void inverted();
    void singular();
    void toQMatrix4x4();
};

void tst_ZqMatrix4d::rotate_data()
{
    QTest::addColumn<QString>("axes");
    QTest::addColumn<QVector<double>>("angles");
    QTest::newRow("X") << "X" << QVector<double>{30};
    QTest::newRow("Y negative") << "Y" << QVector<double>{-75};
    QTest::newRow("Z past a turn") << "Z" << QVector<double>{400};
    QTest::newRow("Z, Y, X") << "ZYX" << QVector<double>{40, -50, 60};
    QTest::newRow("X, Z, Y, X") << "XZYX" << QVector<double>{10, 200, -33.3, 1e-7};
}

// Each rotation multiplies on the right, as the frames chain them.
void tst_ZqMatrix4d::rotate()
{
    QFETCH(QString, axes);
    QFETCH(QVector<double>, angles);
    ZqMatrix4d m;
    // A turn by 0 is the identity, the same start as a new ZqMatrix4d.
    M3 r = rot('X', 0);
    for (int i = 0; i < axes.size(); ++i) {
        const char axis = axes.at(i).toLatin1();
        m.rotate(angles[i], axis == 'X' ? ZqMatrix4d::AxisX : axis == 'Y' ? ZqMatrix4d::AxisY : ZqMatrix4d::AxisZ);
        // Must multiply on the same side as rotate(); with several axes, the other order gives a
        // different matrix.
        r = r * rot(axis, angles[i]);
    }
    QVERIFY(equals(m, r, 0, 0, 0));
}

void tst_ZqMatrix4d::inverted_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::newRow("translation") << 2345.68 << 0.0 << 0.0;
    QTest::newRow("quarter turns") << 2345.68 << 90.0 << -90.0;
    QTest::newRow("rotated") << 2345.68 << 33.0 << 71.5;
}

// M·M⁻¹ is the identity to double precision; a pure translation and quarter
// turns invert exactly.
void tst_ZqMatrix4d::inverted()
{
    QFETCH(double, x);
    QFETCH(double, a);
    QFETCH(double, b);
    ZqMatrix4d m;
    m.rotate(a, ZqMatrix4d::AxisZ);
    m.rotate(b, ZqMatrix4d::AxisY);
    m.setTranslation(x, -1234.567, 987.654321);
    bool ok = false;
    const ZqMatrix4d inv = m.inverted(&ok);
    QVERIFY(ok);
    QVERIFY(equals(m * inv, rot('X', 0), 0, 0, 0));
    // Holds for 0, 90 and -90 degrees, where sine and cosine are whole numbers; 33 and 71.5 leave
    // rounding errors, so they get the tolerant check alone.
    if (std::fmod(a, 90) == 0 && std::fmod(b, 90) == 0)
        QCOMPARE(m * inv, ZqMatrix4d());
}

void tst_ZqMatrix4d::singular()
{
    ZqMatrix4d m;
    // Clears the middle of the identity's diagonal, which leaves a row of zeros and a determinant
    // of 0.
    m(1, 1) = 0;
    // Starts as true so that inverted() has to clear it; the matrix returned is then the identity.
    bool ok = true;
    QCOMPARE(m.inverted(&ok), ZqMatrix4d());
    QVERIFY(!ok);
}

void tst_ZqMatrix4d::toQMatrix4x4()
{
    ZqMatrix4d m;
    m.rotate(30, ZqMatrix4d::AxisX);
    m.setTranslation(1.5, -2, 3);
    QMatrix4x4 q;
    q.translate(1.5f, -2, 3);
    // Turning after translating leaves the translation as it is, which matches setting it directly
    // above. The comparison is fuzzy because QMatrix4x4 holds floats.
    q.rotate(30, 1, 0, 0);
    QVERIFY(qFuzzyCompare(m.toQMatrix4x4(), q));
}

QTEST_GUILESS_MAIN(tst_ZqMatrix4d)
#include "tst_zqmatrix4d.moc"
