/*
 * Checks the crosshair twice: as the lines computed for a given size, and as green pixels in a
 * picture of the painted widget.
 */
#include <QtTest>

#include "zqcameraview.h"

class tst_ZqCameraView : public QObject
{
    Q_OBJECT
private slots:
    void crosshairThroughTheCentre_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("midX");
        QTest::addColumn<int>("midY");
        QTest::newRow("even") << QSize(400, 300) << 200 << 150;
        // Integer division: 401 / 2 = 200 and 301 / 2 = 150.
        QTest::newRow("odd: halves truncated") << QSize(401, 301) << 200 << 150;
        QTest::newRow("empty") << QSize(0, 0) << 0 << 0;
    }
    void crosshairThroughTheCentre()
    {
        QFETCH(QSize, size);
        QFETCH(int, midX);
        QFETCH(int, midY);
        const QVector<QLine> lines = ZqCameraView::crosshair(size);
        QCOMPARE(lines, (QVector<QLine>{QLine(0, midY, size.width(), midY), QLine(midX, 0, midX, size.height())}));
    }

    // Painted with no camera bound, before and after a resize.
    void crosshairStaysCentredAfterAResize()
    {
        ZqCameraView view;
        for (const QSize size : {QSize(200, 100), QSize(321, 241)}) {
            view.resize(size);
            // grab() paints the widget without showing it, so no window has to be open.
            const QImage picture = view.grab().toImage();
            QCOMPARE(picture.size(), size);
            const int midX = size.width() / 2;
            const int midY = size.height() / 2;
            // The samples lie near the edges, away from the crossing, so each belongs to one line
            // only. At 321 x 241 the centre is (160, 120), and (80, 60) must stay free of green.
            QCOMPARE(picture.pixelColor(midX, 1), QColor(Qt::green));
            QCOMPARE(picture.pixelColor(1, midY), QColor(Qt::green));
            QCOMPARE(picture.pixelColor(size.width() - 2, midY), QColor(Qt::green));
            QVERIFY(picture.pixelColor(midX / 2, midY / 2) != QColor(Qt::green));
        }
    }
};

QTEST_MAIN(tst_ZqCameraView)
#include "tst_zqcameraview.moc"
