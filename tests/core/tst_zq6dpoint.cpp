/*
 * Checks the matrix a Zq6DPoint builds from its position and angles. Three codes choose the axes
 * that a, b and c turn about, and the expected matrix is multiplied up separately with rot(). The
 * last test ties the codes 0,0,0 to ZqFrame's ZYX order.
 */
#include <QtTest>

#include "matrixcheck.h"
#include "zq6dpoint.h"
#include "zqframe.h"

using namespace matrixcheck;

class tst_Zq6DPoint : public QObject
{
    Q_OBJECT
private slots:
    void toM_data();
    void toM();
    void defaultOrderIsFrameOrder();
};

void tst_Zq6DPoint::toM_data()
{
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<QString>("axes");  // expected rotation axes, in product order
    QTest::addColumn<QVector<double>>("signs");
    QTest::newRow("3,2,1") << QVector<int>{3, 2, 1} << "ZYX" << QVector<double>{1, 1, 1};
    QTest::newRow("0,0,0 means 3,2,1") << QVector<int>{0, 0, 0} << "ZYX" << QVector<double>{1, 1, 1};
    QTest::newRow("1,2,3") << QVector<int>{1, 2, 3} << "XYZ" << QVector<double>{1, 1, 1};
    QTest::newRow("X by a only") << QVector<int>{1, 0, 0} << "X  " << QVector<double>{1, 0, 0};
    // A negative code reverses its angle: Z by -30, Y by -50, X by -110.
    QTest::newRow("negated codes") << QVector<int>{-3, 2, -1} << "ZYX" << QVector<double>{-1, 1, -1};
    QTest::newRow("out of range skipped") << QVector<int>{4, -7, 2} << "  Y" << QVector<double>{0, 0, 1};
}

void tst_Zq6DPoint::toM()
{
    QFETCH(QVector<int>, codes);
    QFETCH(QString, axes);
    QFETCH(QVector<double>, signs);
    const Zq6DPoint p(5, -6, 7.25, 30, -50, 110);
    const double angles[] = {p.a, p.b, p.c};
    M3 r = rot('X', 0);
    // A blank axis falls to rot()'s default case, Z, but its sign of 0 makes the angle 0, so a
    // skipped code multiplies by the identity.
    for (int i = 0; i < 3; ++i)
        r = r * rot(axes.at(i).toLatin1(), signs[i] * angles[i]);
    QVERIFY(equals(p.toM(codes[0], codes[1], codes[2]), r, p.x, p.y, p.z));
}

void tst_Zq6DPoint::defaultOrderIsFrameOrder()
{
    const Zq6DPoint p(1, 2, 3, 40, 50, 60);
    QCOMPARE(p.toM(0, 0, 0), ZqFrame(1, 2, 3, 40, 50, 60).toM(FRAME_ZYX));
}

QTEST_GUILESS_MAIN(tst_Zq6DPoint)
#include "tst_zq6dpoint.moc"
