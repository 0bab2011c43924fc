/*
 * Checks how one trajectory element takes on its different kinds and what remains of it when the
 * input is refused. The setters return an error text that is empty on success, and they change the
 * element in place, so the tests look at both the text and the state left behind. Failure differs
 * by kind: a refused arc leaves the previous element alone, while a refused three-point curve,
 * script or subprogram call leaves an empty element at the given point. The last tests treat a
 * whole list, where feed and speed pass from one element to the next.
 */
#include <QtTest>

#include "zqelementtraj.h"

namespace {
// Fills the first three of nine coordinates and leaves the other six at zero.
ZqGPoint P(double x, double y, double z = 0)
{
    return ZqGPoint(x, y, z, 0, 0, 0, 0, 0, 0);
}
} // namespace

class tst_ZqElementTraj : public QObject
{
    Q_OBJECT
private slots:
    void freshElementIsEmptyAtZero()
    {
        ZqElementTraj e;
        QCOMPARE(e.type, ZqElementTraj::typeEmpty);
        QVERIFY(e.activSC);
        QCOMPARE(e.getStartPoint(), ZqGPoint());
        QCOMPARE(e.toString(), QString("i0 type0 S:0 F:0"));
    }

    void toStringShowsLineKindSpeedAndFeed_data()
    {
        QTest::addColumn<double>("F");
        QTest::addColumn<QString>("text");
        QTest::newRow("feed") << 200.0 << "i12 type1 S:1000 F:200";
        QTest::newRow("rapid") << -1.0 << "i12 type1 S:1000 F:-1";
    }
    void toStringShowsLineKindSpeedAndFeed()
    {
        QFETCH(double, F);
        QFETCH(QString, text);
        ZqElementTraj e;
        e.setLine(P(0, 0), P(1, 0));
        e.index = 12;
        e.S = 1000;
        e.F = F;
        QCOMPARE(e.toString(), text);
    }

    void setLine()
    {
        ZqElementTraj e;
        // A stale length, to show that setting new geometry puts it back to 0.
        e.movDistance = 5;
        QCOMPARE(e.setLine(P(1, 2), P(3, 4)), QString());
        QCOMPARE(e.type, ZqElementTraj::typeLine);
        QCOMPARE(e.getStartPoint(), P(1, 2));
        QCOMPARE(e.getEndPoint(), P(3, 4));
        QCOMPARE(e.movDistance, 0.f);
        // Two equal points make an empty element there, still a success.
        QCOMPARE(e.setLine(P(7, 7), P(7, 7)), QString());
        QCOMPARE(e.type, ZqElementTraj::typeEmpty);
        QCOMPARE(e.getEndPoint(), P(7, 7));
    }

    void setArcRadiusCheck_data()
    {
        QTest::addColumn<double>("rs");
        QTest::addColumn<double>("re");
        QTest::addColumn<QString>("error");
        // 0.09 is 80 percent more than 0.05 and still passes: the ratio is not applied to radii
        // this small.
        QTest::newRow("tiny radii any ratio") << 0.05 << 0.09 << "";
        QTest::newRow("within 2 percent") << 10.0 << 10.2 << "";
        QTest::newRow("3 percent off") << 10.0 << 10.3 << "error start/end radius 10/10.3";
        QTest::newRow("end far smaller") << 10.0 << 9.0 << "error start/end radius 10/9";
    }
    void setArcRadiusCheck()
    {
        QFETCH(double, rs);
        QFETCH(double, re);
        QFETCH(QString, error);
        ZqElementTraj e;
        // Gives the element a known earlier state, so that a refused arc can be seen to leave it a
        // line.
        e.setLine(P(0, 0), P(1, 1));
        QCOMPARE(e.setArc(P(rs, 0), P(0, 0), P(0, re), true, 17), error);
        if (error.isEmpty()) {
            QCOMPARE(e.type, ZqElementTraj::typeArc);
            // The stored radius is the mean of both: 10 and 10.2 give 10.1.
            QCOMPARE(e.R, (rs + re) / 2);
            QVERIFY(e.ccw);
            QCOMPARE(e.plane, 17);
        } else {
            QCOMPARE(e.type, ZqElementTraj::typeLine); // unchanged
        }
    }

