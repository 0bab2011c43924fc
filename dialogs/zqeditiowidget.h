#pragma once

#include "ui_zqeditiowidget.h"
#include "zqmodule.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QMenu;
class ZqAxis;
class ZqEncoder;
class ZqIOPut;
class ZqPWM;

// One row that selects an element of a controller module by its index: an
// enable check box, a label button with the element's quick actions and the
// index spin box. A digital input or output shows its live state in the
// spin box's colour, and an input row can latch the next input that changes.
// The row writes nothing to an element except through its actions.
class ZqEditIOWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 50;
    static const QString latchStyle;
    static const QString activeStyle;

    explicit ZqEditIOWidget(QWidget *parent = nullptr);

    // Binds the row to a module's inputs (input) or outputs; null hides it.
    void setModule(ZqModule *module, bool input);
    void setLabel(const QString &text) { ui.label->setText(text); }
    // An index above the spin box's range shows its minimum.
    void setValue(int index);
    int value() const { return ui.spinBox->value(); }

    ZqIOPut *getIOPut() const;
    ZqEncoder *getEncoder() const;
    ZqPWM *getPWM() const;
    ZqAxis *getAxis() const;
    bool isEnable() const { return module; }
    bool isChecked() const { return ui.checkBox->isChecked() && module; }
    QAbstractButton *getButton() const { return ui.checkBox; }
    bool isLatching() const { return latch; }
    // The quick actions of the selected element; null when there are none
    // (no module, the row unchecked, no element at the index).
    QMenu *createMenu();

    Ui::ZqEditIOWidget ui;

signals:
    void toggle(bool checked);

private slots:
    void update();
    void togInvers();
    void onActEditAxis();
    void onActTogInvers();
    void onActLatchInput();
    void onActResetEncoder();
    void onActSetFreq();
    void onActDefInvers();
    void setLatchInput(int index);
    void onPBClicked();

public slots:
    void setCheckable(bool enable);
    void setChecked(bool check);

private:
    int kind() const;
    void setSpinStyle(const QString &style);
    void bindRange(int minimum, int count, const QString &label);
    void addInvers(QMenu *menu, bool inverted);

    QPointer<ZqModule> module;
    bool input = false;
    bool latch = false;
    QTimer refresh;
};
