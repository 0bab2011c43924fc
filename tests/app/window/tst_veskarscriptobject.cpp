/*
 * Drives one Veskar window, built once on a machine fixture, through the calls that scripts make
 * on it, and checks what is left in its tabs, windows, messages, traces and style sheet. The
 * helpers read that state back from the live widgets, so a result is compared with what the window
 * holds and not with what a call claims. The tests share the window and run in the order they are
 * declared: one that adds a tab takes it away again, and selectStyle() deletes the style folder
 * that the setStyle() rows before it still need. The last test repeats the calls from the logic
 * script and records in which thread their effects arrive.
 */
#include "machinefixture.h"
#include "rawfile.h"
#include "tracespy.h"
#include "settledwindow.h"
#include "veskar.h"
#include "whenopen.h"
#include "zqevscripttimer.h"
#include "zqmessmanager.h"
#include "zqpaths.h"

#include <QtTest>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QSoundEffect>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// A smallest page that loads, with a size of its own so that runQMLOpensAWindow() has a width to
// compare.
const QByteArray page = "import QtQuick 2.0\nRectangle { width: 120; height: 60; color: \"green\" }\n";

// The threads in which an object was told of a change of style.
class StyleWatch : public QObject
{
public:
    // Qt lets an object filter events only for objects of its own thread, so a watch is created in
    // the thread of the widget it watches.
    explicit StyleWatch(QObject *watched) { watched->installEventFilter(this); }
    QList<QThread *> threads;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter runs in whatever thread delivers the event, so the current thread here is the
        // one that caused the style change. Changes are gathered as a list and not as a flag, so
        // that a single one from a wrong thread shows.
        if (event->type() == QEvent::StyleChange)
            threads << QThread::currentThread();
        // False lets the event go on to the widget, which has to restyle itself as it would
        // without the watch.
        return false;
    }
};

} // namespace

// The window as the scripts' VESKAR object on its own simulator: QML tabs
// and windows, style sheets, sounds and other programs, called from the
// window's thread, from the machine script and from the logic script.
class tst_VeskarScriptObject : public QObject
{
    Q_OBJECT

private:
    // Declared before the window, so that even without cleanupTestCase() the window is destroyed
    // first, while its machine's fixture still stands.
    std::unique_ptr<MachineFixture> f;
    std::unique_ptr<Veskar> w;

    // Null if the central widget were something else; the helpers below use the result unchecked
    // and rely on it being the tab widget.
    QTabWidget *tabs() const { return qobject_cast<QTabWidget *>(w->centralWidget()); }

    QStringList tabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < tabs()->count(); ++i)
            titles << tabs()->tabText(i);
        return titles;
    }

    QWidget *tab(const QString &title) const
    {
        // tabTitles() lists the tabs in their order, so a position in it is also the tab's index.
        // With two tabs of the same title the first is found, which is why the tests count titles
        // where a duplicate could hide.
        const int index = tabTitles().indexOf(title);
        return index < 0 ? nullptr : tabs()->widget(index);
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const errData &e : w->getMessManager()->getList())
            texts << e.text;
        return texts;
    }

    static QString configFile(const QString &name) { return ZqPaths::configFile(name); }

    // Both scripts through their ON() or OFF(): a switch while one still
    // runs would find it busy.
    bool switchTo(bool on)
    {
        ZqGMachine *machine = w->getMachine();
        machine->setEnable(on);
        // Waits for the state and for both scripts together, because isEnable() may already match
        // while ON() or OFF() is still running. The result is false when that is not reached in
        // waitFor's time, so callers put the call in QVERIFY.
        return waitFor([this, machine, on] {
            return machine->isEnable() == on && !machine->getMScript()->isBusy() && !w->getLScript()->isBusy();
        });
    }

