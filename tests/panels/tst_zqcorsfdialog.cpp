/*
 * Checks how the dialog maps its values to an integer slider, which settings it refuses and how
 * often it reports a value.
 */
#include <QtTest>

#include <QSlider>

#include "zqcorsfdialog.h"

class tst_ZqCorSFDialog : public QObject
{
    Q_OBJECT
private slots:
    void rangeAndScale()
    {
        ZqCorSFDialog d;
        QSlider *s = d.slider();
        QCOMPARE((QList<int>{s->minimum(), s->maximum(), s->singleStep()}), (QList<int>{0, 10000, 100}));
        d.setRange(0.1, 300);
        d.setScale(10);
        // Slider units are value times scale: 0.1 * 10 = 1 and 300 * 10 = 3000. The step of 10 is
        // thus one whole unit.
        QCOMPARE((QList<int>{s->minimum(), s->maximum(), s->singleStep()}), (QList<int>{1, 3000, 10}));
        d.setRange(50, 50);     // no range: ignored
        d.setRange(80, 20);
        QCOMPARE((QList<int>{s->minimum(), s->maximum()}), (QList<int>{1, 3000}));
        // A scale of zero is ignored as well, so the maximum stays.
        d.setScale(0);
        QCOMPARE(s->maximum(), 3000);
    }

    void setValueAlwaysReports()
    {
        ZqCorSFDialog d;
        d.setRange(0, 300);
        d.setScale(10);
        QSignalSpy chosen(&d, &ZqCorSFDialog::changedValue);
        // 400 is held to the upper limit 300, which puts the slider at 3000.
        d.setValue(400);
        d.setValue(400);
        // Each: reported, then the slider's move repeats it (the label ignores repeats).
        QCOMPARE(chosen.count(), 3);
        QCOMPARE(chosen.first()[0].toDouble(), 300.0);
        QCOMPARE(chosen.last()[0].toDouble(), 300.0);
        QCOMPARE(d.slider()->value(), 3000);
    }
};

QTEST_MAIN(tst_ZqCorSFDialog)
#include "tst_zqcorsfdialog.moc"
