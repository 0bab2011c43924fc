#pragma once

#include "ui_zqpositionwidget.h"
#include "zqgcode.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QAction;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class QVBoxLayout;
class ZqAxis;
class ZqDrive;
class ZqGAxisLabel;
class ZqGMachine;
class ZqGProgram;
class ZqGProgramWidget;
class ZqLabel;
class ZqModulePlanner;
class ZqValueLabel;

// One drive row of the position panel: the read-out and its two jog buttons.
struct ZqGroupWidgetDrive
{
    ZqDrive *drive = nullptr;
    ZqGAxisLabel *label = nullptr;
    QToolButton *plus = nullptr;
    QToolButton *minus = nullptr;
    QWidget *widget = nullptr;
};

// The operator's position panel: a read-out row per drive with its jog
// buttons, machine on/off, homing, coordinate rotation, probe and
// connection indicators, the run controls with the program start, the
// command line, the feed and spindle overrides, jogging by keys and the
// actions on a drive. Every control ends in one call on the machine, its
// planner or its G-code state; the panel decides nothing about motion.
//
// GUI thread only, except the planner's start input, which only posts a
// click to the panel.
class ZqPositionWidget : public QWidget
{
    Q_OBJECT

public:
    // Periods of the four refreshes.
    static constexpr int positionMs = 100;
    static constexpr int progressMs = 1000;
    static constexpr int flashMs = 500;
    static constexpr int fsLabelMs = 50;
    // The start input shows the start button pressed this long, then clicks it.
    static constexpr int startInputClickMs = 100;
    // How long a key release waits for the press of the window system's
    // auto-repeat (same time stamp, a few ms later) before it ends a jog.
    static constexpr int releaseSettleMs = 30;

    // The machine and the program must outlive the panel.
    ZqPositionWidget(ZqGMachine *machine, ZqGProgram *program, QWidget *parent = nullptr);
    ~ZqPositionWidget() override;

    bool isShowAllDrive() const;
    bool isShowRealPosDrive() const;
    bool isManualTracking() const;
    QString showString() const { return m_showString; }
    // Takes effect at the next sortDrives().
    void setShowString(const QString &text) { m_showString = text; }
    // Where the main window puts its own widgets, at the end of the top row.
    QHBoxLayout *topLayout() { return ui.topLayout; }
    QList<ZqGroupWidgetDrive> driveRows() const { return m_listGroupDrive; }
    bool isEditDisabled() const { return m_editDisabled; }
    // The view whose edits a start settles first; none, none to settle.
    void setProgramView(ZqGProgramWidget *view);

    // Jogging.
    float calcStepMov() const;
    void setJogDistStr(const QString &text);
    void setFocusElement(char c);
    char focusElement() const { return m_focusElement; }

    // Drive actions.
    void onTeachAxis(const QString &name);
    void onEditPidAxis(ZqAxis *axis);

    // The idle test: nothing queued, the planner empty and not held, no
    // automatic operation, no pause; false without a planner.
    bool isIdle() const;

signals:
    // The PID editor of a controller axis is asked for; the window, which
    // has the device dialogs, opens it with `title`, applying to the axis live.
    void editPidRequested(ZqAxis *axis, const QString &title);

public slots:
    void onPBRotSC();
    void setEditDisabled(bool dis) { m_editDisabled = dis; }
    void updatePosition();
    void setManualTracking(bool en);
    void setShowAllDrive(bool en);
    void setShowRealPosDrive(bool en);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *) override {}
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void sortDrives();
    void updateProgress();
    void updateFlashButtons();
    void onSetSCor();
    void onClearSCorList();
    void onPBAxis(QString name, int rot, bool press);
    void updateFSLabel();
    void onExGCode();
    void updateEnableMoved();
    void onPBRotSCRef();
    void onPBsetG28();
    void onPBgetG28();
    void onPBsetP0();
    void onPBsetP1();
    void setPosition(QString nameDrive, double pos, int type);
    void onPBsetX(int type) { onPushDrive(QStringLiteral("X"), type); }
    void onPBsetY(int type) { onPushDrive(QStringLiteral("Y"), type); }
    void onPBsetZ(int type) { onPushDrive(QStringLiteral("Z"), type); }
    void onPBsetA(int type) { onPushDrive(QStringLiteral("A"), type); }
    void onPBsetB(int type) { onPushDrive(QStringLiteral("B"), type); }
    void onPushDrive(QString nameDrive, int type);

