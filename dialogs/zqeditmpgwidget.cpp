/*
 * Shows a hand wheel's settings in rows of input selectors and turns the controls back into its
 * numbers and flag byte. The constructor reads the wheel once; after that a timer decodes the rows
 * as they stand in the dialog, so the labels follow unsaved edits. saveData() collects the same
 * rows and writes them in one go. The position of a row in its list is its input number, and
 * decoding, display and saving all rely on that.
 */
#include "zqeditmpgwidget.h"

#include "zqeditiowidget.h"
#include "zqioput.h"
#include "zqmoduleencoder.h"
#include "zqmoduleioput.h"
#include "zqmpg.h"
#include "zqrefusedwrites.h"

ZqEditMPGWidget::ZqEditMPGWidget(ZqMPG *mpg, ZqModuleIOPut *ioModule, ZqModuleEncoder *encoderModule,
                                 QWidget *parent)
    : QDialog(parent), mpg(mpg)
{
    ui.setupUi(this);
    // The wheel must exist while the constructor runs; saveData() tests the pointer again.
    const quint8 flag = mpg->getFlag();
    createInputs(ioModule);
    // After the rows exist, so that the rows binary coding leaves out start disabled.
    ui.cbInAbianry->setChecked(flag & ZqMPG::flagAxisBinary);
    ui.cbInXbianry->setChecked(flag & ZqMPG::flagXBinary);

    ui.editOutENB->setModule(ioModule, false);
    ui.editOutENB->setLabel(QStringLiteral("outENB"));
    ui.editOutENB->setValue(mpg->getOutENB());
    ui.editInV->setModule(ioModule, true);
    ui.editInV->setLabel(QStringLiteral("inV"));
    ui.editInV->setValue(mpg->getInVmode());
    ui.editInV->setCheckable(false);

    // The flags say that the host makes the choice, while a checked box says that the inputs do,
    // so the sense is inverted here and again in flagByte().
    ui.gbInA->setChecked(!(flag & ZqMPG::flagAxisByHost));
    ui.gbInX->setChecked(!(flag & ZqMPG::flagXByHost));
    ui.gbInV->setChecked(!(flag & ZqMPG::flagVmodeByHost));
    ui.cbInv->setChecked(flag & ZqMPG::flagInvDir);
    ui.gbInA->setTitle(ui.gbInA->title() + QStringLiteral(" (Axis)"));
    ui.gbInX->setTitle(ui.gbInX->title() + QStringLiteral(" (X1,X..)"));
    ui.gbInV->setTitle(ui.gbInV->title() + QStringLiteral(" (Vmode)"));

    ui.encoder->setModule(encoderModule, true);
    ui.encoder->setValue(mpg->getEncoder());
    ui.sbPulses->setValue(mpg->getPulses());

    connect(&decodeTimer, &QTimer::timeout, this, &ZqEditMPGWidget::updateIndexs);
    decodeTimer.start(decodeMs);
    setWindowTitle(tr("Edit MPG: ") + QString::number(mpg->getIndex()));
}

void ZqEditMPGWidget::createInputs(ZqModuleIOPut *module)
{
    unsigned char axis[ZqMPG::axisInputs];
    unsigned char x[ZqMPG::xInputs];
    for (int i = 0; i < ZqMPG::axisInputs; ++i)
        axis[i] = mpg->getInAxis(i);
    for (int i = 0; i < ZqMPG::xInputs; ++i)
        x[i] = mpg->getInX(i);
    inAxis = createRows(module, axis, ZqMPG::axisInputs, ui.cbInAbianry, binaryAxisRows, ui.layoutInA);
    inX = createRows(module, x, ZqMPG::xInputs, ui.cbInXbianry, binaryXRows, ui.layoutInX);
}

