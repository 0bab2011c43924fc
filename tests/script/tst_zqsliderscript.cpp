/*
 * Drives the slider on its own, without a script engine: each test builds a fresh one, changes it
 * through its setters and reads the result from value(), getValue() or a spy on sendRunScript.
 * value() stays the knob's position, while getValue() is what a script reads.
 */
#include <QtTest>

#include "zqsliderscript.h"

// The slider emits its script on every change and reads back its value,
// mirrored within its range when inverse.
class tst_ZqSliderScript : public QObject
{
    Q_OBJECT
private slots:
    void mirroredValue_data();
    void mirroredValue();
    void everyChangeEmits();
    void rangeRules();
    void orientationAndShow();
};

void tst_ZqSliderScript::mirroredValue_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("mirrored");
    // The mirrored number is min + max - value, here 0 + 100 - 30 = 70.
    QTest::newRow("0..100 at 30") << 0 << 100 << 30 << 70;
    QTest::newRow("default range, bottom") << 0 << 99 << 0 << 99;
    QTest::newRow("default range, top") << 0 << 99 << 99 << 0;
    // The centre of 1..10 is 5.5, so a formula that halves the sum in integers would be off by
    // one; 1 + 10 - 3 gives 8.
    QTest::newRow("odd sum, positive") << 1 << 10 << 3 << 8;
    QTest::newRow("odd sum, negative") << -10 << -1 << -3 << -8;
    QTest::newRow("around zero") << -50 << 50 << 20 << -20;
}

// The mirror image trades minimum and maximum: knob at the bottom reads the top.
void tst_ZqSliderScript::mirroredValue()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(int, mirrored);
    ZqSliderScript slider("s", "x()");
    slider.setMinMaxValue(min, max);
    slider.setValue(value);
    QCOMPARE(slider.getValue(), value);
    slider.setInverse(true);
    QVERIFY(slider.isInverse());
    QCOMPARE(slider.value(), value);
    QCOMPARE(slider.getValue(), mirrored);
}

void tst_ZqSliderScript::everyChangeEmits()
{
    ZqSliderScript slider("s", QString());
    QCOMPARE(slider.minimum(), 0);
    QCOMPARE(slider.maximum(), 99);
    QCOMPARE(slider.orientation(), Qt::Vertical);
    QSignalSpy spy(&slider, &ZqSliderScript::sendRunScript);
    slider.setValue(10);
    slider.setValue(10); // no change
    slider.setMaxValue(5); // clamps the value: a change
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), QString());
    // Neither this call nor setInverse() emits: the count goes from 2 to 3 only with setValue(2).
    slider.setScriptChanged("moved()");
    slider.setInverse(true);
    slider.setValue(2);
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("moved()"));
    // The range is 0..5 by now, so 0 + 5 - 2 = 3.
    QCOMPARE(slider.getValue(), 3);
}

void tst_ZqSliderScript::rangeRules()
{
    ZqSliderScript slider("s", QString());
    // With the limits crossed, the maximum wins and both become 5; setMinValue() below instead
    // pushes the maximum up.
    slider.setMinMaxValue(10, 5);
    QCOMPARE(slider.minimum(), 5);
    QCOMPARE(slider.maximum(), 5);
    slider.setMinValue(20);
    QCOMPARE(slider.maximum(), 20);
    QCOMPARE(slider.value(), 20);
}

void tst_ZqSliderScript::orientationAndShow()
{
    ZqSliderScript slider("s", QString());
    slider.setOrientation(false);
    QCOMPARE(slider.orientation(), Qt::Horizontal);
    slider.setOrientation(Qt::Vertical); // the framework's own setter is still there
    QCOMPARE(slider.orientation(), Qt::Vertical);
    slider.setMaxSize(30, 120);
    QCOMPARE(slider.maximumSize(), QSize(30, 120));
    // Method indices count the inherited methods first, so a signal or slot declared ahead of
    // isShow shifts this number.
    QCOMPARE(slider.property("hideMethodCount").toInt(), 42);
    QCOMPARE(slider.metaObject()->method(42).name(), QByteArray("isShow"));
}

QTEST_MAIN(tst_ZqSliderScript)
#include "tst_zqsliderscript.moc"
