// Script methods of MACHINE whose machine work is still being built: each
// one does nothing, answers "no" and says so in the debug log. A method
// moves out of this file when its work lands.
#include "zqgmachine.h"

#include "zqlogmachine.h"

namespace {
void notYet(const char *method)
{
    qCWarning(lcMachine) << "MACHINE." << method << "is not available yet";
}
}

// Probing and the latched positions.
bool ZqGMachine::isProbe(bool) const { notYet("isProbe"); return false; }
double ZqGMachine::getProbe(const QString &, bool) const { notYet("getProbe"); return 0; }
double ZqGMachine::getProbeSC(const QString &, bool) const { notYet("getProbeSC"); return 0; }
double ZqGMachine::getStopPos(const QString &) const { notYet("getStopPos"); return 0; }
double ZqGMachine::getStopPosSC(const QString &) const { notYet("getStopPosSC"); return 0; }
double ZqGMachine::getPausePos(const QString &) const { notYet("getPausePos"); return 0; }
double ZqGMachine::getPausePosSC(const QString &) const { notYet("getPausePosSC"); return 0; }
void ZqGMachine::clearGProbe() { notYet("clearGProbe"); }
void ZqGMachine::addGProbeXY(double, double, double, double, double, double) { notYet("addGProbeXY"); }
void ZqGMachine::addGProbeZ(double, double, double, double, double) { notYet("addGProbeZ"); }
void ZqGMachine::runGProbe() { notYet("runGProbe"); }
bool ZqGMachine::isCompleteGProbe(int) const { notYet("isCompleteGProbe"); return false; }
bool ZqGMachine::isActivGProbe(int) const { notYet("isActivGProbe"); return false; }
double ZqGMachine::getGProbe(int, const QString &) const { notYet("getGProbe"); return 0; }
double ZqGMachine::getGProbeSC(int, const QString &) const { notYet("getGProbeSC"); return 0; }