private slots:
    void initTestCase()
    {
        f = std::make_unique<MachineFixture>();
        // Every start of the machine script adds its tabs anew.
        f->mscript = "function init() { VESKAR.addTabQML('started.qml'); VESKAR.addTabQML('we\"ird.qml'); }\n";
        QVERIFY(f->prepare());
        // Written before the window is shown, since init() asks for started.qml and we"ird.qml as
        // soon as the machine script starts. The quote in the second name tests that a title is
        // escaped when it is put into script text.
        for (const char *name : {"page.qml", "other.qml", "Visual.qml", "started.qml", "we\"ird.qml"})
            writeRawAt(configFile(QStringLiteral("qml/") + name), page);
        // The brace of the Rectangle is never closed, so the page cannot be loaded.
        writeRawAt(configFile(QStringLiteral("qml/broken.qml")), "import QtQuick 2.0\nRectangle {\n");
        writeRawAt(ZqPaths::programFile(QStringLiteral("styles/plain.qss")), "QWidget { color: blue; }");
        // The length is given because a QByteArray made from the text alone would end at the zero
        // byte: 23 characters, the zero and 25 characters make 49. The sheet after the zero is
        // green, so the colour tells whether reading went past it.
        writeRawAt(ZqPaths::programFile(QStringLiteral("styles/zero.qss")),
                   QByteArray("QWidget { color: red; }\0QWidget { color: green; }", 49));
        // Enough for a file that exists: the test that plays it expects a refusal for want of a
        // device, so its content need not be a real sound.
        writeRawAt(configFile(QStringLiteral("sound/beep.wav")), "RIFF");
        QVERIFY(showSettled(w));
    }

    void cleanupTestCase()
    {
        // The window goes before the fixture it runs on. The style sheet is cleared separately
        // because setStyle() puts it on the application, where it outlives the window.
        w.reset();
        f.reset();
        qApp->setStyleSheet(QString());
    }

    // Once per title, never over a tab of the window's own; removed only
    // by its title, and only the QML tabs.
    void addTabQMLOnceAndRemoved()
    {
        // The tests compare with the titles found here, as the window has tabs of its own that
        // they should not have to know.
        const QStringList before = tabTitles();
        w->addTabQML(QStringLiteral("page.qml"));
        w->addTabQML(QStringLiteral("page.qml"));
        // A full path is taken as well as a bare name, and the title is the file's name without
        // folder or suffix: "other". Visual.qml would get the title of a tab the window already
        // has, so it adds nothing.
        w->addTabQML(configFile(QStringLiteral("qml/other.qml")));
        w->addTabQML(QStringLiteral("Visual.qml"));
        QCOMPARE(tabTitles(), before + QStringList({"page", "other"}));
        auto *view = qobject_cast<QQuickWidget *>(tab(QStringLiteral("page")));
        QVERIFY(view && view->rootObject());
        QCOMPARE(view->rootContext()->contextProperty("view").value<QObject *>(), view);
        QCOMPARE(view->rootContext()->contextProperty("MACHINE").value<QObject *>(), w->getMachine());
        QCOMPARE(view->rootContext()->contextProperty("MSCRIPT").value<QObject *>(), w->getMachine()->getMScript());
        QVERIFY(view->rootContext()->contextProperty("FILE").value<QObject *>());
        // The tab was added from the window's thread, yet the code run ahead of the machine
        // script's init() now removes it. That is how a restart of the script finds no old tabs.
        QVERIFY(w->getMachine()->getMScript()->codeBeforeInit.contains(QStringLiteral("VESKAR.removeTab(\"page\")")));

        w->removeTab(QStringLiteral("nothing"));
        w->removeTab(QStringLiteral("Visual"));
        QCOMPARE(tabTitles(), before + QStringList({"page", "other"}));
        // The tab's title goes at once but the view may be deleted later from the event loop, so
        // its end is waited for through a pointer that turns null.
        const QPointer<QQuickWidget> removed = view;
        w->removeTab(QStringLiteral("page"));
        QCOMPARE(tabTitles(), before + QStringList{"other"});
        QTRY_VERIFY(!removed);
        w->removeTab(QStringLiteral("other"));
        QCOMPARE(tabTitles(), before);
    }

    // A page's own start already sees the window's objects, and calls FILE
    // as scripts do: a value read with a number default comes back a
    // number, a missing one with a text default that text.
    void pageStartSeesTheObjects()
    {
        const QString ini = configFile(QStringLiteral("qml/seen.ini"));
        writeRawAt(ini, "[seen]\nstored=41\n");
        writeRawAt(configFile(QStringLiteral("qml/uses.qml")),
                   QStringLiteral("import QtQuick 2.0\nRectangle { Component.onCompleted: {\n"
                                  "var ini = \"%1\";\n"
                                  "FILE.saveValue(ini, 'seen/objects', [typeof view, typeof MSCRIPT, typeof MACHINE].join(','));\n"
                                  "FILE.saveValue(ini, 'seen/loaded', FILE.loadValue(ini, 'seen/stored', 0) + 1);\n"
                                  "FILE.saveValue(ini, 'seen/text', FILE.loadValue(ini, 'seen/missing', 'dflt'));\n"
                                  "} }\n")
                       .arg(ini)
                       .toUtf8());
        // The page writes its results in Component.onCompleted, which has run by the time
        // addTabQML() returns, so the file can be read without waiting.
        w->addTabQML(QStringLiteral("uses.qml"));
        QVERIFY(tab(QStringLiteral("uses")));
        const QSettings seen(ini, QSettings::IniFormat);
        QCOMPARE(seen.value("seen/objects").toString(), QStringLiteral("object,object,object"));
        // 41 + 1 gives 42 only if the stored value came back as a number; as text, JavaScript
        // would join the two to "411".
        QCOMPARE(seen.value("seen/loaded").toString(), QStringLiteral("42"));
        QCOMPARE(seen.value("seen/text").toString(), QStringLiteral("dflt"));
        w->removeTab(QStringLiteral("uses"));
    }

    // One information in the message list, and no tab or window.
    void brokenQML()
    {
        const QStringList before = tabTitles();
        const QString file = configFile(QStringLiteral("qml/broken.qml"));
        w->addTabQML(QStringLiteral("broken.qml"));
        w->runQML(QStringLiteral("broken.qml"));
        QCOMPARE(tabTitles(), before);
        QVERIFY(!openWindow<QQuickWidget>());
        // Both calls fail on the same file, yet the message stands in the list once: a repeat adds
        // no second entry.
        QCOMPARE(messageTexts().count(QStringLiteral("Error file QML.") + file), 1);
        QCOMPARE(w->getMessManager()->getList().first().code, 1);
    }

    // A window of its own, modal, gone once closed.
    void runQMLOpensAWindow()
    {
        w->runQML(QStringLiteral("page.qml"));
        QPointer<QQuickWidget> window = openWindow<QQuickWidget>();
        QVERIFY(window);
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowModality(), Qt::ApplicationModal);
        // Page and window have to agree in width whichever of them was fitted to the other. The
        // cast is there because QCOMPARE wants both sides of one type, and an item's width is a
        // qreal.
        QCOMPARE(window->rootObject()->width(), qreal(window->width()));
        window->close();
        QTRY_VERIFY(!window);
    }

    // Each start of the machine script removes the tabs its last start
    // added, whatever their names, and its init() adds them anew.
    void machineScriptStartsWithoutItsOldTabs()
    {
        QVERIFY(switchTo(true));
        QTRY_VERIFY(tab(QStringLiteral("started")) && tab(QStringLiteral("we\"ird")));
        // Titles alone could not tell an old tab from its replacement. These pointers turn null
        // only when the first widgets are destroyed, while the counts of 1 below show that new
        // ones took their place without doubling.
        const QPointer<QWidget> started = tab(QStringLiteral("started"));
        const QPointer<QWidget> weird = tab(QStringLiteral("we\"ird"));
        QVERIFY(switchTo(false));
        QVERIFY(switchTo(true));
        QTRY_VERIFY(!started && !weird);
        QCOMPARE(tabTitles().count(QStringLiteral("started")), 1);
        QCOMPARE(tabTitles().count(QStringLiteral("we\"ird")), 1);
        QVERIFY(switchTo(false));
    }

    void runFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("result");
        // Without a wait the result says whether the program started; with one, whether it also
        // finished in time. The exit code plays no part: "false" ends with 1 and the quoted
        // command with 3, and both rows expect true.
        QTest::newRow("started") << "true" << 0 << true;
        QTest::newRow("finished") << "true" << eventWaitMs << true;
        QTest::newRow("failing but finished") << "false" << eventWaitMs << true;
        QTest::newRow("quoted arguments") << "sh -c \"exit 3\"" << eventWaitMs << true;
        QTest::newRow("no such program") << "veskar-no-such-program" << 0 << false;
        QTest::newRow("no such program, waited") << "veskar-no-such-program" << eventWaitMs << false;
        QTest::newRow("empty") << "" << 0 << false;
    }

    void runFile()
    {
        QFETCH(QString, command);
        QFETCH(int, waitMs);
        QFETCH(bool, result);
        QCOMPARE(w->runFile(command, waitMs), result);
    }

    // Not finished in time: false, and the program is ended, not left running.
    void runFileEndsALateProgram()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        QElapsedTimer clock;
        clock.start();
        // The shell writes its own process number and then becomes the sleep through exec, which
        // keeps that number, so the file names the very process that must end. The limit of 500 ms
        // passes long before the 60 seconds of sleep, and the clock check shows that the call did
        // not sit them out.
        QVERIFY(!w->runFile(QStringLiteral("sh -c \"echo $$ > %1; exec sleep 60\"").arg(pidFile), 500));
        QVERIFY(clock.elapsed() < 60000);
        const QByteArray pid = readRaw(pidFile).trimmed();
        QVERIFY(pid.toInt() > 0);
        // A process that has ended but was not yet collected by its parent still has its entry in
        // /proc, so this also shows that runFile() waited for the end of what it stopped.
        QVERIFY(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)));
    }

    void setStyle_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("plain") << "plain.qss" << true << "QWidget { color: blue; }";
        QTest::newRow("up to a zero byte") << "zero.qss" << true << "QWidget { color: red; }";
        // The result is false for "system" and for a missing file alike, and both leave the
        // application with no sheet, clearing the one set by an earlier row.
        QTest::newRow("system") << "system" << false << "";
        QTest::newRow("missing") << "missing.qss" << false << "";
    }

    void setStyle()
    {
        QFETCH(QString, file);
        QFETCH(bool, applied);
        QFETCH(QString, sheet);
        QCOMPARE(w->setStyle(file), applied);
        QCOMPARE(qApp->styleSheet(), sheet);
        // The name is kept even when no sheet was applied, so it tells what was chosen and not
        // what is in force.
        QCOMPARE(w->getStyleFile(), file);
    }

    // The style folder's sheets and "system", the current one chosen first.
    void selectStyle()
    {
        QVERIFY(w->setStyle(QStringLiteral("zero.qss")));
        QStringList offered;
        // Set up before the slot is called, because the slot does not return until its dialog is
        // closed and nothing after the call could answer it.
        whenOpen<QInputDialog>(this, [&](QInputDialog *d) {
            offered = d->comboBoxItems();
            offered.prepend(d->textValue());
            d->setTextValue(QStringLiteral("plain.qss"));
            d->accept();
        });
        QVERIFY(QMetaObject::invokeMethod(w.get(), "onSelectStyle"));
        // The first entry is the dialog's current value, put in front by the handler; the three
        // after it are the choices, so zero.qss rightly appears twice.
        QCOMPARE(offered, (QStringList{"zero.qss", "plain.qss", "zero.qss", "system"}));
        QCOMPARE(w->getStyleFile(), QStringLiteral("plain.qss"));
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QWidget { color: blue; }"));

        // With no sheet left to offer, a message box takes the place of the choice and the style
        // chosen before stays. The folder is gone for the tests that follow.
        QVERIFY(QDir(ZqPaths::programFile(QStringLiteral("styles"))).removeRecursively());
        QString told;
        whenOpen<QMessageBox>(this, [&](QMessageBox *box) {
            told = box->windowTitle() + ": " + box->text();
            box->accept();
        });
        QVERIFY(QMetaObject::invokeMethod(w.get(), "onSelectStyle"));
        QCOMPARE(told, QStringLiteral("Styles not found: No files *.css *.qss"));
        QCOMPARE(w->getStyleFile(), QStringLiteral("plain.qss"));
    }

    // No file, or no device to play on (every test window has none): a
    // trace, nothing for the operator, nothing left behind.
    void soundThatCannotPlay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << "missing.wav" << "no such file";
        QTest::newRow("no device") << "beep.wav" << "no sound device";
    }

    void soundThatCannotPlay()
    {
        QFETCH(QString, file);
        QFETCH(QString, why);
        const int messages = w->getMessManager()->getList().size();
        TraceSpy traces("veskar.app");
        w->playSoundFile(file);
        QVERIFY(traces.contains(QStringLiteral("play sound file:")));
        // Exactly one trace gives the reason, and its ending tells the two failures apart.
        const QList<TraceSpy::Trace> dropped = traces.starting(QStringLiteral("sound not played:"));
        QCOMPARE(dropped.size(), 1);
        QVERIFY2(dropped.first().text.endsWith(why), qPrintable(dropped.first().text));
        QVERIFY(w->findChildren<QSoundEffect *>().isEmpty());
        QCOMPARE(w->getMessManager()->getList().size(), messages);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The logic script runs in a thread of its own: the widget work it asks
    // of VESKAR is done in the window's thread, and it gets its results.
    void fromTheLogicScript()
    {
        // Starts from no sheet, so that the script's later setStyle() is a real change and sends
        // style events. The watch is installed only after this, to leave out the events of this
        // call.
        QVERIFY(!w->setStyle(QStringLiteral("system")));
        QVERIFY(switchTo(true));
        StyleWatch styleChanges(w.get());
        QList<QThread *> removedIn;
        // The stack of pages inside the tab widget, whose signal is emitted in the thread that
        // takes a page out.
        auto *pages = tabs()->findChild<QStackedWidget *>();
        QVERIFY(pages);
        // Ends the connection with this test: it is declared after the list it guards and so
        // destroyed before it. The connection has to be direct, since a queued one would run the
        // lambda in the window's thread and hide a removal made in the script's.
        QObject listening;
        connect(pages, &QStackedWidget::widgetRemoved, &listening, [&] { removedIn << QThread::currentThread(); },
                Qt::DirectConnection);
        writeRawAt(ZqPaths::programFile(QStringLiteral("styles/plain.qss")), "QWidget { color: blue; }");
        TraceSpy traces("veskar.app");
        ZqEVScript *logic = w->getLScript();
        QVERIFY(logic->runScript(QStringLiteral("VESKAR.addTabQML('page.qml'); VESKAR.removeTab('page');"
                                                "VESKAR.addTabQML('other.qml'); VESKAR.runQML('page.qml');"
                                                "styled = VESKAR.setStyle('plain.qss'); VESKAR.playSoundFile('beep.wav');"
                                                "ran = VESKAR.runFile('true', 30000); done = true;")));
        // The script sets done last, so once it is seen every call before it has returned,
        // runQML() too, although its window is still open. Waiting with QTRY also keeps the event
        // loop turning, which the window's thread needs to do the work the script asks for.
        QTRY_VERIFY(logic->getValue(QStringLiteral("done"), false, 1000).toBool());
        // The widget slots the window inherits are not the logic engine's to call.
        QVERIFY(logic->runScript(QStringLiteral("reach = [typeof VESKAR.close, typeof VESKAR.show, "
                                                "typeof VESKAR.addTabQML].join(','); reached = true;")));
        QTRY_VERIFY(logic->getValue(QStringLiteral("reached"), false, 1000).toBool());
        QCOMPARE(logic->getValue(QStringLiteral("reach"), false, 1000).toString(),
                 QStringLiteral("undefined,undefined,function"));

        QThread *gui = qApp->thread();
        // One entry, for "page": the script leaves "other" in place to be checked below.
        QCOMPARE(removedIn, QList<QThread *>{gui});
        QVERIFY(!styleChanges.threads.isEmpty());
        // There was at least one change, and as many in the window's thread as in total, so none
        // came from elsewhere.
        QCOMPARE(styleChanges.threads.count(gui), styleChanges.threads.size());
        const QList<TraceSpy::Trace> played = traces.starting(QStringLiteral("play sound file:"));
        QCOMPARE(played.size(), 1);
        QCOMPARE(played.first().thread, gui);
        QCOMPARE(logic->getValue(QStringLiteral("styled"), false, 1000).toBool(), true);
        QCOMPARE(logic->getValue(QStringLiteral("ran"), false, 1000).toBool(), true);
        QVERIFY(tab(QStringLiteral("other")) && !tab(QStringLiteral("page")));
        QCOMPARE(tab(QStringLiteral("other"))->thread(), gui);

        // The window opened by the script is modal and would stand in the way of what follows, so
        // it is closed here and its deletion awaited.
        QPointer<QQuickWidget> window = openWindow<QQuickWidget>();
        QVERIFY(window);
        QCOMPARE(window->thread(), gui);
        window->close();
        QTRY_VERIFY(!window);
        w->removeTab(QStringLiteral("other"));
        QVERIFY(switchTo(false));
    }
};

QTEST_MAIN(tst_VeskarScriptObject)
#include "tst_veskarscriptobject.moc"
