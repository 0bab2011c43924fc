#include "zqdrivewidget.h"

#include "zqaxiswidget.h"
#include "zqdoublespinbox.h"
#include "zqenternum.h"
#include "zqpamlistwidget.h"
#include "zqplainbox.h"
#include "zqrefusedfield.h"
#include "zqrefusedwrites.h"

#include <QKeyEvent>
#include <QMessageBox>

namespace {

// The controller counts sixteen sub-steps per step.
constexpr double countsPerStep = 0.0625;
// "ratio A/B" starts from this many steps.
constexpr double ratioSteps = 1000;

double unitsPerStep(int type, double a, double b)
{
    switch (type) {
    case ZqDriveDim::stepsPerUnit: return 1 / a;
    case ZqDriveDim::unitsPerStep: return a;
    case ZqDriveDim::unitsPerSteps: return a / b;
    default: return 1;
    }
}

} // namespace

ZqDriveWidget::ZqDriveWidget(ZqDrive *edited, QWidget *parent) : QDialog(parent), drive(edited)
{
    dim = drive->getDim();
    ui.setupUi(this);
    openedAxes = drive->getIndexModuleAxisStr();
    ui.lineEditAxis->setText(openedAxes);

    pamList = new ZqPamListWidget(drive, this);
    connect(this, &ZqDriveWidget::changedUnit, pamList, &ZqPamListWidget::setUnit);
    ui.tabWidget->addTab(pamList, tr("motion parametrs"));

    ui.cbTypeDim->addItems(tr("step on size,one step size,ratio A/B").split(QLatin1Char(',')));
    ui.cbTypeDim->setCurrentIndex(dim.type);
    kDimA.show(ui.sbDimA, dim.A);
    kDimB.show(ui.sbDimB, dim.B);
    updateCBDimm(dim.type);
    connect(ui.cbTypeDim, qOverload<int>(&QComboBox::activated), this, &ZqDriveWidget::updateCBDimm);

    showDrive();
    connect(ui.comboBoxLogicFind, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZqDriveWidget::updateFindLogic);
    connect(ui.pbCorrectStepSize, &QPushButton::clicked, this, &ZqDriveWidget::onCorrectStepSize);
    connect(ui.cbTypeDrive, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZqDriveWidget::updateUnit);
    connect(ui.pbVerError, &QPushButton::clicked, this, &ZqDriveWidget::onVerifyError);
    connect(ui.pbApplyAxis, &QPushButton::clicked, this, &ZqDriveWidget::updateTabAxis);
    connect(ui.lineEditAxis, &QLineEdit::textChanged, ui.pbApplyAxis, [this] { ui.pbApplyAxis->setEnabled(true); });
    connect(ui.sbBackDist, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ZqDriveWidget::updateF2);
    connect(ui.cbBackFind, &QCheckBox::toggled, this, &ZqDriveWidget::updateBackFind);
    connect(ui.tabWidget, &QTabWidget::currentChanged, this, &ZqDriveWidget::updateItemsFindLogic);
    connect(ui.tabWidget, &QTabWidget::currentChanged, this, &ZqDriveWidget::boundSpeeds);
    // A page is a dialog of its own: Return and Escape in it would press its
    // buttons or hide it inside the tab.
    connect(ui.tabWidget, &QTabWidget::currentChanged, this,
            [this](int index) {
                if (QWidget *page = ui.tabWidget->widget(index))
                    page->installEventFilter(this);
            });
    pamList->installEventFilter(this);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &ZqDriveWidget::accept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setModal(true);
    setWindowTitle(tr("Edit Drive: ") + drive->getName());

    updateF2();
    updateUnit();
    // The drive keeps its axes: binding them again would switch the drive off
    // and reset its axes just for opening the dialog.
    buildAxisPages();
    updateItemsFindLogic();
    updateFindLogic();
    selectDriveLogic();
}

