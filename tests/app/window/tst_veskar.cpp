#include "machinefixture.h"
#include "threadspy.h"
#include "veskar.h"
#include "zqaxis.h"
#include "zqdatascwidget.h"
#include "zqdatatoolswidget.h"
#include "zqgaxislabel.h"
#include "zqgdrive.h"
#include "zqmoduleaxis.h"
#include "zqmessmanager.h"
#include "zqpositionwidget.h"

#include <QtTest>

#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QLockFile>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

// Answers the next modal widget of type W that appears, with `answer`.
template<class W>
class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(std::function<void(W *)> answer) : answer(std::move(answer))
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *modal = qobject_cast<W *>(w);
                if (modal && modal->isVisible() && !seen.contains(modal)) {
                    seen << modal;
                    texts << modal->windowTitle();
                    this->answer(modal);
                    return;
                }
            }
        });
        timer.start(20);
    }
    QStringList texts;

private:
    std::function<void(W *)> answer;
    QList<QWidget *> seen;
    QTimer timer;
};

// The whole program window on its own simulator, in a temporary program
// folder: start-up until the machine is ready, loading a program through the
// window, its settings and state files, the single-instance lock and the
// bounded shut-down.
class tst_Veskar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MachineFixture> f;
    std::unique_ptr<Veskar> w;

    bool prepare()
    {
        f = std::make_unique<MachineFixture>();
        return f->prepare();
    }

    // Ready once the window is enabled and the machine script has run its
    // own start-up, which a switch-on at once would find busy.
    bool start()
    {
        w = std::make_unique<Veskar>();
        w->show();
        return QTest::qWaitFor([this] { return w->isEnabled() && !w->getMachine()->isRunMScript(); }, 20000);
    }

    // Closes the window as the operator does, answering Yes once asked, and
    // ends it. A message the shut-down raises (a script that had to be
    // stopped) is acknowledged.
    void close()
    {
        ModalAnswer<QMessageBox> yes([](QMessageBox *box) {
            QAbstractButton *button = box->button(QMessageBox::Yes);
            button ? button->click() : box->done(QMessageBox::Ok);
        });
        w->close();
        QCOMPARE(yes.texts.count(QStringLiteral("Confirmation:")), 1);
        w.reset();
    }

    // On as the operator switches it on once the start-up has settled: a
    // machine script still busy with its start-up calls refuses to reload
    // its base code, and the error's message box would wait for an answer.
    bool switchOn()
    {
        ZqGMachine *machine = w->getMachine();
        if (!QTest::qWaitFor([machine] { return !machine->isRunMScript(); }, 10000))
            return false;
        machine->setEnable(true);
        return QTest::qWaitFor([machine] { return machine->isEnable(); }, 5000);
    }

    // Loads `file` as the operator does: the program dock's open button and
    // its file dialog.
    void loadThroughWindow(const QString &file)
    {
        ModalAnswer<QFileDialog> choose([file](QFileDialog *d) {
            d->selectFile(file);
            QMetaObject::invokeMethod(d, "accept");
        });
        auto *open = w->findChild<QDockWidget *>("DProgram")->findChild<QToolButton *>("pbOpenFile");
        QVERIFY(open);
        open->click();
        QCOMPARE(choose.texts, QStringList{QStringLiteral("Load program")});
        QCOMPARE(w->getProgram()->getFileName(), file);
    }

    ZqPositionWidget *positionPanel() const
    {
        auto *dock = w->findChild<QDockWidget *>("DPosition");
        return dock ? dock->findChild<ZqPositionWidget *>() : nullptr;
    }

    // Clicks one of the position panel's buttons once it takes clicks.
    bool clickPanel(const char *name)
    {
        ZqPositionWidget *panel = positionPanel();
        QToolButton *button = panel ? panel->findChild<QToolButton *>(name) : nullptr;
        if (!button || !QTest::qWaitFor([button] { return button->isEnabled(); }, 10000))
            return false;
        button->click();
        return true;
    }

    QString writeProgram(const QString &name, const QString &text)
    {
        const QString path = QDir(f->dir.path()).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toLatin1());
        return path;
    }

    static QString lockFile() { return ZqPaths::programFile(QStringLiteral("zqlock")); }

