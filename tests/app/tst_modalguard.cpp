#include "modalanswer.h"
#include "modalguard.h"
#include "whenopen.h"

#include <QtTest>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

// Run as a program of its own by the guard's test: each function meets a
// box, which the guard refuses or leaves to the test's answers.
class tst_GuardedTest : public QObject
{
    Q_OBJECT

private slots:
    // Only the guard can end this wait.
    void unexpectedMessageBox()
    {
        QTimer::singleShot(0, [] { QMessageBox::critical(nullptr, "Spindle", "Script is busy."); });
        QVERIFY(waitFor([] { return false; }, 10 * 60000));
    }

    void unexpectedDialog()
    {
        QDialog dialog;
        dialog.setWindowTitle("Tool change");
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel("Insert tool 4"));
        layout->addWidget(new QLabel("then press OK"));
        QTimer::singleShot(0, &dialog, &QDialog::exec);
        QVERIFY(waitFor([] { return false; }, 10 * 60000));
    }

    // The answer takes the confirmation only: the warning is nobody's.
    void boxItsAnswerLeavesOpen()
    {
        ModalAnswer<QMessageBox> yes([](QMessageBox *box) {
            if (box->windowTitle() == "Confirmation:")
                box->button(QMessageBox::Yes)->click();
        });
        QMessageBox::warning(nullptr, "Spindle", "Script is busy.");
    }

    // A dialog is awaited; a message box opens instead.
    void strayBoxForADialog()
    {
        QObject scope;
        whenOpen<QDialog>(&scope, [](QDialog *dialog) { dialog->accept(); });
        QMessageBox::critical(nullptr, "Probe", "No touch.");
    }

    // Answered boxes, and a dialog that stays open in the test's hands
    // while the guard looks at it again and again.
    void expectedBoxes()
    {
        {
            ModalAnswer<QMessageBox> yes([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
            QCOMPARE(QMessageBox::question(nullptr, "Confirmation:", "save program?"), QMessageBox::Yes);
        }
        // Not ready for the answer at first; and a box the answer itself
        // opens, answered while that answer waits on it.
        {
            int tries = 0;
            ModalAnswer<QMessageBox> late([&](QMessageBox *box) {
                if (box->windowTitle() == "Saved") {
                    box->button(QMessageBox::Ok)->click();
                } else if (++tries == 2) {
                    QMessageBox::information(box, "Saved", "program.ncc");
                    box->button(QMessageBox::Ok)->click();
                }
            });
            QCOMPARE(QMessageBox::information(nullptr, "Loaded", "file"), QMessageBox::Ok);
            QCOMPARE(tries, 2);
            QCOMPARE(late.texts, QStringList({"Loaded", "Saved"}));
        }
        QDialog dialog;
        whenOpen<QDialog>(this, [](QDialog *open) {
            const int from = ModalGuard::ticks();
            waitFor([from] { return ModalGuard::ticks() >= from + 3; });
            open->accept();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));

        // A modal dialog shown without exec() stays beneath the boxes it
        // opens one after another, each looked at once it has closed but
        // before its exec() returned.
        QDialog editor;
        editor.setModal(true);
        editor.show();
        for (int i = 0; i < 2; ++i) {
            whenOpen<QMessageBox>(this, [](QMessageBox *box) {
                box->button(QMessageBox::Ok)->click();
                const int from = ModalGuard::ticks();
                waitFor([from] { return ModalGuard::ticks() > from; });
            });
            QMessageBox::information(&editor, "Loaded", "file " + QString::number(i));
        }
    }

    // After a refused box the program goes on with the next function.
    void afterwards() { QVERIFY(!ModalGuard::unexpectedBox()); }
};

// The guard, seen from outside: a test program that meets a box it does not
// answer fails at once, naming the box, and runs on; one whose boxes are
// answered passes.
class tst_ModalGuard : public QObject
{
    Q_OBJECT

    struct Run
    {
        int exitCode = -1;
        QString output;
    };

    // The guarded test's functions in a program of their own, given the
    // usual bound of a wait: without the guard they wait for minutes.
    static Run runGuarded(const QStringList &functions)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESKAR_GUARDED_TEST", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), functions);
        Run run;
        if (!p.waitForFinished(eventWaitMs)) {
            p.kill();
            p.waitForFinished();
            run.output = "did not end: " + QString::fromUtf8(p.readAll());
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.output = QString::fromUtf8(p.readAll());
        return run;
    }

private slots:
    void unexpectedBoxFails_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("report");
        QTest::newRow("message box") << "unexpectedMessageBox"
                                     << "unexpected modal box QMessageBox \"Spindle\": Script is busy.";
        QTest::newRow("dialog") << "unexpectedDialog"
                                << "unexpected modal box QDialog \"Tool change\": Insert tool 4 | then press OK";
        QTest::newRow("message box its answer leaves open")
            << "boxItsAnswerLeavesOpen" << "modal box its answer leaves open QMessageBox \"Spindle\": Script is busy.";
        QTest::newRow("message box where a dialog is awaited")
            << "strayBoxForADialog" << "unexpected modal box QMessageBox \"Probe\": No touch.";
    }

    void unexpectedBoxFails()
    {
        QFETCH(QString, function);
        QFETCH(QString, report);
        const Run run = runGuarded({function, "afterwards"});
        QVERIFY2(run.exitCode > 0, qPrintable(run.output));
        QVERIFY2(run.output.contains("FAIL!  : tst_GuardedTest::" + function + "() " + report),
                 qPrintable(run.output));
        QVERIFY2(run.output.contains("PASS   : tst_GuardedTest::afterwards()"), qPrintable(run.output));
    }

    void answeredBoxesPass()
    {
        const Run run = runGuarded({"expectedBoxes", "afterwards"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QVERIFY2(!run.output.contains("unexpected modal box"), qPrintable(run.output));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet("VESKAR_GUARDED_TEST")) {
        tst_GuardedTest guarded;
        return QTest::qExec(&guarded, argc, argv);
    }
    tst_ModalGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modalguard.moc"
