/*
 * Exercises ZqFileScript, the object through which scripts keep INI values, write text files and
 * list folders. Each test function and each data row starts with a fresh temporary folder from
 * init(), while one ZqFileScript serves them all. Failures are provoked for real, with a size
 * limit, a full disk, missing permissions or a malformed file, and the raw bytes are then compared
 * with those from before. Helpers such as FileSizeLimit and Unprivileged act for as long as they
 * are in scope, so where their blocks begin and end matters.
 */
#include <QtTest>

#include <QTemporaryDir>
#include <QTextCodec>

#include "filesizelimit.h"
#include "fulldisk.h"
#include "rawfile.h"
#include "scriptprobe.h"
#include "unprivileged.h"
#include "zqevscripttimer.h"
#include "zqfilescript.h"
#include "zqpaths.h"

// INI values, text files and listings in a temporary folder, and in a
// read-only one, as an ordinary user meets it.
class tst_ZqFileScript : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loadValue_data();
    void loadValue();
    void containsAndCreates();
    void handWrittenKeysStay();
    void valuesFromAScript();
    void refusedWritesKeepTheFile_data();
    void refusedWritesKeepTheFile();
    void appendAndCreate();
    void appendOnAFullDiskIsTakenBack();
    void readOnlyFolder();
    void listings();
    void curPath();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    // Replaced before each run. The old folder is removed when its QTemporaryDir is destroyed, so
    // no file is carried over from one row to the next.
    std::unique_ptr<QTemporaryDir> dir;
    ZqFileScript file;
};

void tst_ZqFileScript::init()
{
    dir = std::make_unique<QTemporaryDir>();
    // QTemporaryDir gives access to its owner alone. The tests that switch to an unprivileged user
    // need the folder open to others, or their calls would fail at the folder and not at the file
    // or subfolder under test.
    QVERIFY(dir->isValid());
    // An ordinary user may write into it.
    QVERIFY(QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}

void tst_ZqFileScript::loadValue_data()
{
    QTest::addColumn<QVariant>("saved"); // invalid: nothing saved
    QTest::addColumn<QVariant>("def");
    QTest::addColumn<QVariant>("expected");
    // The default decides the form of the answer as well as standing in for a missing key: 1.5
    // comes back as a number for the default 0.0 but as the text "1.5" for an empty text.
    QTest::newRow("number as number") << QVariant(1.5) << QVariant(0.0) << QVariant(1.5);
    QTest::newRow("number as text") << QVariant(1.5) << QVariant("") << QVariant("1.5");
    QTest::newRow("missing, number default") << QVariant() << QVariant(7.0) << QVariant(7.0);
    QTest::newRow("missing, whole number default") << QVariant() << QVariant(7) << QVariant(7.0);
    QTest::newRow("missing, text default") << QVariant() << QVariant("abc") << QVariant("abc");
    QTest::newRow("missing, undefined default") << QVariant() << QVariant() << QVariant("");
    // A boolean default does not ask for a number, so the stored false comes back as text.
    QTest::newRow("false, boolean default") << QVariant(false) << QVariant(true) << QVariant("false");
    // The key exists, so the default 3.0 is not used; "abc" does not convert to a number and gives
    // 0.
    QTest::newRow("text, number default") << QVariant("abc") << QVariant(3.0) << QVariant(0.0);
    QTest::newRow("beyond ASCII") << QVariant(QStringLiteral("Привет, Zürich")) << QVariant("")
                                  << QVariant(QStringLiteral("Привет, Zürich"));
}

void tst_ZqFileScript::loadValue()
{
    QFETCH(QVariant, saved);
    QFETCH(QVariant, def);
    QFETCH(QVariant, expected);
    const QString ini = path("values.ini");
    if (saved.isValid())
        QVERIFY(file.saveValue(ini, "section/key", saved));
    QCOMPARE(file.loadValue(ini, "section/key", def), expected);
}

void tst_ZqFileScript::containsAndCreates()
{
    const QString ini = path("new.ini");
    QVERIFY(!file.containsValue(ini, "a"));
    // Asking for a value must not leave an empty file behind; the file first appears with
    // saveValue().
    QVERIFY(!QFile::exists(ini));
    QVERIFY(file.saveValue(ini, "a", 1));
    QVERIFY(file.containsValue(ini, "a"));
    QVERIFY(!file.containsValue(ini, "b"));
    QVERIFY(file.saveValue(ini, "Ключ", QStringLiteral("значение")));
    // Looks at the bytes on disk, since reading back through loadValue() would also succeed if the
    // text were stored as escapes.
    QVERIFY(readRaw(ini).contains(QStringLiteral("значение").toUtf8()));
    QCOMPARE(file.loadValue(ini, "Ключ", QString()).toString(), QStringLiteral("значение"));
}

// A file written by hand, without a line end after its last line, keeps
// every key when a value is added.
void tst_ZqFileScript::handWrittenKeysStay()
{
    // The last line has no line feed. A new key added straight behind it would turn max=24000 into
    // a longer, wrong value, so the save has to start a line of its own and put min into the
    // existing spindle group.
    const QString ini = writeRaw(*dir, "hand.ini", "[tool]\nlength=12.5\n[spindle]\nmax=24000");
    QVERIFY(file.saveValue(ini, "spindle/min", 1000));
    QCOMPARE(file.loadValue(ini, "tool/length", 0.0).toDouble(), 12.5);
    QCOMPARE(file.loadValue(ini, "spindle/max", 0.0).toDouble(), 24000.0);
    QCOMPARE(file.loadValue(ini, "spindle/min", 0.0).toDouble(), 1000.0);
}

// The engine turns the script's values into the arguments.
void tst_ZqFileScript::valuesFromAScript()
{
    HostedScript s;
    ScriptRecorder r(s.get());
    s->addObject(&file, "FILE");
    QVERIFY(s.load("function init() {}"));
    const QString ini = path("script.ini");
    // The + 1 shows which type reaches the script: with the default 0 the value is a number and
    // 1.5 + 1 gives 2.5, while with an empty text it is joined to "1.51". The array checks that a
    // list is accepted as a value.
    QVERIFY(s->runScript(QStringLiteral("var f = '%1';"
                                        "SCRIPT.console(FILE.saveValue(f, 'feed', 1.5));"
                                        "SCRIPT.console(FILE.saveValue(f, 'list', [1, 'a']));"
                                        "SCRIPT.console(FILE.loadValue(f, 'feed', 0) + 1);"
                                        "SCRIPT.console(FILE.loadValue(f, 'feed', '') + 1);"
                                        "SCRIPT.console(FILE.loadValue(f, 'none', 'dflt'));")
                             .arg(ini)));
    // The script's console lines are compared only after the engine has finished its work.
    QVERIFY(s.waitIdle());
    QCOMPARE(r.errors, QStringList());
    QCOMPARE(r.console, (QStringList{"true", "true", "2.5", "1.51", "dflt"}));
}

// A value that was not stored answers false, and the file keeps what it held.
void tst_ZqFileScript::refusedWritesKeepTheFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("file size limit") << "size limit";
    QTest::newRow("full disk") << "full disk";
    QTest::newRow("unreadable file") << "unreadable";
    QTest::newRow("broken file") << "broken";
}

