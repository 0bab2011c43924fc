// The window's own settings: config.ini, the window state and the older config.xml.

#include "veskar.h"

#include "zqdatascwidget.h"
#include "zqdatatoolswidget.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqinifile.h"
#include "zqlog.h"
#include "zqlogapp.h"
#include "zqmessmanager.h"
#include "zqpaths.h"
#include "zqplainbox.h"
#include "zqthreadcall.h"
#include "zqpositionwidget.h"
#include "zqvisualwidget.h"
#include "zqtexteditscript.h"

#include <QApplication>
#include <QDockWidget>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

constexpr unsigned defaultMaxShowPoints = 250000;

// The first key and keys of the last group of each file, as the program
// writes them.
const QStringList iniRequired = {QStringLiteral("ver"), QStringLiteral("View/maxShowPoint")};
const QStringList stateRequired = {QStringLiteral("geometry"), QStringLiteral("windowState")};
const char stateCodec[] = "UTF-8";

// The keys of config.ini that are not plain texts.
const ZqIniFile::Kinds iniKinds = {
    {QStringLiteral("minuteLife"), ZqIniFile::Kind::Count},
    {QStringLiteral("autoOn"), ZqIniFile::Kind::Flag},
    {QStringLiteral("enableDebug"), ZqIniFile::Kind::Flag},
    {QStringLiteral("View/maxShowPoint"), ZqIniFile::Kind::Count},
    {QStringLiteral("View/zoomDir"), ZqIniFile::Kind::Flag},
    {QStringLiteral("View/typeVisual"), ZqIniFile::Kind::Whole},
    {QStringLiteral("View/offsetVisual"), ZqIniFile::Kind::Whole},
    {QStringLiteral("View/hideTraj"), ZqIniFile::Kind::Flag},
    {QStringLiteral("View/opacityHideValue"), ZqIniFile::Kind::Real},
    {QStringLiteral("View/opacityHideTraj"), ZqIniFile::Kind::Flag},
    {QStringLiteral("View/selectTraj"), ZqIniFile::Kind::Flag},
    {QStringLiteral("View/enableTrack"), ZqIniFile::Kind::Flag},
    {QStringLiteral("View/borderVisual"), ZqIniFile::Kind::Whole},
    {QStringLiteral("View/selectRadius"), ZqIniFile::Kind::Whole},
    {QStringLiteral("Program/autoLoad"), ZqIniFile::Kind::Flag},
    {QStringLiteral("Program/failed"), ZqIniFile::Kind::Flag},
    {QStringLiteral("Program/iLastElement"), ZqIniFile::Kind::Count},
    {QStringLiteral("Script/zoomRange"), ZqIniFile::Kind::Whole},
    {QStringLiteral("Script/tabDist"), ZqIniFile::Kind::Whole},
    {QStringLiteral("Position/showAllDrive"), ZqIniFile::Kind::Flag},
    {QStringLiteral("Position/showRealPosDrive"), ZqIniFile::Kind::Flag},
    {QStringLiteral("Position/manualTracking"), ZqIniFile::Kind::Flag},
};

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