    void setArcUsesThePlane()
    {
        // In plane 19 (YZ) the radii are measured in y and z.
        ZqElementTraj e;
        // The x values 5 and 99 are far apart but do not count in this plane; in y and z both
        // radii are 10. The second call has 10 against 5 and is refused.
        QCOMPARE(e.setArc(P(5, 10, 0), P(0, 0, 0), P(99, 0, 10), false, 19), QString());
        QCOMPARE(e.R, 10.0);
        QVERIFY(!e.setArc(P(5, 10, 0), P(0, 0, 0), P(0, 0, 5), false, 19).isEmpty());
    }

    void setULine_data()
    {
        QTest::addColumn<ZqGPoint>("mid");
        QTest::addColumn<ZqGPoint>("end");
        QTest::addColumn<QString>("error");
        // The compared lengths are start to middle and middle to end. An end at 10.1 gives 5 and
        // 5.1, 2 percent apart; an end at 10.2 gives 5 and 5.2, 4 percent apart.
        QTest::newRow("5.0 / 5.1 passes") << P(0, 5) << P(0, 10.1) << "";
        QTest::newRow("5.0 / 5.2 fails") << P(0, 5) << P(0, 10.2) << "Erorr setULine dR = 5 / 5.2";
        QTest::newRow("middle equals start") << P(0, 0) << P(0, 0.05) << "Erorr setULine dR = 0 / 0.05";
    }
    void setULine()
    {
        QFETCH(ZqGPoint, mid);
        QFETCH(ZqGPoint, end);
        QFETCH(QString, error);
        ZqElementTraj e;
        QCOMPARE(e.setULine(P(0, 0), mid, end), error);
        // Unlike setArc, a failure here does not keep the old kind: the element turns empty but
        // still takes the end point, so the path can continue from there.
        QCOMPARE(e.type, error.isEmpty() ? ZqElementTraj::typeULine : ZqElementTraj::typeEmpty);
        QCOMPARE(e.getEndPoint(), end);
    }

    void middleEqualToStartFailsEvenAtZeroDistance()
    {
        ZqElementTraj e;
        // Both distances are 0 and thus equal, yet the curve is refused, so equal lengths alone
        // are not sufficient.
        QVERIFY(!e.setULine(P(1, 1), P(1, 1), P(1, 1)).isEmpty());
        QCOMPARE(e.type, ZqElementTraj::typeEmpty);
    }

    void pointKinds()
    {
        ZqElementTraj e;
        // The same element is reused for all calls below, so each setter also has to replace the
        // kind left by the one before.
        QCOMPARE(e.setDelay(P(1, 1), 500), QString());
        QCOMPARE(e.type, ZqElementTraj::typeDelay);
        QCOMPARE(e.delayMs, 500u);
        QCOMPARE(e.getStartPoint(), P(1, 1));

        QCOMPARE(e.setScript(P(2, 2), "M3()", ZqElementScript::typeSpindle), QString());
        QCOMPARE(e.type, ZqElementTraj::typeScript);
        QCOMPARE(e.script.text, QString("M3()"));
        QCOMPARE(e.script.type, ZqElementScript::typeSpindle);

        // Empty script text is an error, and the earlier script does not survive it: the element
        // is empty and stands at the new point.
        QCOMPARE(e.setScript(P(3, 3), QString(), ZqElementScript::typeMCode), QString("M<=0"));
        QCOMPARE(e.type, ZqElementTraj::typeEmpty);
        QCOMPARE(e.getEndPoint(), P(3, 3));

        QCOMPARE(e.setM6XOutTask(P(4, 4), ZqElementM6X::typeDigitalOut, 3, 1, 2.5, ZqElementM6X::execTaskK),
                 QString());
        QCOMPARE(e.type, ZqElementTraj::typeM6X);
        QCOMPARE(int(e.m6x.index), 3);
        QCOMPARE(e.m6x.taskValue, 2.5);
        QCOMPARE(e.m6x.execType, ZqElementM6X::execTaskK);
    }

