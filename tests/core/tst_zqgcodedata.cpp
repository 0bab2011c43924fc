/*
 * Checks the starting values of the G-code state and the copy-on-write handle around it: copies
 * and default records share one state until one of them is written. The write has to detach the
 * writer alone, tool table included.
 */
#include <QtTest>

#include "zqgcodedata.h"

class tst_ZqGCodeData : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void copiesShareUntilWritten();
    void defaultRecordsShareOneState();
};

void tst_ZqGCodeData::defaults()
{
    const ZqGCodeData d;
    for (int i = 0; i < ZqGCodeState::flagCount; ++i)
        QVERIFY2(!d->GCode[i], qPrintable(QString::number(i)));
    // This slot starts at 200 although no value is marked valid, so a number can be read without
    // having been given.
    QCOMPARE(d->values[9], 200.0);
    QCOMPARE(d->validValues, 0u);
    for (int i = 0; i < ZqGCodeState::valueCount; ++i) {
        if (i != 9)
            QCOMPARE(d->values[i], 0.0);
    }
    QCOMPARE(d->overrideFeed, -1.0);
    QCOMPARE(d->strInit, QStringLiteral("G64 P0.05 Q0.05"));
    QCOMPARE(d->scaleG51, ZqGPoint(1, 1, 1, 0, 0, 0, 0, 0, 0));
    QVERIFY(d->compFinished);
    QCOMPARE(d->ofstBackLongDrill, 1.0);
    QCOMPARE(d->activSC, 0);
    QCOMPARE(d->feed, 0.0);
}

void tst_ZqGCodeData::copiesShareUntilWritten()
{
    ZqGCodeState s;
    s.curGPoint.x = 5;
    s.dataTools.setValue(1, "H", 25.5);
    ZqGCodeData a(s);
    ZqGCodeData b = a;
    QVERIFY(a.isSharedWith(b));

    // Writing through the arrow gives b a state of its own; a must keep 5.
    b->curGPoint.x = 7;
    b.setDisableToolH(true);
    QVERIFY(!a.isSharedWith(b));
    QCOMPARE(a->curGPoint.x, 5.0);
    QVERIFY(!a.isDisableToolH());
    QCOMPARE(b->curGPoint.x, 7.0);
    QVERIFY(b.isDisableToolH());
    QCOMPARE(b->dataTools.getValue(1, "H", QVariant()).toDouble(), 25.5);

    // Writing the copy's table leaves the original's table alone.
    b->dataTools.setValue(1, "H", 30);
    QCOMPARE(a->dataTools.getValue(1, "H", QVariant()).toDouble(), 25.5);
}

void tst_ZqGCodeData::defaultRecordsShareOneState()
{
    ZqGCodeData a;
    const ZqGCodeData b;
    QVERIFY(a.isSharedWith(b));
    // This write must not reach the common default either, or later default records would start
    // with it.
    a->typeCode = 1;
    QCOMPARE(b->typeCode, 0);
    QCOMPARE(ZqGCodeData()->typeCode, 0);
}

QTEST_APPLESS_MAIN(tst_ZqGCodeData)
#include "tst_zqgcodedata.moc"
