// The window's own settings: config.ini, the window state and the older config.xml.

#include "veskar.h"

#include "zqdatascwidget.h"
#include "zqdatatoolswidget.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqlog.h"
#include "zqlogapp.h"
#include "zqpaths.h"
#include "zqpositionwidget.h"
#include "zqvisualwidget.h"
#include "zqtexteditscript.h"

#include <QApplication>
#include <QDockWidget>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

constexpr unsigned defaultMaxShowPoints = 250000;

// A table's column list: a text, or the list an older file holds unquoted.
QString columnsSetting(const QSettings &ini, const QString &key)
{
    const QVariant value = ini.value(key);
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

} // namespace

QString Veskar::configIniFile()
{
    return ZqPaths::configFile(QStringLiteral("config.ini"));
}

QString Veskar::stateFile()
{
    return ZqPaths::configFile(QStringLiteral("state"));
}

QString Veskar::configXmlFile()
{
    return ZqPaths::configFile(QStringLiteral("config.xml"));
}

// A missing key keeps the view's own value; a colour name that does not
// parse gives an invalid colour, drawn black.
void Veskar::loadViewSettings(QSettings &ini)
{
    const auto value = [&ini](const char *key, const QVariant &current) {
        return ini.value(QStringLiteral("View/") + QLatin1String(key), current);
    };
    const auto colour = [&value](const char *key, const QColor &current) {
        QColor c;
        c.setNamedColor(value(key, current.name()).toString());
        return c;
    };
    visual->setZoomDir(value("zoomDir", visual->isZoomDir()).toBool());
    visual->setTypeView(value("typeVisual", visual->getTypeView()).toInt());
    visual->setTypeOffset(value("offsetVisual", visual->getTypeOffset()).toInt());
    visual->setHideTraj(value("hideTraj", visual->isHideTraj()).toBool());
    visual->setOpacityHideValue(value("opacityHideValue", visual->getOpacityHideValue()).toFloat());
    visual->setOpacityHideTraj(value("opacityHideTraj", visual->isOpacityHideTraj()).toBool());
    visual->setSelectTraj(value("selectTraj", visual->isSelectTraj()).toBool());
    visual->setEnableTrack(value("enableTrack", visual->isEnableTrack()).toBool());
    visual->setBorderView(value("borderVisual", visual->getBorderView()).toInt());
    visual->setSelectRadius(value("selectRadius", visual->getSelectRadius()).toInt());
    visual->setClearColor(colour("clearColor", visual->getClearColor()));
    visual->setHideColor(colour("hideColor", visual->getHideColor()));
    visual->setSentColor(colour("sentColor", visual->getSentColor()));
    visual->setTrackColor(colour("trackColor", visual->getTrackColor()));
}

void Veskar::saveViewSettings(QSettings &ini) const
{
    const auto set = [&ini](const char *key, const QVariant &v) { ini.setValue(QStringLiteral("View/") + QLatin1String(key), v); };
    set("zoomDir", visual->isZoomDir());
    set("typeVisual", visual->getTypeView());
    set("offsetVisual", visual->getTypeOffset());
    set("hideTraj", visual->isHideTraj());
    set("opacityHideValue", visual->getOpacityHideValue());
    set("opacityHideTraj", visual->isOpacityHideTraj());
    set("selectTraj", visual->isSelectTraj());
    set("enableTrack", visual->isEnableTrack());
    set("hideColor", visual->getHideColor().name());
    set("clearColor", visual->getClearColor().name());
    set("sentColor", visual->getSentColor().name());
    set("trackColor", visual->getTrackColor().name());
    set("borderVisual", visual->getBorderView());
    set("selectRadius", visual->getSelectRadius());
}

