// veskar-gallery --shots DIR: writes one PNG per widget and state into DIR,
// offscreen unless another platform is asked for. --list prints the names.

#include "zqgallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmap>
#include <QTextStream>

namespace {

// The order of the lists is the order in which the shots are built on the one fixture.
QList<ZqGalleryShot> allShots()
{
    return panelsShots() + view3dShots() + scriptShots() + dialogsShots() + deviceDialogsShots()
           + driveDialogsShots() + deviceDiagnosticsShots();
}

bool writeShot(const ZqGalleryShot &shot, ZqGalleryFixture &fixture, const QDir &dir, QTextStream &err)
{
    // The builder gives up ownership here. The widget is destroyed at the end of this call, before
    // the next shot changes the shared machine.
    std::unique_ptr<QWidget> widget(shot.build(fixture));
    widget->show();
    // Lets the events queued by show, such as layout and activation, be handled before the picture
    // is taken.
    QCoreApplication::processEvents();
    const QString path = dir.filePath(shot.name + QStringLiteral(".png"));
    const QPixmap picture = widget->grab();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        err << "veskar-gallery: cannot write " << path << '\n';
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin in the QApplication constructor, so the default must be set
    // before it. A value already in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veskar-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a PNG of every widget and state of the panels and dialogs."));
    parser.addHelpOption();
    const QCommandLineOption shotsOption(QStringLiteral("shots"), QStringLiteral("Folder for the pictures."), QStringLiteral("DIR"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Print the picture names and stop."));
    parser.addOption(shotsOption);
    parser.addOption(listOption);
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QList<ZqGalleryShot> shots = allShots();
    // Listing is handled before the folder is asked for and before the fixture exists, so it needs
    // neither.
    if (parser.isSet(listOption)) {
        for (const ZqGalleryShot &shot : shots)
            out << shot.name << '\n';
        return 0;
    }
    if (!parser.isSet(shotsOption)) {
        err << "veskar-gallery: --shots DIR is needed\n";
        return 2;
    }
    const QDir dir(parser.value(shotsOption));
    // Creates the folder itself with any missing parents, and also succeeds when it already
    // exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "veskar-gallery: cannot create " << dir.path() << '\n';
        return 1;
    }

    // One fixture serves the whole run, so what one shot leaves behind is there for the next.
    ZqGalleryFixture fixture;
    int failed = 0;
    for (const ZqGalleryShot &shot : shots)
        failed += !writeShot(shot, fixture, dir, err);
    out << shots.size() - failed << " pictures in " << dir.absolutePath() << '\n';
    return failed ? 1 : 0;
}
