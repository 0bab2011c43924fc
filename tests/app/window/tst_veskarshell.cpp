#include "machinefixture.h"
#include "modalanswer.h"
#include "settledwindow.h"
#include "veskar.h"
#include "zqdatatableeditwidget.h"
#include "zqdatatablemodel.h"
#include "zqdoublespinbox.h"
#include "zqdrive.h"
#include "zqdrivewidget.h"
#include "zqeditmillwidget.h"
#include "zqenternum.h"
#include "zqgdrivewidget.h"
#include "zqgmodelwidget.h"
#include "zqmessmanager.h"
#include "zqoscpwidget.h"
#include "zqpaths.h"
#include "zqscxmlfile.h"
#include "zqvisualwidget.h"

#include <QtTest>

#include <QApplication>
#include <QColorDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>

// The window's menus and what their entries open, on a whole window over
// its own simulator: the menu tree, the dialog launchers with their steps
// after the answer, the view's colours, fade and layouts, and the exchange
// files of the coordinate systems.
class tst_VeskarShell : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MachineFixture> f;
    std::unique_ptr<Veskar> w;

    bool start()
    {
        f = std::make_unique<MachineFixture>();
        if (!f->prepare())
            return false;
        return showSettled(w);
    }

    void close()
    {
        ModalAnswer<QMessageBox> yes([](QMessageBox *box) {
            QAbstractButton *b = box->button(QMessageBox::Yes);
            b ? b->click() : box->done(QMessageBox::No);
        });
        w->close();
        w.reset();
    }

    bool switchOn(bool on)
    {
        ZqGMachine *machine = w->getMachine();
        if (!waitFor([machine] { return !machine->isRunMScript(); }))
            return false;
        machine->setEnable(on);
        return waitFor([machine, on] { return machine->isEnable() == on && !machine->getMScript()->isBusy(); });
    }

    // The menu bar as text: one line per entry, indented by its depth; a
    // separator is "-", a disabled menu is marked "(off)".
    static QStringList menuTree(const QList<QAction *> &actions, int depth = 0)
    {
        QStringList lines;
        const QString indent(2 * depth, QLatin1Char(' '));
        for (QAction *a : actions) {
            if (a->isSeparator()) {
                lines << indent + "-";
                continue;
            }
            QString line = indent + a->text();
            if (a->menu() && !a->menu()->isEnabled())
                line += " (off)";
            if (!a->shortcut().isEmpty())
                line += " [" + a->shortcut().toString() + "]";
            lines << line;
            if (a->menu())
                lines += menuTree(a->menu()->actions(), depth + 1);
        }
        return lines;
    }

    // The entry under the path of menu titles, e.g. {"File", "Save coordinates"}.
    QAction *entry(const QStringList &path) const
    {
        QList<QAction *> actions = w->menuBar()->actions();
        QAction *found = nullptr;
        for (const QString &text : path) {
            found = nullptr;
            for (QAction *a : actions)
                if (a->text() == text)
                    found = a;
            if (!found)
                return nullptr;
            actions = found->menu() ? found->menu()->actions() : QList<QAction *>();
        }
        return found;
    }

    bool trigger(const QStringList &path) const
    {
        QAction *a = entry(path);
        if (!a)
            return false;
        a->trigger();
        return true;
    }

    // Chooses `file` in the file dialog the entry opens; empty cancels it.
    QStringList chooseThrough(const QStringList &path, const QString &file)
    {
        ModalAnswer<QFileDialog> choose([file](QFileDialog *d) {
            if (file.isEmpty()) {
                d->reject();
                return;
            }
            if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(file);
            QMetaObject::invokeMethod(d, "accept");
        });
        [&] { QVERIFY2(trigger(path), qPrintable(path.join('/'))); }();
        return choose.texts;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const errData &e : w->getMessManager()->getList())
            texts << e.text;
        return texts;
    }

