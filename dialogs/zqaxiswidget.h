#pragma once

#include "ui_zqaxiswidget.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class ZqAxis;

// The settings page of one controller axis: motor kind, pulse output,
// encoder, inputs with their stop actions, outputs, S-curve delay and, for a
// slave axis of a drive, its offset; it opens the PID and error-PID editors.
// The page writes to the axis only in saveDataAxis() and when an editor
// ends with OK.
class ZqAxisWidget : public QDialog
{
    Q_OBJECT

public:
    ZqAxisWidget(ZqAxis *axis, bool slave, double offset, QWidget *parent = nullptr);

    void setShowButtonDialog(bool show) { ui.buttonBox->setVisible(show); }
    ZqAxis *getAxis() const { return axis; }
    // Spindle mode offers the spindle motor kind only.
    void setEditSpindle(bool spindle);
    // Writes the page to the axis; the writes the axis refused, by name.
    QStringList saveDataAxis();
    bool isUniqueInputs() const;
    bool isUniqueOutputs() const;

    int getIndexInALM() const { return indexOf(ui.editInALM); }
    int getIndexInPEL() const { return indexOf(ui.editInPEL); }
    int getIndexInMEL() const { return indexOf(ui.editInMEL); }
    int getIndexInORG() const { return indexOf(ui.editInORG); }
    int getIndexOutENB() const { return indexOf(ui.editOutENB); }
    int getIndexOutRALM() const { return indexOf(ui.editOutRALM); }
    int getActInALM() const { return ui.cbActInALM->currentIndex(); }
    int getActInPEL() const { return ui.cbActInPEL->currentIndex(); }
    int getActInMEL() const { return ui.cbActInMEL->currentIndex(); }
    int getActInORG() const { return ui.cbActInORG->currentIndex(); }
    double getOffset() const;
    double geDelaytSCurveMs() const { return ui.sbDelaySCurveMs->value(); }
    // The motor kind chosen; the stored one while it is not offered.
    int typeMotor() const;

    Ui::ZqAxisWidget ui;

public slots:
    void accept() override;
    void setUnit(const QString &unit);
    void setStepSize(double stepsize);
    void setFminutes(bool minutes) { fminutes = minutes; }

private slots:
    void onEditParSMPlus();
    void onEditPid();
    void onEditErrorPid();
    void updateTypeMotor(int);

private:
    static int indexOf(const ZqEditIOWidget *row) { return row->isChecked() ? row->value() : 0; }
    void bindInputs();
    void bindOutputs();
    void onInputToggled(QComboBox *action, bool on, int actionOn);
    QString title() const;
    // The axis is gone: the operator is told, nothing is written.
    bool refusedWithoutAxis();

    // The controller may drop its axis module while the page is open.
    QPointer<ZqAxis> axis;
    int axisIndex = 0;
    bool slave = false;
    bool fminutes = false;
    double stepSize = 1.0;
    QString unit = QStringLiteral("1");
};