void Veskar::saveViewSettings(QVariantMap &ini) const
{
    const auto set = [&ini](const char *key, const QVariant &v) { ini.insert(QStringLiteral("View/") + QLatin1String(key), v); };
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

// Told once; a settings file that did not read whole is not written in this
// run unless the operator saves anew. What could be read is used.
void Veskar::checkSettingsFile(const QString &file, const ZqFileProblem &problem)
{
    if (!problem.isDamaged())
        return;
    heldSettings.insert(file, problem.line > 0 ? tr("read only up to line %1; saving replaces it with the settings in "
                                                    "use, which lack those after the damage")
                                                     .arg(problem.line)
                                               : tr("not read (%1); saving replaces it with the settings in use")
                                                     .arg(problem.reason));
    emit sendMessage(ZqDamagedFile::report(file, problem));
}

void Veskar::writeSettingsFile(const QString &file, const QVariantMap &values, const char *codec)
{
    const QString failure = settingsFailure(file, values, codec);
    if (!failure.isEmpty())
        emit sendMessage(failure);
}

// Empty when written or held; otherwise the operator's message.
QString Veskar::settingsFailure(const QString &file, const QVariantMap &values, const char *codec)
{
    if (heldSettings.contains(file))
        return QString();
    QString error;
    if (ZqIniFile::save(file, values, codec, &error))
        return QString();
    return tr("Error save file %1: %2").arg(file, error);
}

// Only what reads whole is taken: a value after the damage may be one that
// is not its kind, or a key a later copy of its group overrides.
bool Veskar::loadConfigINI()
{
    qCDebug(lcApp) << "loadConfigINI";
    const ZqFileProblem problem = ZqIniFile::check(configIniFile(), iniRequired, nullptr, iniKinds);
    checkSettingsFile(configIniFile(), problem);
    ZqIniFile::read(configIniFile(), problem, nullptr, [this](QSettings &ini) { loadConfigINI(ini); });
    return true;
}

void Veskar::loadConfigINI(QSettings &ini)
{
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
    // A program that did not load is tried again only when the operator opens it.
    const bool failedBefore = ini.value(QStringLiteral("Program/failed"), false).toBool();
    // One that is gone is told, and nothing is loaded in its place.
    const bool gone = loadLastProgram && lastProgramGone(lastProgramFile);
    if (loadLastProgram && !failedBefore && !gone)
        loadProgram(lastProgramFile, ini.value(QStringLiteral("Program/iLastElement"), 0).toUInt());
    else if (!gone)
        program->clear();
    if (loadLastProgram && failedBefore && !gone)
        emit sendMessage(tr("The program %1 did not load last time and is not loaded at this start; open it to try "
                            "again.")
                             .arg(QDir::toNativeSeparators(lastProgramFile)));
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
}

void Veskar::saveConfigINI()
{
    if (!machine || !machine->isReady())
        return;
    qCDebug(lcApp) << "saveConfigINI";
    writeSettingsFile(configIniFile(), configIniValues());
}

QVariantMap Veskar::configIniValues() const
{
    QVariantMap ini;
    ini.insert(QStringLiteral("ver"), QLatin1String(version));
    ini.insert(QStringLiteral("minuteLife"), quint32(lifeMinutes));
    ini.insert(QStringLiteral("autoOn"), autoOn);
    ini.insert(QStringLiteral("styleFile"), styleFile);
    ini.insert(QStringLiteral("enableDebug"), ZqLog::isEnableDebug());
    ini.insert(QStringLiteral("View/maxShowPoint"), program->maxShowPoints);
    saveViewSettings(ini);
    ini.insert(QStringLiteral("Program/autoLoad"), loadLastProgram);
    ini.insert(QStringLiteral("Program/file"), program->getFileName());
    ini.insert(QStringLiteral("Program/failed"), program->isLoadFailed());
    ini.insert(QStringLiteral("Program/iLastElement"), program->getLastMovElement());
    if (toolsTab)
        ini.insert(QStringLiteral("Tools/showColumn"), toolsTab->getHeaderTable().join(QLatin1Char(',')));
    if (scTab)
        ini.insert(QStringLiteral("SC/showColumn"), scTab->getHeaderTable().join(QLatin1Char(',')));
    ini.insert(QStringLiteral("Font/main"), QApplication::font().toString());
    ini.insert(QStringLiteral("Script/zoomRange"), ZqTextEditScript::getZoomRange());
    ini.insert(QStringLiteral("Script/tabDist"), ZqTextEditScript::getTabDist());
    if (positionPanel) {
        ini.insert(QStringLiteral("Position/showAllDrive"), positionPanel->isShowAllDrive());
        ini.insert(QStringLiteral("Position/showRealPosDrive"), positionPanel->isShowRealPosDrive());
        ini.insert(QStringLiteral("Position/manualTracking"), positionPanel->isManualTracking());
    }
    return ini;
}

void Veskar::loadDataState()
{
    const ZqFileProblem problem = ZqIniFile::check(stateFile(), stateRequired, stateCodec);
    checkSettingsFile(stateFile(), problem);
    ZqIniFile::read(stateFile(), problem, stateCodec, [this](QSettings &state) {
        restoreGeometry(state.value(QStringLiteral("geometry")).toByteArray());
        if (!restoreState(state.value(QStringLiteral("windowState")).toByteArray(), 0))
            arrangeFirstStart();
        layout1 = state.value(QStringLiteral("state1")).toByteArray();
        layout2 = state.value(QStringLiteral("state2")).toByteArray();
    });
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
    writeSettingsFile(stateFile(), stateValues(), stateCodec);
}

QVariantMap Veskar::stateValues() const
{
    return {{QStringLiteral("geometry"), saveGeometry()},
            {QStringLiteral("windowState"), saveState(0)},
            {QStringLiteral("state1"), layout1},
            {QStringLiteral("state2"), layout2}};
}

// Every file the program keeps, written once more; what could not be
// written, as the operator's messages. Nothing is told here.
QStringList Veskar::saveAtClose()
{
    QStringList failed;
    if (!machine || !machine->isReady())
        return failed;
    for (const QString &failure : {settingsFailure(stateFile(), stateValues(), stateCodec),
                                   settingsFailure(configIniFile(), configIniValues())})
        if (!failure.isEmpty())
            failed << failure;
    return failed + machine->saveConfigFiles();
}

// Files that did not read whole at start were left as they were; closing is
// where the operator may have the settings in use replace them. What each
// would lose is told with it. Yes: they are written with the rest.
void Veskar::offerSaveAnew()
{
    QMap<QString, QString> held = heldSettings;
    if (machine) {
        const QMap<QString, QString> notes = machine->heldConfigNotes();
        for (auto it = notes.cbegin(); it != notes.cend(); ++it)
            held.insert(it.key(), it.value());
    }
    if (held.isEmpty())
        return;
    QStringList lines;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        lines << QDir::toNativeSeparators(it.key()) + QStringLiteral(": ") + it.value() + QLatin1Char('.');
    const auto answer = ZqPlainBox::ask(
        this, QMessageBox::Question, tr("Damaged files"),
        tr("These files did not read correctly at start and were not saved over; copies of them are kept beside "
           "them:\n%1\n\nSave the settings in use over them?")
            .arg(lines.join(QLatin1Char('\n'))),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    heldSettings.clear();
    if (machine)
        machine->releaseHeldFiles();
}

// Each failure is listed and logged as a message; the operator decides
// whether the program ends without them.
bool Veskar::quitWithoutSaved(const QStringList &failed)
{
    for (const QString &failure : failed)
        messManager->listMessage(this, failure, 0);
    const auto answer = ZqPlainBox::ask(
        this, QMessageBox::Warning, tr("Not saved"),
        tr("These files could not be saved, and what changed in them since they were last saved is lost when the "
           "program ends:\n%1\n\nQuit anyway?")
            .arg(failed.join(QLatin1Char('\n'))),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// The window is gone and the operator agreed to quit: a save that fails now
// opens no box. It is listed, so it lands in the day's message log, unless
// the same failure was listed at close.
void Veskar::listExitFailures(const QStringList &failed)
{
    for (const QString &failure : failed) {
        if (failure.isEmpty())
            continue;
        qCWarning(lcApp) << failure;
        messManager->listMessage(this, failure, 0);
    }
}

bool Veskar::loadConfigXML()
{
    // No config.ini: the preview's limit is the one its missing key gives.
    program->maxShowPoints = defaultMaxShowPoints;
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
    if (!lastProgramGone(lastProgram))
        program->loadFile(lastProgram, true);
    setLastElement(lastElement);
    return result;
}

// Told at the start that misses it, by its name; the settings saved later
// name no program, so the next start says nothing more of it.
bool Veskar::lastProgramGone(const QString &file)
{
    if (file.isEmpty() || QFileInfo::exists(file))
        return false;
    emit sendMessage(
        tr("The last program %1 no longer exists; no program is loaded.").arg(QDir::toNativeSeparators(file)));
    return true;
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
    if (QThread::currentThread() != thread()) {
        const auto applied = ZqThreadCall::run(this, [=] { return setStyle(file); }, guiCallWaitMs);
        if (!applied)
            qCWarning(lcApp) << "setStyle not done: the window did not take it in" << guiCallWaitMs << "ms";
        return applied.value_or(false);
    }
    styleFile = file;
    // A name is looked up in the styles folder; a full path stands for itself.
    QFile style(QDir(styleFolder()).filePath(file));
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
