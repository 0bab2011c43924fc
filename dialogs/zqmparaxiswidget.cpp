/*
 * Shows a parameter set in three kept-value boxes and rebuilds it on request, passing Vst through
 * untouched.
 */
#include "zqmparaxiswidget.h"

// The controller counts sixteen sub-steps per shown unit.
static constexpr double shownPerCount = 0.0625;

ZqMParAxisWidget::ZqMParAxisWidget(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    // Ties the kept values to their boxes, which getMPar() needs even if no set ever arrives.
    setMPar(mpar);
}

void ZqMParAxisWidget::setMPar(const ZqMParAxis &par)
{
    mpar = par;
    kAacc.show(ui.sbAacc, double(par.Aac), shownPerCount);
    kFmax.show(ui.sbFmax, double(par.Vma), shownPerCount);
    // The scale is negative: an Ade of -1600 shows as 100 and returns as -1600.
    kAdec.show(ui.sbAdec, double(par.Ade), -shownPerCount);
}

ZqMParAxis ZqMParAxisWidget::getMPar() const
{
    return ZqMParAxis(float(kAacc.value()), float(kAdec.value()), mpar.Vst, float(kFmax.value()));
}
