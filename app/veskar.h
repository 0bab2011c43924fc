#pragma once

#include "zqinifile.h"

#include <QByteArray>
#include <QLockFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QDockWidget;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QQuickWidget;
class QSplashScreen;
class QTabWidget;
class QTimer;
class ZqAxis;
class ZqEVScript;
class ZqEVScriptTimer;
class ZqFileScript;
class ZqGMachine;
class ZqGProgram;
class ZqGProgramWidget;
class ZqIOWidget;
class ZqLog;
class ZqMessManager;
class ZqMPGWidget;
class ZqOscpWidget;
class ZqDataSCWidget;
class ZqDataToolsWidget;
class ZqPositionWidget;
class ZqScriptPlugin;
class ZqVisualWidget;
class ZqTBarData;
class ZqTBarScript;
class ZqTBarTool;
class ZqTimerScript;

// The main window and the order of the whole program's start and end.
//
// The constructor takes the single-instance lock, starts the program object,
// both script engines and the machine, and starts the machine thread last;
// the window stays disabled until the machine first reports ready, when
// readyMachine() completes it (docks, settings, layout) and enables it.
// Closing asks first; the destructor switches the machine off and waits for
// the engines, their threads and the machine thread, each within a bound, so
// a hung script or controller link cannot keep the program from ending.
class Veskar : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)

public:
    static constexpr const char *version = "2.2.75";
    static constexpr int splashMs = 3000;
    static constexpr int lifeTickMs = 60000;
    static constexpr int saveConfigMs = 300000;
    static constexpr int secondInstanceMs = 200;
    // A widget operation a script of another thread asks for waits this long for the window.
    static constexpr int guiCallWaitMs = 5000;
    // Shut-down bounds: the engines' last tasks, then each thread's end.
    static constexpr int idleWaitMs = 5000;
    static constexpr int threadWaitMs = 5000;
    // The machine thread may still be in its start, finding the controller.
    static constexpr int machineWaitMs = 15000;
    // Both script engines' threads are set up within this at start.
    static constexpr int engineStartMs = 30000;
    static constexpr int selectDeviceMs = 1000;
    static constexpr int mpgRefreshMs = 200;

    explicit Veskar(QWidget *parent = nullptr);
    ~Veskar() override;

    // The meta-methods of the window base, which the script editor hides.
    int getHideMethodCount() const { return QMainWindow::staticMetaObject.methodCount(); }

    ZqGMachine *getMachine() const { return machine; }
    ZqGProgram *getProgram() const { return program; }
    ZqMessManager *getMessManager() const { return messManager; }
    ZqEVScriptTimer *getLScript() const { return lScript.get(); }
    ZqVisualWidget *getVisual() const { return visual; }
    bool isSecondInstance() const { return noConfirmation; }
    quint64 getLifeMinutes() const { return lifeMinutes; }
    bool isAutoOn() const { return autoOn; }
    QString getStyleFile() const { return styleFile; }
    QString getLastProgramFile() const { return lastProgramFile; }
    QString getLastSCFile() const { return lastSCFile; }
    QByteArray getLayout(int n) const { return n == 1 ? layout1 : layout2; }
    // Built once the machine is ready; plug-ins add their entries to it.
    QMenu *getPluginsMenu() const { return pluginsMenu; }
    QMenu *getEditMenu() const { return editMenu; }
    // The manuals and the controllers' documents the Help menu opens.
    static QString docFile(const QString &name);
    // What hands the Help menu's documents and folder to the desktop: false
    // when it has no program for them. Tests give one that starts nothing.
    using Opener = std::function<bool(const QUrl &)>;
    void setOpener(Opener open) { opener = std::move(open); }
    // Whether the computer has a sound device for playSoundFile; tests give
    // one that has none, so no test plays a sound.
    using SoundDevice = std::function<bool()>;
    void setSoundDevice(SoundDevice present) { soundDevice = std::move(present); }

    // The two window settings files and the older one, in the configuration folder.
    static QString configIniFile();
    static QString stateFile();
    static QString configXmlFile();

    bool loadConfigINI();
    bool loadConfigXML();
    void loadDataState();
    void saveDataState();

    void initStyleSheetFile();

    // Plug-in libraries of the plug-in folder (and of that folder only).
    static QString pluginFolder();
    static QStringList pluginPatterns();
    void initPlugins();
    bool loadPlugin(const QString &fileName);
    // The plug-in objects still there: a script may have deleted one.
    QList<ZqScriptPlugin *> getPlugins() const;

    // The folders a script's QML and sound file names are looked up in first.
    static QString qmlFolder();
    static QString soundFolder();
    static QString styleFolder();
    QQuickWidget *createQuickWidget(const QString &file);

    // Not slots: scripts see VESKAR's slots, and these are the window's own.
    void saveConfigINI();
    void updateTitle();
    void onLoadProgram();

    // The script object VESKAR. A call from the logic script's thread is
    // handed to the window's thread; runFile runs in the caller's.
    Q_INVOKABLE void playSoundFile(const QString &file);
    Q_INVOKABLE bool runFile(const QString &file, int wait_ms);
    Q_INVOKABLE bool runFile(const QString &file) { return runFile(file, 0); }
    Q_INVOKABLE bool setStyle(const QString &file);