private slots:
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    void cleanup()
    {
        if (w)
            close();
        f.reset();
    }

    // Every menu and entry in its place; Edit greyed while the machine is
    // on; the Help menu's controller document named by the controller.
    void menus()
    {
        QVERIFY(start());
        QCOMPARE(w->menuBar()->objectName(), QStringLiteral("menubar"));
        QVERIFY(w->getPluginsMenu() && w->getEditMenu());
        const QStringList expected = {
            "File", "  Save program", "  Save program as", "  -", "  Load program", "  -", "  Save coordinates",
            "  Load coordinates", "  -", "  Save Tools", "  Load Tools", "  -", "  Close",
            "View", "  -", "  Toolbars", "    toolbar 1", "    toolbar 2", "  Dock Widget", "    Program",
            "    In/Out", "    Positions", "    MPG", "    Height Map", "    Console MScript", "    Console LScript", "  -",
            "  Colors", "    Clear", "    Hide", "    Sent", "    Track", "  -", "  Hide opacity", "  -",
            "  set Style", "  -", "  set  State 1", "  set  State 2", "  -", "  save State 1", "  save State 2",
            "  -", "  Font",
            "Plugins (off)",
            "Edit", "  Veskar", "  -", "  Drive X", "  Drive Y", "  Drive Z", "  -", "  MScript", "  LScript", "  -",
            "  MPG", "  M6XTable", "  Device", "  GModel",
            "Other", "  Modbus term",
            "Help", "  Veskar.pdf", "  Veskar-Script.pdf", "  Device", "  Dir", "  -", "  save debug file",
            "  clear debug file", "  Enable debug", "  -", "  about", "  Qt", "  -"};
        const QStringList tree = menuTree(w->menuBar()->actions());
        QVERIFY2(tree == expected, qPrintable(tree.join('\n')));
        QVERIFY(entry({"Help", "Enable debug"})->isCheckable());

        // A document that is not there is named to the operator, not opened.
        // The desktop is played here: no viewer of the machine ever starts.
        ModalAnswer<QMessageBox> ok([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QList<QUrl> opened;
        bool desktopOpens = true;
        w->setOpener([&](const QUrl &url) {
            opened << url;
            return desktopOpens;
        });
        QVERIFY(trigger({"Help", "Device"}));
        QVERIFY(trigger({"Help", "Veskar.pdf"}));
        QCOMPARE(messageTexts().filter("Error open file").size(), 2);
        QCOMPARE(messageTexts().filter(Veskar::docFile("TQR71B.pdf")).size(), 1);
        QCOMPARE(messageTexts().filter(Veskar::docFile("Veskar.pdf")).size(), 1);
        QVERIFY(QDir().mkpath(QFileInfo(Veskar::docFile("TQR71B.pdf")).path()));
        QFile doc(Veskar::docFile("TQR71B.pdf"));
        QVERIFY(doc.open(QIODevice::WriteOnly) && doc.write("%PDF-1.4\n") > 0);
        doc.close();
        QVERIFY(trigger({"Help", "Device"}));
        QVERIFY(trigger({"Help", "Dir"}));
        // The manuals the build renders, next to this program as run.sh puts them.
        const QStringList manuals = {"Veskar.pdf", "Veskar-Script.pdf"};
        for (const QString &name : manuals) {
            QVERIFY(QFile::copy(QStringLiteral(VESKAR_APP_DIR "/doc/") + name, Veskar::docFile(name)));
            QVERIFY(trigger({"Help", name}));
        }
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(Veskar::docFile("TQR71B.pdf")),
                                      QUrl::fromLocalFile(ZqPaths::configDir()),
                                      QUrl::fromLocalFile(Veskar::docFile(manuals[0])),
                                      QUrl::fromLocalFile(Veskar::docFile(manuals[1]))}));
        QCOMPARE(messageTexts().filter("Error open file").size(), 2);
        QVERIFY(messageTexts().filter("The desktop cannot open").isEmpty());
        // A desktop with no program to open a manual: the operator hears
        // that, and where the manual is.
        desktopOpens = false;
        QVERIFY(trigger({"Help", manuals[0]}));
        QCOMPARE(opened.size(), 5);
        const QStringList told = messageTexts().filter("The desktop cannot open");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith("The desktop cannot open Veskar.pdf")
                     && told.first().endsWith(QDir::toNativeSeparators(Veskar::docFile(manuals[0]))),
                 qPrintable(told.first()));

        QVERIFY(switchOn(true));
        QTRY_VERIFY(!w->getEditMenu()->isEnabled());
        QVERIFY(switchOn(false));
        QTRY_VERIFY(w->getEditMenu()->isEnabled());
    }

    // Reached while the machine is on (the menu's greying still on its way,
    // or another road), a settings dialog does not open: the operator is
    // told to switch the machine off. View settings still open.
    void settingsRefusedWhileOn()
    {
        QVERIFY(start());
        QVERIFY(switchOn(true));
        ModalAnswer<QMessageBox> ok([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        QStringList opened;
        ModalAnswer<QDialog> dialogs([&opened](QDialog *d) {
            if (!qobject_cast<QMessageBox *>(d)) {
                opened << d->metaObject()->className();
                d->reject();
            }
        });
        const QStringList launchers = {"onEditVeskar", "onEditGModel", "onEditM6XTable", "onEditCodeMScript",
                                       "onEditCodeLScript", "onEditDevice", "onEditMPG"};
        for (const QString &slot : launchers)
            QVERIFY(QMetaObject::invokeMethod(w.get(), qPrintable(slot)));
        QVERIFY(QMetaObject::invokeMethod(w.get(), "onEditDrive", Q_ARG(QString, "X")));
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(",")));
        QCOMPARE(messageTexts().filter("switch the machine off").size(), launchers.size() + 1);
        QVERIFY(w->getMachine()->isEnable());
        QVERIFY(trigger({"View", "Hide opacity"}));
        QCOMPARE(opened, QStringList{"ZqEnterNum"});
    }

    // While the machine moves, the file entries that would change its tables
    // or program open no dialog: the operator is told why.
    void fileEntriesRefusedWhileRunning()
    {
        QVERIFY(start());
        QVERIFY(switchOn(true));
        ZqGMachine *machine = w->getMachine();
        ModalAnswer<QMessageBox> ok([](QMessageBox *box) { box->done(QMessageBox::Ok); });
        ModalAnswer<QFileDialog> dialogs([](QFileDialog *d) { d->reject(); });
        QVERIFY(machine->runGCode("G91 G1 X200 F60"));
        QVERIFY(waitFor([machine] { return machine->isBusy(); }));
        const QStringList entries = {"Load program", "Load coordinates", "Save Tools", "Load Tools"};
        for (const QString &e : entries)
            QVERIFY2(trigger({"File", e}), qPrintable(e));
        QVERIFY(machine->isBusy());
        QVERIFY2(dialogs.texts.isEmpty(), qPrintable(dialogs.texts.join(',')));
        for (const QString &e : entries)
            QCOMPARE(messageTexts().filter(e + ": not while the machine runs.").size(), 1);
        QVERIFY(switchOn(false));
    }

    // Each launcher, its dialog answered OK, runs its steps after the edit;
    // a cancelled one leaves the machine as it was.
    void launchersRunTheirAfterSteps()
    {
        QVERIFY(start());
        ZqGMachine *machine = w->getMachine();

        // The model's rotary flags follow the drives again: this machine has no A drive.
        ZqGModelData model = machine->getGModel()->getData();
        model.axis[ZqGModelData::axisA].rotary = false;
        machine->getGModel()->setData(model);
        {
            ModalAnswer<ZqGModelWidget> cancel([](ZqGModelWidget *d) { d->reject(); });
            QVERIFY(trigger({"Edit", "GModel"}));
            QCOMPARE(cancel.texts, QStringList{"GModel"});
        }
        QVERIFY(!machine->getGModel()->getData().axis[ZqGModelData::axisA].rotary);
        {
            ModalAnswer<ZqGModelWidget> ok([](ZqGModelWidget *d) { d->accept(); });
            QVERIFY(trigger({"Edit", "GModel"}));
        }
        QVERIFY(machine->getGModel()->getData().axis[ZqGModelData::axisA].rotary);

        // A drive entry: the drive's own dialog, speeds per minute, with the
        // G-drive page as its last tab, "other".
        QString lastTab;
        {
            ModalAnswer<ZqDriveWidget> cancel([&lastTab](ZqDriveWidget *d) {
                QTabWidget *tabs = d->getTabWidget();
                QWidget *page = tabs->widget(tabs->count() - 1);
                lastTab = tabs->tabText(tabs->count() - 1) + (qobject_cast<ZqGDriveWidget *>(page) ? " page" : "");
                d->reject();
            });
            QVERIFY(trigger({"Edit", "Drive Y"}));
        }
        QCOMPARE(lastTab, QString("other page"));

        // The output tasks: whole numbers, two kinds, written on OK only.
        const QString m6x = ZqPaths::configFile("m6xdata.csv");
        QFile::remove(m6x);
        QStringList shown;
        const auto editTasks = [&](bool accept) {
            ModalAnswer<ZqDataTableEditWidget> answer([&](ZqDataTableEditWidget *d) {
                shown = QStringList{d->windowTitle(), d->model->getHeaders().join(','),
                                    QString::number(d->model->getDefDecimals()), d->model->numKeys.join(',')};
                d->model->insertRows(0, 1);
                d->model->setData(d->model->index(0, 0), "dout");
                d->model->setData(d->model->index(0, 1), 7);
                d->model->setData(d->model->index(0, 2), 12);
                accept ? d->accept() : d->reject();
            });
            QVERIFY(trigger({"Edit", "M6XTable"}));
        };
        editTasks(false);
        QVERIFY(!QFile::exists(m6x));
        editTasks(true);
        QCOMPARE(shown, (QStringList{"Edit pair GCode <<=>> Device", "type,gcode,device", "0", "gcode,device"}));
        QVERIFY(QFile::exists(m6x));
        QCOMPARE(machine->indexM6XData("dout", 7), 12);

        // The machine settings host the spindle and G-code pages; the
        // "load last Program" choice comes back to the window.
        QStringList tabs;
        {
            ModalAnswer<ZqEditMillWidget> ok([&](ZqEditMillWidget *d) {
                for (int i = 0; i < d->ui.tabWidget->count(); ++i)
                    tabs << d->ui.tabWidget->tabText(i);
                d->setLoadLastProgram(false);
                d->accept();
            });
            ModalAnswer<QMessageBox> refused([](QMessageBox *box) { box->done(QMessageBox::Ok); });
            QVERIFY(trigger({"Edit", "Veskar"}));
            QCOMPARE(refused.texts.filter("Attention"), QStringList());
        }
        QCOMPARE(tabs.mid(tabs.size() - 2), (QStringList{"Spindle", "GCode"}));
        w->saveConfigINI();
        QCOMPARE(QSettings(Veskar::configIniFile(), QSettings::IniFormat).value("Program/autoLoad").toBool(), false);

        // Another machine type needs a restart: the notice, then the close
        // with its question (answered No here).
        ModalAnswer<ZqEditMillWidget> turn([](ZqEditMillWidget *d) {
            d->ui.rbTurn->setChecked(true);
            d->accept();
        });
        ModalAnswer<QMessageBox> boxes([](QMessageBox *box) {
            QAbstractButton *no = box->button(QMessageBox::No);
            no ? no->click() : box->done(QMessageBox::Ok);
        });
        QVERIFY(trigger({"Edit", "Veskar"}));
        QCOMPARE(boxes.texts, (QStringList{"Attention", "Confirmation:"}));
        QVERIFY(w->isVisible());
    }

    // Colours and the fade show live; cancel puts back what was there.
    void viewColoursAndFade()
    {
        QVERIFY(start());
        ZqVisualWidget *view = w->getVisual();
        const QColor before = view->getSentColor();
        QColor live;
        const auto pick = [&](bool accept) {
            ModalAnswer<QColorDialog> answer([&](QColorDialog *d) {
                d->setCurrentColor(QColor(10, 20, 30));
                d->setCurrentColor(QColor(200, 100, 50));
                live = view->getSentColor();
                accept ? d->accept() : d->reject();
            });
            QVERIFY(trigger({"View", "Colors", "Sent"}));
        };
        pick(false);
        QCOMPARE(live, QColor(200, 100, 50));
        QCOMPARE(view->getSentColor(), before);
        pick(true);
        QCOMPARE(view->getSentColor(), QColor(200, 100, 50));

        const float fade = view->getOpacityHideValue();
        float shown = 0;
        const auto enter = [&](double value, bool accept) {
            ModalAnswer<ZqEnterNum> answer([&](ZqEnterNum *d) {
                d->ui.doubleSpinBox->setValue(value);
                shown = view->getOpacityHideValue();
                accept ? d->accept() : d->reject();
            });
            QVERIFY(trigger({"View", "Hide opacity"}));
        };
        enter(0.5, false);
        QCOMPARE(shown, 0.5f);
        QCOMPARE(view->getOpacityHideValue(), fade);
        enter(2, true);
        QCOMPARE(view->getOpacityHideValue(), 0.95f);
        enter(0.333, true);
        QCOMPARE(view->getOpacityHideValue(), 0.33f);
    }

    // A saved layout comes back from the menu and across a restart; one
    // never saved changes nothing.
    void layoutsSavedAndRestored()
    {
        QVERIFY(start());
        auto *dock = w->findChild<QDockWidget *>("DProgram");
        QVERIFY(dock->isVisible());
        QVERIFY(trigger({"View", "save State 1"}));
        dock->hide();
        QVERIFY(trigger({"View", "set  State 2"}));
        QVERIFY(!dock->isVisible());
        QVERIFY(trigger({"View", "set  State 1"}));
        QTRY_VERIFY(dock->isVisible());

        const QByteArray saved = w->getLayout(1);
        QVERIFY(!saved.isEmpty());
        close();
        w = std::make_unique<Veskar>();
        w->show();
        QVERIFY(waitFor([this] { return w->isEnabled(); }));
        QCOMPARE(w->getLayout(1), saved);
        QVERIFY(w->getLayout(2).isEmpty());
    }

    // A drive dialog cancelled after "apply" keeps neither the new binding
    // nor anything of it in the configuration file.
    void driveCancelSavesNothing()
    {
        QVERIFY(start());
        ZqDrive *z = w->getMachine()->getDrive("Z");
        const QString bound = z->getIndexModuleAxisStr();
        QFile config(ZqPaths::configFile("mmconfig.xml"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray before = config.readAll();
        config.close();
        {
            ModalAnswer<ZqDriveWidget> cancel([](ZqDriveWidget *d) {
                d->ui.lineEditAxis->setText(QString());
                d->ui.pbApplyAxis->click();
                d->reject();
            });
            QVERIFY(trigger({"Edit", "Drive Z"}));
            QCOMPARE(cancel.texts, QStringList{"Edit Drive: Z"});
        }
        QCOMPARE(z->getIndexModuleAxisStr(), bound);
        QVERIFY(config.open(QIODevice::ReadOnly));
        QCOMPARE(config.readAll(), before);
    }

    // The controller says it has no oscilloscope while its tab is shown and
    // running. While the module is in the controller's list the report is
    // told and the tab stays; once a list leaves it out, the tab goes. The
    // window and the link stay.
    void oscilloscopeTabWithoutItsModule()
    {
        QVERIFY(start());
        auto *tabs = qobject_cast<QTabWidget *>(w->centralWidget());
        QPointer<ZqOscpWidget> scope = w->findChild<ZqOscpWidget *>();
        QVERIFY(scope);
        tabs->setCurrentWidget(scope);
        scope->ui.pbRun->click();
        // The controller's report reaches the operator as a box of its own.
        QStringList told;
        ModalAnswer<QMessageBox> ok([&told](QMessageBox *box) {
            told << box->text();
            box->done(QMessageBox::Ok);
        });
        f->sim.control("error 0 20 17");
        QTRY_COMPARE(told.filter("which it listed when it was opened: the module is kept").size(), 1);
        QVERIFY(scope);
        QVERIFY(f->sim.unlistModule(ZqModule::typeMOscp));
        f->sim.control("error 0 20 17");
        QTRY_VERIFY(scope.isNull());
        QTRY_COMPARE(told.filter("no module").size(), 2);
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->tabText(i) != QLatin1String("Osciloscope"));
        QVERIFY(w->getMachine()->getDevice()->isConnected());
    }

    // The File menu's coordinate systems: the exchange file written and
    // read back through the dialogs, the suffix in capitals or not; a name
    // of neither form is not written, and the operator hears why.
    void coordinateSystemFiles()
    {
        QVERIFY(start());
        ZqGCode *g = w->getMachine()->getGCode();
        const ZqGPoint offset(12.3456789, -4, 0.5, 0, 0, 0, 0, 0, 0);
        g->setOffsetSC(3, offset);
        g->setRotPointSC(3, 1, ZqGPoint(7, 8, 0, 0, 0, 0, 0, 0, 0));

        const QString other = f->dir.filePath("sc.txt");
        {
            QStringList told;
            ModalAnswer<QMessageBox> ok([&told](QMessageBox *box) {
                told << box->text();
                box->done(QMessageBox::Ok);
            });
            QCOMPARE(chooseThrough({"File", "Save coordinates"}, other), QStringList{"Save coordinates"});
            QTRY_COMPARE(told.filter("the name must end in .scxml or .csv").size(), 1);
        }
        QVERIFY(!QFile::exists(other));
        QCOMPARE(messageTexts().filter("the name must end in .scxml or .csv").size(), 1);

        const QString capitals = f->dir.filePath("sc.SCXML");
        chooseThrough({"File", "Save coordinates"}, capitals);
        QVERIFY(QFile::exists(capitals));
        g->setOffsetSC(3, ZqGPoint());
        chooseThrough({"File", "Load coordinates"}, capitals);
        QCOMPARE(g->getOffsetSC(3), offset);

        const QString file = f->dir.filePath("sc.scxml");
        chooseThrough({"File", "Save coordinates"}, file);
        QVERIFY(QFile::exists(file));
        QCOMPARE(w->getLastSCFile(), file);

        g->setOffsetSC(3, ZqGPoint());
        g->setRotPointSC(3, 1, ZqGPoint());
        QCOMPARE(chooseThrough({"File", "Load coordinates"}, file), QStringList{"Download coordinates"});
        QCOMPARE(g->getOffsetSC(3), offset);
        QCOMPARE(g->getRotPointSC(3, 1), ZqGPoint(7, 8, 0, 0, 0, 0, 0, 0, 0));

        // The machine keeps what was loaded in its own table file.
        const QString table = ZqPaths::configFile("sc.csv");
        QFile::remove(table);
        chooseThrough({"File", "Load coordinates"}, QString());
        QVERIFY(QFile::exists(table));
    }
};

QTEST_MAIN(tst_VeskarShell)
#include "tst_veskarshell.moc"