    void setSubProgram_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QString>("error");
        // 0 is a valid subprogram number, but a repeat count of 0 is not.
        QTest::newRow("number 0 once") << 0 << 1 << "";
        QTest::newRow("repeat 0") << 100 << 0 << "Error in data sub program";
        QTest::newRow("negative number") << -1 << 1 << "Error in data sub program";
    }
    void setSubProgram()
    {
        QFETCH(int, number);
        QFETCH(int, repeat);
        QFETCH(QString, error);
        ZqElementTraj e;
        QCOMPARE(e.setSubProgram(P(1, 2), number, repeat), error);
        if (error.isEmpty()) {
            QCOMPARE(e.type, ZqElementTraj::typeSubProgram);
            QCOMPARE(e.subProgram.number, number);
            QCOMPARE(e.subProgram.repeat, repeat);
        } else {
            QCOMPARE(e.type, ZqElementTraj::typeEmpty);
            QCOMPARE(e.point, P(1, 2));
        }
    }

    void setEndPointMovesOnlyTheEnd()
    {
        ZqElementTraj e;
        e.setArc(P(10, 0), P(0, 0), P(0, 10), true, 17);
        e.movDistance = 3;
        // The new end is 12 from the centre while R stays 10: moving an end point does not
        // recompute or check the radius. It does discard the measured length.
        e.setEndPoint(P(0, 12));
        QCOMPARE(e.getEndPoint(), P(0, 12));
        QCOMPARE(e.getStartPoint(), P(10, 0));
        QCOMPARE(e.R, 10.0);
        QCOMPARE(e.movDistance, 0.f);

        ZqElementTraj d;
        d.setDelay(P(1, 1), 5);
        // A delay has a single point, so moving its start moves the element itself.
        d.setStartPoint(P(2, 2));
        QCOMPARE(d.point, P(2, 2));
    }

    void clearKeepsFeedAndSpeed()
    {
        ZqElementTraj e;
        e.setLine(P(0, 0), P(1, 0));
        e.F = 100;
        e.S = 2000;
        e.index = 4;
        e.exactStop = true;
        e.sourceText = "G1 X1";
        // The argument decides about exactStop: false keeps it, true resets it. Index and source
        // text go with false already, while feed and speed outlast both calls.
        e.clear(false);
        QCOMPARE(e.type, ZqElementTraj::typeEmpty);
        QCOMPARE(e.index, 0u);
        QVERIFY(e.sourceText.isEmpty());
        QVERIFY(e.exactStop);
        e.clear(true);
        QVERIFY(!e.exactStop);
        QCOMPARE(e.F, 100.0);
        QCOMPARE(e.S, 2000.0);
    }

    void listOperations()
    {
        // Default elements are empty. Once the script at index 3 is emptied again, the line at
        // index 2 is the sole one left after removeEmpty.
        QVector<ZqElementTraj> list(4);
        list[2].setLine(P(0, 0), P(1, 0));
        QVERIFY(!ZqElementTraj::isExistScript(list));
        list[3].setScript(P(0, 0), "M8()", ZqElementScript::typeMCode);
        QVERIFY(ZqElementTraj::isExistScript(list));
        QVERIFY(!ZqElementTraj::isExistSubProgram(list));
        list[3].setEmpty(P(0, 0));
        ZqElementTraj::removeEmpty(list);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].type, ZqElementTraj::typeLine);
    }

    void updateFS()
    {
        QVector<ZqElementTraj> list(5);
        // A 0 means not set and takes the last positive value before it, or 1 if there is none.
        // Negative values stay as they are and are not passed on: the feed after -1 is 100 again.
        const double feeds[] = {0, 100, 0, -1, 0};
        const double speeds[] = {0, 500, 0, 0, -2};
        for (int i = 0; i < 5; ++i) {
            list[i].F = feeds[i];
            list[i].S = speeds[i];
        }
        ZqElementTraj::updateFS(list);
        const double wantF[] = {1, 100, 100, -1, 100};
        const double wantS[] = {1, 500, 500, 500, -2};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(list[i].F, wantF[i]);
            QCOMPARE(list[i].S, wantS[i]);
        }
    }
};

QTEST_GUILESS_MAIN(tst_ZqElementTraj)
#include "tst_zqelementtraj.moc"
