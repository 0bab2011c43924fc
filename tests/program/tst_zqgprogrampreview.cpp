#include <QtTest>
#include <QTemporaryDir>
#include <QScriptEngine>
#include <thread>

#include "opencorner.h"
#include "rawfile.h"
#include "tracespy.h"
#include "waitfor.h"

#include "zqgcode.h"
#include "zqgprogram.h"
#include "zqpaths.h"

// The preview build runs in the program's own thread; the test requests it
// and waits for its signals.
class tst_ZqGProgramPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString &name, const QByteArray &bytes) { return writeRaw(dir, name, bytes); }

    // Requests one build and waits for its end.
    // Waits for the build's last signal, its progress of 100; queued, so the
    // spies of the build's thread have recorded everything before it.
    static bool buildOnce(ZqGProgram &program)
    {
        bool ended = false;
        QObject context;
        QObject::connect(&program, &ZqGProgram::changedShowProgress, &context,
                         [&ended](int percent) { ended = percent == 100; }, Qt::QueuedConnection);
        program.updateShowTraj();
        return QTest::qWaitFor([&ended] { return ended; }, eventWaitMs);
    }

    static void useAllAxes(ZqGProgram &program, ZqGCode &code)
    {
        code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
        program.setGCode(&code);
    }

    // Loads without a build: each test requests its own.
    bool load(ZqGProgram &program, ZqGCode &code, const QString &name, const QByteArray &text)
    {
        useAllAxes(program, code);
        return program.loadFile(write(name, text), false);
    }

    // Holds the first build at its start (in the program thread) until
    // the test lets it go.
    struct Gate
    {
        QSemaphore held;
        QSemaphore release;
        QAtomicInt first{1};
        explicit Gate(ZqGProgram &program)
        {
            connect(&program, &ZqGProgram::startedBuildShow, &program, [this] {
                if (first.testAndSetOrdered(1, 0)) {
                    held.release();
                    release.acquire();
                }
            }, Qt::DirectConnection);
        }
    };

    static QSet<int> lines(const QVector<ZqShowPointProgram2> &points)
    {
        QSet<int> out;
        for (const ZqShowPointProgram2 &p : points)
            out.insert(int(p.index));
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        ZqPaths::setProgramDir(dir.path());
    }

    // A rebuild of the same program (a table or system changed during a
    // run) keeps the work of the build before until it has its own: a run's
    // progress and time left go by it.
    void rebuildKeepsTheWorkUntilItHasItsOwn()
    {
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "work.ncc", "G1 X10 F100\nG1 X30\nG0 X0\n"));
        QVERIFY(buildOnce(program));
        ZqGProgram::Work before;
        QVERIFY(program.getWorkThrough(2, before));
        // Kept in single precision.
        QVERIFY(qAbs(before.feedMinutes - 0.3) < 1e-6 && qAbs(before.rapidLength - 30) < 1e-5);
        bool kept = false;
        ZqGProgram::Work during;
        QObject context;
        QObject::connect(&program, &ZqGProgram::startedBuildShow, &context,
                         [&] { kept = program.getWorkThrough(2, during); }, Qt::DirectConnection);
        QVERIFY(buildOnce(program));
        QVERIFY(kept);
        QCOMPARE(during.feedMinutes, before.feedMinutes);
        QCOMPARE(during.rapidLength, before.rapidLength);
    }

    void endOfProgramStopsBuild_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("toEnd");
        QTest::addColumn<int>("lastLine");
        QTest::newRow("M30 in the middle") << QByteArray("G0 X10\nG1 X20 Y5 F100\nM30\nG1 X99 Y99\n") << false << 2;
        QTest::newRow("M2 in the middle") << QByteArray("G0 X10\nG1 X20 Y5 F100\nM2\nG1 X99 Y99\n") << false << 2;
        QTest::newRow("no end code") << QByteArray("G0 X10\nG1 X20 Y5 F100") << true << 1;
    }
    void endOfProgramStopsBuild()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, toEnd);
        QFETCH(int, lastLine);
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "end.ncc", text));
        QSignalSpy progress(&program, &ZqGProgram::changedShowProgress);
        QSignalSpy started(&program, &ZqGProgram::startedBuildShow);
        QVERIFY(buildOnce(program));
        QCOMPARE(started.count(), 1);
        QCOMPARE(progress.first().first().toInt(), 0);
        QCOMPARE(progress.last().first().toInt(), 100);
        QCOMPARE(program.isBuiltToEnd(), toEnd);
        const QVector<ZqShowPointProgram2> points = program.getShowPoints();
        QVERIFY(!points.isEmpty());
        QCOMPARE(int(points.last().index), lastLine);
        QVERIFY(!lines(points).contains(3));
        // Bounds of the drawn moves only: X99 after the end is left out.
        QCOMPARE(program.getMaxShowPoint().x, 20.0f);
        QCOMPARE(program.getMaxShowPoint().y, 5.0f);
        QCOMPARE(program.getMinShowPoint().x, 0.0f);
        QCOMPARE(program.getShowPointEnd(lastLine), points.size());
    }

    // Lines behind the closing "%" are not part of the program.
    void closingMarkEndsBuild()
    {
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "marks.ncc", "%\nG0 X10\nG1 X20 Y5 F100\n%\nG1 X99 Y99\n"));
        QVERIFY(buildOnce(program));
        QVERIFY(program.isBuiltToEnd());
        QVERIFY(!lines(program.getShowPoints()).contains(4));
        QCOMPARE(program.getMaxShowPoint().x, 20.0f);
    }

    void rapidThenFeedJoinsWithTypedCopy()
    {
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "join.ncc", "G0 X10\nG1 X20 F100\nG1 Y10"));
        QVERIFY(buildOnce(program));
        const QVector<ZqShowPointProgram2> points = program.getShowPoints();
        int join = -1;
        for (int i = 0; i < points.size(); ++i)
            if (int(points[i].index) == 1) {
                join = i;
                break;
            }
        QVERIFY(join > 0);
        QCOMPARE(points[join - 1].type, 0.0f);
        QCOMPARE(points[join - 1].x, 10.0f);
        QCOMPARE(points[join].type, 1.0f);
        QCOMPARE(points[join].x, 10.0f);
        QCOMPARE(points.last().x, 20.0f);
        QCOMPARE(points.last().y, 10.0f);
        QCOMPARE(points.last().type, 1.0f);
    }

    void errorLineIsReported()
    {
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "err.ncc", "G0 X1\nG1 X2 F100\nG1 X3\nM62\nG1 X50\n"));
        QSignalSpy messages(&program, &ZqGProgram::sendMessage);
        QVERIFY(buildOnce(program));
        QCOMPARE(messages.count(), 1);
        const QString text = messages.first().at(0).toString();
        QCOMPARE(messages.first().at(1).toInt(), -1);
        QVERIFY2(text.startsWith("File:err. Error G code in line 3: M62"), qPrintable(text));
        QVERIFY(!program.isBuiltToEnd());
        const QVector<ZqShowPointProgram2> points = program.getShowPoints();
        // Every line before the refused one is drawn, the last too.
        QVERIFY(lines(points).contains(1));
        QVERIFY(lines(points).contains(2));
        QVERIFY(!lines(points).contains(4));
        QCOMPARE(program.getMaxShowPoint().x, 3.0f);
    }

    // An offset the table held before the first line is no error of that
    // line: the table's error alone is told.
    void tableOffsetIsNoLinesError()
    {
        ZqGCode code;
        ZqGProgram program;
        ZqData systems;
        systems.setData(1, {{"Y", -5e9}});
        code.setDataSC(systems);
        code.setSC(1);
        QVERIFY(load(program, code, "part.ncc", "(part)\nG0 X1\n"));
        QSignalSpy messages(&program, &ZqGProgram::sendMessage);
        QVERIFY(buildOnce(program));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).toString(),
                 QString("Offset of G54 in the SC table: Y-5000000000 out of range (largest 1000000000)"));
    }

    // A bad line of any length and bytes is quoted short and printable.
    void longBadLineIsQuotedShort()
    {
        ZqGCode code;
        ZqGProgram program;
        const QByteArray bad = "G1 X" + QByteArray(30000, '\0') + QByteArray(30000, '9');
        QVERIFY(load(program, code, "bad.ncc", "G0 X1\n" + bad + "\nG1 X50\n"));
        QSignalSpy messages(&program, &ZqGProgram::sendMessage);
        QVERIFY(buildOnce(program));
        QCOMPARE(messages.count(), 1);
        const QString text = messages.first().at(0).toString();
        QVERIFY2(text.startsWith("File:bad. Error G code in line 1: G1 X????"), qPrintable(text.left(200)));
        QVERIFY2(text.contains("... (60004 characters)"), qPrintable(text.left(200)));
        QVERIFY2(text.size() < 600, qPrintable(QString::number(text.size())));
        for (const QChar c : text)
            QVERIFY(c.isPrint() || c == '\n' || c == ' ');
    }

    void capHolds()
    {
        ZqGCode code;
        ZqGProgram program;
        useAllAxes(program, code);
        program.maxShowPoints = 1000;
        QByteArray text;
        for (int i = 0; i < 400; ++i)
            text += "G1 X" + QByteArray::number(i % 2 ? 10 : 0) + " Y" + QByteArray::number(i) + " F500\n";
        QVERIFY(program.loadFile(write("cap.ncc", text), false));
        QVERIFY(buildOnce(program));
        QCOMPARE(program.getShowPoints().size(), 1000);
        QVERIFY(!program.isBuiltToEnd());
    }

    // Each line's mark: the points that exist once it is drawn. A line ends
    // behind the copy of the last point that opens it; lines never drawn read
    // 0, and lines handed over at the point limit read the limit.
    void lineMarks_data()
    {
        QTest::addColumn<unsigned>("cap");
        QTest::addColumn<QVector<int>>("marks");
        QTest::newRow("whole program") << 1000u << QVector<int>{2, 5, 6, 9, 10, 0};
        QTest::newRow("at the point limit") << 4u << QVector<int>{2, 4, 4, 0, 0, 0};
    }
    void lineMarks()
    {
        QFETCH(unsigned, cap);
        QFETCH(QVector<int>, marks);
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "marks.ncc", "G0 X10\nG1 X20 F100\nM8\nG1 Y10\nM30\nG1 X99\n"));
        program.maxShowPoints = cap;
        QVERIFY(buildOnce(program));
        QVector<int> got;
        for (int line = 0; line < marks.size(); ++line)
            got << program.getShowPointEnd(line);
        QCOMPARE(got, marks);
        QCOMPARE(program.getShowPointEnd(-1), 0);
    }

    void emptyProgramFinishes()
    {
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "empty.ncc", ""));
        QVERIFY(buildOnce(program));
        QVERIFY(program.getShowPoints().isEmpty());
        QVERIFY(program.isBuiltToEnd());
    }

    void restartWhileBuildingIsClean()
    {
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "long.ncc", "G1 X6 F500\nG1 Y10\nG1 X0\n"));
        Gate gate(program);
        QSignalSpy started(&program, &ZqGProgram::startedBuildShow);
        QSignalSpy done(&program, &ZqGProgram::changedShowTraj);
        QSignalSpy center(&program, &ZqGProgram::centerViewOnLoading);
        program.setCentered(true);
        program.updateShowTraj();
        QVERIFY(gate.held.tryAcquire(1, eventWaitMs));
        // The request waits for the held build, so it comes from elsewhere.
        std::thread again([&program] { program.updateShowTraj(); });
        QTRY_VERIFY(!program.isRunBuild());
        gate.release.release();
        again.join();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(started.count(), 2);
        QTRY_COMPARE(center.count(), 1);
        QVERIFY(program.isBuiltToEnd());
        QCOMPARE(program.getShowPointEnd(program.getElementCount() - 1), program.getShowPoints().size());
        QCOMPARE(program.getMaxShowPoint().x, 6.0f);
        QCOMPARE(program.getMaxShowPoint().y, 10.0f);
    }

    void stopKeepsPartialPreviewSilently()
    {
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "stop.ncc", "G1 X6 F500\nG1 Y10\nG1 X0\n"));
        Gate gate(program);
        QSignalSpy done(&program, &ZqGProgram::changedShowTraj);
        program.updateShowTraj();
        QVERIFY(gate.held.tryAcquire(1, eventWaitMs));
        program.stopBuildShow();
        gate.release.release();
        // The build has ended once its lock is free again, and it signals under that lock.
        QVERIFY(program.mutexBuild.tryLock(5000));
        program.mutexBuild.unlock();
        QCOMPARE(done.count(), 0);
        QVERIFY(!program.isBuiltToEnd());
    }

    // Closing stops a build in progress at its next line: it neither waits
    // for the whole program nor ends the build.
    void closingStopsTheBuild()
    {
        ZqGCode code;
        auto program = std::make_unique<ZqGProgram>();
        QVERIFY(load(*program, code, "close.ncc", "G1 X6 F500\nG1 Y10\nG1 X0\n"));
        Gate gate(*program);
        std::atomic<int> ended{0};
        connect(program.get(), &ZqGProgram::changedShowTraj, program.get(), [&ended] { ++ended; },
                Qt::DirectConnection);
        program->updateShowTraj();
        QVERIFY(gate.held.tryAcquire(1, eventWaitMs));
        TraceSpy traces("veskar.program");
        std::unique_ptr<QThread> closer(QThread::create([&program] { program.reset(); }));
        closer->start();
        QVERIFY(waitFor([&traces] { return traces.contains("~ZqGProgram()"); }));
        gate.release.release();
        QVERIFY(closer->wait(eventWaitMs));
        QCOMPARE(ended.load(), 0);
    }

    void missingSubProgramIsLeftOut()
    {
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "sub.ncc", "G1 X1 F100\nM98 P77\nG1 X5\nG1 Y3\n"));
        QSignalSpy messages(&program, &ZqGProgram::sendMessage);
        QVERIFY(buildOnce(program));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).toString(), QString("The sub-program O77 is not in the program \"sub\"."));
        QCOMPARE(program.getMaxShowPoint().y, 3.0f);
        QVERIFY(program.isBuiltToEnd());
    }

    void subProgramDrawnOnCallingLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("callLine");
        QTest::addColumn<bool>("toEnd");
        QTest::newRow("call then M30") << QByteArray("G1 X1 F100\nM98 P100\nM30\nO100\nG1 Y7\nM99\n") << 1 << false;
        // M99 in the main program ends it as M30 does: the block after it is no main line.
        QTest::newRow("call then M99") << QByteArray("G1 X1 F100\nM98 P100\nM99\nO100\nG1 Y7\nM99\n") << 1 << false;
        // The call in the very last line is still drawn.
        QTest::newRow("call in the last line") << QByteArray("O100\nG1 Y7 F100\nM99\nG1 X1 Y0\nM98 P100") << 4 << true;
    }
    void subProgramDrawnOnCallingLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, callLine);
        QFETCH(bool, toEnd);
        ZqGCode code;
        ZqGProgram program;
        QVERIFY(load(program, code, "call.ncc", text));
        QVERIFY(buildOnce(program));
        float maxY = 0;
        for (const ZqShowPointProgram2 &p : program.getShowPoints()) {
            QVERIFY(int(p.index) <= callLine + 1);
            if (int(p.index) == callLine)
                maxY = std::max(maxY, p.y);
        }
        QCOMPARE(maxY, 7.0f);
        QCOMPARE(program.isBuiltToEnd(), toEnd);
    }

    // The preview holds a compensated move back until its corner is known,
    // also across moves along Z, lines without a move and a dwell between
    // them: the line before them ends at the corner (X27 for the 6 mm tool),
    // never 3 mm into the next wall at X30.
    void compensatedCornerAcrossAMoveAlongZ_data()
    {
        QTest::addColumn<QByteArray>("between");
        QTest::addColumn<int>("count");
        QTest::newRow("one move along Z") << QByteArray("G0 Z6\n") << 1;
        QTest::newRow("a long run along Z") << QByteArray("G0 Z6\nG1 Z5\n") << 2000;
        QTest::newRow("comments and dwells in the run") << QByteArray("G0 Z6\n(up)\nG4 P1\nG1 Z5\n") << 500;
    }
    void compensatedCornerAcrossAMoveAlongZ()
    {
        QFETCH(QByteArray, between);
        QFETCH(int, count);
        ZqGCode code;
        code.setTool(1, {{"D", 6.0}});
        ZqGProgram program;
        QVERIFY(load(program, code, "corner.ncc",
                     QByteArray("G0 X0 Y0\nG41 D1 G1 X20 Y10 F100\nG1 X30\n") + between.repeated(count)
                         + "G1 Y20\nG40 G0 X40 Y40\n"));
        QVERIFY(buildOnce(program));
        float lineEnd = -1;
        QSet<float> alongZ;
        const int after = 3 + count * between.count('\n');
        for (const ZqShowPointProgram2 &p : program.getShowPoints()) {
            if (int(p.index) == 2)
                lineEnd = p.x;
            if (int(p.index) >= 3 && int(p.index) < after)
                alongZ.insert(p.x);
        }
        QCOMPARE(lineEnd, 27.0f);
        QCOMPARE(alongZ, QSet<float>{27.0f});
    }

    // A script, a dwell or an output task at an open compensated corner: the
    // preview draws the path the machine runs, through the corner at X27,
    // never 3 mm into the next wall at X30 or back to the programmed X30 Y10.
    void openCornerVisits_data() { OpenCorner::addCases(); }
    void openCornerVisits()
    {
        QFETCH(QString, gcode);
        QFETCH(QStringList, visits);
        ZqGCode code;
        code.setTool(1, {{"D", 6.0}});
        ZqGProgram program;
        QVERIFY(load(program, code, "corner.ncc", gcode.toUtf8()));
        QVERIFY(buildOnce(program));
        QCOMPARE(OpenCorner::visits(program.getShowPoints()), visits);
    }

    void loadWithBuildQueuesPreview()
    {
        ZqGCode code;
        ZqGProgram program;
        useAllAxes(program, code);
        QSignalSpy done(&program, &ZqGProgram::changedShowTraj);
        QVERIFY(program.loadFile(write("auto.ncc", "G1 X1 F100\nG1 X4 Y2\n"), true));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(program.getMaxShowPoint().x, 4.0f);
    }

    void scriptSeesProgram()
    {
        ZqGProgram program;
        QVERIFY(program.loadFile(write("script.ncc", "G1 X1 F100\nM3\nM30\n"), false));
        QScriptEngine engine;
        engine.globalObject().setProperty("GPROGRAM", engine.newQObject(&program));
        QCOMPARE(engine.evaluate("GPROGRAM.getElementCount()").toInt32(), 4);
        QCOMPARE(engine.evaluate("GPROGRAM.findM(30)").toString(), QString("2"));
        QCOMPARE(engine.evaluate("GPROGRAM.findM(3, ';')").toString(), QString("1"));
        QCOMPARE(engine.evaluate("GPROGRAM.getElementStr(1)").toString().trimmed(), QString("M3"));
        QVERIFY(engine.evaluate("typeof GPROGRAM.updateShowTraj").toString() == "function");
        QVERIFY(engine.evaluate("typeof GPROGRAM.changedShowTraj.connect").toString() == "function");
    }
};

QTEST_GUILESS_MAIN(tst_ZqGProgramPreview)
#include "tst_zqgprogrampreview.moc"
