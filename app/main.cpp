// The program: one main window on the machine, in the GUI event loop.

#include "veskar.h"
#include "zqlog.h"
#include "zqlogapp.h"
#include "zqpaths.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTextCodec>
#include <QTranslator>

namespace {

// A translation of the "lang" folder next to the program, when there is one.
void installTranslation(QApplication &app, const QString &name)
{
    auto *translator = new QTranslator(&app);
    const QString file = ZqPaths::programFile(QStringLiteral("lang/") + name);
    if (QFile::exists(file) && translator->load(file))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt takes these only before the application object exists.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Veskar"));
    for (const QString &arg : QApplication::arguments().mid(1)) {
        if (arg == QLatin1String("--noopengl"))
            QApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
    }
    const QString language = QLocale::system().name().left(2);
    qCDebug(lcApp) << QApplication::applicationDisplayName() << "locale:" << language;
    installTranslation(app, QApplication::applicationDisplayName() + QLatin1Char('_') + language + QStringLiteral(".qm"));
    installTranslation(app, QStringLiteral("qt_") + language + QStringLiteral(".qm"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication::setApplicationVersion(QLatin1String(Veskar::version));
    ZqLog::getInstance()->setEnableDebug(true);

    Veskar window;
    window.show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
