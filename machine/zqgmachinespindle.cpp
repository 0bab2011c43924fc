// The spindle through the planner, its speed table calibrated from the
// running spindle, the PWM outputs, and the table of output-task numbers.
#include "zqgmachine_p.h"

#include "taviro.h"
#include "zqmodulempg.h"
#include "zqmoduleplanner.h"
#include "zqmodulepwm.h"
#include "zqmodulespindle.h"
#include "zqm6xtable.h"
#include "zqpaths.h"
#include "zqpwm.h"
#include "zqspindle.h"
#include "zqspindledata.h"

#include <QDir>
#include <QLocale>
#include <QMutexLocker>

#include <algorithm>

// Null both without a planner and when the planner gives no spindle, so callers test one pointer
// for the two cases.
ZqSpindle *ZqGMachine::plannerSpindle() const
{
    ZqModulePlanner *mp = planner();
    return mp ? mp->getSpindle() : nullptr;
}

// Reads the input side of the speed table, the S value, not the output it is turned into; 0 also
// stands for no spindle.
float ZqGMachine::getCurSOut() const
{
    const ZqSpindle *spindle = plannerSpindle();
    return spindle ? spindle->getInValue() : 0;
}

// A feed per minute, sent as main XYZ counts per second.
bool ZqGMachine::setFantidive(float f)
{
    ZqModulePlanner *mp = planner();
    // Per minute becomes per second, then length becomes counts: f = 600 at 0.01 per count gives
    // 600 / 60 / 0.01 = 1000.
    return mp && mp->setFAntidive(float(f / 60 / correction.getMainDimXYZ()));
}

void ZqGMachine::setDisableInReadySpindle(bool disable)
{
    // The cast relies on module() returning the class that belongs to the type asked for; a null
    // passes through it unchanged.
    auto *spindles = static_cast<ZqModuleSpindle *>(module(ZqModule::typeMSpindle));
    if (ZqSpindle *spindle = spindles ? spindles->getSpindle(0) : nullptr)
        spindle->setDisableInReady(disable);
}

// Then the override goes back to 100 %: the output it produced is now the
// table's own value for this S. Rows stay in ascending order of S.
void ZqGMachine::addCurrentSCor()
{
    ZqSpindle *spindle = plannerSpindle();
    if (!spindle)
        return;
    // The edits go into a local list and reach the spindle only through setDataList() at the end,
    // so a refused call leaves the table as it was.
    QList<ZqSpindleData> table = spindle->getDataList();
    const QString refused = tr("Error setting correction S output spindle.");
    const auto shortest = [](float v) { return QString::number(double(v), 'g', QLocale::FloatingPointShortest); };
    // This check comes first because first() and last() below need a table that is not empty.
    if (table.size() < 2) {
        emit sendMessage(this, refused + tr("At least 2 points must be set in the settings."), 0);
        return;
    }
    // Held as float, the type that goes into a new row, so the same programmed S finds its earlier
    // row by exact comparison.
    const float S = float(m_GCode.getValue('S'));
    // Both ends are allowed: in a table from 1000 to 24000, S = 24000 passes and 24001 is refused.
    // A correction therefore never widens the range.
    if (S > table.last().inValue) {
        emit sendMessage(this, refused + tr("The current value of S is above the maximum.") + QStringLiteral("Smax=")
                                   + shortest(table.last().inValue),
                         0);
        return;
    }
    if (table.first().inValue > S) {
        emit sendMessage(this, refused + tr("The current value of S is below the minimum.") + QStringLiteral("Smin=")
                                   + shortest(table.first().inValue),
                         0);
        return;
    }
    // Pairs the programmed S with the output of this moment, which still includes the override.
    const ZqSpindleData row{S, spindle->getOutValue()};
    // An S already in the table gets its output replaced, so no second row for it appears. A new
    // one goes before the first larger row: 8000 lands between 5000 and 24000.
    const auto same = std::find_if(table.begin(), table.end(), [S](const ZqSpindleData &r) { return r.inValue == S; });
    if (same != table.end())
        same->outValue = row.outValue;
    else
        table.insert(std::upper_bound(table.begin(), table.end(), row, compareSpindleData), row);
    // The table goes in before the factor returns to 1 and the target S is sent again; the other
    // way round, the old table would be in use at 100 %.
    spindle->setDataList(table);
    percentS = 100;
    emit changedPercentSOut(100);
    planner()->setKSOut(1.0f);
    planner()->setSOut(tarSOut);
}

