#include "machinefixture.h"
#include "rawfile.h"
#include "tracespy.h"
#include "settledwindow.h"
#include "veskar.h"
#include "zqevscripttimer.h"
#include "zqpaths.h"
#include "zqscriptplugin.h"

#include <QtTest>

#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

// Plug-in libraries built beside this test, loaded by the whole window from
// the plug-in folder of its temporary program folder.
class tst_VeskarPlugins : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MachineFixture> f;
    std::unique_ptr<Veskar> w;
    QTemporaryDir workDir;
    QString startDir;

    static bool copyPlugin(const QString &library, const QString &name)
    {
        const QString target = QDir(Veskar::pluginFolder()).filePath(name);
        QFile::remove(target);
        return QFile::copy(library, target);
    }

    QMenu *pluginsMenu() const
    {
        for (QAction *a : w->menuBar()->actions())
            if (a->menu() && a->menu()->title() == QLatin1String("Plugins"))
                return a->menu();
        return nullptr;
    }

    QStringList tabTitles() const
    {
        auto *tabs = qobject_cast<QTabWidget *>(w->centralWidget());
        QStringList titles;
        for (int i = 0; tabs && i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        return titles;
    }

    static QObject *global(ZqEVScript *engine, const QString &name)
    {
        return engine->getValue(name, QVariant(), 1000).value<QObject *>();
    }

private slots:
    // Only a plug-in that does nothing of its own is there at start: it is
    // loaded by the platform's suffix and leaves the Plugins menu disabled.
    void initTestCase()
    {
        QVERIFY(workDir.isValid());
        startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workDir.path()));
        f = std::make_unique<MachineFixture>();
        QVERIFY(f->prepare());
        QVERIFY(QDir().mkpath(Veskar::pluginFolder()));
        QVERIFY(copyPlugin(VESKAR_PLUGIN_QUIET, QStringLiteral("quiet.so")));
        // Namesakes of plug-ins outside the plug-in folder, which are never loaded.
        QVERIFY(QFile::copy(VESKAR_PLUGIN_SAMPLE, QDir(workDir.path()).filePath(QStringLiteral("shadow.so"))));
        QVERIFY(QFile::copy(VESKAR_PLUGIN_SAMPLE, QDir(f->dir.path()).filePath(QStringLiteral("sample.so"))));
        QVERIFY(showSettled(w));
    }

    void cleanupTestCase()
    {
        w.reset();
        f.reset();
        QDir::setCurrent(startDir);
    }

    void loadedAtStart()
    {
        QCOMPARE(w->getPlugins().size(), 1);
        QCOMPARE(w->getPlugins().first()->metaObject()->className(), "ZqQuietPlugin");
        QVERIFY(pluginsMenu());
        QVERIFY(!pluginsMenu()->isEnabled());
    }

    // Files that are no plug-in of ours, and names outside the plug-in
    // folder, are refused; none of them changes the window.
    void refused_data()
    {
        QTest::addColumn<QString>("library");  // copied into the plug-in folder; empty: none
        QTest::addColumn<QString>("name");     // what loadPlugin is given
        QTest::addColumn<QString>("trace");    // a trace it leaves; empty: none looked for

        QTest::newRow("intermediate base class") << VESKAR_PLUGIN_INDIRECT << "indirect.so" << "";
        QTest::newRow("no interface id") << VESKAR_PLUGIN_NOINTERFACE << "nointerface.so" << "Error load plugin:";
        QTest::newRow("not a library") << "text" << "text.so" << "no plug-in:";
        QTest::newRow("missing") << "" << "missing.so" << "no plug-in:";
        QTest::newRow("outside the folder") << "" << "../sample.so" << "Veskar::loadPlugin: not in the plug-in folder";
        // The same name stands in the working folder as a real plug-in.
        QTest::newRow("working folder's namesake") << "text" << "shadow.so" << "no plug-in:";
    }

    void refused()
    {
        QFETCH(QString, library);
        QFETCH(QString, name);
        QFETCH(QString, trace);
        if (library == QLatin1String("text"))
            writeRawAt(QDir(Veskar::pluginFolder()).filePath(name), "not a library");
        else if (!library.isEmpty())
            QVERIFY(copyPlugin(library, name));

        const QStringList tabs = tabTitles();
        const int docks = w->findChildren<QDockWidget *>().size();
        TraceSpy traces("veskar.app");
        QVERIFY(!w->loadPlugin(name));
        if (!trace.isEmpty())
            QVERIFY2(traces.contains(trace), qPrintable(trace));
        QCOMPARE(w->getPlugins().size(), 1);
        QCOMPARE(tabTitles(), tabs);
        QCOMPARE(w->findChildren<QDockWidget *>().size(), docks);
        QVERIFY(!pluginsMenu()->isEnabled());
        QVERIFY(!global(w->getMachine()->getMScript(), "SAMPLE"));
    }

    // Registered in both scripts, with its dock, tab and menu entry; its
    // script text runs in either script, and it follows the machine.
    void sampleShowsItself()
    {
        ZqEVScript *mScript = w->getMachine()->getMScript();
        ZqEVScript *lScript = w->getLScript();
        QVERIFY(copyPlugin(VESKAR_PLUGIN_SAMPLE, QStringLiteral("sample.so")));
        QVERIFY(w->loadPlugin(QStringLiteral("sample.so")));
        QCOMPARE(w->getPlugins().size(), 2);
        ZqScriptPlugin *sample = w->getPlugins().last();

        // Each engine takes it in its own thread, the logic engine queued.
        QTRY_COMPARE(global(mScript, "SAMPLE"), sample);
        QTRY_COMPARE(global(lScript, "SAMPLE"), sample);
        auto *dock = w->findChild<QDockWidget *>(QStringLiteral("sampleDock"));
        QVERIFY(dock);
        QCOMPARE(w->dockWidgetArea(dock), Qt::RightDockWidgetArea);
        QList<QMenu *> dockMenus = w->findChildren<QMenu *>();
        const bool inDockMenu = std::any_of(dockMenus.begin(), dockMenus.end(), [dock](QMenu *m) {
            return m->title() == QLatin1String("Dock Widget") && m->actions().contains(dock->toggleViewAction());
        });
        QVERIFY(inDockMenu);
        auto *tabs = qobject_cast<QTabWidget *>(w->centralWidget());
        const int tab = tabs->indexOf(w->findChild<QLabel *>(QStringLiteral("sampleTab")));
        QVERIFY(tab >= 0);
        QCOMPARE(tabs->tabText(tab), QStringLiteral("ZqSamplePlugin"));
        QVERIFY(pluginsMenu()->isEnabled());
        QCOMPARE(pluginsMenu()->actions().size(), 1);
        QCOMPARE(pluginsMenu()->actions().first()->text(), QStringLiteral("Sample action"));

        // Switched on while a script still runs, the machine would find it busy.
        QTRY_VERIFY(!mScript->isBusy() && !lScript->isBusy());
        w->getMachine()->setEnable(true);
        QTRY_VERIFY(w->getMachine()->isEnable() && !mScript->isBusy() && !lScript->isBusy());
        QTRY_COMPARE(sample->property("enables").toList(), QVariantList{true});
        // Emitted from the logic script's thread: each text reaches its own engine.
        QVERIFY(lScript->runScript(QStringLiteral("SAMPLE.send('fromPluginM = 1', 'fromPluginL = 2')")));
        QTRY_COMPARE(mScript->getValue(QStringLiteral("fromPluginM"), QVariant(), 1000).toInt(), 1);
        QTRY_COMPARE(lScript->getValue(QStringLiteral("fromPluginL"), QVariant(), 1000).toInt(), 2);
        QVERIFY(!mScript->getValue(QStringLiteral("fromPluginL"), QVariant(), 1000).isValid());
        w->getMachine()->setEnable(false);
        QTRY_COMPARE(sample->property("enables").toList(), (QVariantList{true, false}));
    }

    // A script may delete a plug-in object: the window's end does not
    // delete it again, logs its end and gives up its lock file.
    void pluginDeletedByAScript()
    {
        if (w->getPlugins().size() < 2) {
            QVERIFY(copyPlugin(VESKAR_PLUGIN_SAMPLE, QStringLiteral("sample.so")));
            QVERIFY(w->loadPlugin(QStringLiteral("sample.so")));
        }
        QPointer<ZqScriptPlugin> sample = w->getPlugins().last();
        QVERIFY(sample);
        ZqEVScript *mScript = w->getMachine()->getMScript();
        // Both scripts through their OFF() first: a switch while one still
        // runs would find it busy.
        QTRY_VERIFY(!w->getMachine()->isRunMScript() && !mScript->isBusy() && !w->getLScript()->isBusy());
        w->getMachine()->setEnable(true);
        QTRY_VERIFY(w->getMachine()->isEnable() && !mScript->isBusy() && !w->getLScript()->isBusy());
        QVERIFY(mScript->runScript(QStringLiteral("SAMPLE.deleteLater()")));
        QTRY_VERIFY(sample.isNull());
        QCOMPARE(w->getPlugins().size(), 1);
        const QString lock = ZqPaths::programFile(QStringLiteral("zqlock"));
        QVERIFY(QFile::exists(lock));
        TraceSpy traces("veskar.app");
        w.reset();
        QVERIFY(traces.contains(QStringLiteral("Veskar END")));
        QVERIFY(!QFile::exists(lock));
    }
};

QTEST_MAIN(tst_VeskarPlugins)
#include "tst_veskarplugins.moc"
