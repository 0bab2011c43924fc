/*
 * Points ZqPaths at a temporary folder and checks that program files land directly in it and
 * configuration files in its veskarconfig subfolder.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "zqpaths.h"

class tst_ZqPaths : public QObject
{
    Q_OBJECT
private slots:
    void filesFollowTheProgramFolder()
    {
        QTemporaryDir dir;
        ZqPaths::setProgramDir(dir.path());
        QCOMPARE(ZqPaths::programFile("prog.bkp"), dir.path() + "/prog.bkp");
        QCOMPARE(ZqPaths::configFile("tools.csv"), dir.path() + "/veskarconfig/tools.csv");
        // An empty path brings back the application's own folder.
        ZqPaths::setProgramDir(QString());
        QCOMPARE(ZqPaths::programDir(), QCoreApplication::applicationDirPath());
    }
};

QTEST_GUILESS_MAIN(tst_ZqPaths)
#include "tst_zqpaths.moc"