void tst_ZqFileScript::refusedWritesKeepTheFile()
{
    QFETCH(QString, failure);
    std::unique_ptr<FullDisk> disk;
    // The disk has to be in place before the first save, because kept.ini is to lie on it. Where
    // the system cannot provide one, the row is skipped instead of failing.
    if (failure == "full disk") {
        QVERIFY(QDir(dir->path()).mkdir("disk"));
        disk = std::make_unique<FullDisk>(path("disk"));
        if (!disk->available())
            QSKIP(qPrintable(disk->why()));
    }
    const QString ini = path(disk ? "disk/kept.ini" : "kept.ini");
    QVERIFY(file.saveValue(ini, "old", QStringLiteral("value")));
    // The damage is added after the first save, which needs a well-formed file to succeed. The
    // header without its closing bracket then makes the file invalid for the second save.
    if (failure == "broken") {
        QFile broken(ini);
        QVERIFY(broken.open(QIODevice::Append));
        broken.write("[unclosed\nkey=1\n");
    }
    // Taken after the damage, so the broken row too must get back exactly the bytes it had,
    // malformed end included.
    const QByteArray before = readRaw(ini);
    const QString big(4096, QLatin1Char('x'));
    // Starts as true so that only a refusal reported by saveValue() lets the row pass.
    bool saved = true;
    if (failure == "full disk") {
        QVERIFY(disk->fill());
        saved = file.saveValue(ini, "new", big);
    } else if (failure == "size limit") {
        // Sixteen bytes more than the file holds now: the old content still fits, but the 4096
        // characters of the new value cannot.
        FileSizeLimit limit(before.size() + 16);
        saved = file.saveValue(ini, "new", big);
    } else if (failure == "unreadable") {
        // Writing stays allowed and reading does not. A save that could not read the old keys and
        // wrote anyway would lose them, so it has to refuse.
        QVERIFY(QFile::setPermissions(ini, QFile::WriteOwner | QFile::WriteOther));
        Unprivileged user;
        saved = file.saveValue(ini, "new", QStringLiteral("small"));
    } else {
        saved = file.saveValue(ini, "new", QStringLiteral("small"));
    }
    QVERIFY(!saved);
    // Gives the owner read access again for the comparison, after the unprivileged block has
    // ended.
    QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(readRaw(ini), before);
}