private slots:
    void cleanup()
    {
        if (w && w->isVisible())
            close();
        w.reset();
        f.reset();
    }

    // Load goes through the program dock's open button and the file dialog.
    void startsLoadsAndClosesCleanly()
    {
        QVERIFY(prepare());
        w = std::make_unique<Veskar>();
        QVERIFY(!w->isEnabled());
        QVERIFY(QFile::exists(lockFile()));
        w->show();
        QVERIFY(QTest::qWaitFor([this] { return w->isEnabled(); }, 20000));
        QCOMPARE(w->windowTitle(), QStringLiteral("Veskar 0.0h ver=2.2.75 / TQR71B ver=2.3.15"));

        const QString file = writeProgram("part.ncc", "G0 X10 Y10\nG1 Z-1 F600\nG1 X20\nG1 Y20\nM30\n");
        loadThroughWindow(file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w->getProgram()->getElementStr(4).trimmed(), QStringLiteral("M30"));
        QCOMPARE(w->getLastProgramFile(), file);

        close();
        QVERIFY(!QFile::exists(lockFile()));
        QVERIFY(QFile::exists(Veskar::configIniFile()));
        QVERIFY(QFile::exists(Veskar::stateFile()));
        QCOMPARE(QSettings(Veskar::configIniFile(), QSettings::IniFormat).value("Program/file").toString(), file);
    }

    // The operator's road on the machine run.sh gives, all through the
    // window: it starts without a message, switches on and homes with the
    // position panel's buttons (Z, then X and Y, each searching its switch
    // in the simulator), loads a program with the program dock, starts it
    // with the panel's Start and lets it run to its end; the panel's drive
    // rows show its end point as it stands in the program.
    void homesAndRunsAProgramToItsEnd()
    {
        f = std::make_unique<MachineFixture>();
        f->machineDir = QStringLiteral(VESKAR_SIMMACHINE);
        QVERIFY(f->prepare());
        // Every box the run raises, acknowledged; there must be none.
        auto boxes = std::make_unique<ModalAnswer<QMessageBox>>([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QVERIFY(start());
        ZqGMachine *machine = w->getMachine();
        ZqPositionWidget *panel = positionPanel();
        QVERIFY(panel);
        QCOMPARE(panel->driveRows().size(), 3);

        QVERIFY(clickPanel("pbOnMachine"));
        QVERIFY(QTest::qWaitFor([machine] { return machine->isEnable() && !machine->isBusy(); }, 20000));
        for (ZqDrive *d : machine->getDriveList())
            QVERIFY(!d->isFlag(DRF_TRUPOS));
        // The simulator's places where the axes stand, in counts of 1/800 mm,
        // and the switches' places of resources/simmachine/simulator.txt.
        const double count = 1.0 / 800;
        const auto place = [this](int axis) {
            return f->sim.state(QString("axis %1").arg(axis), "place").toDouble();
        };
        const QVector<double> switchAt = {-121600, -161600, 41600};
        const QVector<double> orgPosition = {-2, -2, 2};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(place(i), 0.0);
        QVERIFY(clickPanel("pbFindDrivePos"));
        QVERIFY(QTest::qWaitFor([machine] {
            if (machine->isAuto())
                return false;
            for (ZqDrive *d : machine->getDriveList())
                if (!d->isFlag(DRF_TRUPOS) || d->isActiv())
                    return false;
            return true;
        }, 120000));
        // Each drive counts from its switch's edge and went home to 0.
        for (int i = 0; i < 3; ++i) {
            const ZqDrive *d = machine->getDriveList().at(i);
            const double fromSwitch = (place(i) - switchAt[i]) * count;
            QVERIFY2(qAbs(d->position() - orgPosition[i] - fromSwitch) <= 2 * count,
                     qPrintable(d->getName() + QString(" at %1, %2 from the switch").arg(d->position()).arg(fromSwitch)));
            QCOMPARE(d->position(), 0.0);
        }

        const QString file = writeProgram("part.ncc", "G0 X10 Y10 Z-5\nG1 Z-12 F600\nG1 X20\nG2 X30 Y20 I10 J0\n"
                                                        "G1 Y30\nG0 Z-2\nM30\n");
        loadThroughWindow(file);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([this] { return w->getProgram()->isReadyIndexData(); }, 20000));
        ThreadSpy messages(machine, &ZqGMachine::sendMessage);
        // The first Start prepares the run from the first line, the second one feeds it.
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(machine->isRunGProgram());
        QVERIFY(machine->isReadyRunList());
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(QTest::qWaitFor([&] {
            return !machine->isReadyRunList() && !spyTexts(messages, 1).filter(QObject::tr("time: ")).isEmpty();
        }, 120000));
        QVERIFY(!machine->isRunGProgram());

        // What the panel shows: each row's work position, refreshed on its
        // own timer, as round as the program wrote it.
        const QMap<QString, QString> end = {{"X:", "30.000"}, {"Y:", "30.000"}, {"Z:", "-2.000"}};
        const auto shown = [panel](const QString &name) {
            for (const ZqGroupWidgetDrive &row : panel->driveRows()) {
                const ZqGAxisLabel::Texts t = row.label->texts();
                if (t.name == name)
                    return t.middle;
            }
            return QString();
        };
        for (auto e = end.cbegin(); e != end.cend(); ++e)
            QVERIFY2(QTest::qWaitFor([&] { return shown(e.key()) == e.value(); }, 5000),
                     qPrintable(e.key() + shown(e.key())));
        QCOMPARE(boxes->texts, QStringList());
        boxes.reset();
        for (const errData &e : w->getMessManager()->getList())
            QVERIFY2(e.code > 0, qPrintable(e.text));

        // At rest after the run, the drives jog again.
        for (const ZqGroupWidgetDrive &row : panel->driveRows())
            QVERIFY(QTest::qWaitFor([&row] { return row.plus->isEnabled() && row.minus->isEnabled(); }, 10000));

        // The picture shows the panel whole: its dock held at the panel's height.
        auto *dock = w->findChild<QDockWidget *>("DPosition");
        dock->widget()->setMinimumHeight(panel->sizeHint().height());
        w->resize(1280, 1200);
        QTRY_VERIFY(w->size() == QSize(1280, 1200) && dock->widget()->height() >= panel->sizeHint().height());
        QVERIFY(w->grab().save(QStringLiteral("veskar-window.png")));
        close();
    }

    void configIniRoundTrip()
    {
        QVERIFY(prepare());
        QDir(f->dir.path()).mkpath("styles");
        QFile style(ZqPaths::programFile("styles/dark.qss"));
        QVERIFY(style.open(QIODevice::WriteOnly));
        style.write(QByteArray("QWidget { color: #223344; }\0junk", 32));
        style.close();
        const QString program = writeProgram("last.ncc", "G0 X1\nG0 X2\nG0 X3\nM30\n");
        const QString font = QFont(QStringLiteral("DejaVu Sans"), 13).toString();
        const QList<QPair<QString, QVariant>> keys = {
            {"ver", "2.2.75"},
            {"minuteLife", 750},
            {"autoOn", true},
            {"styleFile", "dark.qss"},
            {"enableDebug", false},
            {"View/maxShowPoint", 12345},
            {"View/zoomDir", true},
            {"View/typeVisual", 2},
            {"View/offsetVisual", 1},
            {"View/hideTraj", true},
            {"View/opacityHideValue", 0.25},
            {"View/opacityHideTraj", false},
            {"View/selectTraj", true},
            {"View/enableTrack", false},
            {"View/hideColor", "#101010"},
            {"View/clearColor", "#202020"},
            {"View/sentColor", "#303030"},
            {"View/trackColor", "#404040"},
            {"View/borderVisual", 7},
            {"View/selectRadius", 9},
            {"Program/autoLoad", true},
            {"Program/file", program},
            {"Program/iLastElement", 2},
            {"Tools/showColumn", "T,D,L"},
            {"SC/showColumn", "X,Y"},
            {"Font/main", font},
            {"Script/zoomRange", 3},
            {"Script/tabDist", 40},
            {"Position/showAllDrive", true},
            {"Position/showRealPosDrive", true},
            {"Position/manualTracking", true},
        };
        {
            QSettings ini(Veskar::configIniFile(), QSettings::IniFormat);
            for (const auto &k : keys)
                ini.setValue(k.first, k.second);
        }
        QVERIFY(start());
        QCOMPARE(w->getLifeMinutes(), quint64(750));
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("Veskar 12.5h ver=2.2.75")));
        QVERIFY(w->isAutoOn());
        QVERIFY(QTest::qWaitFor([this] { return w->getMachine()->isEnable(); }, 5000));
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QWidget { color: #223344; }"));
        QCOMPARE(w->getProgram()->maxShowPoints, 12345u);
        QCOMPARE(w->getProgram()->getFileName(), program);
        QCOMPARE(w->getProgram()->getLastMovElement(), 2u);
        QCOMPARE(QApplication::font().toString(), font);
        auto *tools = w->findChild<ZqDataToolsWidget *>();
        auto *systems = w->findChild<ZqDataSCWidget *>();
        QVERIFY(tools && systems);
        auto *tabs = qobject_cast<QTabWidget *>(w->centralWidget());
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(tabs->indexOf(tools)), QString("Tools"));
        QCOMPARE(tabs->tabText(tabs->indexOf(systems)), QString("SC"));
        QCOMPARE(tools->getHeaderTable(), QStringList({"T", "D", "L"}));
        QCOMPARE(systems->getHeaderTable(), QStringList({"X", "Y"}));
        QCOMPARE(w->getMachine()->getGCode()->getDataTools().getShowHeaders(), QStringList({"T", "D", "L"}));

        QFile::remove(Veskar::configIniFile());
        w->saveConfigINI();
        QSettings saved(Veskar::configIniFile(), QSettings::IniFormat);
        for (const auto &k : keys) {
            QCOMPARE(saved.value(k.first).toString(), k.second.toString());
        }
        QCOMPARE(saved.allKeys().size(), keys.size());
    }

    void noAutoLoadLoadsNothing()
    {
        QVERIFY(prepare());
        const QString program = writeProgram("last.ncc", "G0 X1\n");
        {
            QSettings ini(Veskar::configIniFile(), QSettings::IniFormat);
            ini.setValue("Program/autoLoad", false);
            ini.setValue("Program/file", program);
            ini.setValue("View/maxShowPoint", 0);
        }
        const unsigned limit = 1000000;
        QVERIFY(start());
        QVERIFY(w->getProgram()->getFileName() != program);
        QCOMPARE(w->getProgram()->maxShowPoints, limit);
        QVERIFY(!w->isAutoOn());
    }

    void legacyConfigXml()
    {
        QVERIFY(prepare());
        const QString named = writeProgram("named.ncc", "G0 X1\n");
        const QString last = writeProgram("last.ncc", "G0 X1\nG0 X2\nG0 X3\nG0 X4\n");
        QVERIFY(f->writeConfigFile("config.xml",
                                   QStringLiteral("<?xml version=\"1.0\"?>\n"
                                                  "<VeskarConfig maxShowPoints=\"5000\" zoomDir=\"1\" LastProgram=\"%1\" "
                                                  "LastElementProgram=\"3\" LastSC=\"/work/sc.scxml\">\n"
                                                  "  <Other><Operating Minute=\"750\"/></Other>\n"
                                                  "  <Colors clear=\"#102030\"/>\n"
                                                  "  <Name>%2</Name>\n"
                                                  "</VeskarConfig>\n")
                                       .arg(last, named)));
        QVERIFY(start());
        QCOMPARE(w->getProgram()->maxShowPoints, 5000u);
        QCOMPARE(w->getLifeMinutes(), quint64(750));
        QCOMPARE(w->getLastSCFile(), QStringLiteral("/work/sc.scxml"));
        QCOMPARE(w->getProgram()->getFileName(), last);
        QCOMPARE(w->getProgram()->getLastMovElement(), 3u);

        w->saveConfigINI();
        QSettings saved(Veskar::configIniFile(), QSettings::IniFormat);
        QCOMPARE(saved.value("View/clearColor").toString(), QStringLiteral("#102030"));
        QCOMPARE(saved.value("View/zoomDir").toBool(), true);
        QCOMPARE(saved.value("minuteLife").toUInt(), 750u);
    }

    // Without a saved layout the window has room for the position panel,
    // which is added under the program dock when the machine is ready.
    void firstStartShowsThePanelWhole()
    {
        QVERIFY(prepare());
        QVERIFY(!QFile::exists(Veskar::stateFile()));
        QVERIFY(start());
        ZqPositionWidget *panel = positionPanel();
        QVERIFY(panel);
        QList<QWidget *> controls{panel->findChild<QToolButton *>("pbStart")};
        for (const ZqGroupWidgetDrive &row : panel->driveRows())
            controls << row.plus << row.minus;
        QVERIFY(controls.size() > 1 && controls.first());
        for (QWidget *control : controls)
            QTRY_VERIFY2(control->visibleRegion().boundingRect() == control->rect(), qPrintable(control->objectName()));
        close();
    }

    void stateRestoresTheWindow()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        w->resize(1000, 700);
        QTRY_COMPARE(w->size(), QSize(1000, 700));
        close();
        QVERIFY(start());
        QCOMPARE(w->size(), QSize(1000, 700));
    }

    void secondInstanceCloses()
    {
        QVERIFY(prepare());
        QLockFile first(lockFile());
        QVERIFY(first.tryLock(0));
        ModalAnswer<QMessageBox> ok([](QMessageBox *box) {
            QCOMPARE(box->text(), QStringLiteral("Detect run second program. Program need close..."));
            box->button(QMessageBox::Ok)->click();
        });
        w = std::make_unique<Veskar>();
        w->show();
        QVERIFY(!w->getMachine());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
        QCOMPARE(ok.texts, QStringList{QStringLiteral("Run second program")});
        QVERIFY(!w->isEnabled());
        w.reset();
        QVERIFY(QFile::exists(lockFile()));
        QVERIFY(!QFile::exists(Veskar::configIniFile()));
    }

    void staleLockDoesNotBlock()
    {
        QVERIFY(prepare());
        QProcess gone;   // a process that has ended: its id names no one
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted(5000));
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(5000));
        QFile lock(lockFile());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QStringLiteral("%1\nveskar\n%2\n").arg(deadPid).arg(QSysInfo::machineHostName()).toUtf8());
        lock.close();
        QVERIFY(start());
        close();
        QVERIFY(!QFile::exists(lockFile()));
    }

    // A logic script that never returns from OFF() holds the end up only
    // for the bound: it is aborted and the program ends.
    void hungScriptDoesNotKeepTheProgram()
    {
        QVERIFY(prepare());
        QVERIFY(f->writeConfigFile("script/lscript.js", "function OFF() { while (true) {} }\n"));
        QVERIFY(start());
        QVERIFY(switchOn());
        QElapsedTimer clock;
        clock.start();
        close();
        QVERIFY(clock.elapsed() < 4 * Veskar::idleWaitMs);
        QVERIFY(!QFile::exists(lockFile()));
    }
};

QTEST_MAIN(tst_Veskar)
#include "tst_veskar.moc"
