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

// Run control.
void ZqGMachine::stopGProgram() { notYet("stopGProgram"); }
bool ZqGMachine::loadGProgram(const QString &, bool) { notYet("loadGProgram"); return false; }
void ZqGMachine::setPause(bool) { notYet("setPause"); }
void ZqGMachine::startMov() { notYet("startMov"); }
