#include "choosefile.h"
#include "machinefixture.h"
#include "modalanswer.h"
#include "rawfile.h"
#include "settledwindow.h"
#include "veskar.h"
#include "taviro.h"
#include "zqgdrive.h"
#include "zqmessmanager.h"
#include "zqmoduleconnect.h"
#include "zqpositionwidget.h"
#include "zqvisualwidget.h"

#include <QtTest>

#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QToolButton>

// The operator's run controls in the whole window on the run.sh machine:
// the pause and stop keys wherever the keyboard is, a start with edits of
// the program dock not accepted, the resume refused after the machine
// moved, and what the panel says while the tool-change box waits.
class tst_VeskarRunControl : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MachineFixture> f;
    std::unique_ptr<Veskar> w;

    ZqGMachine *machine() const { return w->getMachine(); }

    ZqPositionWidget *panel() const
    {
        auto *dock = w->findChild<QDockWidget *>("DPosition");
        return dock ? dock->findChild<ZqPositionWidget *>() : nullptr;
    }

    QPlainTextEdit *programText() const
    {
        return w->findChild<QDockWidget *>("DProgram")->findChild<QPlainTextEdit *>("textProgram");
    }

    bool clickPanel(const char *name)
    {
        QToolButton *button = panel() ? panel()->findChild<QToolButton *>(name) : nullptr;
        if (!button || !waitFor([button] { return button->isEnabled(); }))
            return false;
        button->click();
        return true;
    }

    double x() const { return machine()->getDrive("X")->position(); }

    // The window on the run.sh machine, switched on, its drives declared
    // where they stand (the home button of a machine that is off), the
    // program loaded.
    bool start(const QString &program, const std::function<void(MachineFixture &)> &setUp = {})
    {
        f = std::make_unique<MachineFixture>();
        f->machineDir = QStringLiteral(VESKAR_SIMMACHINE);
        if (setUp)
            setUp(*f);
        if (!f->prepare() || !showSettled(w) || !clickPanel("pbFindDrivePos") || !clickPanel("pbOnMachine"))
            return false;
        ZqGMachine *m = machine();
        const QString file = writeRaw(f->dir, QStringLiteral("part.ncc"), program.toLatin1());
        return waitFor([m] { return m->isEnable() && !m->isBusy() && m->isTruPositionGDrives(); })
               && w->getProgram()->loadFile(file, true)
               && waitFor([this] { return programText()->toPlainText().startsWith(w->getProgram()->getElementStr(0)); });
    }

    // Start as the operator does: the first click prepares the run, the second feeds it.
    bool run()
    {
        return clickPanel("pbStart") && machine()->isReadyRunList() && clickPanel("pbStart");
    }

    bool runsToItsEnd()
    {
        ZqGMachine *m = machine();
        return waitFor([m] { return !m->isRunGProgram() && !m->isReadyRunList() && !m->isBusy(); }, 60000);
    }

    // Replaces `from` by `to` in the program dock's text as typed there. The
    // cursor goes to the line first: a line chosen anew is chosen in the 3D
    // view too, which puts the cursor at the line's start.
    void edit(const QString &from, const QString &to)
    {
        QPlainTextEdit *text = programText();
        QTextCursor cursor = text->document()->find(from);
        QVERIFY(!cursor.isNull());
        text->setTextCursor(QTextCursor(cursor.block()));
        text->setTextCursor(cursor);
        QTest::keyClicks(text, to);
        QVERIFY(text->toPlainText().contains(to));
    }

    // Where the window system sends keys and clicks over the 3D view: the
    // native window under it.
    QWindow *windowUnderView() const
    {
        QWidget *native = w->getVisual()->nativeParentWidget();
        return native ? native->windowHandle() : nullptr;
    }