void ZqDriveWidget::showDrive()
{
    kPLIM.show(ui.sbPLIM, drive->maxPosition());
    kMLIM.show(ui.sbMLIM, drive->minPosition());
    kOrgSize.show(ui.sbOrgSize, drive->getOrgSize());
    kBackFindPosition.show(ui.sbBackFindPosition, drive->getHomePosition());
    kOrgPosition.show(ui.sbOrgPosition, drive->getOrgPosition());
    showFeeds();
    ui.cbTypeDrive->setCurrentIndex(drive->getType());
    kBackDist.show(ui.sbBackDist, drive->getBackDistFind());
    kFreeDist.show(ui.sbFreeDist, drive->getFreeDistFind());
    ui.gbLimit->setChecked(!drive->isFlag(DRF_INF));
    kSafeTimeout.show(ui.sbSafeTimeout, drive->getSafeAutoTimeout());
}

// Edits in the feed fields are dropped.
void ZqDriveWidget::showFeeds()
{
    const double scale = fminutes ? 60 : 1;
    kVfind1.show(ui.sbVfind1, drive->getFeedVFind1(), scale);
    kVfind2.show(ui.sbVfind2, drive->getFeedVFind2(), scale);
    kVback.show(ui.sbVback, drive->getFeedVBack(), scale);
}

void ZqDriveWidget::updateUnit()
{
    unit = ui.cbTypeDrive->currentIndex() != ZqDrive::Linear ? tr(" gr") : tr(" mm");
    for (QDoubleSpinBox *box : {ui.sbBackFindPosition, ui.sbOrgPosition, ui.sbOrgSize, ui.sbMLIM, ui.sbPLIM})
        box->setSuffix(unit);
    setFminutes(fminutes);
    emit changedUnit(unit);
}

void ZqDriveWidget::setFminutes(bool minutes)
{
    if (minutes != fminutes) {
        fminutes = minutes;
        showFeeds();
        pamList->setFminutes(minutes);
        for (ZqAxisWidget *page : qAsConst(axisPages))
            page->setFminutes(minutes);
    }
    const QString suffix = unit + QLatin1Char('/') + (fminutes ? tr("m") : tr("s"));
    for (QDoubleSpinBox *box : {ui.sbVfind1, ui.sbVfind2, ui.sbVback})
        box->setSuffix(suffix);
    boundSpeeds();
}

// A search faster than the axes go runs into the switch at full speed and
// overshoots it: every speed of the main tab stays within the drive's top
// speed, as the profile page holds it now.
void ZqDriveWidget::boundSpeeds()
{
    const double top = pamList->topSpeed() * (fminutes ? 60 : 1);
    const QString what = tr("the maximum speed of the drive's motion profile \"main\"");
    for (ZqDoubleSpinBox *box : {ui.sbVfind1, ui.sbVfind2, ui.sbVback})
        box->setCeiling(top, what);
}

// ---- step size -------------------------------------------------------------

void ZqDriveWidget::refreshDim()
{
    dim.A = kDimA.value();
    dim.B = dim.type == ZqDriveDim::unitsPerSteps ? kDimB.value() : 1;
    renewStepSize();
}

void ZqDriveWidget::renewStepSize()
{
    dim.unitsPerStepValue = unitsPerStep(dim.type, dim.A, dim.B);
    if (dim.kGear > 0)
        dim.stepSize = double(dim.kGear) * dim.unitsPerStepValue * countsPerStep;
}

double ZqDriveWidget::stepSizeFromFields() const
{
    const int type = ui.cbTypeDim->currentIndex();
    if (type < ZqDriveDim::stepsPerUnit || type > ZqDriveDim::unitsPerSteps)
        return 1;
    return unitsPerStep(type, kDimA.value(), kDimB.value()) * countsPerStep;
}

