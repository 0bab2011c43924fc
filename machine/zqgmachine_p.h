#pragma once

// What only the machine's own sources see of it: its helper types and its
// collaborators.
#include "zqgmachine.h"
#include "zqmachineconfig.h"
#include "zqprobing.h"

#include <QDeadlineTimer>
#include <QString>

// A command line waiting for translation, with the runGCode call it came from.
struct ZqGMachine::CommandLine
{
    QString text;
    quint32 call = 0;
    // A sub-program's line whose call's lines follow it.
    bool callExpanded = false;
};

struct ZqGMachine::PlannerAxis
{
    QString letter;
    double scale = 1;
    quint8 entry = 255;   // 255: no controller axis
};

// A jog step waiting for its drive's position read at rest.
struct ZqGMachine::HeldJog
{
    ZqDrive *drive;
    double IncDec;
    double step;
    bool track;
    QDeadlineTimer deadline;
};
