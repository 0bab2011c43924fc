/*
 * Checks the program view, which shows one ZqGProgram as editable text or, from 20000 lines on, as
 * a list. The current line travels both ways: a cursor move, a list selection or a typed number
 * emits changedEditElement(), while setEditElement() or an executed element moves the view.
 * Unsaved edits stop this following, and the run state locks editing. Except for one test with a
 * simulated machine, the tests load files from a shared temporary folder into a View, which pairs
 * a program with its widget, act through the named controls, and compare signals, texts and cursor
 * positions.
 */
#include <QtTest>

#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <unistd.h>

#include <algorithm>

#include "machinefixture.h"
#include "rawfile.h"
#include "whenopen.h"
#include "zqcodeeditor.h"
#include "zqgprogram.h"
#include "zqgprogramlistmodel.h"
#include "zqgprogramwidget.h"
#include "zqpaths.h"

namespace {

// Line ends 6, 12, 16 and 16: four lines, the last one empty.
const QByteArray smallProgram = "G0 X1\nG1 Y2\nM30\n";

// Line i reads "G1 X" and the number i, so a test can tell the lines apart. The last one gets no
// line end, because that would add an empty line, as in smallProgram, and the count would be one
// too high.
QByteArray programOfLines(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "G1 X" + QByteArray::number(i) + (i + 1 < count ? "\n" : "");
    return out;
}

// The program view over its own program, with its controls by name.
struct View
{
    // Declared before the widget, which is built with its address: members are constructed in this
    // order and destroyed in reverse, so the program outlives the widget.
    ZqGProgram program;
    ZqGProgramWidget widget{&program};

    template<class T>
    T *child(const char *name)
    {
        T *c = widget.findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no %s", name);
        return c;
    }
    ZqCodeEditor *editor() { return child<ZqCodeEditor>("textProgram"); }
    QTableView *list() { return child<QTableView>("listProgram"); }
    QSpinBox *lineBox() { return child<QSpinBox>("sbPosition"); }
    QAbstractButton *button(const char *name) { return child<QAbstractButton>(name); }
    bool onTextPage() { return child<QStackedWidget>("stackedWidget")->currentIndex() == 1; }
    int cursor() { return editor()->textCursor().position(); }
    void moveCursor(int position)
    {
        QTextCursor c = editor()->textCursor();
        c.setPosition(position);
        editor()->setTextCursor(c);
    }
    // Presses the save button and answers the question with Yes.
    void save()
    {
        // Set up before the click, so the answer is waiting when the question opens from within
        // click().
        whenOpen<QMessageBox>(&widget, [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        button("pbAccept")->click();
    }
};

// Also used for changed(): a bool argument comes out as 1 or 0, which equals the true and false in
// the expected lists.
QList<int> ints(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}

} // namespace

class tst_ZqGProgramWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString &name, const QByteArray &bytes) { return writeRaw(dir, name, bytes); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        ZqPaths::setProgramDir(dir.path());
    }