signals:
    void changedLife();
    void sendMessage(QString text);

public slots:
    void runQML(const QString &file);
    void addTabQML(const QString &file);
    void removeTab(const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private slots:
    void readyMachine();
    void addLifeM();
    void onEditCodeMScript();
    void onEditCodeLScript();
    void onSelectStyle();

    void onSaveAsProgram();
    void onSaveSC();
    void onLoadSC();
    void onSaveTools();
    void onLoadTools();

    void onSetClearColor();
    void onSetHideColor();
    void onSetSentColor();
    void onSetTrackColor();
    void onSetHideOpacity();
    void onEditFont();
    void saveState1();
    void saveState2();
    void restoreState1();
    void restoreState2();
    void about();

    void onEditDrive(const QString &nameDrive);
    void onEditVeskar();
    void onEditDevice();
    void onEditGModel();
    void onEditMPG();
    void onEditM6XTable();
    void onModbusConsole();
    void onSaveDebugFile();

private:
    void startFirstInstance();
    void startSecondInstance();
    bool startEngines();
    void closeAtStart(QMessageBox::Icon icon, const QString &title, const QString &text);
    void registerScriptObjects();
    void createMachine();
    void createCentralTabs();
    void orientVisual();

    QDockWidget *addDock(QWidget *widget, const QString &title, const QString &name, Qt::DockWidgetArea area);
    void createDockProgram();
    void createDockPosition();
    void createTabTools();
    void createTabSC();
    void createDockIOPut();
    void createDockHeightMap();
    void createDockMPG();
    void createTabOscp();
    void selectDeviceAtStart();
    void editPidAxis(ZqAxis *axis, const QString &title);
    void createDockConsole(ZqEVScript *script, const QString &title, const QString &name);
    void initScriptBar(ZqTBarScript *bar, const QString &scriptName, const QString &name, bool manualOnly);
    void createTBar1();
    void createTBar2();
    void createTableBars();
    void editScript(ZqEVScript *script, const QString &name);

    void createMenuBar();
    void createFileMenu();
    void createViewMenu();
    void createEditMenu();
    void createOtherMenu();
    void createHelpMenu();
    void openDeviceDocument();
    void openLocal(const QString &file);
    QAction *addEntry(QMenu *menu, const QString &text, void (Veskar::*slot)());

    bool refusedWhileOn(const QString &what);
    bool refusedWhileActive(const QString &what);
    void showRestartNotice();

    void editColour(QColor (Veskar::*get)() const, void (ZqVisualWidget::*set)(QColor));
    QColor clearColour() const;
    QColor hideColour() const;
    QColor sentColour() const;
    QColor trackColour() const;
    void restoreLayout(const QByteArray &layout);

    void saveSCXml(const QString &file);
    void loadSCXml(const QString &file);
    void reportWriteFailure(const QString &file, const QString &why);
    void reportReadProblem(const QString &file, bool read, const ZqFileProblem &problem);
    void placeMessManager();
    void sizeFirstStart();
    void arrangeFirstStart();

    ZqIniFile::Settings viewSettings() const;
    ZqIniFile::Settings configIniSettings();
    ZqIniFile::Settings stateSettings();
    void reloadLastProgram();
    void checkSettingsFile(const QString &file, const ZqFileProblem &problem);
    void writeSettingsFile(const QString &file, const QVariantMap &values, const char *codec = nullptr);
    QString settingsFailure(const QString &file, const QVariantMap &values, const char *codec = nullptr);
    QVariantMap configIniValues();
    QVariantMap stateValues();
    void offerSaveAnew();
    QStringList saveAtClose();
    bool quitWithoutSaved(const QStringList &failed);
    void listExitFailures(const QStringList &failed);
    void loadProgram(const QString &file, unsigned lastElement);
    bool lastProgramGone(const QString &file);
    bool loadWithProgress(const QString &file);
    bool settleProgramEdits(const QString &question);
    void readConfigXmlRoot(class QXmlStreamReader &reader, QString &lastProgram, unsigned &lastElement);
    void setLastElement(unsigned index);
    bool machineActive() const;

    bool handedToGuiThread(const char *what, const std::function<void()> &call);
    bool hasTab(const QString &title) const;

    void waitEnginesIdle();
    // Events flow until busy() ends, at most ms.
    static void waitIdle(const std::function<bool()> &busy, int ms);
    bool stopThread(QThread *thread, const char *name);
    bool machineThreadAnswers();
    void shutDown();

    bool noConfirmation = false;
    bool loadLastProgram = true;
    QString lastProgramFile;
    // As the settings left them: whether it failed to load, and its last line run.
    bool lastProgramFailed = false;
    unsigned lastProgramElement = 0;
    QLockFile instanceLock;
    QByteArray layout1;
    QByteArray layout2;
    quint64 lifeMinutes = 0;
    bool autoOn = false;
    QString lastSCFile;
    bool completed = false;
    ZqGProgram *program = nullptr;
    ZqGMachine *machine = nullptr;
    ZqMessManager *messManager = nullptr;
    ZqPositionWidget *positionPanel = nullptr;
    ZqGProgramWidget *programView = nullptr;
    ZqIOWidget *ioMonitor = nullptr;
    ZqMPGWidget *mpgPanel = nullptr;
    ZqOscpWidget *oscpTab = nullptr;
    ZqDataToolsWidget *toolsTab = nullptr;
    ZqDataSCWidget *scTab = nullptr;
    // Made before the table tabs, which take them.
    ZqTBarTool *tBarTools = nullptr;
    ZqTBarData *tBarSC = nullptr;
    ZqVisualWidget *visual = nullptr;
    std::unique_ptr<ZqEVScriptTimer> mScript;
    std::unique_ptr<ZqEVScriptTimer> lScript;
    // The logic script's own FILE and TIMER: its engine object lives in
    // another thread, so they cannot be its children.
    std::unique_ptr<ZqFileScript> lFile;
    std::unique_ptr<ZqTimerScript> lTimer;
    QSplashScreen *splash = nullptr;
    ZqLog *messageLog = nullptr;
    QString styleFile;
    QList<QPointer<QQuickWidget>> qmlTabs;
    QTabWidget *tabs = nullptr;
    QMenu *toolbarsMenu = nullptr;
    QMenu *dockMenu = nullptr;
    QMenu *pluginsMenu = nullptr;
    QMenu *editMenu = nullptr;
    Opener opener;
    SoundDevice soundDevice;
    QList<QPointer<ZqScriptPlugin>> plugins;
    std::unique_ptr<QTimer> lifeTimer;
    std::unique_ptr<QTimer> saveTimer;
    // Settings files that did not read whole: not written in this run; each
    // with what saving anew would drop of it.
    QMap<QString, QString> heldSettings;
};
