// The window as the script object VESKAR: QML windows and tabs, sounds,
// other programs and the style sheet.

#include "veskar.h"

#include "zqevscripttimer.h"
#include "zqfilescript.h"
#include "zqgmachine.h"
#include "zqlogapp.h"
#include "zqmessmanager.h"
#include "zqpaths.h"
#include "zqthreadcall.h"

#include <QAudioDeviceInfo>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickWidget>
#include <QSoundEffect>
#include <QTabWidget>
#include <QTimer>

namespace {

// A script's file name: the one in `folder` when there is one, else as given.
QString inFolder(const QString &folder, const QString &file)
{
    const QString there = QDir(folder).filePath(file);
    return QFileInfo(there).isFile() ? there : file;
}

// A text as an ECMAScript string literal: whatever a file is named, the
// script it becomes part of stays the one intended.
QString scriptString(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    quoted.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A sound that has not begun in this time is given up.
constexpr int soundStartMs = 5000;

} // namespace

QString Veskar::qmlFolder()
{
    return ZqPaths::configFile(QStringLiteral("qml"));
}

QString Veskar::soundFolder()
{
    return ZqPaths::configFile(QStringLiteral("sound"));
}

QString Veskar::styleFolder()
{
    return ZqPaths::programFile(QStringLiteral("styles"));
}

// The logic script runs in a thread of its own: its widget work is done
// here, and it waits for that only so long.
bool Veskar::handedToGuiThread(const char *what, const std::function<void()> &call)
{
    if (QThread::currentThread() == thread())
        return false;
    if (!ZqThreadCall::run(this, call, guiCallWaitMs))
        qCWarning(lcApp) << what << "not done: the window did not take it in" << guiCallWaitMs << "ms";
    return true;
}

// The page's own start (Component.onCompleted) already sees the objects:
// they are set before it is loaded.
QQuickWidget *Veskar::createQuickWidget(const QString &file)
{
    auto *view = new QQuickWidget(this);
    QQmlContext *context = view->rootContext();
    context->setContextProperty(QStringLiteral("view"), view);
    context->setContextProperty(QStringLiteral("MSCRIPT"), mScript.get());
    context->setContextProperty(QStringLiteral("MACHINE"), machine);
    context->setContextProperty(QStringLiteral("FILE"), new ZqFileScript(view));
    view->setSource(QUrl::fromLocalFile(file));
    if (view->status() == QQuickWidget::Error) {
        messManager->setMessage(this, tr("Error file QML.") + file, 1);
        qCDebug(lcApp) << "Error createQuickWidget:" << file << view->errors();
        view->deleteLater();
        return nullptr;
    }
    return view;
}

void Veskar::runQML(const QString &file)
{
    if (handedToGuiThread("runQML", [=] { runQML(file); }))
        return;
    QQuickWidget *view = createQuickWidget(inFolder(qmlFolder(), file));
    if (!view)
        return;
    view->setWindowFlags(Qt::Dialog);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setWindowModality(Qt::ApplicationModal);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
}

bool Veskar::hasTab(const QString &title) const
{
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == title)
            return true;
    }
    return false;
}

// A tab is added once; the next start of the machine script removes it
// first, so that the script's own code may add it anew.
void Veskar::addTabQML(const QString &file)
{
    if (handedToGuiThread("addTabQML", [=] { addTabQML(file); }))
        return;
    const QString path = inFolder(qmlFolder(), file);
    const QString title = QFileInfo(path).completeBaseName();
    if (hasTab(title))
        return;
    QQuickWidget *view = createQuickWidget(path);
    if (!view)
        return;
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setFocusPolicy(Qt::WheelFocus);
    tabs->addTab(view, title);
    qmlTabs.append(view);
    mScript->codeBeforeInit.append(QStringLiteral("VESKAR.removeTab(%1)").arg(scriptString(title)));
}

// Only the tabs addTabQML made; a page taken out is not used again.
void Veskar::removeTab(const QString &name)
{
    if (handedToGuiThread("removeTab", [=] { removeTab(name); }))
        return;
    qCDebug(lcApp) << "removeTab" << name;
    const QList<QPointer<QQuickWidget>> views = qmlTabs;
    for (const QPointer<QQuickWidget> &view : views) {
        const int index = view ? tabs->indexOf(view) : -1;
        if (index < 0 || tabs->tabText(index) != name)
            continue;
        tabs->removeTab(index);
        qmlTabs.removeAll(view);
        view->deleteLater();
    }
}

// Fire and forget. Without a sound device, or with a file that does not
// play, the sound is dropped with a trace: nothing reaches the operator.
void Veskar::playSoundFile(const QString &file)
{
    if (handedToGuiThread("playSoundFile", [=] { playSoundFile(file); }))
        return;
    qCDebug(lcApp) << "play sound file:" << file;
    const QString path = inFolder(soundFolder(), file);
    const auto dropped = [path](const char *why) { qCDebug(lcApp) << "sound not played:" << path << why; };
    if (!QFileInfo(path).isFile())
        return dropped("no such file");
    if (!(soundDevice ? soundDevice() : !QAudioDeviceInfo::defaultOutputDevice().isNull()))
        return dropped("no sound device");
    auto *sound = new QSoundEffect(this);
    connect(sound, &QSoundEffect::statusChanged, sound, [sound, dropped] {
        if (sound->status() == QSoundEffect::Ready) {
            sound->play();
        } else if (sound->status() == QSoundEffect::Error) {
            dropped("cannot be played");
            sound->deleteLater();
        }
    });
    connect(sound, &QSoundEffect::playingChanged, sound, [sound] {
        if (!sound->isPlaying())
            sound->deleteLater();
    });
    QTimer::singleShot(soundStartMs, sound, [sound, dropped] {
        if (!sound->isPlaying()) {
            dropped("did not start");
            sound->deleteLater();
        }
    });
    sound->setSource(QUrl::fromLocalFile(path));
}

// No widget: runs in the caller's thread, so that a wait of the logic
// script does not hold the window.
bool Veskar::runFile(const QString &file, int wait_ms)
{
    QStringList arguments = QProcess::splitCommand(file);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    if (wait_ms <= 0)
        return QProcess::startDetached(program, arguments);
    QProcess process;
    process.start(program, arguments);
    if (process.waitForFinished(wait_ms))
        return true;
    // Not finished in time (or not started): ended here rather than left running.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(threadWaitMs);
    }
    return false;
}

void Veskar::onSelectStyle()
{
    QStringList styles = QDir(styleFolder())
                             .entryList({QStringLiteral("*.css"), QStringLiteral("*.qss")}, QDir::Files,
                                        QDir::Name | QDir::IgnoreCase);
    if (styles.isEmpty()) {
        QMessageBox::information(this, tr("Styles not found"), tr("No files *.css *.qss"), QMessageBox::Ok);
        return;
    }
    styles.append(QStringLiteral("system"));
    const int current = qMax(0, styles.indexOf(styleFile));
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(this, tr("Set style file:"), tr("select file:"), styles, current, false, &ok);
    if (ok)
        setStyle(chosen);
}