private:
    // Connected by pointer, not by name: the form's own auto-connection
    // would look for buttons of these names in it.
    void on_pbFast_pressed();
    void on_pbFast_released();
    void on_pbPlusSper_pressed();
    void on_pbMinusSper_pressed();
    void on_pbPlusFper_pressed();
    void on_pbMinusFper_pressed();
    void on_pbPlus_pressed();
    void on_pbMinus_pressed();

    // Run controls.
    void onOffMachine();
    void findDrives();
    void start();
    void startInput(bool active);
    void pause();
    void stop();
    void setModeRun(int mode);
    void setIgnoreInput(int role, bool on);
    void showIgnoreMarks(QMenu *menu, const QString &pauseText, const QString &stopText);
    bool settleProgramEdits();
    void startProgram(int line);
    void startAt();
    void continueProgram();
    void startAtM6();
    QMenu *ignoreMenu(int role);
    void updateRunControls();

    // Building.
    void initElementControls();
    void addDriveRow(ZqDrive *drive);
    QToolButton *toolButton(const QString &icon, bool repeat, const QString &name = QString());
    QMenu *buildMainMenu();
    void initOverrides();
    void setOverridesTo100();

    // Jogging.
    void nextJogDist();
    void setStep();
    void stopJogs();
    void stepOverride(int sign);
    // The row button a key moves (nullptr for none) and its axis and direction.
    struct KeyJog
    {
        QToolButton *button = nullptr;
        QString axis;
        int rot = 0;
    };
    KeyJog keyJog(int key);
    bool isRepeat(const QKeyEvent *event);
    void releaseKey(int key);
    void releasePendingKeys();
    void releaseJogKeys();
    QToolButton *rowButton(const QString &name, bool plus) const;

    // Drive actions.
    void openDriveMenu(ZqGAxisLabel *label, const QString &nameDrive);
    void enterPosition(ZqGAxisLabel *label, const QString &nameDrive, int type);
    void calcHTool(ZqGAxisLabel *label);
    void editRotPoint(int n);
    void setG28(const ZqGPoint &p);
    void openProbeMenu();

    ZqModulePlanner *planner() const;
    QString runStatusText(const ZqModulePlanner *mp) const;
    void updatePauseReturn();
    static QWidget *keyWindow(const QWidget *w);
    // A widget of the panel's window, where the pause and stop keys act.
    bool isStopKeyTarget(QObject *obj) const;
    void watchStopKey(QObject *obj, const QKeyEvent *key);
    bool isPauseKey(QObject *obj, const QKeyEvent *key) const;
    int machineType() const;
    static void setTextColor(QWidget *w, const QColor &c, QPalette::ColorRole role = QPalette::WindowText);
    static QColor percentColor(double value);

    Ui_ZqPositionWidget ui;
    bool m_editDisabled = false;
    ZqGMachine *m_GMachine;
    ZqGProgram *m_GProgram;
    QPointer<ZqGProgramWidget> m_programView;
    char m_focusElement = 'F';
    double m_lastPercentManual = 10;
    QString m_showString;
    QVBoxLayout *m_layoutDrives;
    ZqGCode m_GCode;
    QList<ZqGroupWidgetDrive> m_listGroupDrive;
    ZqLabel *labelS = nullptr;
    ZqLabel *labelF = nullptr;
    QLabel *labelGCode = nullptr;
    QDoubleSpinBox *sbPercentManual = nullptr;
    ZqValueLabel *labelPercentF = nullptr;
    ZqValueLabel *labelPercentS = nullptr;
    QToolButton *pbStart = nullptr;
    QToolButton *pbFast = nullptr;
    QToolButton *pbPause = nullptr;
    QToolButton *pbStop = nullptr;
    QToolButton *pbMenu = nullptr;
    QToolButton *pbJogDist = nullptr;
    float m_stepS = 2.5f;
    float m_stepF = 2.5f;
    QStringList m_jogDistList;
    int m_iJogDist = 0;
    QSize m_iconSize{32, 32};
    bool m_flash = false;   // the blink phase of this panel
    QAction *actShowRealPos = nullptr;
    QAction *actShowAllDrive = nullptr;
    QAction *actManualTracking = nullptr;
    QMenu *m_mainMenu = nullptr;
    QMenu *m_rotMenu = nullptr;
    QMenu *m_programMenu = nullptr;
    // The planner's start input, connected in the machine thread.
    QMetaObject::Connection m_startInput;
    // Drives whose jog was continuous at its press: their release stops them.
    QSet<QString> m_continuousJogs;
    // Jog keys held, and those released a moment ago with their time stamp.
    QSet<int> m_heldKeys;
    QHash<int, ulong> m_pendingReleases;
    QTimer *m_releaseTimer = nullptr;
    // Control pressed in this window, no other key, click or wheel since.
    bool m_bareControl = false;
};