// A new definition shows the same units per step.
void ZqDriveWidget::updateCBDimm(int index)
{
    refreshDim();
    const bool known = index >= ZqDriveDim::stepsPerUnit && index <= ZqDriveDim::unitsPerSteps;
    if (known && index != dim.type) {
        const double u = dim.unitsPerStepValue;
        switch (index) {
        case ZqDriveDim::stepsPerUnit: dim.A = 1 / u; dim.B = 1; break;
        case ZqDriveDim::unitsPerStep: dim.A = u; dim.B = 1; break;
        default: dim.B = ratioSteps; dim.A = u * ratioSteps; break;
        }
        dim.type = ZqDriveDim::typeDim(index);
        renewStepSize();
    }
    ui.sbDimB->setVisible(index == ZqDriveDim::unitsPerSteps);
    kDimA.show(ui.sbDimA, dim.A);
    kDimB.show(ui.sbDimB, dim.B);
}

void ZqDriveWidget::onCorrectStepSize()
{
    ZqEnterNum ask(this);
    ask.ui.doubleSpinBox->setRange(0.1, 999999);
    ask.ui.doubleSpinBox->setValue(90);
    ask.ui.label->setText(tr("Enter real distance(measure)"));
    if (ask.exec() != QDialog::Accepted)
        return;
    const double real = ask.ui.doubleSpinBox->value();
    ask.ui.label->setText(tr("Enter calc distance(display)"));
    if (ask.exec() != QDialog::Accepted)
        return;
    const double shown = ask.ui.doubleSpinBox->value();
    dim.type = ZqDriveDim::typeDim(ui.cbTypeDim->currentIndex());
    refreshDim();
    // More steps per unit make the real move longer; more units per step shorter.
    const double factor = dim.type == ZqDriveDim::stepsPerUnit ? shown / real : real / shown;
    kDimA.show(ui.sbDimA, kDimA.value() * factor);
}

// ---- axis pages ------------------------------------------------------------

void ZqDriveWidget::updateTabAxis()
{
    if (refuseWhileHoming(tr("The axes are not bound.")))
        return;
    const QString problem = drive->bindingProblem(ui.lineEditAxis->text());
    if (!problem.isEmpty()) {
        ZqRefusedWrites::tell(this, windowTitle(), tr("The axes are not bound.") + QLatin1Char(' ') + problem);
        return;
    }
    drive->setIndexModuleAxisStr(ui.lineEditAxis->text());
    buildAxisPages();
}

void ZqDriveWidget::buildAxisPages()
{
    for (ZqAxisWidget *page : qAsConst(axisPages)) {
        ui.tabWidget->removeTab(ui.tabWidget->indexOf(page));
        page->deleteLater();
    }
    axisPages.clear();
    const double stepSize = stepSizeFromFields();
    const QList<ZqAxis *> axes = drive->getAxisList();
    for (int i = 0; i < axes.size(); ++i) {
        auto *page = new ZqAxisWidget(axes.at(i), i != 0, drive->getOfstSlaveAxis(i), this);
        page->setStepSize(stepSize);
        page->setUnit(unit);
        page->setFminutes(fminutes);
        ui.tabWidget->insertTab(i + 1, page, QStringLiteral("Axis-") + QString::number(axes.at(i)->getIndex()));
        connect(this, &ZqDriveWidget::changedUnit, page, &ZqAxisWidget::setUnit);
        page->installEventFilter(this);
        axisPages << page;
    }
    ui.sbSafeTimeout->setEnabled(axisPages.size() >= 2);
    ui.pbApplyAxis->setEnabled(false);
}

// ---- saving ----------------------------------------------------------------

bool ZqDriveWidget::refuseWhileHoming(const QString &what)
{
    if (!drive->isFlag(DRF_AUTO))
        return false;
    QMessageBox::warning(this, windowTitle(), tr("The drive runs a homing sequence.") + QLatin1Char(' ') + what);
    return true;
}

