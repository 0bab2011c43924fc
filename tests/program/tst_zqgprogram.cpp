/*
 * Writes small G-code files into one temporary folder, loads them through ZqGProgram and checks
 * what comes out: the line index, decoded text, tool and label scans, expanded sub-programs, and
 * files saved or edited. initTestCase() makes that folder the program folder, so the working copy
 * prog.bkp lands there too, and the tests share both. Lines are counted from 0 in the calls.
 * Failures are checked through the return value and the sendMessage signal, and then by looking at
 * what the program and its file still hold. The full-disk cases use a folder of their own and
 * switch the program folder back afterwards.
 */
#include <QtTest>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

#include "fulldisk.h"
#include "rawfile.h"

#include "zqgprogram.h"
#include "zqlinereader.h"
#include "zqpaths.h"

namespace {
// Collects the end offset of each line, so that a whole index can be compared with one expected
// list.
QVector<qint64> offsets(const ZqGProgram &program)
{
    QVector<qint64> out;
    const ZqLineIndex index = program.getLineIndex();
    for (int i = 0; i < index.size(); ++i)
        out << index.endOffset(i);
    return out;
}

// Caps the size of any file this process writes while it lives; a write
// past the cap comes up short instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // The limit holds for the whole process, not for one file, so an object of this class should
    // live just around the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // The signal is ignored before the limit drops; in the other order a write in between
        // could end the process.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = saved;
        // Lowers the soft limit and leaves the hard one as it was, which lets the destructor raise
        // it again without special rights.
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: the limit goes first, so the old handler is never back in force
        // while the cap still holds.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};
} // namespace

using ProgramWrite = std::function<bool(ZqGProgram &program, const QString &folder)>;
// Lets a std::function travel through QVariant, which the data table of fullDiskKeepsTheFile()
// needs for its column and for QFETCH.
Q_DECLARE_METATYPE(ProgramWrite)

class tst_ZqGProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the path, so a fixture can be written and loaded in one expression.
    QString write(const QString &name, const QByteArray &bytes) { return writeRaw(dir, name, bytes); }

    QString subPrograms()
    {
        return write("subs.ncc", "M98 P100 L2\n" // 0
                                 "M30\n"         // 1
                                 "O100\n"        // 2
                                 "G0 X1\n"       // 3
                                 "M98 P200\n"    // 4
                                 "M99\n"         // 5
                                 "O200\n"        // 6
                                 "G1 Y2\n"       // 7
                                 "M99\n"         // 8
                                 "O300\n"        // 9
                                 "M98 P300\n"    // 10
                                 "M99\n"         // 11
                                 "O100\n"        // 12: the lookup finds the later O100
                                 "G0 X9\n"       // 13
                                 "M99\n"         // 14
                                 "O500\n"        // 15
                                 "M98 P200\n"    // 16
                                 "M99\n"         // 17
                                 "O600\n"        // 18
                                 "G0 X6\n"       // 19
                                 "M98 P700 L1000\n" // 20
                                 "M99\n"         // 21
                                 "O700\n"        // 22
                                 "M98 P600\n"    // 23
                                 "M99\n"         // 24
                                 "O800\n"        // 25
                                 "M98 P-1\n"     // 26
                                 "M99\n"         // 27
                                 "O900\n"        // 28
                                 "M98 P200 L0\n" // 29
                                 "M99\n"         // 30
                                 "O1000\n"       // 31
                                 "G0 X3\n"       // 32
                                 "M99 P5\n"      // 33
                                 "O400\n"        // 34
                                 "G0 X4\n");     // 35
    }

