#include "fulldisk.h"
#include "machinefixture.h"
#include "modalanswer.h"
#include "rawfile.h"
#include "scopedlocale.h"
#include "threadspy.h"
#include "settledwindow.h"
#include "showntext.h"
#include "veskar.h"
#include "whenopen.h"
#include "zqaxis.h"
#include "zqdatascwidget.h"
#include "zqdatatoolswidget.h"
#include "zqenternum.h"
#include "zqgaxislabel.h"
#include "zqgdrive.h"
#include "zqgprogramwidget.h"
#include "zqinifile.h"
#include "zqlog.h"
#include "zqmoduleaxis.h"
#include "zqmpgwidget.h"
#include "zqoscpwidget.h"
#include "zqmessmanager.h"
#include "zqconsolescript.h"
#include "zqeditscript.h"
#include "zqevscript.h"
#include "zqpaths.h"
#include "zqpositionwidget.h"
#include "zqvisualwidget.h"
#include "zqtbardata.h"
#include "zqtbuttonscript.h"
#include "zqtexteditscript.h"

#include <QtTest>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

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

    bool start() { return showSettled(w); }

    // Closes the window as the operator does, answering Yes once asked, and
    // ends it. Asked whether to save over damaged files, answers `damaged`
    // (the question is kept in damagedQuestion). A message the shut-down
    // raises (a script that had to be stopped) is acknowledged. The titles of
    // the boxes shown.
    QString damagedQuestion;
    QStringList close(QMessageBox::StandardButton damaged = QMessageBox::No)
    {
        ModalAnswer<QMessageBox> yes([this, damaged](QMessageBox *box) {
            const bool damagedFiles = box->windowTitle() == QLatin1String("Damaged files");
            if (damagedFiles)
                damagedQuestion = box->text();
            QAbstractButton *button = box->button(damagedFiles ? damaged : QMessageBox::Yes);
            button ? button->click() : box->done(QMessageBox::Ok);
        });
        w->close();
        w.reset();
        [&] { QCOMPARE(yes.texts.count(QStringLiteral("Confirmation:")), 1); }();
        return yes.texts;
    }

    // On as the operator switches it on once the start-up has settled: a
    // machine script still busy with its start-up calls refuses to reload
    // its base code, and the error's message box would wait for an answer.
    bool switchOn()
    {
        ZqGMachine *machine = w->getMachine();
        if (!waitFor([machine] { return !machine->isRunMScript(); }))
            return false;
        machine->setEnable(true);
        return waitFor([machine] { return machine->isEnable(); });
    }

    // Loads `file` as the operator does: the program dock's open button (or
    // the File menu's "Load program") and its file dialog, the name typed
    // into the dialog's name field. Not through selectFile(), which leaves
    // that field as it is once it has the focus: on a slow machine the focus
    // may come first.
    void loadThroughWindow(const QString &file, bool fromMenu = false)
    {
        ModalAnswer<QFileDialog> choose([file](QFileDialog *d) {
            if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(file);
            QMetaObject::invokeMethod(d, "accept");
        });
        if (fromMenu) {
            QAction *load = nullptr;
            for (QAction *menu : w->menuBar()->actions())
                if (menu->text() == QLatin1String("File"))
                    for (QAction *a : menu->menu()->actions())
                        if (a->text() == QLatin1String("Load program"))
                            load = a;
            QVERIFY(load);
            load->trigger();
        } else {
            auto *open = w->findChild<QDockWidget *>("DProgram")->findChild<QToolButton *>("pbOpenFile");
            QVERIFY(open);
            open->click();
        }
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
        if (!button || !waitFor([button] { return button->isEnabled(); }))
            return false;
        button->click();
        return true;
    }

    QString writeProgram(const QString &name, const QString &text) { return writeRaw(f->dir, name, text.toLatin1()); }

    static QString lockFile() { return ZqPaths::programFile(QStringLiteral("zqlock")); }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const errData &e : w->getMessManager()->getList())
            texts << e.text;
        return texts;
    }

    // What a label shows of its text: markup as its document reads it,
    // anything else as written.
    void setLastProgram(const QString &file)
    {
        QSettings ini(Veskar::configIniFile(), QSettings::IniFormat);
        ini.setValue("Program/autoLoad", true);
        ini.setValue("Program/file", file);
    }

    // Opens the machine script's editor as the Edit menu does, appends `text`
    // to the base script, saves it and closes the editor; true when it opened
    // and saved. The engine refuses the text while a task of it runs: the
    // refusal is answered and the save tried again once the engine is idle.
    bool editBaseScript(const QString &text, const std::function<void()> &beforeClose = {})
    {
        ZqEVScript *engine = w->getMachine()->getMScript();
        bool opened = false;
        bool saved = false;
        ModalAnswer<QMessageBox> refusals([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        ModalAnswer<ZqEditScript> edit([&](ZqEditScript *editor) {
            opened = editor->ui.label->text() == QStringLiteral("EditMScript:");
            editor->page(0)->appendPlainText(text);
            for (int tries = 0; tries < 20 && editor->page(0)->edited(); ++tries) {
                if (!waitFor([engine] { return !engine->isBusy(); }))
                    break;
                editor->ui.tbSave->click();
            }
            saved = !editor->page(0)->edited();
            if (saved && beforeClose)
                beforeClose();
            if (saved)
                QTest::keyClick(editor, Qt::Key_Escape);
            else
                editor->done(QDialog::Rejected);
        });
        return QMetaObject::invokeMethod(w.get(), "onEditCodeMScript") && opened && saved;
    }

private slots:
    void initTestCase()
    {
        // The toolkit's own file dialog, whatever the desktop offers, so a test can answer it.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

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
        QVERIFY(waitFor([this] { return w->isEnabled(); }));
        QCOMPARE(w->windowTitle(), QStringLiteral("Veskar 0.0h ver=2.2.75 / TQR71B ver=2.3.15"));
        // A first start takes the preview's limit a config.ini without it gives.
        QCOMPARE(w->getProgram()->maxShowPoints, 250000u);

        const QString file = writeProgram("part.ncc", "G0 X10 Y10\nG1 Z-1 F600\nG1 X20\nG1 Y20\nM30\n");
        loadThroughWindow(file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w->getProgram()->getElementStr(4).trimmed(), QStringLiteral("M30"));
        QCOMPARE(w->getLastProgramFile(), file);
        // The window opens on the tool path, fitted: the feed moves in blue.
        ZqVisualWidget *visual = w->getVisual();
        QVERIFY(visual->isVisible());
        QTRY_VERIFY(drawnAt(visual, {15, 10, -1}, Qt::blue) && drawnAt(visual, {20, 15, -1}, Qt::blue));

        close();
        QVERIFY(!QFile::exists(lockFile()));
        QVERIFY(QFile::exists(Veskar::configIniFile()));
        QVERIFY(QFile::exists(Veskar::stateFile()));
        QCOMPARE(QSettings(Veskar::configIniFile(), QSettings::IniFormat).value("Program/file").toString(), file);
        QCOMPARE(QSettings(Veskar::configIniFile(), QSettings::IniFormat).value("View/maxShowPoint").toUInt(), 250000u);
    }

    // The operator's road on the machine run.sh gives, all through the
    // window: it starts without a message, switches on and homes with the
    // position panel's buttons (Z, then X and Y, each searching its switch
    // in the simulator), loads a program with the File menu, starts it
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
        QVERIFY(waitFor([machine] { return machine->isEnable() && !machine->isBusy(); }));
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
        QVERIFY(waitFor([machine] {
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
        loadThroughWindow(file, true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(waitFor([this] { return w->getProgram()->isReadyIndexData(); }));
        ThreadSpy messages(machine, &ZqGMachine::sendMessage);
        // The first Start prepares the run from the first line, the second one feeds it.
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(machine->isRunGProgram());
        QVERIFY(machine->isReadyRunList());
        // The program dock's text is locked while the run list is ready; a
        // report that it closed, computed before and landing late, from
        // another thread, leaves it locked.
        auto *text = w->findChild<QDockWidget *>("DProgram")->findChild<QPlainTextEdit *>("textProgram");
        QVERIFY(text->isReadOnly());
        emit machine->changedReadyRunList(false);
        QVERIFY(text->isReadOnly());
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(waitFor([&] {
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
            QVERIFY2(waitFor([&] { return shown(e.key()) == e.value(); }),
                     qPrintable(e.key() + shown(e.key())));
        QCOMPARE(boxes->texts, QStringList());
        boxes.reset();
        for (const errData &e : w->getMessManager()->getList())
            QVERIFY2(e.code > 0, qPrintable(e.text));

        // At rest after the run, the drives jog again.
        for (const ZqGroupWidgetDrive &row : panel->driveRows())
            QVERIFY(waitFor([&row] { return row.plus->isEnabled() && row.minus->isEnabled(); }));

        // The picture shows the panel whole: its dock held at the panel's height.
        auto *dock = w->findChild<QDockWidget *>("DPosition");
        dock->widget()->setMinimumHeight(panel->sizeHint().height());
        w->resize(1280, 1200);
        QTRY_VERIFY(w->size() == QSize(1280, 1200) && dock->widget()->height() >= panel->sizeHint().height());
        QVERIFY(w->grab().save(QStringLiteral("veskar-window.png")));
        close();
    }

    // The operator finds the line a message names by that number in the
    // program dock: at load, in a run and at a start part-way the failing
    // line has the number the dock's margin and line box give it.
    void errorNamesTheDocksLine_data()
    {
        QTest::addColumn<int>("startAt");   // -1: loaded only
        QTest::addColumn<QString>("message");
        QTest::newRow("at load") << -1 << "File:part. Error G code in line 3: G1 X[3+]\n";
        QTest::newRow("in a run") << 0 << "part Error G code in line 3: G1 X[3+]\n";
        QTest::newRow("start at the line") << 3 << "part Error G code in line 3: G1 X[3+]\n";
        QTest::newRow("start after it") << 5 << "Error in G code on line 3: G1 X[3+]\n";
    }
    void errorNamesTheDocksLine()
    {
        QFETCH(int, startAt);
        QFETCH(QString, message);
        QVERIFY(prepare());
        ModalAnswer<QMessageBox> boxes([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QVERIFY(start());
        QVERIFY(switchOn());
        ZqGMachine *machine = w->getMachine();
        loadThroughWindow(writeProgram("part.ncc", "G0 X1\nG0 X2\nG0 X3\nG1 X[3+]\nG0 X5\nG0 X6\n"));
        if (QTest::currentTestFailed())
            return;
        const auto told = [this, &message] {
            for (const QString &t : messageTexts())
                if (t.startsWith(message))
                    return true;
            return false;
        };
        // The preview's report ends the load; a run starts after it.
        QVERIFY(waitFor([this] { return !messageTexts().filter("File:part.").isEmpty(); }));
        if (startAt >= 0) {
            ModalAnswer<ZqEnterNum> line([startAt](ZqEnterNum *d) {
                d->ui.doubleSpinBox->setValue(startAt);
                d->accept();
            });
            QMenu *menu = positionPanel()->findChild<QToolButton *>("pbMenu")->menu();
            QAction *startAtAction = nullptr;
            for (QAction *sub : menu->actions())
                if (sub->text() == QLatin1String("Program"))
                    for (QAction *a : sub->menu()->actions())
                        if (a->text() == QLatin1String("Start at..."))
                            startAtAction = a;
            QVERIFY(startAtAction);
            startAtAction->trigger();
            QCOMPARE(line.texts.size(), 1);
            if (machine->isReadyRunList())
                QVERIFY(clickPanel("pbStart"));
        }
        QVERIFY2(waitFor(told), qPrintable(messageTexts().join(" | ")));

        // The number the message names, typed into the dock's line box.
        const int named = QRegularExpression("line (\\d+)").match(message).captured(1).toInt();
        auto *dock = w->findChild<QDockWidget *>("DProgram")->findChild<ZqGProgramWidget *>();
        QVERIFY(dock);
        QVERIFY(waitFor([machine] { return !machine->isReadyRunList() && !machine->isRunGProgram(); }));
        auto *box = dock->findChild<QSpinBox *>("sbPosition");
        box->setValue(named == 0 ? 1 : 0);
        box->setValue(named);
        const QTextCursor at = dock->findChild<QPlainTextEdit *>("textProgram")->textCursor();
        QCOMPARE(at.block().text(), QStringLiteral("G1 X[3+]"));
        QCOMPARE(at.blockNumber(), named);
        QCOMPARE(w->getProgram()->getElementStr(named).trimmed(), QStringLiteral("G1 X[3+]"));
    }

    void configIniRoundTrip()
    {
        QVERIFY(prepare());
        writeRawAt(ZqPaths::programFile("styles/dark.qss"), QByteArray("QWidget { color: #223344; }\0junk", 32));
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
            {"Program/failed", false},
            {"Tools/showColumn", "T,D,L"},
            {"SC/showColumn", "X,Y"},
            {"Font/main", font},
            {"Script/zoomRange", 3},
            {"Script/tabDist", 12},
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
        QVERIFY(waitFor([this] { return w->getMachine()->isEnable(); }));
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
        // Each tab holds its script bar, which asks the table for its cursor.
        auto *toolBar = w->findChild<ZqTBarData *>("tbtool");
        auto *scBar = w->findChild<ZqTBarData *>("tbsc");
        QVERIFY(toolBar && scBar);
        QCOMPARE(toolBar->parentWidget(), tools);
        QCOMPARE(scBar->parentWidget(), systems);
        w->getMachine()->getGCode()->setTool(5, {{"D", 3}});
        tools->ui.tableViewData->setCurrentIndex(tools->getModel()->index(0, 0));
        QVERIFY(tools->curIndex() >= 0);
        QCOMPARE(toolBar->curIndex(), tools->curIndex());
        QCOMPARE(toolBar->curData(), QString("T"));
        QCOMPARE(tools->getHeaderTable(), QStringList({"T", "D", "L"}));
        QCOMPARE(systems->getHeaderTable(), QStringList({"X", "Y"}));
        QCOMPARE(w->getMachine()->getGCode()->getDataTools().getShowHeaders(), QStringList({"T", "D", "L"}));
        QCOMPARE(ZqTextEditScript::getZoomRange(), 3);
        QCOMPARE(ZqTextEditScript::getTabDist(), 12);

        QFile::remove(Veskar::configIniFile());
        w->saveConfigINI();
        QSettings saved(Veskar::configIniFile(), QSettings::IniFormat);
        for (const auto &k : keys) {
            QCOMPARE(saved.value(k.first).toString(), k.second.toString());
        }
        QCOMPARE(saved.allKeys().size(), keys.size());
    }

    // The files the program writes do not depend on the operator's locale:
    // what a run under a decimal comma reads and writes back is, byte for
    // byte, what a run in the C locale wrote.
    void filesUnderDecimalComma()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        ZqGMachine *machine = w->getMachine();
        machine->getGCode()->setTool(5, {{"D", 6.35}, {"H", 25.5}});
        machine->getGCode()->setDataSC(1, QStringLiteral("X"), 12.125);
        ZqDataList outputs;
        outputs.rows << QVariantMap{{"type", "aout"}, {"gcode", 3}, {"device", 7}, {"scale", 0.5}};
        QVERIFY(machine->setM6XDataList(outputs));
        w->getVisual()->setOpacityHideValue(0.375);
        close();
        const QStringList names = {"tools.csv", "sc.csv", "m6xdata.csv", "mmconfig.xml", "TQR71B.xml", "config.ini"};
        // The minutes of operation count on by the host's clock.
        const auto written = [&names] {
            QMap<QString, QByteArray> files;
            for (const QString &name : names) {
                QList<QByteArray> lines = readRaw(ZqPaths::configFile(name)).split('\n');
                lines.erase(std::remove_if(lines.begin(), lines.end(),
                                           [](const QByteArray &l) { return l.startsWith("minuteLife="); }),
                            lines.end());
                files.insert(name, lines.join('\n'));
            }
            return files;
        };
        const QMap<QString, QByteArray> inC = written();
        QVERIFY(inC.value("tools.csv").contains("6.35") && inC.value("sc.csv").contains("12.125"));

        // The C library's numbers too, where the machine has the locale.
        const ScopedLocale german(QLocale(QLocale::German, QLocale::Germany), "de_DE.UTF-8");
        QVERIFY(start());
        QCOMPARE(QLocale().decimalPoint(), QLatin1Char(','));
        // Nothing it wrote itself is taken for damage.
        const QStringList damaged = messageTexts().filter(" is damaged");
        QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join('\n')));
        QCOMPARE(w->getMachine()->getGCode()->getDataTool(5, "D", 0.0).toDouble(), 6.35);
        QCOMPARE(w->getMachine()->indexM6XData("aout", 3), 7);
        QCOMPARE(w->getVisual()->getOpacityHideValue(), 0.375f);
        close();
        const QMap<QString, QByteArray> inGerman = written();
        for (const QString &name : names)
            QCOMPARE(inGerman.value(name), inC.value(name));
    }

    // A settings file cut in half, junk, empty or read-only at start: a
    // damaged one is told once, kept beside itself and not written over; a
    // read-only one is read and its save refused aloud.
    void damagedSettingsFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        for (const char *damage : {"half", "junk", "empty", "read-only"})
            QTest::newRow(qPrintable(QStringLiteral("config.ini, ") + damage)) << "config.ini" << QString(damage);
        QTest::newRow("state, junk") << "state" << "junk";
    }

    void damagedSettingsFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QVERIFY(prepare());
        QVERIFY(start());
        close();
        const QString path = ZqPaths::configFile(file);
        QByteArray bytes = readRaw(path);
        QVERIFY(bytes.contains(file == "state" ? "windowState=" : "maxShowPoint="));
        if (damage == "half")
            bytes.truncate(bytes.size() / 2);
        else if (damage == "junk")
            bytes = QByteArray("\x7f" "ELF\x02\x01;", 7) + QByteArray(2, '\0') + "=\n[View]\nmaxShowPoint=5\n";
        else if (damage == "empty")
            bytes.clear();
        writeRawAt(path, bytes);
        if (damage == "read-only")
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));

        // Until the window is closed, which asks its own question.
        auto ok = std::make_unique<ModalAnswer<QMessageBox>>([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QVERIFY(start());
        const QStringList copies = QDir(ZqPaths::configDir()).entryList({file + ".damaged-*"});
        const QStringList told = messageTexts().filter(path);
        if (damage == "read-only") {
            QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
            QVERIFY(copies.isEmpty());
        } else {
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.at(0).contains(path + " is damaged"), qPrintable(told.at(0)));
            QCOMPARE(copies.size(), 1);
            QCOMPARE(readRaw(ZqPaths::configFile(copies.at(0))), bytes);
        }
        w->saveConfigINI();
        w->saveDataState();
        QCOMPARE(readRaw(path), bytes);
        if (damage == "read-only")
            QVERIFY(waitFor([&] { return !messageTexts().filter(path + ": the file is read-only").isEmpty(); }));
        // Closing asks whether to save over a damaged file; no keeps it.
        ok.reset();
        const bool replace = damage == "junk";
        const QStringList asked = close(replace ? QMessageBox::Yes : QMessageBox::No);
        QCOMPARE(asked.count("Damaged files"), damage == "read-only" ? 0 : 1);
        // Each file with why it was not taken and what saving over it does.
        if (damage != "read-only") {
            const QString read = damage == "empty" ? ": not read (" : ": not used, damaged at line ";
            QVERIFY2(damagedQuestion.contains(path + read), qPrintable(damagedQuestion));
            QVERIFY2(damagedQuestion.contains("saving replaces it with the settings in use"), qPrintable(damagedQuestion));
        }
        if (!replace) {
            QCOMPARE(readRaw(path), bytes);
            return;
        }
        // The operator's choice replaces it with the settings in use.
        QVERIFY(readRaw(path).contains(file == "state" ? "windowState=" : "maxShowPoint="));
        QVERIFY(!ZqIniFile::check(path, {}).isDamaged());
        QCOMPARE(readRaw(ZqPaths::configFile(copies.at(0))), bytes);
    }

    // The fixture's controller has its heartbeat off: the start says so, in
    // the list (the operator chose it; no box at every start).
    void heartbeatOffIsTold()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        const QStringList told = messageTexts().filter("The heartbeat of the controller is off");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.at(0).contains(QDir::toNativeSeparators(ZqPaths::configFile("TQR71B.xml"))), qPrintable(told.at(0)));
        close();
    }

    // A setting not of its kind or range, or a group given twice, makes
    // config.ini damaged like any other: told with its file, line and value,
    // kept, not saved over at close, and nothing of it taken, what comes
    // before the damage neither: "maybe" does not switch the machine on, a
    // second [Program] does not replace the program of the first, and a
    // colour that is none is not saved as black.
    void damagedSettingTakesNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("told");
        QTest::newRow("autoOn maybe") << "autoOn" << "maybe" << "the value \"maybe\" of autoOn is neither true nor false.";
        QTest::newRow("second [Program]") << "" << "" << "the group [Program] is given twice (first at line ";
        QTest::newRow("clearColor nocolour") << "View/clearColor" << "nocolour"
                                             << "the value \"nocolour\" of View/clearColor is not a colour such as "
                                                "#1e90ff.";
        QTest::newRow("typeVisual 7") << "View/typeVisual" << "7"
                                      << "the value \"7\" of View/typeVisual is out of range (0 to 2).";
        QTest::newRow("opacity 2") << "View/opacityHideValue" << "2"
                                   << "the value \"2\" of View/opacityHideValue is out of range (0 to 1).";
        QTest::newRow("tabDist 0") << "Script/tabDist" << "0"
                                   << "the value \"0\" of Script/tabDist is out of range (1 to 20).";
    }

    void damagedSettingTakesNothing()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, told);
        QVERIFY(prepare());
        const QString first = writeProgram("first.ncc", "G0 X1\nM30\n");
        const QString path = Veskar::configIniFile();
        {
            QSettings ini(path, QSettings::IniFormat);
            for (const auto &k : QList<QPair<QString, QVariant>>{{"ver", "2.2.75"},
                                                                  {"minuteLife", 750},
                                                                  {"autoOn", false},
                                                                  {"View/maxShowPoint", 12345},
                                                                  {"View/zoomDir", true},
                                                                  {"Program/autoLoad", true},
                                                                  {"Program/file", first}})
                ini.setValue(k.first, k.second);
            if (!key.isEmpty())
                ini.setValue(key, value);
        }
        QByteArray bytes = readRaw(path);
        if (key.isEmpty())
            bytes += "\n[Program]\nfile=" + writeProgram("second.ncc", "G0 X2\nM30\n").toUtf8() + "\n";
        writeRawAt(path, bytes);
        const QByteArray damaged = key.isEmpty() ? QByteArray("[Program]")
                                                 : key.section('/', -1).toLatin1() + "=" + value.toLatin1();
        const int line = bytes.left(bytes.lastIndexOf("\n" + damaged) + 1).count('\n') + 1;

        auto ok = std::make_unique<ModalAnswer<QMessageBox>>([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QVERIFY(start());
        const QString expected = path + " is damaged at line " + QString::number(line) + ": " + told;
        QVERIFY2(messageTexts().filter(expected).size() == 1, qPrintable(expected + "\n" + messageTexts().join('\n')));
        QCOMPARE(w->getLifeMinutes(), quint64(0));
        QVERIFY(!w->isAutoOn());
        QVERIFY(!w->getVisual()->isZoomDir());
        QVERIFY(w->getProgram()->maxShowPoints != 12345u);
        QVERIFY(w->getProgram()->getFileName() != first);
        w->saveConfigINI();
        QCOMPARE(readRaw(path), bytes);
        ok.reset();
        close();
        QCOMPARE(readRaw(path), bytes);
        QCOMPARE(QDir(ZqPaths::configDir()).entryList({"config.ini.damaged-*"}).size(), 1);
    }

    // A window state another program or a hand wrote: bytes that are no
    // geometry or layout of this window are damage like any other, told,
    // kept and not written over at close.
    void damagedStateIsKept_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("told");
        QTest::newRow("geometry garbage") << "geometry=@ByteArray(garbage)"
                                          << "the value \"@ByteArray(garbage)\" of geometry is no window geometry.";
        QTest::newRow("windowState 12") << "windowState=12"
                                        << "the value \"12\" of windowState is not bytes as this program writes them "
                                           "(@ByteArray(...)).";
    }

    void damagedStateIsKept()
    {
        QFETCH(QString, line);
        QFETCH(QString, told);
        QVERIFY(prepare());
        QVERIFY(start());
        close();
        const QString path = Veskar::stateFile();
        QList<QByteArray> lines = readRaw(path).split('\n');
        const QByteArray key = line.section('=', 0, 0).toLatin1() + "=";
        const auto at = std::find_if(lines.begin(), lines.end(), [&key](const QByteArray &l) { return l.startsWith(key); });
        QVERIFY(at != lines.end());
        *at = line.toLatin1();
        const QByteArray bytes = lines.join('\n');
        writeRawAt(path, bytes);

        auto ok = std::make_unique<ModalAnswer<QMessageBox>>([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QVERIFY(start());
        const QString expected = path + " is damaged at line " + QString::number(int(at - lines.begin()) + 1) + ": " + told;
        QVERIFY2(messageTexts().filter(expected).size() == 1, qPrintable(expected + "\n" + messageTexts().join('\n')));
        ok.reset();
        close();
        QCOMPARE(readRaw(path), bytes);
    }

    // The window's files on a full disk keep what they held; the operator
    // hears of each.
    void fullDiskKeepsTheSettings()
    {
        f = std::make_unique<MachineFixture>();
        FullDisk disk(f->dir.path());
        if (!disk.available())
            QSKIP(qPrintable(disk.why()));
        QVERIFY(f->prepare());
        QVERIFY(start());
        close();
        const QStringList files = {Veskar::configIniFile(), Veskar::stateFile()};
        QMap<QString, QByteArray> before;
        for (const QString &file : files)
            before.insert(file, readRaw(file));
        QVERIFY(start());
        auto ok = std::make_unique<ModalAnswer<QMessageBox>>([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QVERIFY(disk.fill());
        w->saveConfigINI();
        w->saveDataState();
        const QString reason = QStringLiteral("No space left on device");
        for (const QString &file : files) {
            QCOMPARE(readRaw(file), before.value(file));
            QVERIFY2(!messageTexts().filter(file + ": " + reason).isEmpty(), qPrintable(messageTexts().join('\n')));
        }
        ok.reset();
        close();
        for (const QString &file : files)
            QCOMPARE(readRaw(file), before.value(file));
    }

    // Every file the close could not save is told before the program ends,
    // in the message list, the question and the day's message log, and the
    // operator decides whether to quit without it: No keeps the window open.
    // The files are named as written: the program folder's name holds tags
    // and quotes.
    void closeTellsEveryFailedSave_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("read-only files") << false;
        QTest::newRow("full disk") << true;
    }

    void closeTellsEveryFailedSave()
    {
        QFETCH(bool, fullDisk);
        f = std::make_unique<MachineFixture>(QStringLiteral("<b>x<b> \"q\""));
        std::unique_ptr<FullDisk> disk;
        if (fullDisk) {
            disk = std::make_unique<FullDisk>(f->dir.path());
            if (!disk->available())
                QSKIP(qPrintable(disk->why()));
        }
        QVERIFY(f->prepare());
        QVERIFY(start());
        QMap<QString, QByteArray> before;
        w->getMachine()->saveConfig();
        w->saveConfigINI();
        for (const char *name : {"mmconfig.xml", "TQR71B.xml", "tools.csv", "sc.csv", "config.ini"})
            before.insert(ZqPaths::configFile(name), readRaw(ZqPaths::configFile(name)));
        // The session's change that the saves would have kept.
        w->getMachine()->getGCode()->setTool(3, {{"H", 12.5}});
        if (fullDisk)
            QVERIFY(disk->fill());
        for (auto it = before.cbegin(); !fullDisk && it != before.cend(); ++it)
            QVERIFY(QFile::setPermissions(it.key(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));

        QString question;
        Qt::TextFormat format = Qt::AutoText;
        int asked = 0;
        // Once the operator has agreed to quit, no box comes after the window.
        QStringList afterAgreeing;
        ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
            if (asked == 2)
                afterAgreeing << box->text();
            if (box->windowTitle() == QLatin1String("Not saved")) {
                question = shownText(box->text(), box->textFormat());
                format = box->textFormat();
                box->button(++asked == 1 ? QMessageBox::No : QMessageBox::Yes)->click();
            } else if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                yes->click();
            } else {
                box->done(QMessageBox::Ok);
            }
        });
        w->close();
        QCOMPARE(asked, 1);
        QVERIFY(w->isVisible());
        // Plain text also where a translation names a file on the first
        // line, the one a box left to guess looks at for markup.
        QCOMPARE(format, Qt::PlainText);
        const QByteArray dayLog = readRaw(ZqLog::messageLogFile(QDate::currentDate()));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QVERIFY2(question.contains(it.key()), qPrintable(question));
            QVERIFY2(!messageTexts().filter(it.key()).isEmpty(), qPrintable(messageTexts().join('\n')));
            // A full disk takes no line of the log either.
            if (!fullDisk)
                QVERIFY2(dayLog.contains(it.key().toLocal8Bit()), dayLog.constData());
        }
        w->close();
        QCOMPARE(asked, 2);
        QVERIFY(!w->isVisible());
        w.reset();
        QVERIFY2(afterAgreeing.isEmpty(), qPrintable(afterAgreeing.join('\n')));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(readRaw(it.key()), it.value());
    }

    // A program that did not load at start (one line of 100 MB of NUL) is
    // told, the window starts all the same, and the next start loads it
    // again only when the operator opens it. The big fixture is made here.
    void failedProgramIsNotLoadedAgain()
    {
        QVERIFY(prepare());
        const QString program = f->dir.filePath(QStringLiteral("nul.ncc"));
        {
            QFile nul(program);
            QVERIFY(nul.open(QIODevice::WriteOnly));
            const QByteArray mebibyte(1 << 20, '\0');
            for (int i = 0; i < 100; ++i)
                QCOMPARE(nul.write(mebibyte), qint64(mebibyte.size()));
        }
        {
            QSettings ini(Veskar::configIniFile(), QSettings::IniFormat);
            ini.setValue("Program/autoLoad", true);
            ini.setValue("Program/file", program);
        }
        auto ok = std::make_unique<ModalAnswer<QMessageBox>>([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QVERIFY(start());
        QCOMPARE(messageTexts().filter(program + " is not loaded: its line 0 is 104857600 bytes long").size(), 1);
        QVERIFY(w->getProgram()->isLoadFailed());
        QCOMPARE(w->getProgram()->getElementCount(), 0);
        ok.reset();
        close();
        QSettings saved(Veskar::configIniFile(), QSettings::IniFormat);
        QCOMPARE(saved.value("Program/file").toString(), program);
        QVERIFY(saved.value("Program/failed").toBool());

        ok = std::make_unique<ModalAnswer<QMessageBox>>([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QVERIFY(start());
        QVERIFY(w->getProgram()->getFileName() != program);
        QVERIFY(!w->getProgram()->isLoadFailed());
        QCOMPARE(messageTexts().filter(program + " did not load last time").size(), 1);
        QCOMPARE(w->getLastProgramFile(), program);
        QFile::remove(program);
    }

    // A last program that is gone is told once at start, by its name, and
    // the open dialog still starts at it.
    void missingLastProgramIsTold()
    {
        QVERIFY(prepare());
        const QString program = f->dir.filePath(QStringLiteral("gone.ncc"));
        setLastProgram(program);
        QStringList boxes;
        ModalAnswer<QMessageBox> ok([&boxes](QMessageBox *box) {
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(start());
        const QString told = "The last program " + QDir::toNativeSeparators(program) + " no longer exists; no program is loaded.";
        QTRY_COMPARE(boxes.filter(program).size(), 1);
        QVERIFY2(boxes.at(0).endsWith(told), qPrintable(boxes.at(0)));
        QCOMPARE(messageTexts().filter(program), QStringList{told});
        QCOMPARE(w->getProgram()->getElementCount(), 0);
        QCOMPARE(w->getLastProgramFile(), program);
    }

    // A file name with quotes and tags in it, in the box of a program that
    // does not load (its line is longer than any G-code line) and in the
    // program dock once it loads: shown as written, never as markup.
    void fileNamesShownAsWritten_data()
    {
        QTest::addColumn<bool>("loads");
        QTest::newRow("the program dock") << true;
        QTest::newRow("the load-error box") << false;
    }

    void fileNamesShownAsWritten()
    {
        QFETCH(bool, loads);
        QVERIFY(prepare());
        const QString name = QStringLiteral("q \"a\" <b>bold<i>.ncc");
        const QString program =
            writeRaw(f->dir, name, loads ? QByteArray("G0 X1\n") : "G0 X1 (" + QByteArray(70000, 'c') + ")\n");
        setLastProgram(program);
        QStringList boxes;
        ModalAnswer<QMessageBox> ok([&boxes](QMessageBox *box) {
            boxes << shownText(box->text(), box->textFormat());
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(start());
        if (!loads) {
            QTRY_COMPARE(boxes.size(), 1);
            QVERIFY2(boxes.at(0).contains("The program " + program + " is not loaded"), qPrintable(boxes.at(0)));
            return;
        }
        QCOMPARE(w->getProgram()->getFileName(), program);
        auto *label = w->findChild<QDockWidget *>("DProgram")->findChild<QLabel *>("labelName");
        QVERIFY(label);
        QCOMPARE(shownText(label->text(), label->textFormat()), QStringLiteral("name: q \"a\" <b>bold<i>"));
        QCOMPARE(shownText(label->toolTip(), Qt::AutoText), program);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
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

    // A message that comes while the last program loads at start-up is
    // listed at once; its box opens only once the window is enabled, so the
    // start never waits for it.
    void messageDuringTheAutoLoad()
    {
        QVERIFY(prepare());
        const QString program = writeProgram("last.ncc", "G0 X1\nG0 X2\n");
        {
            QSettings ini(Veskar::configIniFile(), QSettings::IniFormat);
            ini.setValue("Program/autoLoad", true);
            ini.setValue("Program/file", program);
        }
        QList<bool> enabledAtBox;
        ModalAnswer<QMessageBox> ok([&](QMessageBox *box) {
            if (box->text().endsWith(QStringLiteral("during the load")))
                enabledAtBox << w->isEnabled();
            if (QAbstractButton *button = box->button(QMessageBox::Ok))
                button->click();
        });
        w = std::make_unique<Veskar>();
        bool sent = false;
        connect(w->getProgram(), &ZqGProgram::changedLoadFileProgress, this, [this, &sent] {
            if (!std::exchange(sent, true))
                emit w->getMachine()->sendMessage(w->getMachine(), QStringLiteral("during the load"), -1);
        });
        w->show();
        QVERIFY(waitFor([this] { return w->isEnabled(); }));
        QVERIFY(sent);
        QCOMPARE(w->getProgram()->getFileName(), program);
        QTRY_COMPARE(enabledAtBox, QList<bool>{true});
        close();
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

    // Closed while a program runs, the window asks whether to stop it and
    // says so; No keeps the window and the run.
    void closingWhileAProgramRuns()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        QVERIFY(switchOn());
        ZqGMachine *machine = w->getMachine();
        machine->setDrivesFinded();
        QVERIFY(w->getProgram()->loadFile(writeProgram("run.ncc", "G1 X10 F100\nM30\n"), false));
        QVERIFY(waitFor([this] { return w->getProgram()->isReadyIndexData(); }));
        QVERIFY(clickPanel("pbStart"));
        QVERIFY(machine->isRunGProgram());
        QStringList asked;
        {
            ModalAnswer<QMessageBox> no([&asked](QMessageBox *box) {
                asked << box->text();
                box->button(QMessageBox::No)->click();
            });
            w->close();
        }
        QVERIFY(w->isVisible());
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.first(),
                 QStringLiteral("A program is running: it will be stopped. Do you really want to exit the program?"));
        machine->reset();
        QVERIFY(waitFor([machine] { return !machine->isRunGProgram(); }));
        close();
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
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(ok.texts, QStringList{QStringLiteral("Run second program")});
        QVERIFY(!w->isEnabled());
        w.reset();
        QVERIFY(QFile::exists(lockFile()));
        QVERIFY(!QFile::exists(Veskar::configIniFile()));
    }

    // A lock that cannot be written is no second program, and says so.
    void unwritableLockIsToldAsItIs()
    {
        f = std::make_unique<MachineFixture>();
        FullDisk disk(f->dir.path());
        if (!disk.available())
            QSKIP(qPrintable(disk.why()));
        QVERIFY(f->prepare());
        QVERIFY(disk.fill());
        ModalAnswer<QMessageBox> ok([](QMessageBox *box) {
            QVERIFY2(box->text().startsWith("The lock file " + lockFile() + " cannot be written"), qPrintable(box->text()));
            box->button(QMessageBox::Ok)->click();
        });
        w = std::make_unique<Veskar>();
        w->show();
        QVERIFY(!w->getMachine());
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(ok.texts, QStringList{QStringLiteral("Cannot start")});
        w.reset();
    }

    void staleLockDoesNotBlock()
    {
        QVERIFY(prepare());
        QProcess gone;   // a process that has ended: its id names no one
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted(eventWaitMs));
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(eventWaitMs));
        writeRawAt(lockFile(), QStringLiteral("%1\nveskar\n%2\n").arg(deadPid).arg(QSysInfo::machineHostName()).toUtf8());
        QVERIFY(start());
        close();
        QVERIFY(!QFile::exists(lockFile()));
    }

    // A machine thread that does not answer at the end is left running with
    // what it reads: the program object and both engines stay. Once it runs
    // again it lets the controller go at once, as the program has ended: no
    // heartbeat (off here) would ever free it.
    void machineThreadThatDoesNotAnswer()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        QCOMPARE(f->sim.state("device", "status"), QString("2"));
        QPointer<ZqGProgram> program = w->getProgram();
        QPointer<ZqEVScript> mScript = w->getMachine()->getMScript();
        auto release = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(w->getMachine()->getThreadContext(), [release] { release->acquire(); },
                                  Qt::QueuedConnection);
        close();
        QVERIFY(program);
        QVERIFY(mScript);
        QCOMPARE(f->sim.state("device", "status"), QString("2"));
        release->release();
        QTRY_COMPARE(f->sim.state("device", "status"), QString("1"));
    }

    // A logic script's thread that does not stop at the end (held here, as
    // one in a long call would be) may still call the machine: the machine
    // is left with it, and its configuration is saved all the same.
    void logicScriptThreadThatDoesNotStop()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        QPointer<ZqGMachine> machine = w->getMachine();
        auto release = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(w->getLScript(), [release] { release->tryAcquire(1, 10 * eventWaitMs); },
                                  Qt::QueuedConnection);
        const QString config = ZqPaths::configFile(QStringLiteral("mmconfig.xml"));
        QVERIFY(QFile::remove(config));
        close();
        QVERIFY(machine);
        QVERIFY(QFile::exists(config));
        release->release();
    }

    // The script tool bars and objects of both engines: tool bar 1's fixed
    // buttons, elements made by init() that vanish before the next init(),
    // a button's script on the machine script and the two consoles.
    // The simulated controller has a hand wheel and an oscilloscope: the
    // "MPG" dock at the left, the oscilloscope a tab with its four channels.
    void handWheelDockAndOscilloscopeTab()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        auto *dock = w->findChild<QDockWidget *>("MPGDock");
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), QStringLiteral("MPG"));
        QCOMPARE(w->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
        QVERIFY(dock->findChild<ZqMPGWidget *>());
        auto *tabs = qobject_cast<QTabWidget *>(w->centralWidget());
        QVERIFY(tabs);
        auto *scope = w->findChild<ZqOscpWidget *>();
        QVERIFY(scope);
        QCOMPARE(tabs->tabText(tabs->indexOf(scope)), QStringLiteral("Osciloscope"));
        QCOMPARE(scope->channelCount(), 4);
    }

    void scriptBarsAndObjects()
    {
        f = std::make_unique<MachineFixture>();
        f->mscript = "function init() {\n"
                     "  TOOLBAR2.addButton('HELLO', 'Hello', \"SCRIPT.console([typeof DIALOG, typeof FILE,"
                     " typeof TIMER, TOOLBARTOOLS.selectTool(), TOOLBARSC.curIndex()].join())\");\n"
                     "  TOOLBAR1.addButton('TEMP');\n"
                     "}\n";
        f->lscript = "function init() { SCRIPT.console([typeof DIALOG, typeof FILE, typeof TIMER].join()); }\n";
        QVERIFY(f->prepare());
        QVERIFY(start());
        auto *bar1 = w->findChild<ZqTBarScript *>("tb1");
        auto *bar2 = w->findChild<ZqTBarScript *>("tb2");
        QVERIFY(bar1 && bar2 && w->findChild<ZqTBarData *>("tbtool") && w->findChild<ZqTBarData *>("tbsc"));
        QStringList shown;
        for (ZqTButtonScript *b : bar1->findChildren<ZqTButtonScript *>())
            if (b->isShow() && b->isLock())
                shown << b->text() + "=" + b->shortcut().toString();
        QCOMPARE(shown, (QStringList{"M3=F3", "M4=F4", "M5=F5", "M7=F7", "M8=F8", "M9=F9"}));
        QVERIFY(bar1->getButton("buttonM6") && !bar1->getButton("buttonM6")->isShow());
        QVERIFY(bar1->getButton("buttonUserFunc10") && !bar1->getButton("buttonUserFunc10")->isShow());
        QVERIFY(!bar1->getButton("buttonM3")->icon().isNull());
        QCOMPARE(bar1->iconSize(), QSize(48, 48));
        QCOMPARE(bar1->isEnabled(), w->getMachine()->isPossiblyManual());

        auto console = [this](const char *dock) {
            auto *d = w->findChild<QDockWidget *>(dock);
            return d ? d->findChild<ZqConsoleScript *>() : nullptr;
        };
        QVERIFY(console("consoleMScriptDock") && console("consoleLScriptDock"));
        QVERIFY(!w->findChild<QDockWidget *>("consoleMScriptDock")->isVisible());
        QVERIFY(switchOn());
        QTRY_VERIFY(bar2->getButton("HELLO"));
        // What the logic engine sees; the line's count is not checked: after
        // another window of the same test program it came twice.
        QTRY_COMPARE(console("consoleLScriptDock")->ui.textEdit->toPlainText().split('\n').last(),
                     QStringLiteral("undefined,object,object"));
        bar2->getButton("HELLO")->click();
        QTRY_COMPARE(console("consoleMScriptDock")->ui.textEdit->toPlainText(),
                     QStringLiteral("object,object,object,-1,-1"));

        // Off and on: TOOLBAR1.removeElements() runs before init() makes TEMP again.
        QPointer<ZqTButtonScript> temp = bar1->getButton("TEMP");
        w->getMachine()->setEnable(false);
        QVERIFY(switchOn());
        QTRY_VERIFY(!temp && bar1->getButton("TEMP"));
        QCOMPARE(bar1->findChildren<ZqTButtonScript *>().size(), 7 + 10 + 1);
        close();
    }

    // The machine script's editor: what it saved is what the engine runs
    // once the editor is closed.
    void scriptEditorSavesAndReloads()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        QVERIFY(editBaseScript("function added() { SCRIPT.console('added'); }"));
        ZqEVScript *engine = w->getMachine()->getMScript();
        QTRY_VERIFY(engine->isFuncDefined("added()"));
        QVERIFY(switchOn());
        QVERIFY(engine->runFunction("added()"));
        auto *dock = w->findChild<QDockWidget *>("consoleMScriptDock");
        QTRY_COMPARE(dock->findChild<ZqConsoleScript *>()->ui.textEdit->toPlainText(), QStringLiteral("added"));
        close();
    }

    // An include still loading when the editor closes: the saved text is
    // taken once it has loaded, not refused as busy.
    void scriptEditorWaitsForALoad()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        ZqEVScript *engine = w->getMachine()->getMScript();
        QVERIFY(waitFor([engine] { return !engine->isBusy(); }));
        const QString slow = writeRaw(f->dir, "slow.js", "var until = Date.now() + 400; while (Date.now() < until) {}\n");
        bool busyAtClose = false;
        QVERIFY(editBaseScript("function added() {}", [&] {
            engine->includeOneFile(slow);
            busyAtClose = waitFor([engine] { return engine->isBusy(); });
        }));
        QVERIFY(busyAtClose);
        QTRY_VERIFY(engine->isFuncDefined("added()"));
        close();
    }

    // Closing the editor only reads the script again: written back, a file
    // that did not read would be emptied.
    void scriptEditorClosedWritesNothing()
    {
        QVERIFY(prepare());
        QVERIFY(start());
        const QString file = ZqPaths::configFile(QStringLiteral("script/mscript.js"));
        QVERIFY(ageFile(file));
        const QString stamp = fileStamp(file);
        ModalAnswer<ZqEditScript> edit([](ZqEditScript *editor) { QTest::keyClick(editor, Qt::Key_Escape); });
        QVERIFY(QMetaObject::invokeMethod(w.get(), "onEditCodeMScript"));
        QCOMPARE(edit.texts, QStringList{QStringLiteral("ZqEditScript")});
        QCOMPARE(fileStamp(file), stamp);
        close();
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
        // The program's own bounds, and room for a loaded machine.
        QVERIFY(clock.elapsed() < 2 * Veskar::idleWaitMs + eventWaitMs);
        QVERIFY(!QFile::exists(lockFile()));
    }
};

QTEST_MAIN(tst_Veskar)
#include "tst_veskar.moc"
