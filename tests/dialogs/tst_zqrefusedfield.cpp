/*
 * Brings several dialogs into the same state, one valid edit beside one refused entry, then
 * presses the button that would write and checks that nothing got through. build() turns the row's
 * dialog name into a Case, and one test body runs it without knowing which dialog it holds. The
 * drive and axis rows act on objects of the fixture, started once and shared by the rows, while
 * the others need only local data. Each Case brings its own check for a write, since the dialogs
 * hand over their data in different ways.
 */
#include <QtTest>

#include <QMessageBox>
#include <QPushButton>

#include "drivedialogfixture.h"
#include "zqdoublespinbox.h"
#include "zqerrorpidwidget.h"
#include "zqpamwidget.h"

#include <functional>
#include <memory>

namespace {

// A dialog with one valid edit and one field left red, the button that
// would write, and whether what it writes to still holds what it held.
struct Case
{
    // Owns the dialog; red and press point to widgets inside it and are valid only as long as it
    // lives. Being declared first it is destroyed last, after whatever unwritten has captured.
    std::unique_ptr<QDialog> dialog;
    ZqDoubleSpinBox *red = nullptr;
    QAbstractButton *press = nullptr;
    std::function<bool()> unwritten;
};

// Typed and left as the operator does: the field keeps the text, red.
void typeRefused(ZqDoubleSpinBox *field, const QString &typed)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    // Sent by hand because the later click() does not take the focus from the field, which would
    // then never be left.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &leave);
}

dataPad profile()
{
    dataPad pad;
    pad.name = QStringLiteral("fast");
    pad.Vst = 10;
    pad.Vma = 100;
    pad.Aac = 50;
    pad.Ade = -200;
    return pad;
}

} // namespace

// OK and Apply while a number field is shown red: the dialog stays open on
// the field, says which it is, and writes nothing, not even the fields that
// were valid.
class tst_ZqRefusedField : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m.start()); }
    void cleanupTestCase() { m.stop(); }

    void redFieldWritesNothing_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field");
        QTest::newRow("drive, save") << "drive" << "Plus";
        QTest::newRow("axis, OK") << "axis" << "curve S";
        QTest::newRow("motion profile, OK") << "profile" << "Vma";
        QTest::newRow("error PID, OK") << "error PID ok" << "Emax";
        QTest::newRow("error PID, apply") << "error PID apply" << "Emax";
    }
    void redFieldWritesNothing()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        Case c = build(dialog);
        // button() returns null when the box lacks the requested button, so this stops the row
        // before a null press is used.
        QVERIFY(c.red && c.press);
        c.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.dialog.get()));
        typeRefused(c.red, QStringLiteral("99999999"));
        // Proves that the number really is out of range for this field; otherwise the press would
        // test a valid form.
        QVERIFY(c.red->isRefused());
        QString title, told;
        whenOpen<QMessageBox>(this, [&](QMessageBox *box) {
            title = box->windowTitle();
            told = box->text();
            box->accept();
        });
        c.press->click();
        QCOMPARE(title, QStringLiteral("Entry refused"));
        QVERIFY2(told.contains(field) && told.contains(QStringLiteral("Nothing was written")), qPrintable(told));
        QVERIFY(c.dialog->isVisible());
        QVERIFY(c.dialog->result() != QDialog::Accepted);
        QVERIFY(c.unwritten());
    }

private:
    Case build(const QString &kind)
    {
        Case c;
        if (kind == "drive") {
            ZqDrive *x = m.drive("X");
            const int timeout = x->getSafeAutoTimeout();
            auto *dialog = new ZqDriveWidget(x, nullptr);
            // The valid edit has to differ from the value read before, or a write could not be
            // told from none.
            dialog->ui.sbSafeTimeout->setValue(timeout + 250);
            c.dialog.reset(dialog);
            c.red = dialog->ui.sbPLIM;
            c.press = dialog->ui.buttonBox->button(QDialogButtonBox::SaveAll);
            c.unwritten = [x, timeout] { return x->getSafeAutoTimeout() == timeout; };
        } else if (kind == "axis") {
            ZqAxis *axis = m.axis(3);
            const ZqAxis::typePulseAxis pulse = axis->getTypePulse();
            auto *dialog = new ZqAxisWidget(axis, false, 0, nullptr);
            dialog->setShowButtonDialog(true);
            // Chooses an index other than the number held, 1 for 0 and 0 for the rest, so that the
            // form carries a changed pulse type.
            dialog->ui.cbTypePulse->setCurrentIndex(pulse == 0 ? 1 : 0);
            c.dialog.reset(dialog);
            c.red = dialog->ui.sbDelaySCurveMs;
            c.press = dialog->ui.buttonBox->button(QDialogButtonBox::Ok);
            c.unwritten = [axis, pulse] { return axis->getTypePulse() == pulse; };
        } else if (kind == "profile") {
            auto *dialog = new ZqPamWidget(profile(), 1000);
            dialog->ui.sbVst->setValue(20);
            c.dialog.reset(dialog);
            c.red = dialog->ui.sbVma;
            c.press = dialog->ui.buttonBox->button(QDialogButtonBox::Ok);
            // The profile is read by its caller only from an accepted dialog.
            c.unwritten = [dialog] { return dialog->result() != QDialog::Accepted; };
        } else {
            ZqErrorPidData data;
            data.Fmax = 500;
            data.Emax = 50;
            auto *dialog = new ZqErrorPidWidget(QStringLiteral("Axis 0"), data, 0.01);
            dialog->ui.sbEmin->setValue(0.1);
            // Shared because a QSignalSpy cannot be copied while std::function needs a copyable
            // callable. The capture in unwritten also keeps the spy alive after build() returns.
            auto applied = std::make_shared<QSignalSpy>(dialog, &ZqErrorPidWidget::changedErrorPidData);
            c.dialog.reset(dialog);
            c.red = dialog->ui.sbEmax;
            // Both error PID rows reach this branch; only the ending of the name picks the button,
            // so "error PID ok" presses OK.
            c.press = kind.endsWith("apply") ? static_cast<QAbstractButton *>(dialog->ui.pbApply)
                                             : dialog->ui.buttonBox->button(QDialogButtonBox::Ok);
            c.unwritten = [applied] { return applied->isEmpty(); };
        }
        return c;
    }

    // Outlives each Case, which is local to the test, so the drive and axis pointers captured in
    // unwritten stay usable until the last check.
    DriveDialogFixture m;
};

QTEST_MAIN(tst_ZqRefusedField)
#include "tst_zqrefusedfield.moc"
