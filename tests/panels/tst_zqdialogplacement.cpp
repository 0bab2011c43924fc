/*
 * Checks where a dialog lands relative to the field it belongs to. A table drives the pure
 * calculation zqPlaceUnder with one desktop and one dialog size, so that every expected corner can
 * be worked out by hand. A second test puts real windows at the screen's edge and measures where
 * the two move functions leave them.
 */
#include <QtTest>

#include <QScreen>

#include "zqdialogplacement.h"

Q_DECLARE_METATYPE(ZqOverflow)

class tst_ZqDialogPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placeUnder_data()
    {
        QTest::addColumn<QRect>("reference");
        QTest::addColumn<ZqOverflow>("overflow");
        QTest::addColumn<QPoint>("corner");
        const ZqOverflow flip = ZqOverflow::Flip, shift = ZqOverflow::Shift;
        // Desktop 800 x 600, dialog 338 x 300, fields 120 x 30.
        QTest::newRow("room below") << QRect(100, 100, 120, 30) << flip << QPoint(100, 130);
        // The dialog starts at the field's left edge, but 700 + 338 passes 800, so it is pushed
        // left to 800 - 338 = 462.
        QTest::newRow("right edge") << QRect(700, 100, 120, 30) << flip << QPoint(462, 130);
        QTest::newRow("right edge fits exactly") << QRect(462, 100, 120, 30) << shift << QPoint(462, 130);
        QTest::newRow("one pixel over the right edge") << QRect(463, 100, 120, 30) << shift << QPoint(462, 130);
        QTest::newRow("partly left of the screen") << QRect(-50, 100, 120, 30) << shift << QPoint(0, 130);
        // Below the field the dialog would end at 530 + 300 = 830. Flip puts it above, at 500 -
        // 300 = 200; Shift in the next row slides it up to 600 - 300 = 300, over the field.
        QTest::newRow("bottom: keypad flips above") << QRect(100, 500, 120, 30) << flip << QPoint(100, 200);
        QTest::newRow("bottom: pop-up pushed up") << QRect(100, 500, 120, 30) << shift << QPoint(100, 300);
        QTest::newRow("bottom fits exactly") << QRect(100, 270, 120, 30) << flip << QPoint(100, 300);
        QTest::newRow("one pixel over the bottom") << QRect(100, 271, 120, 30) << shift << QPoint(100, 300);
        QTest::newRow("bottom right corner") << QRect(750, 580, 120, 30) << flip << QPoint(462, 280);
        QTest::newRow("above the screen") << QRect(100, -60, 120, 30) << shift << QPoint(100, 0);
        // Flipping gives 250 - 300 = -50, which is then held at 0, so the dialog covers part of
        // the field.
        QTest::newRow("tall field: flipped keypad kept on screen") << QRect(100, 250, 120, 320) << flip << QPoint(100, 0);
    }
    void placeUnder()
    {
        QFETCH(QRect, reference);
        QFETCH(ZqOverflow, overflow);
        QFETCH(QPoint, corner);
        QCOMPARE(zqPlaceUnder(reference, QSize(338, 300), QRect(0, 0, 800, 600), overflow), corner);
    }

    void widgetsAtTheScreenEdges()
    {
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        QWidget field;
        field.setGeometry(desktop.right() - 100, desktop.bottom() - 40, 120, 30);
        field.show();
        QWidget dialog(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        dialog.resize(338, 300);
        dialog.show();
        // Measured after show(), since the window system may place the field elsewhere than asked.
        const QRect f(field.mapToGlobal(QPoint(0, 0)), field.size());

        movDialogToDesktop2(&field, &dialog);
        QCOMPARE(dialog.frameGeometry().right(), desktop.right());
        // QRect::bottom() is top + height - 1, so frames that touch differ by one row.
        QCOMPARE(dialog.frameGeometry().bottom(), f.top() - 1);

        movDialogToDesktop(&field, &dialog);
        QCOMPARE(dialog.frameGeometry().right(), desktop.right());
        QCOMPARE(dialog.frameGeometry().bottom(), desktop.bottom());
    }
};

QTEST_MAIN(tst_ZqDialogPlacement)
#include "tst_zqdialogplacement.moc"
