#include "zqstartprogress.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <memory>

// The start's progress dialog: made, moved on and closed in the GUI thread
// whichever thread reports, and absent without a window.
class tst_ZqStartProgress : public QObject
{
    Q_OBJECT

private slots:
    void noWindowNoDialog();
    void dialogOfAnotherThreadsStart();
    void cancelIsHeard();
};

namespace {
QProgressDialog *dialogOf(QWidget &window)
{
    return window.findChild<QProgressDialog *>();
}

// Runs work in a thread of its own, as the logic script calls the machine.
void inThread(const std::function<void()> &work)
{
    std::unique_ptr<QThread> t(QThread::create(work));
    t->start();
    while (!t->wait(10))
        QCoreApplication::processEvents();
}
} // namespace

void tst_ZqStartProgress::noWindowNoDialog()
{
    QObject notAWindow;
    ZqStartProgress progress(&notAWindow, "preparation for launch");
    progress.setValue(50);
    QCoreApplication::processEvents();
    QVERIFY(!progress.isCancelled());
    QVERIFY(notAWindow.findChildren<QObject *>().isEmpty());
}

void tst_ZqStartProgress::dialogOfAnotherThreadsStart()
{
    QWidget window;
    std::unique_ptr<ZqStartProgress> progress;
    inThread([&] {
        progress = std::make_unique<ZqStartProgress>(&window, "preparation for launch");
        progress->setValue(40);
    });
    QTRY_VERIFY(dialogOf(window));
    QProgressDialog *d = dialogOf(window);
    QCOMPARE(d->thread(), qApp->thread());
    QCOMPARE(d->labelText(), QString("preparation for launch"));
    QTRY_COMPARE(d->value(), 40);
    inThread([&] { progress.reset(); });
    QTRY_VERIFY(!dialogOf(window));
}

void tst_ZqStartProgress::cancelIsHeard()
{
    QWidget window;
    ZqStartProgress progress(&window, "preparation for launch");
    QProgressDialog *d = dialogOf(window);
    QVERIFY(d);
    QVERIFY(!progress.isCancelled());
    d->findChild<QPushButton *>()->click();
    QVERIFY(progress.isCancelled());
}

QTEST_MAIN(tst_ZqStartProgress)
#include "tst_zqstartprogress.moc"