QStringList ZqDriveWidget::saveDataDrive()
{
    // A running search reads these settings at every step.
    if (drive->isFlag(DRF_AUTO))
        return {tr("all settings: the drive runs a homing sequence")};
    QStringList refused;
    drive->setKGear(1);
    if (!drive->setDimension(ZqDriveDim::typeDim(ui.cbTypeDim->currentIndex()), kDimA.value(), kDimB.value()))
        refused << tr("Step size");
    auto logic = ZqDrive::typeLogiFind(currentLogic());
    if (ui.sbBackFindPosition->isEnabled())
        logic = ZqDrive::addHomeLogicFindPos(logic);
    if (!drive->setLogicFindPos(logic))
        refused << tr("Find position");
    drive->setOrgSize(kOrgSize.value());
    drive->setHomePosition(kBackFindPosition.value());
    drive->setOrgPosition(kOrgPosition.value());
    const double find1 = kVfind1.value();
    const double find2 = kVfind2.value();
    if (!(find1 > 0))
        refused << tr("Find 1");
    if (!(find2 > 0))
        refused << tr("Find 2");
    drive->setFindFeeds(find1, find2, kVback.value());
    drive->setFindDistances(kBackDist.value(), kFreeDist.value());
    drive->setType(ZqDrive::typeDrive(ui.cbTypeDrive->currentIndex()));
    drive->setTruPosition(false);
    drive->setEndless(!ui.gbLimit->isChecked());
    drive->setDisableSoftLimit(true);
    if (!drive->setMinMaxPosition(kMLIM.value(), kPLIM.value()))
        refused << tr("Limits");
    if (!drive->setSafeAutoTimeout(int(kSafeTimeout.value())))
        refused << tr("safe timeout");
    return refused;
}

void ZqDriveWidget::accept()
{
    // Its pages too: nothing is saved while any field holds a refused entry.
    boundSpeeds();
    if (ZqRefusedField::stopsWrite(this))
        return;
    // The checks of the profile page's own Save, with the feeds as they will be.
    const QString profiles = pamList->refusal(kVfind1.value(), kVfind2.value(), kVback.value());
    if (!profiles.isEmpty()) {
        ui.tabWidget->setCurrentWidget(pamList);
        ZqPlainBox::ask(this, QMessageBox::Warning, windowTitle(),
                        profiles + QLatin1Char('\n') + tr("Nothing was written: correct the profile or cancel."));
        return;
    }
    const QString errors = verifyError();
    if (!errors.isEmpty()) {
        showVerification(errors);
        return;
    }
    if (refuseWhileHoming(tr("Nothing was saved; save again when it has ended.")))
        return;
    QStringList refused = saveDataDrive();
    int place = 0;
    for (int i = 1; i < ui.tabWidget->count(); ++i) {
        QWidget *page = ui.tabWidget->widget(i);
        if (auto *axisPage = qobject_cast<ZqAxisWidget *>(page)) {
            if (place <= 3)
                drive->setOffsetAxis(uchar(place), axisPage->getOffset());
            ++place;
            axisPage->setStepSize(drive->getStepSize());
            for (const QString &setting : axisPage->saveDataAxis())
                refused << ui.tabWidget->tabText(i) + QStringLiteral(": ") + setting;
        } else if (auto *dialog = qobject_cast<QDialog *>(page)) {
            dialog->accept();
        }
    }
    if (!refused.isEmpty()) {
        ZqRefusedWrites::warn(this, drive->getName(), refused);
        return;
    }
    QDialog::accept();
}

// What "apply" bound is not kept unless the dialog is saved.
void ZqDriveWidget::reject()
{
    if (drive->getIndexModuleAxisStr() != openedAxes)
        drive->setIndexModuleAxisStr(openedAxes);
    QDialog::reject();
}

// ---- keys ------------------------------------------------------------------

void ZqDriveWidget::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

bool ZqDriveWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QDialog *>(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