bool Veskar::loadConfigINI()
{
    qCDebug(lcApp) << "loadConfigINI";
    QSettings ini(configIniFile(), QSettings::IniFormat);
    lifeMinutes = ini.value(QStringLiteral("minuteLife"), 0).toUInt();
    emit changedLife();
    autoOn = ini.value(QStringLiteral("autoOn"), false).toBool();
    setStyle(ini.value(QStringLiteral("styleFile"), styleFile).toString());
    ZqLog::getInstance()->setEnableDebug(ini.value(QStringLiteral("enableDebug"), ZqLog::isEnableDebug()).toBool());
    if (const unsigned points = ini.value(QStringLiteral("View/maxShowPoint"), defaultMaxShowPoints).toUInt())
        program->maxShowPoints = points;
    loadViewSettings(ini);
    if (toolsTab)
        toolsTab->setHeadersTable(columnsSetting(ini, QStringLiteral("Tools/showColumn")));
    if (scTab)
        scTab->setHeadersTable(columnsSetting(ini, QStringLiteral("SC/showColumn")));
    loadLastProgram = ini.value(QStringLiteral("Program/autoLoad"), loadLastProgram).toBool();
    lastProgramFile = ini.value(QStringLiteral("Program/file")).toString();
    if (loadLastProgram)
        loadProgram(lastProgramFile, ini.value(QStringLiteral("Program/iLastElement"), 0).toUInt());
    else
        program->clear();
    QFont font = QApplication::font();
    font.fromString(ini.value(QStringLiteral("Font/main"), font.toString()).toString());
    QApplication::setFont(font);
    ZqTextEditScript::setZoomRange(ini.value(QStringLiteral("Script/zoomRange"), 0).toInt());
    ZqTextEditScript::setTabDist(ini.value(QStringLiteral("Script/tabDist"), ZqTextEditScript::getTabDist()).toInt());
    if (positionPanel) {
        positionPanel->setShowAllDrive(
            ini.value(QStringLiteral("Position/showAllDrive"), positionPanel->isShowAllDrive()).toBool());
        positionPanel->setShowRealPosDrive(
            ini.value(QStringLiteral("Position/showRealPosDrive"), positionPanel->isShowRealPosDrive()).toBool());
        positionPanel->setManualTracking(
            ini.value(QStringLiteral("Position/manualTracking"), positionPanel->isManualTracking()).toBool());
    }
    return true;
}

void Veskar::saveConfigINI()
{
    if (!machine || !machine->isReady())
        return;
    qCDebug(lcApp) << "saveConfigINI";
    QSettings ini(configIniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("ver"), QLatin1String(version));
    ini.setValue(QStringLiteral("minuteLife"), quint32(lifeMinutes));
    ini.setValue(QStringLiteral("autoOn"), autoOn);
    ini.setValue(QStringLiteral("styleFile"), styleFile);
    ini.setValue(QStringLiteral("enableDebug"), ZqLog::isEnableDebug());
    ini.setValue(QStringLiteral("View/maxShowPoint"), program->maxShowPoints);
    saveViewSettings(ini);
    ini.setValue(QStringLiteral("Program/autoLoad"), loadLastProgram);
    ini.setValue(QStringLiteral("Program/file"), program->getFileName());
    ini.setValue(QStringLiteral("Program/iLastElement"), program->getLastMovElement());
    if (toolsTab)
        ini.setValue(QStringLiteral("Tools/showColumn"), toolsTab->getHeaderTable().join(QLatin1Char(',')));
    if (scTab)
        ini.setValue(QStringLiteral("SC/showColumn"), scTab->getHeaderTable().join(QLatin1Char(',')));
    ini.setValue(QStringLiteral("Font/main"), QApplication::font().toString());
    ini.setValue(QStringLiteral("Script/zoomRange"), ZqTextEditScript::getZoomRange());
    ini.setValue(QStringLiteral("Script/tabDist"), ZqTextEditScript::getTabDist());
    if (positionPanel) {
        ini.setValue(QStringLiteral("Position/showAllDrive"), positionPanel->isShowAllDrive());
        ini.setValue(QStringLiteral("Position/showRealPosDrive"), positionPanel->isShowRealPosDrive());
        ini.setValue(QStringLiteral("Position/manualTracking"), positionPanel->isManualTracking());
    }
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qCWarning(lcApp) << "config.ini not written:" << ini.status();
}

void Veskar::loadDataState()
{
    QSettings state(stateFile(), QSettings::IniFormat);
    state.setIniCodec("UTF-8");
    restoreGeometry(state.value(QStringLiteral("geometry")).toByteArray());
    if (!restoreState(state.value(QStringLiteral("windowState")).toByteArray(), 0))
        arrangeFirstStart();
    layout1 = state.value(QStringLiteral("state1")).toByteArray();
    layout2 = state.value(QStringLiteral("state2")).toByteArray();
}

// With no saved geometry the window opens over the whole screen, so the
// docks added when the machine is ready have room.
void Veskar::sizeFirstStart()
{
    QSettings state(stateFile(), QSettings::IniFormat);
    if (state.contains(QStringLiteral("geometry")))
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
}

