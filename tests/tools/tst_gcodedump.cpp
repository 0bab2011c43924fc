#include <QtTest>

#include "opencorner.h"
#include "rawfile.h"

#include <QProcess>
#include <QTemporaryDir>

class tst_GCodeDump : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString &name, const QByteArray &bytes) { return writeRaw(dir, name, bytes); }

    struct Run
    {
        int exitCode = -1;
        QStringList out;
        QString err;
    };

    Run dump(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VESKAR_GCODEDUMP), args);
        Run run;
        if (!process.waitForFinished(60000))
            return run;
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private slots:
    // One element list for the whole program: the G41 corner at X20 is
    // trimmed where the two offset lines meet, as the preview draws it.
    void compensationJoinsMovesAcrossLines()
    {
        const QString tools = write("tools.csv", "index;D\r\n1;4\r\n");
        const QString program = write("comp.ncc", "G0 X-10 Y0\nG41 D1 G1 X0 Y0 F100\nX20\nY20\nG40 G0 X30 Y30\n");
        const Run run = dump({"--tools", tools, program});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, (QStringList{"line   0 0,0,0 -10,0,0 F-1 S0", "line   1 -10,0,0 1.22465e-16,2,0 F100 S0",
                                       "line   2 1.22465e-16,2,0 18,2,0 F100 S0", "line   3 18,2,0 18,20,0 F100 S0",
                                       "line   4 18,20,0 30,30,0 F-1 S0", "empty  5 30,30,0 30,30,0 F100 S0"}));
    }

    // Moves along Z at a concave corner start where the corner is trimmed,
    // however many come in a row (one alone hides a corner found wrongly).
    void compensationCornerAcrossMovesAlongZ()
    {
        const QString tools = write("tools.csv", "index;D\r\n1;4\r\n");
        const QString program
            = write("compz.ncc", "G0 X-10 Y0\nG41 D1 G1 X0 Y0 F100\nX20\nZ5\nG0 Z3\nG1 Y20\nG40 G0 X30 Y30\n");
        const Run run = dump({"--tools", tools, program});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, (QStringList{"line   0 0,0,0 -10,0,0 F-1 S0", "line   1 -10,0,0 1.22465e-16,2,0 F100 S0",
                                       "line   2 1.22465e-16,2,0 18,2,0 F100 S0", "line   3 18,2,0 18,2,5 F100 S0",
                                       "line   4 18,2,5 18,2,3 F-1 S0", "line   5 18,2,3 18,20,3 F100 S0",
                                       "line   6 18,20,3 30,30,3 F-1 S0", "empty  7 30,30,3 30,30,3 F100 S0"}));
    }

    // A script, a dwell or an output task at an open compensated corner
    // stands where the tool stands, at the corner: the listing visits what
    // the preview draws and the machine runs.
    void openCornerVisits_data() { OpenCorner::addCases(); }
    void openCornerVisits()
    {
        QFETCH(QString, gcode);
        QFETCH(QStringList, visits);
        const QString tools = write("d6.csv", "index;D\r\n1;6\r\n");
        const Run run = dump({"--tools", tools, write("corner.ncc", gcode.toUtf8())});
        QCOMPARE(run.exitCode, 0);
        struct Point
        {
            double x, y, z;
        };
        // kind, line, start, end, ...: every element's start and end up to
        // the run's end at M30 (the listing goes on through the blocks after
        // it); a sub-program call stands nowhere, its lines follow it.
        QVector<Point> points;
        for (const QString &element : run.out) {
            const QStringList fields = element.simplified().split(' ');
            if (fields.last() == "M30()")
                break;
            if (fields.first() == "sub")
                continue;
            for (const int k : {2, 3}) {
                const QStringList c = fields.value(k).split(',');
                points << Point{c.value(0).toDouble(), c.value(1).toDouble(), c.value(2).toDouble()};
            }
        }
        QCOMPARE(OpenCorner::visits(points), visits);
    }

    // The run ends at an M99 of the main program, and so does the listing;
    // an M99 that closes a sub-program's block ends only the block.
    void listingEndsWhereTheRunEnds_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("elements");
        QTest::newRow("M99 in the main program")
            << QByteArray("G1 X1 F100\nM99\nG1 X5\n") << QStringList{"line   0 0,0,0 1,0,0 F100 S0"};
        QTest::newRow("M99 closing a block before the main part")
            << QByteArray("O100\nG1 X30 F100\nM99\nG1 X5\n")
            << QStringList{"empty  0 0,0,0 0,0,0 F0 S0", "line   1 0,0,0 30,0,0 F100 S0", "line   3 30,0,0 5,0,0 F100 S0",
                           "empty  4 5,0,0 5,0,0 F100 S0"};
    }
    void listingEndsWhereTheRunEnds()
    {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, elements);
        const Run run = dump({write("m99.ncc", program)});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, elements);
    }

    void exactNumbersOnRequest()
    {
        const QString program = write("third.ncc", "G1 X[1/3] F100");
        QCOMPARE(dump({program}).out, QStringList{"line   0 0,0,0 0.333333,0,0 F100 S0"});
        QCOMPARE(dump({"--exact", program}).out, QStringList{"line   0 0,0,0 0.3333333333333333,0,0 F100 S0"});
    }

    void tracesOnlyWhenAsked()
    {
        const QString program = write("dwell.ncc", "G4 P100\n");
        const Run quiet = dump({program});
        QCOMPARE(quiet.exitCode, 0);
        QCOMPARE(quiet.err, QString());
        QVERIFY2(dump({"--debug", program}).err.contains("G4 Pms= 100"), "no trace with --debug");
    }

    void refusedLineIsReported()
    {
        const QString program = write("bad.ncc", "G1 X1 F100\nG1 X1e400\nG1 X2\n");
        const Run run = dump({program});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QString("line 2: Number out of range in X1E400\n"));
        // The refused line makes nothing; the next one starts where the tool is.
        QCOMPARE(run.out, (QStringList{"line   0 0,0,0 1,0,0 F100 S0", "line   2 1,0,0 2,0,0 F100 S0",
                                       "empty  3 2,0,0 2,0,0 F100 S0"}));
    }
};

QTEST_GUILESS_MAIN(tst_GCodeDump)
#include "tst_gcodedump.moc"
