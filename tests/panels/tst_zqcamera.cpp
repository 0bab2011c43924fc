/*
 * Builds the camera tab with a camera source that finds nothing, so the result does not depend on
 * the computer running the test. One test checks the two lists before and after a refresh, the
 * other that a failed capture opens a single message box.
 */
#include <QtTest>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>

#include "whenopen.h"
#include "zqcamera.h"

namespace {

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A computer without a camera, whatever this one has.
const ZqCamera::Cameras none{[] { return QList<QCameraInfo>(); }, [] { return QCameraInfo(); }};

} // namespace

// With no camera the tab must still build and refresh.
class tst_ZqCamera : public QObject
{
    Q_OBJECT
private slots:
    void buildsAndRefreshesWithNoCamera()
    {
        ZqCamera tab(nullptr, none);
        tab.show();
        auto *cameras = tab.findChild<QComboBox *>("cbCamera");
        auto *resolutions = tab.findChild<QComboBox *>("cbResolution");
        QCOMPARE(items(cameras), QStringList());
        QCOMPARE(items(resolutions), QStringList{"Default Resolution"});
        QVERIFY(resolutions->itemData(0).isNull());

        // A refresh must rebuild the lists and not append to them, or "Default Resolution" would
        // appear twice.
        tab.findChild<QPushButton *>("pbRefresh")->click();
        QCoreApplication::processEvents();
        QCOMPARE(items(cameras), QStringList());
        QCOMPARE(items(resolutions), QStringList{"Default Resolution"});
        QVERIFY(!openWindow<QMessageBox>());
    }

    // A capture that cannot be made is reported once, not retried.
    void failedCaptureIsReportedOnce()
    {
        ZqCamera tab(nullptr, none);
        int boxes = 0;
        // Set up before takeImage is invoked, so that a box opened during the call already finds
        // its handler.
        whenOpen<QMessageBox>(&tab, [&](QMessageBox *box) {
            ++boxes;
            QCOMPARE(box->windowTitle(), QStringLiteral("Image Capture Error"));
            box->accept();
        });
        QVERIFY(QMetaObject::invokeMethod(&tab, "takeImage"));
        QTRY_COMPARE(boxes, 1);
        // Gives a second box the chance to open before the final check.
        QCoreApplication::processEvents();
        QVERIFY(!openWindow<QMessageBox>());
    }
};

QTEST_MAIN(tst_ZqCamera)
#include "tst_zqcamera.moc"
