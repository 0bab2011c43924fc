/*
 * Checks a point's text form and its scaling to length one, the latter over a table of input and
 * expected coordinates.
 */
#include <QtTest>

#include "zq3dpoint.h"

class tst_Zq3DPoint : public QObject
{
    Q_OBJECT
private slots:
    void toString()
    {
        QCOMPARE(Zq3DPoint(0, -2.5, 1e6).toString(), QString("X 0,Y -2.5,Z 1e+06"));
    }

    void normalize_data()
    {
        QTest::addColumn<QVector<double>>("in");
        QTest::addColumn<QVector<double>>("out");
        // The length is sqrt(9 + 16) = 5, hence 3/5 and 4/5.
        QTest::newRow("3-4-0") << QVector<double>{3, 4, 0} << QVector<double>{0.6, 0.8, 0};
        QTest::newRow("negative z") << QVector<double>{0, 0, -7} << QVector<double>{0, 0, -1};
        // Dividing by a length of 0 would give NaN; the zero point must come back instead.
        QTest::newRow("zero stays zero") << QVector<double>{0, 0, 0} << QVector<double>{0, 0, 0};
    }
    void normalize()
    {
        QFETCH(QVector<double>, in);
        QFETCH(QVector<double>, out);
        const Zq3DPoint n = Zq3DPoint(in[0], in[1], in[2]).normalize();
        QCOMPARE(QVector<double>({n.x, n.y, n.z}), out);
    }
};

QTEST_GUILESS_MAIN(tst_Zq3DPoint)
#include "tst_zq3dpoint.moc"