    void pageByLineCount_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("text");
        QTest::newRow("19999 lines as text") << 19999 << true;
        QTest::newRow("20000 lines as a list") << 20000 << false;
    }
    void pageByLineCount()
    {
        QFETCH(int, lines);
        QFETCH(bool, text);
        View v;
        QVERIFY(!v.button("pbAccept")->isEnabled()); // nothing shown, nothing to save
        QVERIFY(!v.onTextPage());
        QVERIFY(v.program.loadFile(write("big.ncc", programOfLines(lines)), false));
        QCOMPARE(v.onTextPage(), text);
        QCOMPARE(v.editor()->isEnabled(), text);
        if (text)
            QCOMPARE(v.editor()->blockCount(), lines);
        QCOMPARE(v.list()->model()->rowCount(), lines);
        // The box goes up to the line count, one more than the last line index, since lines count
        // from 0.
        QCOMPARE(v.lineBox()->maximum(), lines);
        QCOMPARE(v.child<QLabel>("labelName")->text(), QStringLiteral("name: big"));
        QVERIFY(!v.button("pbAccept")->isEnabled());
    }

    // The operator puts the cursor somewhere: the line under it is chosen.
    void cursorChoosesTheLine_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("chosen");
        QTest::newRow("start") << 0 << QList<int>{0};
        QTest::newRow("middle of a line") << 8 << QList<int>{1};
        QTest::newRow("start of the last line with text") << 12 << QList<int>{2};
        QTest::newRow("end of the text") << 16 << QList<int>{};
    }
    void cursorChoosesTheLine()
    {
        QFETCH(int, position);
        QFETCH(QList<int>, chosen);
        View v;
        QVERIFY(v.program.loadFile(write("small.ncc", smallProgram), false));
        v.moveCursor(3);
        QSignalSpy spy(&v.widget, &ZqGProgramWidget::changedEditElement);
        v.moveCursor(position);
        QCOMPARE(ints(spy), chosen);
    }

    // A line chosen elsewhere (3D view, running machine) moves the cursor.
    void lineMovesTheCursor_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("chosen");
        QTest::newRow("first line") << 0 << 0 << QList<int>{0};
        QTest::newRow("middle line") << 2 << 12 << QList<int>{2};
        QTest::newRow("the line count: end of text, no line") << 4 << 16 << QList<int>{};
        QTest::newRow("negative: ignored") << -1 << 3 << QList<int>{};
        QTest::newRow("above the line count: ignored") << 5 << 3 << QList<int>{};
    }
    void lineMovesTheCursor()
    {
        QFETCH(int, line);
        QFETCH(int, position);
        QFETCH(QList<int>, chosen);
        View v;
        QVERIFY(v.program.loadFile(write("small.ncc", smallProgram), false));
        // A place where no valid row ends: 3 afterwards means that the call was ignored.
        v.moveCursor(3);
        QSignalSpy spy(&v.widget, &ZqGProgramWidget::changedEditElement);
        v.widget.setEditElement(line);
        QCOMPARE(v.cursor(), position);
        QCOMPARE(ints(spy), chosen);
    }

    void typedLineNumberTakesEffectOnEnter()
    {
        View v;
        QVERIFY(v.program.loadFile(write("small.ncc", smallProgram), false));
        QSignalSpy spy(&v.widget, &ZqGProgramWidget::changedEditElement);
        v.lineBox()->selectAll();
        QTest::keyClicks(v.lineBox(), "2");
        // The digit alone must not choose a line; a longer number would otherwise jump to the line
        // of its first digit.
        QVERIFY(spy.isEmpty());
        QTest::keyClick(v.lineBox(), Qt::Key_Enter);
        QVERIFY(ints(spy).contains(2));
        QCOMPARE(v.cursor(), 12);
    }

    void reloadKeepsTheCursorOnlyForTheSameFile()
    {
        View v;
        const QString a = write("a.ncc", smallProgram);
        QVERIFY(v.program.loadFile(a, false));
        v.moveCursor(8);
        v.button("pbReload")->click();
        QCOMPARE(v.cursor(), 8);
        // Same bytes under another name, so the cursor goes to 0 because the file differs, not the
        // text.
        QVERIFY(v.program.loadFile(write("b.ncc", smallProgram), false));
        QCOMPARE(v.cursor(), 0);
    }

    void editedTextStopsFollowingUntilDiscarded()
    {
        View v;
        QVERIFY(v.program.loadFile(write("small.ncc", smallProgram), false));
        QSignalSpy edited(&v.widget, &ZqGProgramWidget::changed);
        // Four characters typed at position 0 leave the cursor at 4, the value expected further
        // down.
        v.editor()->insertPlainText("N10 ");
        QCOMPARE(ints(edited), QList<int>{true});
        QVERIFY(v.button("pbAccept")->isEnabled());
        QVERIFY(v.button("pbBackup")->isEnabled());

        QSignalSpy chosen(&v.widget, &ZqGProgramWidget::changedEditElement);

        // With unsaved edits neither direction works: this call does not move the cursor, and the
        // cursor move after it reports no line.
        v.widget.setEditElement(2);
        QCOMPARE(v.cursor(), 4);
        v.moveCursor(10);
        QVERIFY(chosen.isEmpty());

        v.button("pbBackup")->click();
        QCOMPARE(ints(edited), (QList<int>{true, false}));
        QCOMPARE(v.editor()->toPlainText(), QString::fromLatin1(smallProgram));
        QVERIFY(!v.button("pbAccept")->isEnabled());
        v.widget.setEditElement(2);
        QCOMPARE(v.cursor(), 12);
        QCOMPARE(ints(chosen), QList<int>{2});
    }

    void runStateLocksEditing()
    {
        View v;
        QVERIFY(v.program.loadFile(write("small.ncc", smallProgram), false));
        // An edit is needed first: without one, pbAccept and pbBackup would be disabled anyway and
        // the lock would prove nothing.
        v.editor()->insertPlainText("N10 ");
        v.widget.setEditDisabled(true);
        for (const char *name : {"pbAccept", "pbBackup", "pbReload", "pbClear"})
            QVERIFY2(!v.button(name)->isEnabled(), name);
        QVERIFY(v.editor()->isReadOnly());
        QVERIFY(v.button("pbOpenFile")->isEnabled());

        v.widget.setEditDisabled(false);
        for (const char *name : {"pbAccept", "pbBackup", "pbReload", "pbClear"})
            QVERIFY2(v.button(name)->isEnabled(), name);
        QVERIFY(!v.editor()->isReadOnly());
        v.button("pbBackup")->click();
        // Unlocking again must not enable the two buttons, which need an unsaved edit as well as
        // the unlocked state.
        v.widget.setEditDisabled(false);
        QVERIFY(!v.button("pbAccept")->isEnabled());
        QVERIFY(!v.button("pbBackup")->isEnabled());

        QSignalSpy open(&v.widget, &ZqGProgramWidget::pressOpenFile);
        v.button("pbOpenFile")->click();
        QCOMPARE(open.count(), 1);
    }

    void saveWritesTheFileAndShowsItAgain()
    {
        View v;
        const QString path = write("save.ncc", smallProgram);
        QVERIFY(v.program.loadFile(path, false));
        v.moveCursor(6);
        v.editor()->insertPlainText(QString::fromUtf8("(Фреза) "));
        const int cursor = v.cursor();
        QSignalSpy edited(&v.widget, &ZqGProgramWidget::changed);
        v.save();
        // The five Cyrillic letters are written as one byte each in Windows-1251.
        QCOMPARE(readRaw(path), QByteArray("G0 X1\n(\xd4\xf0\xe5\xe7\xe0) G1 Y2\nM30\n"));
        QCOMPARE(v.program.getElementStr(1), QString::fromUtf8("(Фреза) G1 Y2\n"));
        QCOMPARE(edited.last().at(0).toBool(), false);
        QVERIFY(!v.button("pbAccept")->isEnabled());
        QCOMPARE(v.cursor(), cursor);
    }

    // A failed save keeps the text and the edited mark; the program reports why.
    void failedSaveKeepsTheEdits_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("typed");
        QTest::newRow("read-only file") << "read-only" << "N10 ";
        QTest::newRow("folder gone") << "folder gone" << "N10 ";
        QTest::newRow("character outside the code page") << "" << QString::fromUtf8("(\u6f22) ");
    }
    void failedSaveKeepsTheEdits()
    {
        QFETCH(QString, failure);
        QFETCH(QString, typed);
        // Permission bits do not stop root, so the save would succeed.
        if (failure == "read-only" && ::geteuid() == 0)
            QSKIP("root writes read-only files");
        View v;
        // A subfolder of its own, so that the row "folder gone" can delete it without touching the
        // files of other tests.
        const QString path = write("fail/fail.ncc", smallProgram);
        QVERIFY(v.program.loadFile(path, false));
        if (failure == "read-only")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        if (failure == "folder gone")
            QVERIFY(QDir(QFileInfo(path).path()).removeRecursively());
        v.moveCursor(0);
        v.editor()->insertPlainText(typed);
        const QString edits = v.editor()->toPlainText();
        QSignalSpy message(&v.program, &ZqGProgram::sendMessage);
        // Created after the typing, so it stays empty unless the save itself reports a change of
        // the edited mark.
        QSignalSpy edited(&v.widget, &ZqGProgramWidget::changed);

        v.save();
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.first().at(1).toInt(), -1);
        QCOMPARE(v.editor()->toPlainText(), edits);
        QVERIFY(edited.isEmpty());
        QVERIFY(v.button("pbAccept")->isEnabled());
        QCOMPARE(readRaw(path), failure == "folder gone" ? QByteArray("<missing>") : smallProgram);
        // The next row writes to the same path and needs the file writable again.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The machine reports executed elements from its own thread.
    void trackingFollowsTheExecutedLine_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("trackOn");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("follows");
        QTest::newRow("running, text page") << 4 << true << true << 2 << true;
        QTest::newRow("running, list page") << 20000 << true << true << 15000 << true;
        QTest::newRow("editable editor") << 4 << false << true << 2 << false;
        QTest::newRow("tracking off") << 4 << true << false << 2 << false;
    }
    void trackingFollowsTheExecutedLine()
    {
        QFETCH(int, lines);
        QFETCH(bool, running);
        QFETCH(bool, trackOn);
        QFETCH(int, line);
        QFETCH(bool, follows);
        View v;
        QVERIFY(v.program.loadFile(write("run.ncc", lines == 4 ? smallProgram : programOfLines(lines)), false));
        // The text page follows only while the editor is locked; the third row leaves it editable
        // and expects no movement.
        v.widget.setEditDisabled(running);
        // Tracking starts switched on, so one click turns it off.
        if (!trackOn)
            v.button("pbTrack")->click();
        QSignalSpy chosen(&v.widget, &ZqGProgramWidget::changedEditElement);

        ZqElementTraj executed;
        executed.index = quint32(line);
        // The call comes from a second thread, so the view's update has to cross to the GUI
        // thread. wait() returns before the captured locals go away, and processEvents() then
        // delivers what has been queued; without it the rows that expect no movement would pass
        // untested.
        std::unique_ptr<QThread> machine(QThread::create([&] { v.program.setLastMovElement(executed); }));
        machine->start();
        QVERIFY(machine->wait(eventWaitMs));
        QCoreApplication::processEvents();

        if (follows) {
            QTRY_COMPARE(v.lineBox()->value(), line);
            QVERIFY(ints(chosen).contains(line));
            if (v.onTextPage())
                QCOMPARE(v.cursor(), 12);
            else
                QCOMPARE(v.list()->currentIndex().row(), line);
        } else {
            QCOMPARE(v.lineBox()->value(), 0);
            QVERIFY(chosen.isEmpty());
            QCOMPARE(v.cursor(), 0);
        }
    }

    // The same while the machine runs a program on its simulated controller.
    void trackingFollowsAMachineRun()
    {
        // Kept outside the block, because the spy, the widget and the machine end with it.
        QList<int> followed;
        {
            MachineFixture m;
            QVERIFY(m.start());
            QVERIFY(m.switchOn());
            const QString path = writeRaw(m.dir, "square.nc", "G1 X10 F60\nG1 Y10\nG1 X0\nG1 Y0\nM30\n");
            QVERIFY(m.program->loadFile(path, false));
            ZqGProgramWidget widget(m.program.get());
            widget.setEditDisabled(true);
            QSignalSpy chosen(&widget, &ZqGProgramWidget::changedEditElement);
            QTRY_VERIFY(m.program->isReadyIndexData() && !m.mengine->isBusy());

            QVERIFY(m.machine->runGProgramKPoint(0, 0, false, ZqGPoint(), QString()));
            m.machine->startMov();
            QTRY_VERIFY(!m.machine->isRunGProgram() && !m.machine->isReadyRunList());
            followed = ints(chosen);
        }
        // Goes back to this class's folder once the fixture is gone, so that later tests do not
        // depend on what the fixture set.
        ZqPaths::setProgramDir(dir.path());
        // The lines after the first (where the view already stands) in the
        // order the controller executed them, up to the last move; a busy
        // host may report a short move only once the next one runs.
        QList<int> lines;
        for (int line : followed)
            if (line > 0 && (lines.isEmpty() || lines.last() != line))
                lines << line;
        QVERIFY2(lines.size() >= 2, qPrintable(QString::number(lines.size())));
        QVERIFY(std::is_sorted(lines.begin(), lines.end()));
        QVERIFY(lines.contains(3));
    }

    void listPageChoosesAndCopiesLines()
    {
        View v;
        QVERIFY(v.program.loadFile(write("list.ncc", programOfLines(20000)), false));
        QSignalSpy chosen(&v.widget, &ZqGProgramWidget::changedEditElement);
        v.list()->setCurrentIndex(v.list()->model()->index(7, 0));
        QCOMPARE(ints(chosen), QList<int>{7});
        v.widget.setEditElement(19999);
        QCOMPARE(v.list()->currentIndex().row(), 19999);

        // The signal is emitted by hand in place of a right click. The helper set up before it
        // clicks the first menu entry, and the clipboard is read once the emit has returned.
        const auto copyFromMenu = [&] {
            whenOpen<QMenu>(&v.widget, [](QMenu *menu) {
                QAction *copy = menu->actions().value(0);
                QCOMPARE(copy->text(), QStringLiteral("copy"));
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
            });
            emit v.list()->customContextMenuRequested(QPoint(5, 5));
            return QApplication::clipboard()->text();
        };
        v.widget.setEditElement(5);
        QCOMPARE(copyFromMenu(), QStringLiteral("G1 X5"));
        // With no current row the copy must empty the clipboard, which still holds "G1 X5" from
        // the copy before.
        v.list()->setCurrentIndex(QModelIndex());
        QCOMPARE(copyFromMenu(), QString());
    }

    // One code page for the file: both pages show the same text, and the
    // program's offsets are positions in the editor.
    void bothPagesDecodeLikeTheProgram()
    {
        View v;
        QVERIFY(v.program.loadFile(write("cp1251.ncc", "(\xcf\xf0\xe8\xe2\xe5\xf2)  G0   X1\nM30"), false));
        const QString first = v.editor()->document()->firstBlock().text();
        QCOMPARE(first, QString::fromUtf8("(Привет)  G0   X1"));
        // The list joins runs of blanks, so "G0   X1" shows as "G0 X1"; the editor keeps them.
        QCOMPARE(v.list()->model()->index(0, 0).data().toString(), first.simplified());
        v.widget.setEditElement(1);
        QCOMPARE(v.editor()->textCursor().block().text(), QStringLiteral("M30"));
        QCOMPARE(v.editor()->textCursor().positionInBlock(), 0);
    }

    // A long line shows cut, its length told; painting it whole would cost
    // its whole length at every paint. Its unprintable bytes show as "?".
    void longLineShowsCut()
    {
        View v;
        // 7 characters, then 5000 and 5000, then 1 make the 10008 told at the end; the first 7
        // also count towards shownChars.
        const QByteArray line = "G1 X1 (" + QByteArray(5000, 'x') + QByteArray(5000, '\0') + ")";
        QVERIFY(v.program.loadFile(write("long.ncc", programOfLines(20000) + "\n" + line + "\nM30"), false));
        const QString shown = v.list()->model()->index(20000, 0).data().toString();
        QCOMPARE(shown, "G1 X1 (" + QString(ZqGProgramListModel::shownChars - 7, 'x') + "... (10008 characters)");
        QCOMPARE(v.list()->model()->index(20001, 0).data().toString(), QStringLiteral("M30"));
    }

    void viewWaitsWhileTheIndexIsBuilt()
    {
        View v;
        QVERIFY(v.program.loadFile(write("a.ncc", smallProgram), false));
        QVariant duringLoad;
        // Starts as true, so the test fails if the signal with false never comes.
        bool enabledDuringLoad = true;
        // Connected after the widget was built, so it runs after slots the widget connected
        // directly in its constructor and sees their effect.
        connect(&v.program, &ZqGProgram::changedReadyIndexData, &v.widget, [&](bool ready) {
            if (!ready) {
                duringLoad = v.list()->model()->index(0, 0).data();
                enabledDuringLoad = v.widget.isEnabled();
            }
        });
        QVERIFY(v.program.loadFile(write("b.ncc", smallProgram), false));
        QCOMPARE(duringLoad.toString(), QStringLiteral("file is not ready"));
        QVERIFY(!enabledDuringLoad);
        QVERIFY(v.widget.isEnabled());
        QCOMPARE(v.list()->model()->index(0, 0).data().toString(), QStringLiteral("G0 X1"));
    }

    void clearShowsTheEmptyProgram()
    {
        View v;
        QVERIFY(v.program.loadFile(write("a.ncc", smallProgram), false));
        v.button("pbClear")->click();
        QTRY_COMPARE(v.child<QLabel>("labelName")->text(), QStringLiteral("name: clear"));
        // The cleared program is not blank: it holds a single comment line.
        QCOMPARE(v.editor()->toPlainText(), QStringLiteral("//Veskar"));
    }
};

QTEST_MAIN(tst_ZqGProgramWidget)
#include "tst_zqgprogramwidget.moc"