private slots:
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    void cleanup()
    {
        if (w && w->isVisible()) {
            // Yes to the exit, and edits left in the dock discarded.
            ModalAnswer<QMessageBox> yes([](QMessageBox *box) {
                for (QAbstractButton *b : box->buttons())
                    if (box->standardButton(b) == QMessageBox::Yes || box->buttonRole(b) == QMessageBox::DestructiveRole)
                        b->click();
            });
            w->close();
        }
        w.reset();
        f.reset();
    }

    void pauseAndStopKeysAfterTheToolChangeBox_data()
    {
        QTest::addColumn<bool>("clickView");
        QTest::newRow("box answered") << false;
        QTest::newRow("then a click in the 3D view") << true;
    }

    // The box closes with no window manager to give the window the focus
    // back: the toolkit then holds no window active, and keys still reach
    // the window under the pointer. Space pauses there, Control alone stops.
    // While the box waits the panel tells of the tool change and of the
    // work done, not of a run complete: the two lines before it take a few
    // percent of the program's feed time.
    void pauseAndStopKeysAfterTheToolChangeBox()
    {
        QFETCH(bool, clickView);
        QVERIFY(start("G1 X10 Y10 F600\nG1 X20\nT3 M6\nG1 X150 F100\nM30\n"));
        QString status;
        int progress = -1;
        bool opened = false;
        auto toolChange = std::make_unique<ModalAnswer<QMessageBox>>([&](QMessageBox *box) {
            opened = true;
            // Held open until the panel, refreshed under the box, tells of
            // the tool change (or the wait ends and the checks below fail).
            const auto *label = panel()->findChild<QLabel *>("labelStatusME");
            const auto *bar = panel()->findChild<QProgressBar *>("proBar");
            waitFor([&] { return label->text() == QStringLiteral("tool change") && bar->value() > 0; });
            status = label->text();
            progress = bar->value();
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(run());
        ZqGMachine *m = machine();
        QVERIFY(waitFor([&] { return opened && !m->isRunMScript() && x() > 20.5; }));
        toolChange.reset();
        QCOMPARE(status, QStringLiteral("tool change"));
        QVERIFY2(progress > 0 && progress < 10, qPrintable(QString::number(progress)));

        QWindow *under = windowUnderView();
        QVERIFY(under);
        const QPoint middle = w->getVisual()->mapTo(w->getVisual()->nativeParentWidget(), w->getVisual()->rect().center());
        if (clickView)
            QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::keyClick(under, Qt::Key_Space);
        QTRY_VERIFY(m->isPause());
        QVERIFY(m->isRunGProgram());

        // Stopping a paused run asks first.
        QStringList asked;
        ModalAnswer<QMessageBox> reset([&asked](QMessageBox *box) {
            asked << box->text();
            box->button(QMessageBox::Yes)->click();
        });
        QTest::keyPress(under, Qt::Key_Control);
        QTest::keyRelease(under, Qt::Key_Control);
        QTRY_COMPARE(asked, QStringList{"reset task?"});
        QTRY_VERIFY(!m->isRunGProgram() && !m->isPause());
    }

    // Start with edits not accepted runs what the dock shows: cancelled,
    // nothing runs and the edits stay; discarded, the saved program runs and
    // the dock shows it again; accepted, the edits are saved and run.
    void startAsksForUnacceptedEdits()
    {
        QVERIFY(start("G0 X10\nG0 X60\nM30\n"));
        QMessageBox::ButtonRole answer = QMessageBox::RejectRole;
        QStringList asked;
        ModalAnswer<QMessageBox> settle([&](QMessageBox *box) {
            asked << box->text();
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == answer)
                    b->click();
        });
        const QString file = w->getProgram()->getFileName();
        const QString saved = QString::fromLatin1(readRaw(file));
        edit("X60", "X30");

        QVERIFY(clickPanel("pbStart"));
        QCOMPARE(asked.size(), 1);
        QVERIFY(!machine()->isReadyRunList() && !machine()->isRunGProgram());
        QVERIFY(programText()->toPlainText().contains("G0 X30"));
        QCOMPARE(QString::fromLatin1(readRaw(file)), saved);

        answer = QMessageBox::DestructiveRole;
        QVERIFY(run());
        QVERIFY(runsToItsEnd());
        QCOMPARE(asked.size(), 2);
        QCOMPARE(x(), 60.0);
        QVERIFY(programText()->toPlainText().contains("G0 X60"));

        edit("X60", "X30");
        answer = QMessageBox::AcceptRole;
        QVERIFY(run());
        QVERIFY(runsToItsEnd());
        QCOMPARE(asked.size(), 3);
        QCOMPARE(x(), 30.0);
        QCOMPARE(QString::fromLatin1(readRaw(file)), QString(saved).replace("X60", "X30"));
        QTRY_VERIFY(programText()->toPlainText().contains("G0 X30"));
    }

    void closeAndLoadAskForUnacceptedEdits_data()
    {
        QTest::addColumn<bool>("load");   // another program loaded, else the window closed
        QTest::addColumn<int>("answer");  // the role of the button pressed
        QTest::addColumn<bool>("fails");  // the program file cannot be written
        for (bool load : {false, true}) {
            const char *what = load ? "load" : "close";
            QTest::addRow("%s, cancelled", what) << load << int(QMessageBox::RejectRole) << false;
            QTest::addRow("%s, saved", what) << load << int(QMessageBox::AcceptRole) << false;
            QTest::addRow("%s, discarded", what) << load << int(QMessageBox::DestructiveRole) << false;
            QTest::addRow("%s, saved on a read-only file", what) << load << int(QMessageBox::AcceptRole) << true;
        }
    }

    // Closing the window or loading another program over edits of the
    // program dock not accepted asks first: saved, the file holds them;
    // discarded, it stays as it was; cancelled, or saved where the save
    // fails, the window, the program and the edits all stay.
    void closeAndLoadAskForUnacceptedEdits()
    {
        QFETCH(bool, load);
        QFETCH(int, answer);
        QFETCH(bool, fails);
        QVERIFY(start("G0 X10\nG0 X60\nM30\n"));
        const QString file = w->getProgram()->getFileName();
        const QString saved = QString::fromLatin1(readRaw(file));
        const QString other = writeRaw(f->dir, QStringLiteral("other.ncc"), "G0 Y5\nM30\n");
        // No write bit: refused as read-only by root too.
        if (fails)
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        edit("X60", "X30");

        QStringList asked;
        ModalAnswer<QMessageBox> settle([&](QMessageBox *box) {
            asked << box->text();
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == answer || box->standardButton(b) == QMessageBox::Yes)
                    b->click();
        });
        ModalAnswer<QFileDialog> choose([&other](QFileDialog *dialog) { chooseFile(dialog, other); });
        if (load) {
            auto *open = w->findChild<QDockWidget *>("DProgram")->findChild<QToolButton *>("pbOpenFile");
            QVERIFY(open);
            open->click();
        } else {
            w->close();
        }
        QVERIFY2(asked.filter(QRegularExpression("^The program has edits that are not accepted")).size() == 1,
                 qPrintable(asked.join('|')));

        const bool cancelled = answer == QMessageBox::RejectRole || fails;
        QCOMPARE(QString::fromLatin1(readRaw(file)),
                 answer == QMessageBox::AcceptRole && !fails ? QString(saved).replace("X60", "X30") : saved);
        if (fails) {
            const QString why = "Cannot save the program " + file + ": the file is read-only";
            QTRY_VERIFY2(!asked.filter(why).isEmpty(), qPrintable(asked.join('|')));
        }
        if (cancelled) {
            QVERIFY(w->isVisible());
            QCOMPARE(w->getProgram()->getFileName(), file);
            QVERIFY(programText()->toPlainText().contains("G0 X30"));
            return;
        }
        if (load) {
            QCOMPARE(w->getProgram()->getFileName(), other);
            QTRY_VERIFY(programText()->toPlainText().startsWith("G0 Y5"));
        } else {
            QVERIFY(!w->isVisible());
        }
    }

    // The controller falls silent and comes back restarted while the box
    // "does not answer" is still open: the restart is told in a box of its
    // own once that one is closed, once.
    void restartToldAfterTheSilenceBox()
    {
        QVERIFY(start("G0 X10\nM30\n", [](MachineFixture &m) {
            // Silent in real time beyond the link's time-out, in the same time on both sides.
            m.simOptions = QStringList{"--speed", "1"};
            m.editDevice = [](Taviro &d) { d.getModuleConnect()->setTimersConnect(500, 0); };
        }));
        const QString restarted = QObject::tr("The controller restarted: its positions are lost. Switch on and home.");
        ZqMessManager *messages = w->getMessManager();
        const auto listed = [messages, &restarted] {
            for (const errData &e : messages->getList())
                if (e.text == restarted)
                    return true;
            return false;
        };
        QStringList boxes;
        ModalAnswer<QMessageBox> ok([&](QMessageBox *box) {
            boxes << box->text();
            // Held open until the controller is back and the restart listed.
            if (box->text().contains(QObject::tr("The controller does not answer.")))
                waitFor(listed, 15000);
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(f->sim.control("reboot 1500").last(), QString("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(boxes.filter(restarted).size() == 1, 20000);
        QVERIFY2(boxes.first().contains(QObject::tr("The controller does not answer.")), qPrintable(boxes.join('|')));
        QTRY_VERIFY(!machine()->isEnable());
        QCOMPARE(boxes.filter(restarted).size(), 1);
    }

    // Start after a jog in the pause takes the axes back to the pause point
    // and the run goes on; when they cannot go back by themselves (an axis
    // not homed), nothing moves and a box says why.
    void startAfterAJogInThePause()
    {
        QVERIFY(start("G1 X300 F100\nM30\n"));
        QVERIFY(run());
        ZqGMachine *m = machine();
        QVERIFY(waitFor([this] { return x() > 2; }));
        QVERIFY(clickPanel("pbPause"));
        QVERIFY(waitFor([this, m] {
            // The machine's own reading of the planner lags the simulator's by a poll.
            return m->isPause() && !m->isRunMScript() && f->sim.state("planner", "status") == QLatin1String("2")
                   && m->isPossiblyManual();
        }));
        ZqDrive *y = m->getDrive("Y");
        QVERIFY(m->goGDriveManual("Y", 1, 2));
        QVERIFY(waitFor([y] { return !y->isActiv() && y->position() > 1; }));

        y->setTruPosition(false);
        QStringList told;
        ModalAnswer<QMessageBox> box([&told](QMessageBox *b) {
            told << b->text();
            b->done(QMessageBox::Ok);
        });
        QVERIFY(clickPanel("pbStart"));
        QTRY_COMPARE(told.size(), 1);
        QVERIFY2(told.first().contains("Y is not homed"), qPrintable(told.first()));
        QVERIFY(m->isPause());
        QVERIFY(y->position() > 1);

        y->setTruPosition(true);
        const double paused = x();
        QVERIFY(clickPanel("pbStart"));
        QTRY_VERIFY_WITH_TIMEOUT(!m->isPause() && x() > paused + 1, 30000);
        QVERIFY(qAbs(y->position()) < 0.01);
        QCOMPARE(told.size(), 1);
    }
};

QTEST_MAIN(tst_VeskarRunControl)
#include "tst_veskarruncontrol.moc"
