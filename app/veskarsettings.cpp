// The window's own settings: config.ini, the window state and the older config.xml.

#include "veskar.h"

#include "zqdatascwidget.h"
#include "zqdatawidget.h"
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
#include <QDataStream>
#include <QDockWidget>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QXmlStreamReader>

#include <limits>

namespace {

constexpr unsigned defaultMaxShowPoints = 250000;

// The first key and keys of the last group of each file, as the program
// writes them.
const QStringList iniRequired = {QStringLiteral("ver"), QStringLiteral("View/maxShowPoint")};
const QStringList stateRequired = {QStringLiteral("geometry"), QStringLiteral("windowState")};
const char stateCodec[] = "UTF-8";

using Kind = ZqIniFile::Kind;
using Setting = ZqIniFile::Setting;

// A missing key gives the row its fallback, when it has one.
Setting row(const QString &key, Kind kind, double lo, double hi, const std::function<QVariant()> &get,
            const std::function<void(const QVariant &)> &set, const QVariant &fallback,
            QString (*form)(const QString &) = nullptr)
{
    const auto take = [set, fallback](const QVariant &v) { set(v.isValid() ? v : fallback); };
    return {key, kind, lo, hi, set ? take : std::function<void(const QVariant &)>(), get, fallback.isValid(), form};
}

Setting flag(const QString &key, const std::function<bool()> &get, const std::function<void(bool)> &set,
             const QVariant &fallback = QVariant())
{
    return row(key, Kind::Bool, 0, 0, [get] { return QVariant(get()); }, [set](const QVariant &v) { set(v.toBool()); },
               fallback);
}

Setting count(const QString &key, const std::function<quint32()> &get, const std::function<void(quint32)> &set,
              const QVariant &fallback = QVariant())
{
    return row(key, Kind::Whole, 0, double(std::numeric_limits<quint32>::max()), [get] { return QVariant(get()); },
               [set](const QVariant &v) { set(v.toUInt()); }, fallback);
}

Setting whole(const QString &key, int lo, int hi, const std::function<int()> &get,
              const std::function<void(int)> &set, const QVariant &fallback = QVariant())
{
    return row(key, Kind::Whole, lo, hi, [get] { return QVariant(get()); }, [set](const QVariant &v) { set(v.toInt()); },
               fallback);
}

// Any text: the settings keep what the code page of the tables could not.
Setting text(const QString &key, const std::function<QString()> &get, const std::function<void(QString)> &set,
             const QVariant &fallback = QVariant())
{
    // A list an older file holds unquoted reads back as the text it was.
    const auto take = [set](const QVariant &v) {
        set(v.type() == QVariant::StringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
    };
    return row(key, Kind::Form, 0, 0, [get] { return QVariant(get()); },
               set ? take : std::function<void(const QVariant &)>(), fallback);
}

// A colour as its name, "#rrggbb".
Setting colour(const QString &key, const std::function<QColor()> &get, const std::function<void(QColor)> &set)
{
    return row(key, Kind::Colour, 0, 0, [get] { return QVariant(get().name()); },
               [set](const QVariant &v) { set(QColor(v.toString())); }, QVariant());
}

// The start of what the window writes as its geometry and as a layout: a
// value that does not start so would be ignored at the next start and
// written over at close.
QString geometryProblem(const QString &latin1)
{
    QDataStream in(latin1.toLatin1());
    quint32 magic = 0;
    quint16 major = 0;
    in >> magic >> major;
    return in.status() == QDataStream::Ok && magic == 0x1D9D0CB && major <= 3 ? QString()
                                                                               : Veskar::tr("no window geometry");
}

QString layoutProblem(const QString &latin1)
{
    QDataStream in(latin1.toLatin1());
    qint32 marker = 0;
    qint32 version = -1;
    in >> marker >> version;
    return in.status() == QDataStream::Ok && marker == 0xff && version == 0 && !in.atEnd()
        ? QString()
        : Veskar::tr("no window layout");
}

Setting bytes(const QString &key, const std::function<QByteArray()> &get, const std::function<void(QByteArray)> &set,
              QString (*form)(const QString &))
{
    return row(key, Kind::Bytes, 0, 0, [get] { return QVariant(get()); },
               [set](const QVariant &v) { set(v.toByteArray()); }, QByteArray(), form);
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

// The 3D view's keys, in the order they are read. A missing key keeps the
// view's own value.
ZqIniFile::Settings Veskar::viewSettings() const
{
    ZqVisualWidget *v = visual;
    const auto key = [](const char *name) { return QStringLiteral("View/") + QLatin1String(name); };
    return {
        flag(key("zoomDir"), [v] { return v->isZoomDir(); }, [v](bool on) { v->setZoomDir(on); }),
        whole(key("typeVisual"), ZqVisualWidget::viewXYZ, ZqVisualWidget::viewGModel, [v] { return v->getTypeView(); },
              [v](int n) { v->setTypeView(n); }),
        whole(key("offsetVisual"), ZqVisualWidget::offsetModel, ZqVisualWidget::offsetTool,
              [v] { return v->getTypeOffset(); }, [v](int n) { v->setTypeOffset(n); }),
        flag(key("hideTraj"), [v] { return v->isHideTraj(); }, [v](bool on) { v->setHideTraj(on); }),
        row(key("opacityHideValue"), Kind::Real, 0, 1, [v] { return QVariant(v->getOpacityHideValue()); },
            [v](const QVariant &value) { v->setOpacityHideValue(value.toFloat()); }, QVariant()),
        flag(key("opacityHideTraj"), [v] { return v->isOpacityHideTraj(); },
             [v](bool on) { v->setOpacityHideTraj(on); }),
        flag(key("selectTraj"), [v] { return v->isSelectTraj(); }, [v](bool on) { v->setSelectTraj(on); }),
        flag(key("enableTrack"), [v] { return v->isEnableTrack(); }, [v](bool on) { v->setEnableTrack(on); }),
        whole(key("borderVisual"), 0, ZqVisualWidget::maxBorderView, [v] { return v->getBorderView(); },
              [v](int n) { v->setBorderView(n); }),
        whole(key("selectRadius"), 0, ZqVisualWidget::maxSelectRadius, [v] { return v->getSelectRadius(); },
              [v](int n) { v->setSelectRadius(n); }),
        colour(key("clearColor"), [v] { return v->getClearColor(); }, [v](QColor c) { v->setClearColor(c); }),
        colour(key("hideColor"), [v] { return v->getHideColor(); }, [v](QColor c) { v->setHideColor(c); }),
        colour(key("sentColor"), [v] { return v->getSentColor(); }, [v](QColor c) { v->setSentColor(c); }),
        colour(key("trackColor"), [v] { return v->getTrackColor(); }, [v](QColor c) { v->setTrackColor(c); }),
    };
}

// Every key of config.ini, in the order they are read: one table checks
// the file, takes its values and writes them.
ZqIniFile::Settings Veskar::configIniSettings()
{
    ZqIniFile::Settings s = {
        text(QStringLiteral("ver"), [] { return QString::fromLatin1(version); }, nullptr),
        count(QStringLiteral("minuteLife"), [this] { return quint32(lifeMinutes); },
              [this](quint32 minutes) {
                  lifeMinutes = minutes;
                  emit changedLife();
              },
              0u),
        flag(QStringLiteral("autoOn"), [this] { return autoOn; }, [this](bool on) { autoOn = on; }, false),
        text(QStringLiteral("styleFile"), [this] { return styleFile; },
             [this](const QString &file) { setStyle(file); }),
        flag(QStringLiteral("enableDebug"), [] { return ZqLog::isEnableDebug(); },
             [](bool on) { ZqLog::getInstance()->setEnableDebug(on); }),
        // 0 keeps the program's limit.
        count(QStringLiteral("View/maxShowPoint"), [this] { return quint32(program->maxShowPoints); },
              [this](quint32 points) { program->maxShowPoints = points ? points : program->maxShowPoints; },
              defaultMaxShowPoints),
    };
    s += viewSettings();
    s += {
        flag(QStringLiteral("Program/autoLoad"), [this] { return loadLastProgram; },
             [this](bool on) { loadLastProgram = on; }),
        text(QStringLiteral("Program/file"), [this] { return program->getFileName(); },
             [this](const QString &file) { lastProgramFile = file; }, QString()),
        flag(QStringLiteral("Program/failed"), [this] { return program->isLoadFailed(); },
             [this](bool failed) { lastProgramFailed = failed; }, false),
        count(QStringLiteral("Program/iLastElement"), [this] { return quint32(program->getLastMovElement()); },
              [this](quint32 line) { lastProgramElement = line; }, 0u),
    };
    for (auto tab : {std::make_pair("Tools/showColumn", static_cast<ZqDataWidget *>(toolsTab)),
                     std::make_pair("SC/showColumn", static_cast<ZqDataWidget *>(scTab))}) {
        if (ZqDataWidget *table = tab.second)
            s << text(QLatin1String(tab.first), [table] { return table->getHeaderTable().join(QLatin1Char(',')); },
                      [table](const QString &columns) { table->setHeadersTable(columns); }, QString());
    }
    s << text(QStringLiteral("Font/main"), [] { return QApplication::font().toString(); },
              [](const QString &description) {
                  QFont font = QApplication::font();
                  font.fromString(description);
                  QApplication::setFont(font);
              })
      << whole(QStringLiteral("Script/zoomRange"), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
               [] { return ZqTextEditScript::getZoomRange(); }, [](int z) { ZqTextEditScript::setZoomRange(z); }, 0)
      << whole(QStringLiteral("Script/tabDist"), 1, 20, [] { return ZqTextEditScript::getTabDist(); },
               [](int d) { ZqTextEditScript::setTabDist(d); });
    if (ZqPositionWidget *p = positionPanel) {
        s << flag(QStringLiteral("Position/showAllDrive"), [p] { return p->isShowAllDrive(); },
                  [p](bool on) { p->setShowAllDrive(on); })
          << flag(QStringLiteral("Position/showRealPosDrive"), [p] { return p->isShowRealPosDrive(); },
                  [p](bool on) { p->setShowRealPosDrive(on); })
          << flag(QStringLiteral("Position/manualTracking"), [p] { return p->isManualTracking(); },
                  [p](bool on) { p->setManualTracking(on); });
    }
    return s;
}

// Told once; a settings file that did not read whole is not written in this
// run unless the operator saves anew. Nothing of it is used.
void Veskar::checkSettingsFile(const QString &file, const ZqFileProblem &problem)
{
    if (!problem.isDamaged())
        return;
    heldSettings.insert(file, problem.line > 0
                                  ? tr("not used, damaged at line %1; saving replaces it with the settings in use")
                                        .arg(problem.line)
                                  : tr("not read (%1); saving replaces it with the settings in use").arg(problem.reason));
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

// A file that does not read whole gives nothing: a value after the damage
// may be one that is not its kind, or a key a later copy of its group
// overrides, and one before it may belong with them.
bool Veskar::loadConfigINI()
{
    qCDebug(lcApp) << "loadConfigINI";
    checkSettingsFile(configIniFile(), ZqIniFile::load(configIniFile(), iniRequired, nullptr, configIniSettings()));
    reloadLastProgram();
    return true;
}

// The program the settings name, unless it failed to load last time or is gone.
void Veskar::reloadLastProgram()
{
    const bool gone = loadLastProgram && lastProgramGone(lastProgramFile);
    if (loadLastProgram && !lastProgramFailed && !gone)
        loadProgram(lastProgramFile, lastProgramElement);
    else if (!gone)
        program->clear();
    if (loadLastProgram && lastProgramFailed && !gone)
        emit sendMessage(tr("The program %1 did not load last time and is not loaded at this start; open it to try "
                            "again.")
                             .arg(QDir::toNativeSeparators(lastProgramFile)));
}

void Veskar::saveConfigINI()
{
    if (!machine || !machine->isReady())
        return;
    qCDebug(lcApp) << "saveConfigINI";
    writeSettingsFile(configIniFile(), configIniValues());
}

QVariantMap Veskar::configIniValues()
{
    return ZqIniFile::values(configIniSettings());
}

// The window's geometry and layouts; a state that gives no layout leaves
// the first start's arrangement.
ZqIniFile::Settings Veskar::stateSettings()
{
    return {
        bytes(QStringLiteral("geometry"), [this] { return saveGeometry(); },
              [this](const QByteArray &geometry) { restoreGeometry(geometry); }, geometryProblem),
        bytes(QStringLiteral("windowState"), [this] { return saveState(0); },
              [this](const QByteArray &layout) {
                  if (!restoreState(layout, 0))
                      arrangeFirstStart();
              }, layoutProblem),
        bytes(QStringLiteral("state1"), [this] { return layout1; },
              [this](const QByteArray &layout) { layout1 = layout; }, layoutProblem),
        bytes(QStringLiteral("state2"), [this] { return layout2; },
              [this](const QByteArray &layout) { layout2 = layout; }, layoutProblem),
    };
}

void Veskar::loadDataState()
{
    const ZqFileProblem problem = ZqIniFile::load(stateFile(), stateRequired, stateCodec, stateSettings());
    checkSettingsFile(stateFile(), problem);
    if (problem.isDamaged())
        arrangeFirstStart();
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

QVariantMap Veskar::stateValues()
{
    return ZqIniFile::values(stateSettings());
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
    last.gcodeData = machine->getCurGCodeData();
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
