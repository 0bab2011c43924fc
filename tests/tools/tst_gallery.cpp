/*
 * Runs the gallery program as a child process and judges it from outside, by its output, its exit
 * code and the files it leaves. The main test takes the names from --list, has the pictures drawn
 * into a temporary folder, and then holds that folder against the same names, so a shot that is
 * listed but not drawn, or drawn but not listed, fails. A failed run gives an empty string, which
 * shows up in the checks that follow as missing names or files.
 */
#include <QtTest>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

// The widget gallery writes one picture per shot it lists, each a real PNG,
// and lists the shots of every widget layer.
class tst_Gallery : public QObject
{
    Q_OBJECT
private slots:
    void writesEveryListedShot()
    {
        QStringList names = run({"--list"}).split('\n', Qt::SkipEmptyParts);
        for (const char *name : {"zqdoublespinbox", "zqspinbox", "zqnumpadwidget-open", "zqenternum", "zqenterstring",
                                 "zqeditpoint", "zqlabel", "zqgaxislabel-homed", "zqgaxislabel-not-homed",
                                 "zqgaxislabel-moving", "zqvaluelabel", "zqcorsfdialog", "zqgprogramwidget-text",
                                 "zqgprogramwidget-list", "zqcamera-no-camera", "zqcameraview-crosshair",
                                 "zqpositionwidget-idle", "zqpositionwidget-running", "zqpositionwidget-paused",
                                 "zqpositionwidget-machine-off", "zqpositionwidget-not-homed",
                                 "zqpositionwidget-no-controller", "zqvisualwidget-xyz",
                                 "zqvisualwidget-xyztool", "zqvisualwidget-gmodel", "zqtbarscript-dropdown",
                                 "zqdialogscript-form", "zqconsolescript", "zqeditscript-completion",
                                 "zqeditscript-close-question",
                                 "zqdatatoolswidget", "zqdatascwidget", "zqeditheaderdialog", "zqdatatableeditwidget",
                                 "zqeditmillwidget-main", "zqeditmillwidget-other", "zqeditmillwidget-gcode",
                                 "zqgmodelwidget", "zqgdrivewidget"})
            QVERIFY2(names.contains(name), name);
        // removeDuplicates() returns how many entries it took out. Two shots with one name would
        // share one file, so names have to be unique.
        QCOMPARE(names.removeDuplicates(), 0);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString shots = dir.filePath("shots");     // created by the gallery
        run({"--shots", shots});
        QStringList expected;
        for (const QString &n : names)
            expected << n + ".png";
        // Sort after adding the suffix: "a" comes before "a-b", but "a-b.png" comes before
        // "a.png", since '-' is below '.'. The lists are compared entry by entry.
        expected.sort();
        QCOMPARE(QDir(shots).entryList(QDir::Files, QDir::Name), expected);
        for (const QString &file : expected) {
            const QImage picture(QDir(shots).filePath(file), "PNG");
            QVERIFY2(!picture.isNull() && picture.width() > 1 && picture.height() > 1, qPrintable(file));
        }
    }

    void refusesToRunWithoutAFolder()
    {
        // Started directly, because run() turns a non-zero exit into an empty string and would
        // hide the code checked here.
        QProcess p;
        p.start(QStringLiteral(VESKAR_GALLERY), QStringList());
        QVERIFY(p.waitForFinished(60000));
        QVERIFY(p.exitCode() != 0);
    }

private:
    // On a display of its own: the 3D view's shots draw through OpenGL.
    QString run(const QStringList &args)
    {
        QProcess p;
        // With -a, xvfb-run looks for a free display number, so test runs side by side do not
        // collide.
        p.start(QStringLiteral("xvfb-run"), QStringList{"-a", QStringLiteral(VESKAR_GALLERY)} + args);
        // The exit code has a meaning only after a normal exit, so a crash is tested for
        // separately.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning() << "veskar-gallery" << args << p.readAllStandardError();
            return QString();
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

QTEST_MAIN(tst_Gallery)
#include "tst_gallery.moc"