// Drops the corrections between the end points: 1000, 8000, 24000 becomes 1000, 24000. An empty
// table is handed back as it is, since it has no first or last row.
void ZqGMachine::clearSCorList()
{
    ZqSpindle *spindle = plannerSpindle();
    if (!spindle)
        return;
    const QList<ZqSpindleData> table = spindle->getDataList();
    spindle->setDataList(table.isEmpty() ? table : QList<ZqSpindleData>{table.first(), table.last()});
}

// Null when the PWM module is absent; the methods below then ignore a setting and answer a query
// with false or 0.
ZqPWM *ZqGMachine::pwm(int index) const
{
    auto *outputs = static_cast<ZqModulePWM *>(module(ZqModule::typeMPWM));
    return outputs ? outputs->getOut(index) : nullptr;
}

void ZqGMachine::setEnableOutPWM(int index, bool enable)
{
    if (ZqPWM *out = pwm(index))
        out->setEnable(enable);
}

bool ZqGMachine::isEnableOutPWM(int index) const
{
    const ZqPWM *out = pwm(index);
    return out && out->isOn();
}

void ZqGMachine::setOutPWMFreq(int index, double freq)
{
    if (ZqPWM *out = pwm(index))
        out->setFreq(float(freq));
}

// The factor is the share of the period the output is on, as setOutPWMTp() works it out: 0.25 is a
// quarter.
void ZqGMachine::setOutPWMK(int index, double k)
{
    if (ZqPWM *out = pwm(index))
        out->setOut(float(k));
}

// A pulse longer than the period keeps the output on.
void ZqGMachine::setOutPWMTp(int index, double time_ms)
{
    ZqPWM *out = pwm(index);
    if (!out)
        return;
    // In milliseconds: 50 Hz gives 20, and a pulse of 1.5 ms then sets 0.075. At frequency 0 the
    // period is infinite and the share comes out as 0.
    const double period = 1000.0 / out->getFreq();
    out->setOut(float(time_ms <= period ? time_ms / period : 1));
}

double ZqGMachine::getOutPWMFreq(int index) const
{
    const ZqPWM *out = pwm(index);
    return out ? out->getFreq() : 0;
}

double ZqGMachine::getOutPWMK(int index) const
{
    const ZqPWM *out = pwm(index);
    return out ? out->getValue() : 0;
}

// No frequency, no period: 0 rather than an endless pulse.
double ZqGMachine::getOutPWMTp(int index) const
{
    const ZqPWM *out = pwm(index);
    return out && out->getFreq() > 0 ? 1000.0 / out->getFreq() * out->getValue() : 0;
}

QString ZqGMachine::m6xFile() const
{
    return ZqPaths::configFile(QStringLiteral("m6xdata.csv"));
}

// The copy is made while the mutex is held, so a caller works on a whole table even if another
// thread replaces it.
ZqDataList ZqGMachine::getM6XDataList() const
{
    QMutexLocker lock(&m6xMutex);
    return m6xDataList;
}

bool ZqGMachine::setM6XDataList(const ZqDataList &list)
{
    // What the file could not give back is not stored: the next start would
    // refuse the file.
    if (const ZqFileProblem bad = ZqM6XTable::check(list.getHeaders(), list.rows); bad.isDamaged()) {
        const QString where = bad.line > 1 ? tr("its row %1").arg(bad.line - 1) : tr("its columns");
        postMessage(tr("The table %1 is not saved, %2: %3.")
                        .arg(QDir::toNativeSeparators(m6xFile()), where, bad.reason),
                    0);
        return false;
    }
    bool written;
    QString error;
    {
        // The list and its file change under one lock, so two savers cannot leave the rows of one
        // in memory and of the other on disk. The failure is reported after the lock is gone.
        QMutexLocker lock(&m6xMutex);
        m6xDataList = list;
        written = m6xDataList.writeToFile(m6xFile(), QStringLiteral(";"), &error);
    }
    if (!written)
        reportSaveFailure(m6xFile(), error);
    return written;
}

// The first row matching both type and number decides. A row without a number reads as -1 and so
// cannot match a number from 0 up; -1 as the result means no row was found.
int ZqGMachine::indexM6XData(const QString &type, int number) const
{
    QMutexLocker lock(&m6xMutex);
    for (int i = 0; i < m6xDataList.rows.size(); ++i) {
        if (m6xDataList.getValueAt(i, QStringLiteral("type")).toString() == type
            && m6xDataList.getValueAt(i, QStringLiteral("gcode"), -1).toInt() == number)
            return m6xDataList.getValueAt(i, QStringLiteral("device"), 0).toInt();
    }
    return -1;
}

QString ZqGMachine::getSupportToolData()
{
    return QStringLiteral("<b>Tool Data Machine:</font></b><ol><li> distWear (distance wear)</li></ol>");
}
