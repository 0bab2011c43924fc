/*
 * Drives a PID gain editor through its own fields and buttons and compares what it hands back,
 * either read with getPidData or carried by changedPidData. Each test builds its own editor from a
 * title and a record, so no editor state passes from one to the next. The _data slots fill the
 * table whose rows the test of the same name fetches. Where a warning is expected, its answer is
 * set up before the click that raises it.
 */
#include <QtTest>

#include "modalanswer.h"
#include "zqpidwidget.h"

#include <QMessageBox>
#include <QPushButton>


namespace {

ZqPidData pid(float p, float i, float d, float ffp, float ffd)
{
    ZqPidData data;
    data.P = p;
    data.I = i;
    data.D = d;
    data.FFP = ffp;
    data.FFD = ffd;
    return data;
}

// Compares with == because QCOMPARE on floats allows a small relative difference. A lost digit
// would slip through there: 0.123456789f shown with seven decimals is 0.1234568, which is already
// another float.
bool same(const ZqPidData &a, const ZqPidData &b)
{
    return a.P == b.P && a.I == b.I && a.D == b.D && a.FFP == b.FFP && a.FFD == b.FFD;
}

} // namespace

// The PID editor: the record round trip, the apply signal and the ranges.
class tst_ZqPidWidget : public QObject
{
    Q_OBJECT
private slots:
    // Gains that seven decimals cannot show still come back as given.
    void unchangedOkReturnsTheRecord_data()
    {
        QTest::addColumn<ZqPidData>("record");
        QTest::newRow("default") << ZqPidData();
        QTest::newRow("tuned") << pid(2.5f, 0.0125f, 0.3f, 0.75f, 0.01f);
        // At seven decimals 1e-9 and 3.3333333e-8 both show as 0.0000000, so a record rebuilt from
        // the shown text would fail here.
        QTest::newRow("below the decimals") << pid(1e-9f, 3.3333333e-8f, 0.123456789f, 1.0f / 3, 9999.99f);
        QTest::newRow("largest") << pid(10000, 10000, 10000, 10000, 10000);
    }

    void unchangedOkReturnsTheRecord()
    {
        QFETCH(ZqPidData, record);
        ZqPidWidget editor(QStringLiteral("Axis 2"), record);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Pid: Axis 2"));
        QVERIFY(same(editor.getPidData(), record));
    }

    void editedFieldsAreRead()
    {
        ZqPidWidget editor(QStringLiteral("Axis 0"), pid(1, 0, 0, 0, 0));
        editor.ui.sbP->setValue(3.25);
        editor.ui.sbFFD->setValue(0.0000001);
        const ZqPidData read = editor.getPidData();
        QCOMPARE(read.P, 3.25f);
        QCOMPARE(read.FFD, 0.0000001f);
        QCOMPARE(read.I, 0.0f);
    }

    // A gain typed outside its range is refused: the field keeps its value,
    // never the bound.
    void gainsStayWithinTheirRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("above") << "20000" << 0.0;
        QTest::newRow("negative") << "-1" << 0.0;
        QTest::newRow("decimal comma") << "1,5" << 1.5;
    }

    void gainsStayWithinTheirRange()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        ZqPidWidget editor(QStringLiteral("Axis 0"), pid(1, 0, 0, 0, 0));
        editor.ui.sbI->selectAll();
        QTest::keyClicks(editor.ui.sbI, typed);
        // Makes the field evaluate its text at once, without Enter or a change of focus.
        editor.ui.sbI->interpretText();
        QCOMPARE(editor.ui.sbI->value(), value);
    }

    // Disabled at the start and after each apply, until the next change.
    void applyEmitsOncePerChange()
    {
        ZqPidWidget editor(QStringLiteral("Axis 1"), pid(1, 0, 0, 0, 0));
        QSignalSpy applied(&editor, &ZqPidWidget::changedPidData);
        QVERIFY(!editor.ui.pbApply->isEnabled());
        editor.ui.sbD->setValue(0.5);
        QVERIFY(editor.ui.pbApply->isEnabled());
        QTest::mouseClick(editor.ui.pbApply, Qt::LeftButton);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.first().first().value<ZqPidData>().D, 0.5f);
        QVERIFY(!editor.ui.pbApply->isEnabled());
        // This editor is never shown, so the check rests on the result still being 0: apply must
        // not have accepted the dialog.
        QVERIFY(editor.isVisible() || !editor.result());
        // OK and Cancel emit nothing.
        editor.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(applied.count(), 1);
    }

    // A gain typed beyond its range and left shows red: apply sends
    // nothing and OK does not close; both name the field and why.
    void redFieldWritesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("apply") << "apply";
        QTest::newRow("OK") << "OK";
    }
    void redFieldWritesNothing()
    {
        QFETCH(QString, button);
        ZqPidWidget editor(QStringLiteral("Axis 1"), pid(1, 0, 0, 0, 0));
        editor.show();
        QSignalSpy applied(&editor, &ZqPidWidget::changedPidData);
        editor.ui.sbI->setValue(0.5);   // apply is enabled
        editor.ui.sbP->selectAll();
        QTest::keyClicks(editor.ui.sbP, "20000");
        // The event is sent by hand because click() further down does not move the focus out of
        // the field.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(editor.ui.sbP, &leave);
        QString told;
        // Has to exist before the click: the handler closes the box and stores the text compared
        // below. With no box, told stays empty.
        ModalAnswer<QMessageBox> box([&told](QMessageBox *b) {
            told = b->text();
            b->done(QMessageBox::Ok);
        });
        QAbstractButton *pressed = button == "apply" ? static_cast<QAbstractButton *>(editor.ui.pbApply)
                                                     : editor.ui.buttonBox->button(QDialogButtonBox::Ok);
        pressed->click();
        QCOMPARE(told, QString("PID > P: 20000 is outside the range 0.0000000 to 10000.0000000\n"
                               "Nothing was written: correct the field or cancel."));
        QCOMPARE(applied.count(), 0);
        QVERIFY(editor.isVisible());
        // The entry stays as typed, neither clamped to 10000 nor set back, so it can still be
        // corrected.
        QCOMPARE(editor.ui.sbP->text(), QString("20000"));
    }
};

QTEST_MAIN(tst_ZqPidWidget)
#include "tst_zqpidwidget.moc"
