// Settings the configuration file keeps, the spindle state and its old
// correction table, the output-task table and the G-drives by letter.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqgdrive.h"
#include "zqm6xtable.h"
#include "zqmodulempg.h"
#include "zqmoduleplanner.h"
#include "zqpaths.h"
#include "zqtextform.h"

#include <QFile>

QString ZqGMachine::getPercentManualStr() const
{
    QStringList parts;
    for (double p : percentManualList)
        parts << ZqTextForm::exact(p, 'g', 6);
    return parts.join(QLatin1Char(','));
}

// Kept as written: the settings dialog shows the list in its own order.
bool ZqGMachine::setPercentManualStr(const QString &text)
{
    if (!percentManualProblem(text).isEmpty())
        return false;
    percentManualList.clear();
    for (const QString &part : text.split(QLatin1Char(',')))
        percentManualList << part.toDouble();
    return true;
}

void ZqGMachine::setSOut(float s)
{
    if (ZqModulePlanner *mp = planner())
        mp->setSOut(s);
}

// During a plasma run the spindle codes are output tasks of the program:
// only the state is kept.
void ZqGMachine::setStateSpindle(int state, int)
{
    spindleState = state;
    if (runGProgramFlag && m_GCode.state().typeCode == typePlasma)
        return;
    if (ZqModulePlanner *mp = planner()) {
        mp->setEnableSOut(state != 0 ? 1 : 0);
        setSOut(float(state * m_GCode.getValue('S')));
    }
}

QString ZqGMachine::correctSOut() const
{
    QStringList parts;
    for (const SCorrectSOut &c : sCorList)
        parts << QString::number(c.S, 'g', 6) << QString::number(c.corS, 'g', 6);
    return parts.join(QLatin1Char(','));
}

void ZqGMachine::setStringCorrectSOut(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    sCorList.clear();
    for (int i = 0; i + 1 < parts.size(); i += 2)
        sCorList << SCorrectSOut{parts[i].toFloat(), parts[i + 1].toFloat()};
}

// Written only when the operator edits the table, so a damaged file is
// only told of; nothing of it is taken.
bool ZqGMachine::loadM6XData()
{
    const QString file = m6xFile();
    if (!QFile::exists(file))
        return true;
    ZqFileProblem problem;
    ZqDataList read;
    if (!ZqM6XTable::read(file, &read, &problem) && !problem.isDamaged())
        problem = {0, tr("the file cannot be read")};
    if (problem.isDamaged()) {
        postMessage(ZqDamagedFile::report(file, problem), 0);
        return true;
    }
    QMutexLocker lock(&m6xMutex);
    m6xDataList = read;
    return true;
}

ZqMPG *ZqGMachine::getMPG() const
{
    auto *wheels = static_cast<ZqModuleMPG *>(module(ZqModule::typeMMPG));
    return wheels ? wheels->getMPG(0) : nullptr;
}

QList<ZqGDrive *> ZqGMachine::getGDrives() const
{
    QList<ZqGDrive *> list;
    for (const char *letter : {"X", "Y", "Z", "A", "B", "C"}) {
        for (ZqDrive *d : driveList) {
            auto *g = qobject_cast<ZqGDrive *>(d);
            if (g && g->getGName() == QLatin1String(letter)) {
                list << g;
                break;
            }
        }
    }
    return list;
}

ZqGDrive *ZqGMachine::getGDrive(const QString &gname) const
{
    for (ZqGDrive *g : getGDrives())
        if (g->getGName().toUpper() == gname.toUpper())
            return g;
    return nullptr;
}

ZqGPoint ZqGMachine::getMaskGPoint() const
{
    ZqGPoint mask;
    for (const char *letter : {"X", "Y", "Z", "A", "B", "C"})
        mask.set(QLatin1String(letter), getGDrive(QLatin1String(letter)) ? 1 : 0);
    return mask;
}