void tst_ZqFileScript::appendAndCreate()
{
    QTextCodec *locale = QTextCodec::codecForLocale();
    // Fixes the locale's codec to UTF-8, so that the bytes expected for ½ do not depend on the
    // machine's settings; the former codec is put back at the end.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QString text = path("log.txt");
    QVERIFY(file.write(text, "first "));
    QVERIFY(file.write(text, QStringLiteral("second ½")));
    QCOMPARE(readRaw(text), QStringLiteral("first second ½").toUtf8());
    // On an existing file, createFile() empties it. It does not create missing folders, as the
    // call further down shows.
    QVERIFY(file.createFile(text));
    QCOMPARE(readRaw(text), QByteArray());
    QVERIFY(!file.createFile(path("no/such/folder.txt")));
    QTextCodec::setCodecForLocale(locale);
}

void tst_ZqFileScript::appendOnAFullDiskIsTakenBack()
{
    const QString text = path("full.txt");
    QVERIFY(file.write(text, "kept"));
    {
        // The file holds 4 bytes and may grow to 10, so at most 6 of the 21 new ones could land
        // before the write fails. That part has to be removed again, leaving "kept". The inner
        // block confines the limit to this one write.
        FileSizeLimit limit(10);
        QVERIFY(!file.write(text, "and this does not fit"));
    }
    QCOMPARE(readRaw(text), QByteArray("kept"));

    QVERIFY(QDir(dir->path()).mkdir("disk"));
    FullDisk disk(path("disk"));
    if (!disk.available())
        QSKIP(qPrintable(disk.why()));
    const QString log = path("disk/log.txt");
    QVERIFY(file.write(log, "kept"));
    QVERIFY(disk.fill());
    QVERIFY(!file.write(log, QString(8192, QLatin1Char('x'))));
    QCOMPARE(readRaw(log), QByteArray("kept"));
}

void tst_ZqFileScript::readOnlyFolder()
{
    QVERIFY(QDir(dir->path()).mkdir("ro"));
    QVERIFY(file.write(path("ro/present.txt"), "x"));
    QVERIFY(QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther));
    // Taken on after the folder is set up, and needed because a superuser is not held back by
    // permission bits.
    Unprivileged user;
    QVERIFY(!file.saveValue(path("ro/values.ini"), "a", 1));
    QVERIFY(!file.createFile(path("ro/new.txt")));
    QVERIFY(!file.write(path("ro/new.txt"), "x"));
    // A refused call must not leave an empty file either. Listing still works, since the folder
    // can be read and entered.
    QVERIFY(!QFile::exists(path("ro/values.ini")) && !QFile::exists(path("ro/new.txt")));
    QVERIFY(!file.containsValue(path("ro/values.ini"), "a"));
    QCOMPARE(file.listFiles(path("ro")), QStringLiteral("present.txt"));
}

void tst_ZqFileScript::listings()
{
    QDir d(dir->path());
    QVERIFY(d.mkdir("b") && d.mkdir("A") && d.mkdir(".hidden") && d.mkdir("empty"));
    // The folder entries . and .. are part of the answer, while names that begin with a stop are
    // left out. The separator is a comma unless the caller gives one.
    QCOMPARE(file.listDirs(dir->path()), QStringLiteral(".,..,A,b,empty"));
    QCOMPARE(file.listDirs(dir->path(), "; "), QStringLiteral(".; ..; A; b; empty"));
    QCOMPARE(file.listFiles(path("empty")), QString());
    QVERIFY(file.createFile(path("b.txt")) && file.createFile(path("A.js")) && file.createFile(path(".secret")));
    // A link to a file is listed like a file, under the link's own name.
    QVERIFY(QFile::link(path("A.js"), path("link.js")));
    QCOMPARE(file.listFiles(dir->path()), QStringLiteral("A.js,b.txt,link.js"));
    // A missing folder gives the same empty text as an empty one, so a caller cannot tell them
    // apart by the answer.
    QCOMPARE(file.listFiles(path("missing")), QString());
    QCOMPARE(file.listDirs(path("missing")), QString());
}

void tst_ZqFileScript::curPath()
{
    // The slash at the end must not show up in the answer. Setting an empty folder below brings
    // back the application's own folder, and also keeps the temporary path from staying in the
    // shared ZqPaths setting.
    ZqPaths::setProgramDir(dir->path() + "/");
    QCOMPARE(file.curPath(), QDir(dir->path()).absolutePath());
    ZqPaths::setProgramDir(QString());
    QCOMPARE(file.curPath(), QCoreApplication::applicationDirPath());
}

QTEST_MAIN(tst_ZqFileScript)
#include "tst_zqfilescript.moc"