// No saved layout: three docks stacked on the right would squeeze the
// position panel, so the height map shares the program dock's place.
void Veskar::arrangeFirstStart()
{
    auto *programDock = findChild<QDockWidget *>(QStringLiteral("DProgram"));
    auto *positionDock = findChild<QDockWidget *>(QStringLiteral("DPosition"));
    auto *heightMapDock = findChild<QDockWidget *>(QStringLiteral("DHeightMap"));
    if (!programDock || !positionDock || !heightMapDock)
        return;
    tabifyDockWidget(programDock, heightMapDock);
    programDock->raise();
    // After the tabs above have been laid out.
    QTimer::singleShot(0, this, [this, programDock, positionDock] {
        const int titleHeight = positionDock->height() - positionDock->widget()->height();
        const int panelHeight = positionPanel->sizeHint().height() + titleHeight;
        const int both = programDock->height() + positionDock->height();
        resizeDocks({programDock, positionDock}, {both - panelHeight, panelHeight}, Qt::Vertical);
    });
}

void Veskar::saveDataState()
{
    if (!machine || !machine->isReady())
        return;
    QSettings state(stateFile(), QSettings::IniFormat);
    state.setIniCodec("UTF-8");
    state.setValue(QStringLiteral("geometry"), saveGeometry());
    state.setValue(QStringLiteral("windowState"), saveState(0));
    state.setValue(QStringLiteral("state1"), layout1);
    state.setValue(QStringLiteral("state2"), layout2);
}

bool Veskar::loadConfigXML()
{
    QFile file(configXmlFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qCDebug(lcApp) << "loadConfigXML";
    QXmlStreamReader reader(&file);
    QString lastProgram;
    unsigned lastElement = 0;
    bool result = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("VeskarConfig")) {
            readConfigXmlRoot(reader, lastProgram, lastElement);
            result = true;
        }
    }
    program->setCentered(true);
    program->loadFile(lastProgram, true);
    setLastElement(lastElement);
    return result;
}

void Veskar::readConfigXmlRoot(QXmlStreamReader &reader, QString &lastProgram, unsigned &lastElement)
{
    const QXmlStreamAttributes a = reader.attributes();
    const auto text = [&a](const char *name) { return a.value(QLatin1String(name)).toString(); };
    if (const int points = text("maxShowPoints").toInt())
        program->maxShowPoints = unsigned(points);
    if (!text("zoomDir").isEmpty())
        visual->setZoomDir(text("zoomDir").toInt() != 0);
    lastProgram = text("LastProgram");
    lastElement = text("LastElementProgram").toUInt();
    lastSCFile = text("LastSC");
    for (int depth = 1; depth > 0 && !reader.atEnd();) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = reader.name();
        const QXmlStreamAttributes e = reader.attributes();
        if (name == QLatin1String("Operating")) {
            lifeMinutes = e.value(QLatin1String("Minute")).toULongLong();
            emit changedLife();
        } else if (name == QLatin1String("Colors") && !e.value(QLatin1String("clear")).isEmpty()) {
            visual->setClearColor(QColor(e.value(QLatin1String("clear")).toString()));
        } else if (name == QLatin1String("Name")) {
            // Reads through its end element.
            program->loadFile(reader.readElementText(QXmlStreamReader::IncludeChildElements), true);
            continue;
        }
        ++depth;
    }
}

// The program named by the settings, with the line its last run ended on.
void Veskar::loadProgram(const QString &file, unsigned lastElement)
{
    program->setCentered(true);
    loadWithProgress(file);
    setLastElement(lastElement);
}

// A load starts with no line run: the line the last run ended on is set after it.
void Veskar::setLastElement(unsigned index)
{
    ZqElementTraj last;
    last.index = index;
    last.gcodeData = machine->getGCode()->getData();
    program->setLastMovElement(last);
}

bool Veskar::setStyle(const QString &file)
{
    styleFile = file;
    // A name is looked up in the styles folder; a full path stands for itself.
    QFile style(QDir(ZqPaths::programFile(QStringLiteral("styles"))).filePath(file));
    if (file.isEmpty() || !style.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(QString());
        return false;
    }
    const QByteArray bytes = style.readAll();
    qApp->setStyleSheet(QString::fromLatin1(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'))));
    return true;
}

// The configuration folder's style sheet applies from the start, and its
// path stands as the style file until the settings name another.
void Veskar::initStyleSheetFile()
{
    setStyle(ZqPaths::configFile(QStringLiteral("stylesheet.css")));
}
