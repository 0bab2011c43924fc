#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QMainWindow>
#include <QMap>
#include <QVariant>

#include <memory>

class QDockWidget;
class QMenu;
class QSplashScreen;
class QTabWidget;
class QTimer;
class ZqAxis;
class ZqEVScriptTimer;
class ZqGMachine;
class ZqGProgram;
class ZqIOWidget;
class ZqLog;
class ZqMessManager;
class ZqDataSCWidget;
class ZqDataToolsWidget;
class ZqPositionWidget;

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
    // Shut-down bounds: the engines' last tasks, then each thread's end.
    static constexpr int idleWaitMs = 5000;
    static constexpr int threadWaitMs = 5000;
    // The machine thread may still be in its start, finding the controller.
    static constexpr int machineWaitMs = 15000;

    explicit Veskar(QWidget *parent = nullptr);
    ~Veskar() override;

    // The meta-methods of the window base, which the script editor hides.
    int getHideMethodCount() const { return QMainWindow::staticMetaObject.methodCount(); }

    ZqGMachine *getMachine() const { return machine; }
    ZqGProgram *getProgram() const { return program; }
    ZqMessManager *getMessManager() const { return messManager; }
    bool isSecondInstance() const { return noConfirmation; }
    quint64 getLifeMinutes() const { return lifeMinutes; }
    bool isAutoOn() const { return autoOn; }
    QString getStyleFile() const { return styleFile; }
    QString getLastProgramFile() const { return lastProgramFile; }
    QString getLastSCFile() const { return lastSCFile; }
    QByteArray getLayout(int n) const { return n == 1 ? layout1 : layout2; }

    // The two window settings files and the older one, in the configuration folder.
    static QString configIniFile();
    static QString stateFile();
    static QString configXmlFile();

    bool loadConfigINI();
    bool loadConfigXML();
    void loadDataState();
    void saveDataState();

    Q_INVOKABLE bool setStyle(const QString &file);
    void initStyleSheetFile();

signals:
    void changedLife();
    void sendMessage(QString text);

public slots:
    void saveConfigINI();
    void updateTitle();
    void onLoadProgram();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void readyMachine();
    void addLifeM();

private:
    void startFirstInstance();
    void startSecondInstance();
    void startEngines();
    void registerScriptObjects();
    void createMachine();
    void createCentralTabs();

    QDockWidget *addDock(QWidget *widget, const QString &title, const QString &name, Qt::DockWidgetArea area);
    void createDockProgram();
    void createDockPosition();
    void createTabTools();
    void createTabSC();
    void createDockIOPut();
    void createDockHeightMap();
    void editPidAxis(ZqAxis *axis, const QString &title);
    void placeMessManager();
    void sizeFirstStart();
    void arrangeFirstStart();

    void loadProgram(const QString &file, unsigned lastElement);
    bool loadWithProgress(const QString &file);
    void readConfigXmlRoot(class QXmlStreamReader &reader, QString &lastProgram, unsigned &lastElement);
    void setLastElement(unsigned index);
    bool machineActive() const;

    void waitEnginesIdle();
    bool stopThread(QThread *thread, const char *name);
    bool machineThreadAnswers();
    void shutDown();

    bool noConfirmation = false;
    bool loadLastProgram = true;
    QString lastProgramFile;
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
    ZqIOWidget *ioMonitor = nullptr;
    ZqDataToolsWidget *toolsTab = nullptr;
    ZqDataSCWidget *scTab = nullptr;
    std::unique_ptr<ZqEVScriptTimer> mScript;
    std::unique_ptr<ZqEVScriptTimer> lScript;
    QSplashScreen *splash = nullptr;
    ZqLog *messageLog = nullptr;
    QString styleFile;
    QTabWidget *tabs = nullptr;
    QMenu *toolbarsMenu = nullptr;
    QMenu *dockMenu = nullptr;
    std::unique_ptr<QTimer> lifeTimer;
    std::unique_ptr<QTimer> saveTimer;
    // Keys of config.ini whose widgets this window does not have: read and
    // written back unchanged, so a save loses nothing.
    QMap<QString, QVariant> keptSettings;
};