private slots:
    // Qt Test runs this before the other tests. A failure here, such as a temporary folder that
    // could not be made, keeps them from running.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        ZqPaths::setProgramDir(dir.path());
    }

    // Offsets count the bytes of the stored text, in which CR LF and a lone CR have each become
    // one line feed. So "G0 X1\r\n" ends at 6, not 7. A text that ends in a line end has one more,
    // empty line whose end repeats the last offset, as in 6, 12, 12; an empty file is one empty
    // line ending at 0.
    void lineIndex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVector<qint64>>("ends");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CRLF") << QByteArray("G0 X1\r\nG1 Y2\r\n") << QVector<qint64>{6, 12, 12}
                              << QStringList{"G0 X1\n", "G1 Y2\n", ""};
        QTest::newRow("no final line feed")
            << QByteArray("G0 X1\nG1 Y2") << QVector<qint64>{6, 11} << QStringList{"G0 X1\n", "G1 Y2"};
        QTest::newRow("empty file") << QByteArray() << QVector<qint64>{0} << QStringList{""};
        QTest::newRow("carriage return alone ends a line")
            << QByteArray("G0\rX1\n") << QVector<qint64>{3, 6, 6} << QStringList{"G0\n", "X1\n", ""};
        QTest::newRow("carriage returns only") << QByteArray("G0 X1\rG1 Y2\r") << QVector<qint64>{6, 12, 12}
                                               << QStringList{"G0 X1\n", "G1 Y2\n", ""};
        QTest::newRow("empty lines of every kind") << QByteArray("\r\n\r\n\rX") << QVector<qint64>{1, 2, 3, 4}
                                                   << QStringList{"\n", "\n", "\n", "X"};
    }
    void lineIndex()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVector<qint64>, ends);
        QFETCH(QStringList, lines);
        ZqGProgram program;
        // Both spies are set up before the load, because the signals are emitted during it.
        QSignalSpy ready(&program, &ZqGProgram::changedReadyIndexData);
        QSignalSpy size(&program, &ZqGProgram::changedTrajSize);
        QVERIFY(program.loadFile(write("index.ncc", bytes), false));
        QCOMPARE(offsets(program), ends);
        QCOMPARE(program.getElementCount(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(QString::fromLatin1(program.readElement(i)), lines[i]);
        // An index outside the program, on either side, gives an empty line and no failure.
        QVERIFY(program.readElement(-1).isEmpty());
        QVERIFY(program.readElement(lines.size()).isEmpty());
        QVERIFY(program.isReadyIndexData());
        QVERIFY(program.isChecked());
        QCOMPARE(ready.last().at(0).toBool(), true);
        QCOMPARE(size.last().at(0).toInt(), lines.size());
        // The index belongs to the working copy and not to the source file: the CRLF source has 14
        // bytes, while its copy has 12, the last end offset.
        QFile copy(ZqPaths::programFile("prog.bkp"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.size(), ends.last());
    }

    // The interpreter gets a line with its NUL byte, so it refuses the line
    // instead of reading it cut short.
    void lineWithANulByteStaysWhole()
    {
        ZqGProgram program;
        // The length 15 is given by hand because a plain C string would stop at the NUL byte. Of
        // the 15 bytes, 6 are the first line and 9 the second with its line feed; the interpreter
        // text drops that line feed, leaving 8.
        QVERIFY(program.loadFile(write("nul.ncc", QByteArray("G0 X1\nG1 X2\0Y3\n", 15)), false));
        QCOMPARE(ZqGProgram::interpreterText(program.readElement(1)), QString::fromLatin1("G1 X2\0Y3", 8));
        // Read in place, a line is the same text; a line past the end too.
        for (int i : {0, 1, 2, -1})
            QCOMPARE(program.interpreterLine(i), ZqGProgram::interpreterText(program.readElement(i)));
        QCOMPARE(program.interpreterLine(1), QString::fromLatin1("G1 X2\0Y3", 8));
    }

    // Read in order through a reader of its own, the lines are those the
    // program reads in place (UTF-8 text too), and the run ends at the
    // closing mark.
    void lineReaderReadsTheRunLines()
    {
        ZqGProgram program;
        QVERIFY(program.loadFile(write("marks.ncc", "%\r\nG0 X1 (Z\xC3\xA4hler)\r\n%\r\nG1 X9\r\n"), false));
        // Starts at a value no count can have, so a call that leaves it unset would show.
        int runLines = -1;
        const std::unique_ptr<ZqLineReader> reader = program.lineReader(&runLines);
        QCOMPARE(runLines, 3);
        QCOMPARE(reader->size(), program.getElementCount());
        // The line is converted straight away, while the reference that line() returned is still
        // the current one.
        const auto text = [&](int i) {
            const QByteArray &line = reader->line(i);
            return ZqGProgram::interpreterText(line.constData(), line.size(), reader->isAscii());
        };
        // The indexes go up in file order first, then -1 checks that the reader and the program
        // agree outside the file as well.
        for (int i : {0, 1, 2, 3, 4, -1})
            QCOMPARE(text(i), program.interpreterLine(i));
        QCOMPARE(text(1), QString::fromUtf8("G0 X1 (Z\xC3\xA4hler)"));
    }

    void textIsWindows1251()
    {
        ZqGProgram program;
        // The bytes above 0x7F are single Windows-1251 letters. Element and program text are
        // decoded by that code page and keep their line feeds, unlike the interpreter's text.
        QVERIFY(program.loadFile(write("cp1251.ncc", "(\xcf\xf0\xe8\xe2\xe5\xf2)\nG0 X1\n"), false));
        QCOMPARE(program.getElementStr(0), QString::fromUtf8("(Привет)\n"));
        QCOMPARE(program.getProgramStr(), QString::fromUtf8("(Привет)\nG0 X1\n"));
    }

    void missingFileChangesNothing()
    {
        ZqGProgram program;
        QVERIFY(program.loadFile(write("a.ncc", "G0 X1\n"), false));
        QVERIFY(!program.loadFile(dir.filePath("missing.ncc"), false));
        // Two elements are the one line of a.ncc and the empty line behind its line feed, so the
        // earlier program is still there.
        QCOMPARE(program.getElementCount(), 2);
        QCOMPARE(program.getFileName(), dir.filePath("a.ncc"));
    }

    // A pipe with no writer never opens and a device never ends: either is
    // refused with a word before the load waits on it.
    void fileThatMayNeverEndIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    }
    void fileThatMayNeverEndIsRefused()
    {
        QFETCH(QString, name);
        // The row carries a bare marker for the pipe, since the pipe has to be made afresh; the
        // device name is used as it stands.
        if (name == QLatin1String("pipe")) {
            name = dir.filePath("pipe.ncc");
            // mkfifo fails when the name already exists, so a pipe left from before goes first.
            QFile::remove(name);
            QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        }
        ZqGProgram program;
        QVERIFY(program.loadFile(write("a.ncc", "G0 X1\n"), false));
        QSignalSpy messages(&program, &ZqGProgram::sendMessage);
        QVERIFY(!program.loadFile(name, false));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).toString(), "Cannot read the program file " + name + ": not a regular file");
        // The refusal comes before the loaded program is given up, so the name and both lines of
        // a.ncc remain.
        QCOMPARE(program.getFileName(), dir.filePath("a.ncc"));
        QCOMPARE(program.getElementCount(), 2);
    }

    // A line longer than any G-code line needs refuses its program at load,
    // told with its line and length, without reading on past that line; a
    // line of the greatest length loads. The big fixture is made here.
    void longLineRefusesTheProgram_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("line");
        QTest::addColumn<qint64>("length");   // -1: the program loads
        constexpr int most = ZqGProgram::maxLineBytes;
        const QByteArray longest(most, 'X');
        // Holds a bare name because the test function creates this file only for its own row and
        // deletes it again.
        QTest::newRow("100 MB of NUL, one line") << "nul.ncc" << 0 << qint64(100) * 1024 * 1024;
        QTest::newRow("one byte too long, CR LF")
            << write("long.ncc", "G0 X1\r\n" + longest + "X\r\nG0 X2\r\n") << 1 << qint64(most) + 1;
        QTest::newRow("one byte too long, CR alone, last line")
            << write("longcr.ncc", "G0 X1\r" + longest + "X") << 1 << qint64(most) + 1;
        QTest::newRow("the longest line") << write("longest.ncc", "G0 X1\n" + longest + "\rG0 X2\n") << 1 << qint64(-1);
    }
    void longLineRefusesTheProgram()
    {
        QFETCH(QString, name);
        QFETCH(int, line);
        QFETCH(qint64, length);
        if (name == "nul.ncc") {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray mebibyte(1 << 20, '\0');
            for (int i = 0; i < 100; ++i)
                QCOMPARE(file.write(mebibyte), qint64(mebibyte.size()));
            name = file.fileName();
        }
        ZqGProgram program;
        QVERIFY(program.loadFile(write("a.ncc", "G0 X1\n"), false));
        QSignalSpy messages(&program, &ZqGProgram::sendMessage);
        const bool loaded = program.loadFile(name, false);
        // Removed before the first check, since a failing check returns at once and would leave
        // 100 MB in the folder until the run ends.
        QFile::remove(dir.filePath("nul.ncc"));
        // Unlike a missing file or a pipe, a file with an over-long line replaces what was loaded:
        // the name is the new one, and after the refusal the program is empty.
        QCOMPARE(program.getFileName(), name);
        if (length < 0) {
            QVERIFY(loaded && !program.isLoadFailed() && messages.isEmpty());
            // The extra byte is the line feed that the lone CR turned into; the limit does not
            // include it.
            QCOMPARE(program.readElement(line).size(), ZqGProgram::maxLineBytes + 1);
            return;
        }
        QVERIFY(!loaded);
        QVERIFY(program.isLoadFailed());
        QCOMPARE(program.getElementCount(), 0);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).toString(),
                 QStringLiteral("The program %1 is not loaded: its line %2 is %3 bytes long, and no G-code line needs "
                                "more than %4.")
                     .arg(name)
                     .arg(line)
                     .arg(length)
                     .arg(ZqGProgram::maxLineBytes));
        QCOMPARE(messages.first().at(1).toInt(), -1);
        // The next load of a good program is a load like any other.
        QVERIFY(program.loadFile(dir.filePath("a.ncc"), false));
        QVERIFY(!program.isLoadFailed());
    }

    void markersSurviveOnlyAReloadOfTheSameFile()
    {
        ZqGProgram program;
        const QString a = write("a.ncc", "G0 X1\nG0 X2\n");
        QVERIFY(program.loadFile(a, false));
        QSignalSpy active(&program, &ZqGProgram::changedActivElement);
        // Setting the same line a second time emits nothing, so two calls give one signal.
        program.setActivElement(1);
        program.setActivElement(1);
        QCOMPARE(active.count(), 1);
        ZqElementTraj moved;
        // The program takes the line number of the last move from the element's index.
        moved.index = 1;
        program.setLastMovElement(moved);
        QVERIFY(program.loadFile(a, false));
        QCOMPARE(program.getActivElement(), 1u);
        QCOMPARE(program.getLastMovElement(), 1u);
        QVERIFY(program.loadFile(write("b.ncc", "G0 X3\n"), false));
        QCOMPARE(program.getActivElement(), 0u);
        QCOMPARE(program.getLastMovElement(), 0u);
    }

    void loadingKeepsTheWindowAliveWithoutHoldingLocks()
    {
        // Readers that run from the event loop while a load is in progress
        // must neither deadlock nor see a half-built index.
        QByteArray big;
        // 200000 lines make the load long enough for the timer to fire in the middle of it. With
        // the empty last line the finished count is 200001.
        for (int i = 0; i < 200000; ++i)
            big += "G1 X" + QByteArray::number(i % 100) + " Y" + QByteArray::number(i % 7) + " F1000\n";
        ZqGProgram program;
        QVERIFY(program.loadFile(write("small.ncc", "G0 X1\n"), false));
        int reads = 0;
        bool consistent = true;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            ++reads;
            const int count = program.getElementCount();
            consistent = consistent && (count == 2 || count == 200001) && !program.readElement(0).isEmpty();
        });
        // An interval of 0 fires whenever the event loop gets a turn, which during the load
        // happens only if the load itself processes events.
        poll.start(0);
        QSignalSpy progress(&program, &ZqGProgram::changedLoadFileProgress);
        QVERIFY(program.loadFile(write("big.ncc", big), false));
        poll.stop();
        // Without this check the test would also pass if the timer had never run.
        QVERIFY(reads > 0);
        QVERIFY(consistent);
        QCOMPARE(program.getElementCount(), 200001);
        QCOMPARE(progress.first().at(0).toInt(), 0);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        // The values follow from the loop above: 199999 % 100 is 99 and 199999 % 7 is 2.
        QCOMPARE(QString::fromLatin1(program.readElement(199999)), QString("G1 X99 Y2 F1000\n"));
    }

    // 0 stands for a line without a number, which covers a null string and a lower-case n; blanks
    // before the N are skipped.
    void getNKadr_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<long>("number");
        QTest::newRow("N10") << "N10 G0 X1" << 10L;
        QTest::newRow("no N") << "G0 X1" << 0L;
        QTest::newRow("leading blanks") << "  N25 G1" << 25L;
        QTest::newRow("null") << QString() << 0L;
        QTest::newRow("lower case n stays") << "n10 G0" << 0L;
    }
    void getNKadr()
    {
        QFETCH(QString, line);
        QFETCH(long, number);
        QCOMPARE(ZqGProgram::getNKadr(line), number);
    }

    void scanListsToolsAndCoordinateSystems()
    {
        ZqGProgram program;
        QSignalSpy tools(&program, &ZqGProgram::changedToolList);
        // T5 has no M6 on its line and is not listed, and the second M6 T7 adds no duplicate. The
        // coordinate systems come in order of first use, G55 as 2 and G54 as 1.
        QVERIFY(program.loadFile(write("scan.ncc", "T5\nG0 X1\nM6 T7\nG55 G0 X2\nG54\nM6 T7\n"), false));
        QCOMPARE(program.getToolList(), QList<int>{7});
        QCOMPARE(program.getSCList(), (QList<int>{2, 1}));
        QCOMPARE(program.getToolListStr(), QString("7"));
        QCOMPARE(program.getSCListStr(";"), QString("2;1"));
        QCOMPARE(tools.last().at(0).value<QList<int>>(), QList<int>{7});
    }

    // A "%" alone on its line marks the program's start, a second one its
    // end: what follows is kept and shown, but neither scanned nor run.
    void closingMarkEndsTheProgram_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("runLines");
        QTest::addColumn<QList<int>>("tools");
        QTest::addColumn<bool>("labelFound");
        QTest::newRow("two marks")
            << QByteArray("%\nT1 M6\nG0 X1\n%\nT7 M6\nO100\nG0 X9\nM99\n") << 4 << QList<int>{1} << false;
        QTest::newRow("marks with blanks and comments")
            << QByteArray(" % (start)\nT1 M6\r\n%\t\nT7 M6\nO100\nM99") << 3 << QList<int>{1} << false;
        QTest::newRow("closing mark after a comment")
            << QByteArray("%\nT1 M6\n(end) %\nT7 M6\n") << 3 << QList<int>{1} << false;
        QTest::newRow("one mark") << QByteArray("%\nT1 M6\nT7 M6\nO100\nM99\n") << 6 << QList<int>{1, 7} << true;
        QTest::newRow("a percent inside a line is no mark")
            << QByteArray("%\nT1 M6 %\nT7 M6\nO100\nM99\n") << 6 << QList<int>{7} << true;
        QTest::newRow("no mark") << QByteArray("T1 M6\nO100\nM99") << 3 << QList<int>{1} << true;
    }
    void closingMarkEndsTheProgram()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, runLines);
        QFETCH(QList<int>, tools);
        QFETCH(bool, labelFound);
        ZqGProgram program;
        QVERIFY(program.loadFile(write("marks.ncc", text), false));
        QCOMPARE(program.getRunLineCount(), runLines);
        // Lines behind the closing mark count as elements too. Counting line feeds is enough,
        // because no text in this table has a lone CR.
        QCOMPARE(program.getElementCount(), text.count('\n') + 1);
        QCOMPARE(program.getToolList(), tools);
        ZqElementSubGProgram sub;
        sub.number = 100;
        QCOMPARE(program.findSubGProgram(sub), labelFound);
        // checkData() scans again after the load and has to arrive at the same tools.
        QVERIFY(program.checkData());
        QCOMPARE(program.getToolList(), tools);
    }

    // Which of two bodies of one label a call means cannot be known: the
    // load says so, and every call of the label is refused.
    void labelDefinedTwice()
    {
        ZqGProgram program;
        QSignalSpy messages(&program, &ZqGProgram::sendMessage);
        QVERIFY(program.loadFile(write("twins.ncc", "M98 P100\nM98 P200\nM30\n"
                                                    "O100\nG0 X1\nM99\n"
                                                    "O200\nG0 Y1\nM99\n"
                                                    "O100\nG0 X2\nM99\n"),
                                 false));
        QCOMPARE(messages.size(), 1);
        // The message gives the file name without its extension and counts lines from 1, so the
        // labels at indexes 3 and 9 appear as 4 and 10.
        const QString error = "Sub program defined twice:twins O100 (lines 4 and 10)";
        QCOMPARE(messages.first().at(0).toString(), error);
        QString got;
        ZqElementSubGProgram sub;
        sub.number = 100;
        QVERIFY(program.getSubGProgramStrList(sub, got, 5).isEmpty());
        QCOMPARE(got, error);
        // Emptied so that the error of the refused call cannot be taken for one from the next
        // call.
        got.clear();
        sub.number = 200;
        // The double O100 does not spoil the rest: O200 still expands to its one body line, with
        // the repeat count left at its default.
        QCOMPARE(program.getSubGProgramStrList(sub, got, 5).size(), 1);
        QCOMPARE(got, QString());
    }

    // The load reads the file in chunks of 1 MiB: a scanned line, a CR LF
    // and a lone CR split by a chunk's end must come out as if read whole.
    void linesAcrossReadChunks()
    {
        constexpr int chunk = 1 << 20;
        QByteArray bytes;
        // Pads with whole lines until the text is exactly at bytes long. The loop adds 6-byte
        // lines while 12 or more bytes are missing, so 6 to 11 remain, and one comment line fills
        // them: 3 bytes for brackets and line feed, the rest x.
        const auto padTo = [&bytes](int at) {
            while (bytes.size() + 12 <= at)
                bytes += "G1 X1\n";
            bytes += "(" + QByteArray(at - bytes.size() - 3, 'x') + ")\n";
        };
        // The next line starts 4 bytes before the chunk ends, so "M6 T" falls into the first chunk
        // and "9" with its line feed into the second.
        padTo(chunk - 4);
        // The line feeds so far give the index of the line about to be added.
        const int toolLine = bytes.count('\n');
        bytes += "M6 T9\n";
        padTo(2 * chunk - 4);
        const int crlfLine = bytes.count('\n');
        // G55 takes 3 of the 4 bytes left, so the CR is the last byte of the second chunk and its
        // LF the first of the third.
        bytes += "G55\r\nG0 X1\n";
        padTo(3 * chunk - 4);
        // Taken before the lone CR is added, since from there on the count of line feeds no longer
        // matches the count of lines.
        const int crLine = bytes.count('\n');
        // Here the CR closes the third chunk and the next one begins with G, so the load must end
        // the line without a line feed following.
        bytes += "G56\rG0 X2\n";
        ZqGProgram program;
        QVERIFY(program.loadFile(write("chunks.ncc", bytes), false));
        QCOMPARE(program.getToolList(), QList<int>{9});
        QCOMPARE(program.getSCList(), (QList<int>{2, 3}));
        // Source and stored offsets still agree here, as the CR LF comes later: the line starts at
        // chunk - 4 and is 6 bytes long.
        QCOMPARE(offsets(program).at(toolLine), qint64(chunk + 2));
        QCOMPARE(program.readElement(toolLine), QByteArray("M6 T9\n"));
        QCOMPARE(program.readElement(crlfLine), QByteArray("G55\n"));
        QCOMPARE(program.readElement(crlfLine + 1), QByteArray("G0 X1\n"));
        QCOMPARE(program.readElement(crLine), QByteArray("G56\n"));
        QCOMPARE(program.readElement(crLine + 1), QByteArray("G0 X2\n"));
        // The lines from crLine on are G56, G0 X2 and the empty last one.
        QCOMPARE(program.getElementCount(), crLine + 3);
        // One byte shorter than the source: the CR LF shrank to a single line feed, while the lone
        // CR was replaced one for one.
        QCOMPARE(offsets(program).last(), qint64(bytes.size() - 1));
        QVERIFY(program.checkData());
        QCOMPARE(program.getToolList(), QList<int>{9});
        QCOMPARE(program.getSCList(), (QList<int>{2, 3}));
    }

    void findMLines()
    {
        ZqGProgram program;
        QVERIFY(program.loadFile(write("m.ncc", "M3 S100\nG0 X1\nM03\nM30\n(M3 in a comment)\n"), false));
        // M03 counts as M3, but M30 does not, nor does an M3 inside a comment.
        QCOMPARE(program.findMLines(3), (QList<int>{0, 2}));
        // The result is the line index as text, counted from 0.
        QCOMPARE(program.findM(30), QString("3"));
    }

    void subProgramLookUp()
    {
        ZqGProgram program;
        QVERIFY(program.loadFile(subPrograms(), false));
        ZqElementSubGProgram sub;
        sub.number = 100;
        QVERIFY(program.findSubGProgram(sub));
        // The range runs from the label's own line to its M99 line, both included. Looking up a
        // doubled label succeeds here; it is the expansion that refuses it.
        QCOMPARE(sub.iStart, 12);
        QCOMPARE(sub.iEnd, 14);
        sub.number = 200;
        QVERIFY(program.findSubGProgram(sub));
        QCOMPARE(sub.iStart, 6);
        QCOMPARE(sub.iEnd, 8);
        sub.number = 999;
        QVERIFY(!program.findSubGProgram(sub));
    }

    void subProgramExpansion_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("error");
        // Only body lines are expected, without the label and the bare M99, so O200 repeated twice
        // is index 7 two times. An error goes together with an empty list.
        QTest::newRow("plain, twice") << 200 << 2 << QList<int>{7, 7} << 5 << "";
        QTest::newRow("missing") << 555 << 1 << QList<int>{} << 5 << "The sub-program O555 is not in the program \"subs\".";
        // With a depth of 1, O500 itself still fits and its call of O200 does not; the message
        // names the called program.
        QTest::newRow("too deep") << 500 << 1 << QList<int>{} << 1 << "Greater subprogram depth:subs O200";
        QTest::newRow("no M99") << 400 << 1 << QList<int>{} << 5 << "Sub program without M99:subs O400";
        // 2000000000 passes over a one-line body are far above the limit of 1000000 lines.
        QTest::newRow("huge repeat") << 200 << 2000000000 << QList<int>{} << 5
                                     << "Sub program too long:subs O200 (more than 1000000 lines)";
        // Refused when the call is met, before anything is expanded for it.
        QTest::newRow("calls itself, repeated") << 300 << 1000 << QList<int>{} << 1000
                                                << "Sub program calls itself:subs O300";
        // O600 calls O700 a thousand times and O700 calls O600; the message names the program that
        // is entered again.
        QTest::newRow("calls itself through another") << 600 << 1 << QList<int>{} << 1000
                                                      << "Sub program calls itself:subs O600";
        QTest::newRow("nested call to -1") << 800 << 1 << QList<int>{} << 5 << "Invalid sub-program number P-1";
        QTest::newRow("nested repeat 0") << 900 << 1 << QList<int>{} << 5 << "Invalid repeat count L0";
        QTest::newRow("defined twice") << 100 << 1 << QList<int>{} << 5
                                       << "Sub program defined twice:subs O100 (lines 3 and 13)";
        QTest::newRow("return to a line") << 1000 << 1 << QList<int>{} << 5
                                          << "M99 P5 at the end of O1000: a return to a line is not supported; M99 "
                                             "returns after its call";
    }
    void subProgramExpansion()
    {
        QFETCH(int, number);
        QFETCH(int, repeat);
        QFETCH(QList<int>, lines);
        QFETCH(int, depth);
        QFETCH(QString, error);
        ZqGProgram program;
        QVERIFY(program.loadFile(subPrograms(), false));
        ZqElementSubGProgram sub;
        sub.number = number;
        sub.repeat = repeat;
        QString got;
        const QList<SLineGProgram> out = program.getSubGProgramStrList(sub, got, depth);
        // Compared before the lines, so a mismatch shows the error text first.
        QCOMPARE(got, error);
        QList<int> indexes;
        for (const SLineGProgram &l : out)
            indexes << l.index;
        QCOMPARE(indexes, lines);
    }

    void nestedCallsExpandInPlace()
    {
        // A call that shares its line comes after the rest of the line (*:
        // the line does not call again); a return line's move runs.
        const QString path = write("nested.ncc", "O100\n"      // 0
                                                 "G0 X1\n"     // 1
                                                 "M98 P200\n"  // 2
                                                 "M98 P200 L2\n" // 3
                                                 "G0 X3\n"     // 4
                                                 "G0 X5 M98 P200 M8\n" // 5
                                                 "G0 X6 M99\n" // 6
                                                 "O200\n"      // 7
                                                 "G1 Y2\n"     // 8
                                                 "N10 M99\n"); // 9
        ZqGProgram program;
        QVERIFY(program.loadFile(path, false));
        ZqElementSubGProgram sub;
        // The repeat count stays at its default, which gives one pass over O100 here.
        sub.number = 100;
        QString error;
        const QList<SLineGProgram> out = program.getSubGProgramStrList(sub, error, 5);
        QVERIFY(error.isEmpty());
        QStringList texts;
        for (const SLineGProgram &l : out)
            texts << QString::number(l.index) + (l.callExpanded ? "*:" : ":") + l.text;
        QCOMPARE(texts, (QStringList{"1:G0 X1", "8:G1 Y2", "8:G1 Y2", "8:G1 Y2", "4:G0 X3", "5*:G0 X5 M98 P200 M8",
                                     "8:G1 Y2", "6:G0 X6 M99"}));
    }

    void saveWritesThroughASaveFile()
    {
        ZqGProgram program;
        const QString source = write("save.ncc", "G0 X1\r\nG1 Y2\r\n");
        QVERIFY(program.loadFile(source, false));
        const QString target = write("existing.ncc", "old contents\n");
        QVERIFY(program.saveFile(target)); // "Save as" onto an existing name, confirmed by the dialog
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved text comes out with plain line feeds although the source had CR LF, and
        // nothing of the old contents remains.
        QCOMPARE(saved.readAll(), QByteArray("G0 X1\nG1 Y2\n"));

        QSignalSpy message(&program, &ZqGProgram::sendMessage);
        // The folder does not exist, so the save has to fail with one message whose second
        // argument is -1.
        QVERIFY(!program.saveFile(dir.filePath("no/such/folder/x.ncc")));
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.first().at(1).toInt(), -1);
    }

    void editingWritesWindows1251AndReloads()
    {
        ZqGProgram program;
        const QString path = write("edit.ncc", "G0 X1\n");
        QVERIFY(program.loadFile(path, false));
        QVERIFY(program.setTextProgram(QString::fromUtf8("(Фреза)\nG0 X2\n")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The edit goes to the loaded file itself, one byte for each Cyrillic letter.
        QCOMPARE(file.readAll(), QByteArray("(\xd4\xf0\xe5\xe7\xe0)\nG0 X2\n"));
        QCOMPARE(program.getElementStr(1), QString("G0 X2\n"));
    }

    void failedEditKeepsTheProgram()
    {
        // The source gets a folder of its own that can be deleted while the shared folder, where
        // the working copy lives, stays.
        QTemporaryDir gone;
        const QString path = gone.filePath("gone.ncc");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("G0 X1\n");
        f.close();
        ZqGProgram program;
        QVERIFY(program.loadFile(path, false));
        QVERIFY(gone.remove());
        QSignalSpy message(&program, &ZqGProgram::sendMessage);
        QVERIFY(!program.setTextProgram("G0 X5\n"));
        QCOMPARE(message.count(), 1);
        // The text is still readable after the source folder is gone, because lines come from the
        // working copy.
        QCOMPARE(program.getElementStr(0), QString("G0 X1\n"));
    }

    void editOnAFullDiskKeepsTheProgram()
    {
        ZqGProgram program;
        const QString path = write("full.ncc", "G0 X1\n");
        QVERIFY(program.loadFile(path, false));
        QSignalSpy message(&program, &ZqGProgram::sendMessage);
        bool saved = true;
        {
            // A file size limit makes the write come up short, as a full disk does.
            FileSizeLimit limit(16 * 1024);
            // 4096 lines of 17 bytes are 69632 bytes, well above the cap of 16384.
            saved = program.setTextProgram(QString("G1 X1 Y2 Z3 F400\n").repeated(4096));
        }
        QVERIFY(!saved);
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.first().at(1).toInt(), -1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The original bytes are intact: the short write did not reach the file under its own
        // name.
        QCOMPARE(file.readAll(), QByteArray("G0 X1\n"));
    }

    // Saving, editing and loading (the working copy) on a full disk: the file
    // keeps what it held, the operator hears its name and the reason, and no
    // cut program is ever loaded.
    void fullDiskKeepsTheFile_data()
    {
        // Names the file that must keep its bytes. The function beside it does the write and
        // returns true if anything got through.
        QTest::addColumn<QString>("file");
        QTest::addColumn<ProgramWrite>("write");
        QTest::newRow("program save") << "target.ncc" << ProgramWrite([](ZqGProgram &p, const QString &folder) {
            return p.saveFile(QDir(folder).filePath("target.ncc"));
        });
        QTest::newRow("editor save") << "loaded.ncc" << ProgramWrite([](ZqGProgram &p, const QString &) {
            return p.setTextProgram(QString("G1 X9\n").repeated(1000));
        });
        // Two things must hold after the failed load: loadFile() returns false, and the program
        // has no elements. Either one going wrong makes the function return true and the test
        // fail, while prog.bkp itself keeps its old bytes.
        QTest::newRow("working copy") << "prog.bkp" << ProgramWrite([](ZqGProgram &p, const QString &folder) {
            const bool loaded = p.loadFile(QDir(folder).filePath("other.ncc"), false);
            return loaded || p.getElementCount() != 0;
        });
    }

    void fullDiskKeepsTheFile()
    {
        QFETCH(QString, file);
        // The fetched function hides the member write(), so fixtures here go through writeRaw(),
        // which also takes the other folder.
        QFETCH(ProgramWrite, write);
        QTemporaryDir full;
        FullDisk disk(full.path());
        if (!disk.available())
            QSKIP(qPrintable(disk.why()));
        // Moves the working copy onto the small disk as well; otherwise the working copy row would
        // never meet a lack of space.
        ZqPaths::setProgramDir(full.path());
        // Restores the shared folder even when a check below returns early. The program is
        // declared later and so is destroyed first, while the folder of its working copy is still
        // set.
        const auto restore = qScopeGuard([this] { ZqPaths::setProgramDir(dir.path()); });
        writeRaw(full, "target.ncc", "old target\n");
        writeRaw(full, "other.ncc", QByteArray("G0 X7\n").repeated(1000));
        ZqGProgram program;
        // Loaded while there is still room, so prog.bkp exists and can be compared later.
        QVERIFY(program.loadFile(writeRaw(full, "loaded.ncc", "G0 X1\nG1 Y2\n"), false));
        const QString path = full.filePath(file);
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // Read before the disk is filled, as the reference for the comparison after the failed
        // write.
        const QByteArray old = before.readAll();
        QVERIFY(disk.fill());

        // Set up after the first load, so the single message counted below belongs to the failed
        // write.
        QSignalSpy message(&program, &ZqGProgram::sendMessage);
        QVERIFY(!write(program, full.path()));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), old);
        QCOMPARE(message.count(), 1);
        const QString text = message.first().at(0).toString();
        QVERIFY2(text.contains(path + ": " + "No space left on device"), qPrintable(text));
    }

    void editOutsideTheCodePageIsRefused()
    {
        ZqGProgram program;
        const QString path = write("codepage.ncc", "G0 X1\n");
        QVERIFY(program.loadFile(path, false));
        QSignalSpy message(&program, &ZqGProgram::sendMessage);
        // The character has no place in Windows-1251. The edit is refused as a whole, with no
        // substitute character written, and the file is not touched.
        QVERIFY(!program.setTextProgram(QString::fromUtf8("G0 X2 (漢)\n")));
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.first().at(1).toInt(), -1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("G0 X1\n"));
    }

    void clearLoadsTheEmptyProgram()
    {
        ZqGProgram program;
        program.clear();
        QCOMPARE(program.getFileName(), ZqPaths::programFile("clear.ncc"));
        // The text has no line end, so there is one element and no empty line behind it.
        QCOMPARE(program.getElementCount(), 1);
        QCOMPARE(program.readElement(0), QByteArray("//Veskar"));
    }

    void destructionRemovesTheWorkingCopy()
    {
        {
            ZqGProgram program;
            QVERIFY(program.loadFile(write("x.ncc", "G0 X1\n"), false));
            QVERIFY(QFile::exists(ZqPaths::programFile("prog.bkp")));
        }
        QVERIFY(!QFile::exists(ZqPaths::programFile("prog.bkp")));
    }
};

// Runs on a QCoreApplication, so no display is needed, yet timers and event processing work as
// loadingKeepsTheWindowAliveWithoutHoldingLocks() requires.
QTEST_GUILESS_MAIN(tst_ZqGProgram)
#include "tst_zqgprogram.moc"