// Placed highest first, like the digits of a binary number.
QList<ZqEditIOWidget *> ZqEditMPGWidget::createRows(ZqModuleIOPut *module, const unsigned char *numbers,
                                                    int count, QCheckBox *binary, int binaryRows,
                                                    QHBoxLayout *layout)
{
    QList<ZqEditIOWidget *> rows;
    for (int i = 0; i < count; ++i) {
        auto *row = new ZqEditIOWidget(this);
        row->setModule(module, true);
        row->setLabel(QStringLiteral("in") + QString::number(i));
        row->setValue(numbers[i]);
        // With three binary rows, in3 and above are disabled while the coding is on. Passing the
        // row as context ends the connection when the row is destroyed.
        if (i >= binaryRows)
            connect(binary, &QCheckBox::toggled, row, [row](bool on) { row->setEnabled(!on); });
        rows << row;
    }
    // Only the placement is reversed; the list keeps in0 first.
    for (int i = count - 1; i >= 0; --i)
        layout->addWidget(rows.at(i));
    return rows;
}

// Binary: the sum of the active rows' weights; one input per choice: the
// highest active row. Rows that binary coding does not read count for nothing.
unsigned char ZqEditMPGWidget::decode(const QList<ZqEditIOWidget *> &rows, bool binary, int binaryRows)
{
    // With in0 and in2 active, binary coding gives 1 + 4 = 5, and one input per choice gives 3,
    // because the later row overwrites the earlier. No active row gives 0.
    unsigned char value = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (binary && i >= binaryRows)
            break;
        const ZqEditIOWidget *row = rows.at(i);
        // An unchecked row, or one with no element at its index, counts as inactive.
        const ZqIOPut *input = row->isChecked() ? row->getIOPut() : nullptr;
        if (!input || !input->isNow())
            continue;
        value = binary ? quint8(value + (1 << i)) : quint8(i + 1);
    }
    return value;
}

void ZqEditMPGWidget::updateIndexs()
{
    const unsigned char axis = decode(inAxis, ui.cbInAbianry->isChecked(), binaryAxisRows);
    const unsigned char x = decode(inX, ui.cbInXbianry->isChecked(), binaryXRows);
    // Axis 0 means that no axis is selected and shows as "off"; the multiplier is shown as a
    // number even when it is 0.
    ui.labelA->setText(axis ? QString::number(axis) : QStringLiteral("off"));
    ui.labelX->setText(QStringLiteral("XE%1").arg(x));
}

// -1 is "none"; a row bound to no module (no encoder module) is "none" too,
// never the element 0 its idle spin box shows.
unsigned char ZqEditMPGWidget::encoderNumber() const
{
    // The sign is tested before the cast, as -1 would become 255 in a quint8.
    const int value = ui.encoder->value();
    return ui.encoder->isEnable() && value >= 0 ? quint8(value) : ZqMPG::noEncoder;
}

unsigned char ZqEditMPGWidget::flagByte() const
{
    // The byte is built from zero, so each bit in it comes from one of these six boxes.
    unsigned char flag = 0;
    if (ui.cbInv->isChecked())
        flag |= ZqMPG::flagInvDir;
    if (ui.cbInAbianry->isChecked())
        flag |= ZqMPG::flagAxisBinary;
    if (ui.cbInXbianry->isChecked())
        flag |= ZqMPG::flagXBinary;
    if (!ui.gbInA->isChecked())
        flag |= ZqMPG::flagAxisByHost;
    if (!ui.gbInX->isChecked())
        flag |= ZqMPG::flagXByHost;
    if (!ui.gbInV->isChecked())
        flag |= ZqMPG::flagVmodeByHost;
    return flag;
}

void ZqEditMPGWidget::saveData()
{
    if (!mpg) {
        ZqRefusedWrites::warn(this, windowTitle(), {ZqRefusedWrites::moduleGone()});
        return;
    }
    unsigned char axis[ZqMPG::axisInputs];
    unsigned char x[ZqMPG::xInputs];
    // Rows disabled by binary coding are written too, so their numbers are kept for when the
    // coding is switched off.
    for (int i = 0; i < ZqMPG::axisInputs; ++i)
        axis[i] = quint8(inAxis.at(i)->value());
    for (int i = 0; i < ZqMPG::xInputs; ++i)
        x[i] = quint8(inX.at(i)->value());
    mpg->setInAxis(axis, ZqMPG::axisInputs);
    mpg->setInX(x, ZqMPG::xInputs);
    mpg->setOutENB(quint8(ui.editOutENB->value()));
    mpg->setInVmode(quint8(ui.editInV->value()));
    mpg->setFlag(flagByte());
    mpg->setEncoder(encoderNumber());
    mpg->setPulses(quint16(ui.sbPulses->value()));
}
