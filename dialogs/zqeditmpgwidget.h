#pragma once

#include "ui_zqeditmpgwidget.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

class ZqEditIOWidget;
class ZqModuleEncoder;
class ZqModuleIOPut;
class ZqMPG;

// Edits the hand wheel's selector inputs, their coding, the enable output,
// the encoder, the direction and the pulses per turn. Shows every 100 ms
// which axis and multiplier the inputs select now. Writes nothing until the
// caller calls saveData().
class ZqEditMPGWidget : public QDialog
{
    Q_OBJECT

public:
    static constexpr int decodeMs = 100;
    // Binary coding reads only the first rows: in0..in2 select one of 7
    // axes, in0 and in1 one of 3 multipliers.
    static constexpr int binaryAxisRows = 3;
    static constexpr int binaryXRows = 2;

    ZqEditMPGWidget(ZqMPG *mpg, ZqModuleIOPut *ioModule, ZqModuleEncoder *encoderModule,
                    QWidget *parent = nullptr);

    // Every item goes to the hand wheel, also those not changed.
    void saveData();

    const QList<ZqEditIOWidget *> &axisRows() const { return inAxis; }
    const QList<ZqEditIOWidget *> &xRows() const { return inX; }

    Ui::ZqEditMPGWidget ui;

private slots:
    void updateIndexs();

private:
    void createInputs(ZqModuleIOPut *module);
    QList<ZqEditIOWidget *> createRows(ZqModuleIOPut *module, const unsigned char *numbers, int count,
                                       QCheckBox *binary, int binaryRows, QHBoxLayout *layout);
    unsigned char flagByte() const;
    static unsigned char decode(const QList<ZqEditIOWidget *> &rows, bool binary, int binaryRows);
    unsigned char encoderNumber() const;

    // The controller may drop its hand-wheel module while the dialog is open.
    QPointer<ZqMPG> mpg;
    QList<ZqEditIOWidget *> inAxis;
    QList<ZqEditIOWidget *> inX;
    QTimer decodeTimer;
};
