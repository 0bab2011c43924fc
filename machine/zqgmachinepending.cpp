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

// Manual motion, overrides, positions, spindle and PWM outputs.
void ZqGMachine::plusPercentManual() { notYet("plusPercentManual"); }
void ZqGMachine::minusPercentManual() { notYet("minusPercentManual"); }
void ZqGMachine::setPercentF(double) { notYet("setPercentF"); }
void ZqGMachine::setPercentS(double) { notYet("setPercentS"); }
bool ZqGMachine::setFantidive(float) { notYet("setFantidive"); return false; }
void ZqGMachine::setDisableInReadySpindle(bool) { notYet("setDisableInReadySpindle"); }
float ZqGMachine::getCurFxyz() const { notYet("getCurFxyz"); return 0; }
float ZqGMachine::getCurSOut() const { notYet("getCurSOut"); return 0; }
void ZqGMachine::setEnableOutPWM(int, bool) { notYet("setEnableOutPWM"); }
bool ZqGMachine::isEnableOutPWM(int) const { notYet("isEnableOutPWM"); return false; }
void ZqGMachine::setOutPWMFreq(int, double) { notYet("setOutPWMFreq"); }
void ZqGMachine::setOutPWMK(int, double) { notYet("setOutPWMK"); }
void ZqGMachine::setOutPWMTp(int, double) { notYet("setOutPWMTp"); }
double ZqGMachine::getOutPWMFreq(int) const { notYet("getOutPWMFreq"); return 0; }
double ZqGMachine::getOutPWMK(int) const { notYet("getOutPWMK"); return 0; }
double ZqGMachine::getOutPWMTp(int) const { notYet("getOutPWMTp"); return 0; }
void ZqGMachine::setCurPositionSC(const QString &, double) { notYet("setCurPositionSC"); }
double ZqGMachine::getCurPositionSC(const QString &) const { notYet("getCurPositionSC"); return 0; }
void ZqGMachine::setCurPositionSCT(const QString &, double) { notYet("setCurPositionSCT"); }
double ZqGMachine::getCurPositionSCT(const QString &) const { notYet("getCurPositionSCT"); return 0; }
void ZqGMachine::setCurPosition(const QString &, double) { notYet("setCurPosition"); }
double ZqGMachine::getCurPosition(const QString &) const { notYet("getCurPosition"); return 0; }
QString ZqGMachine::getCurPositionStr() const { notYet("getCurPositionStr"); return QString(); }
void ZqGMachine::setTruPositionDrive(const QString &, bool) { notYet("setTruPositionDrive"); }
bool ZqGMachine::isActivDrive(const QString &) const { notYet("isActivDrive"); return false; }
bool ZqGMachine::isTruPositionDrives() const { notYet("isTruPositionDrives"); return false; }
bool ZqGMachine::isTruPositionGDrives() const { notYet("isTruPositionGDrives"); return false; }
bool ZqGMachine::initGDrives() { notYet("initGDrives"); return false; }
bool ZqGMachine::goGDriveManual(const QString &, double, float) { notYet("goGDriveManual"); return false; }
QString ZqGMachine::getNameGDrive(const QString &) const { notYet("getNameGDrive"); return QString(); }
void ZqGMachine::setIndexLastMovElementProgram(uint) { notYet("setIndexLastMovElementProgram"); }

// Run control.
void ZqGMachine::stopGProgram() { notYet("stopGProgram"); }
bool ZqGMachine::loadGProgram(const QString &, bool) { notYet("loadGProgram"); return false; }
void ZqGMachine::setPause(bool) { notYet("setPause"); }
void ZqGMachine::startMov() { notYet("startMov"); }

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
