#include <QtTest>

#include "zqerrorpidwidget.h"

#include <QPushButton>


namespace {

ZqErrorPidData record(float fmin, float emin, float fmax, float emax)
{
    ZqErrorPidData data;
    data.Fmin = fmin;
    data.Emin = emin;
    data.Fmax = fmax;
    data.Emax = emax;
    return data;
}

bool same(const ZqErrorPidData &a, const ZqErrorPidData &b)
{
    return a.Fmin == b.Fmin && a.Emin == b.Emin && a.Fmax == b.Fmax && a.Emax == b.Emax;
}

} // namespace

// The error-PID editor: drive units from counts, per second or minute, and
// the record back exactly at the drives' real step sizes.
class tst_ZqErrorPidWidget : public QObject
{
    Q_OBJECT
private slots:
    void showsDriveUnits()
    {
        ZqErrorPidWidget editor(QStringLiteral("Axis 2"), record(500, 0, 1000, 50), 0.01);
        editor.setUnit(QStringLiteral("mm"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Error Pid: Axis 2"));
        QCOMPARE(editor.ui.sbFmin->text(), QStringLiteral("Fmin: 5.000 mm/sec"));
        QCOMPARE(editor.ui.sbFmax->text(), QStringLiteral("Fmax: 10.000 mm/sec"));
        QCOMPARE(editor.ui.sbEmin->text(), QStringLiteral("Emin: 0.000"));
        QCOMPARE(editor.ui.sbEmax->text(), QStringLiteral("*Emax: 0.500"));
        editor.setFminutes(true);
        QCOMPARE(editor.ui.sbFmin->text(), QStringLiteral("Fmin: 300.000 mm/min"));
        QCOMPARE(editor.ui.sbFmax->text(), QStringLiteral("Fmax: 600.000 mm/min"));
        QVERIFY(same(editor.getErrorPidData(), record(500, 0, 1000, 50)));
    }

    // Step sizes of real drives (1/800 mm, a 1/3 mm gear, 0.0001 inch):
    // an unchanged OK gives back every count, in seconds and in minutes,
    // and one count stays visible in the fields.
    void unchangedOkReturnsTheRecord_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<bool>("minutes");
        QTest::addColumn<ZqErrorPidData>("data");
        QTest::newRow("800 counts/mm") << 1.0 / 800 << false << record(12345, 3, 160000, 7);
        QTest::newRow("800 counts/mm, minute") << 1.0 / 800 << true << record(12345, 3, 160000, 7);
        QTest::newRow("third of a mm") << 1.0 / 3 << true << record(1, 1, 7, 2);
        QTest::newRow("0.0001 inch") << 0.0001 << false << record(0.5f, 1, 33333, 1);
        QTest::newRow("1 unit, default record") << 1.0 << false << ZqErrorPidData();
    }

    void unchangedOkReturnsTheRecord()
    {
        QFETCH(double, step);
        QFETCH(bool, minutes);
        QFETCH(ZqErrorPidData, data);
        ZqErrorPidWidget editor(QStringLiteral("Axis 0"), data, step);
        editor.setFminutes(minutes);
        QVERIFY(same(editor.getErrorPidData(), data));
        // One count shows as a non-zero number.
        editor.ui.sbEmin->setValue(step);
        QVERIFY(editor.ui.sbEmin->text() != QStringLiteral("Emin: ") + QString::number(0.0, 'f', editor.ui.sbEmin->decimals()));
        QCOMPARE(qRound(editor.getErrorPidData().Emin), 1);
    }

    void editedFeedIsReadPerMinute()
    {
        ZqErrorPidWidget editor(QStringLiteral("Axis 0"), record(0, 0, 1000, 50), 0.01);
        editor.setFminutes(true);
        editor.ui.sbFmax->setValue(1200);   // mm/min
        QCOMPARE(editor.getErrorPidData().Fmax, 2000.0f);
    }

    // The minute switch shows the stored feed again: an edit is dropped.
    void minuteToggleDropsAnEdit()
    {
        ZqErrorPidWidget editor(QStringLiteral("Axis 0"), record(500, 0, 1000, 50), 0.01);
        editor.ui.sbFmax->setValue(42);
        editor.setFminutes(true);
        QCOMPARE(editor.ui.sbFmax->value(), 600.0);
        QCOMPARE(editor.getErrorPidData().Fmax, 1000.0f);
    }

    void applyEmitsTheFields()
    {
        ZqErrorPidWidget zero(QStringLiteral("Axis 0"), record(0, 0, 0, 1), 0.01);
        QVERIFY(!zero.ui.pbApply->isEnabled());
        // Filling the feeds at construction counts as a change.
        ZqErrorPidWidget editor(QStringLiteral("Axis 0"), record(500, 0, 1000, 50), 0.01);
        QVERIFY(editor.ui.pbApply->isEnabled());
        QSignalSpy applied(&editor, &ZqErrorPidWidget::changedErrorPidData);
        editor.ui.sbEmax->setValue(0.25);
        QTest::mouseClick(editor.ui.pbApply, Qt::LeftButton);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.first().first().value<ZqErrorPidData>().Emax, 25.0f);
        QVERIFY(!editor.ui.pbApply->isEnabled());
    }

    // Not settled by the callers: a step size of 0 shows counts rather than
    // dividing by zero.
    void stepSizeZeroShowsCounts()
    {
        ZqErrorPidWidget editor(QStringLiteral("Axis 0"), record(500, 0, 1000, 50), 0);
        QCOMPARE(editor.getStepSize(), 1.0);
        QCOMPARE(editor.ui.sbFmax->value(), 1000.0);
        QVERIFY(same(editor.getErrorPidData(), record(500, 0, 1000, 50)));
    }
};

QTEST_MAIN(tst_ZqErrorPidWidget)
#include "tst_zqerrorpidwidget.moc"
