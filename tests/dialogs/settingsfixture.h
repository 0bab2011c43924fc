#pragma once

// A machine whose stored settings a dialog control would round or clamp:
// a pause height of four decimals, a backlash feed and start-at values
// beyond the boxes' ranges, a pause feed of 53 %, a smoothing angle of
// three decimals, a drilling back-off and an arc tolerance above their
// boxes, and a drive U2 answering to U with a backlash of 25.

#include "machinefixture.h"
#include "zqmoduleplanner.h"

#include <QMap>

class SettingsMachine : public MachineFixture
{
public:
    SettingsMachine()
    {
        drives = {{"X", "0"}, {"Y", "1"}, {"Z", "2"}, {"U2", "3"}};
        inputs.probe = 3;
        inputs.pause = 4;
        inputs.emgStop = 1;
        editDevice = [](Taviro &d) {
            auto *planner = static_cast<ZqModulePlanner *>(d.getModule(ZqModule::typeMPlanner));
            planner->setKFpause(0.53f);
            planner->setSmoothAng(7.125f);
        };
        config = configXml()
                     .replace("autoStartGCode=\"1\"",
                              "autoStartGCode=\"1\" hPause=\"12.3456\" feedVBacklash=\"1234.56\" "
                              "G1StartAt=\"150,6000\" percentManualStr=\"0.1,0.25,1,5,10,25,50,75,100\"")
                     .replace("name=\"U2\"", "name=\"U2\" GName=\"U\"")
                     .replace("Backlash=\"0\"/>\n</Drive>", "Backlash=\"25\"/>\n</Drive>")
                     .replace("<GCode ", "<GCode ofstBackLongDrill=\"150\" maxErrorIJK=\"3.5\" ");
    }

    // Ready, and the controller's answers to the first requests in.
    bool startSettled() { return start() && roundTrip(); }

    // Every file the machine writes, as it writes them now.
    QMap<QString, QByteArray> saved()
    {
        machine->saveConfig();
        QMap<QString, QByteArray> files;
        for (const QString &name : {QString("mmconfig.xml"), deviceName + ".xml", QString("tools.csv"), QString("sc.csv")}) {
            QFile file(ZqPaths::configFile(name));
            files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return files;
    }

    // The lines that differ between two sets of saved files, for a failure
    // message that says what changed.
    static QStringList changedLines(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
    {
        QStringList changes;
        for (auto f = before.cbegin(); f != before.cend(); ++f) {
            const QList<QByteArray> was = f.value().split('\n');
            const QList<QByteArray> is = after.value(f.key()).split('\n');
            for (int i = 0; i < qMax(was.size(), is.size()); ++i) {
                const QByteArray a = was.value(i), b = is.value(i);
                if (a != b)
                    changes << QString("%1:%2: %3 -> %4").arg(f.key()).arg(i + 1).arg(QString(a), QString(b));
            }
        }
        return changes;
    }

    ZqModulePlanner *planner() const { return module<ZqModulePlanner>(ZqModule::typeMPlanner); }
};
