#pragma once

#include <algorithm>

#include <QMetaType>
#include <QString>
#include <QVector>

#include "zqelementm6x.h"
#include "zqelementscript.h"
#include "zqelementsubgprogram.h"
#include "zqgcodedata.h"
#include "zqgpoint.h"

class ZqGModel;

// One element of a machine trajectory: the currency between the program and
// the machine side. A plain value; only the payload of the current kind counts.
class ZqElementTraj
{
public:
    enum typeElementTraj {
        typeEmpty = 0,
        typeLine = 1,
        typeArc = 2,
        typeULine = 3,
        typeDelay = 4,
        typeScript = 5,
        typeM6X = 6,
        typeSubProgram = 7,
    };

    ZqElementTraj();

    void clear(bool full);

    QString setEmpty(const ZqGPoint &p);
    QString setLine(const ZqGPoint &start, const ZqGPoint &end);
    QString setArc(const ZqGPoint &start, const ZqGPoint &center, const ZqGPoint &end, bool ccw, int plane);
    QString setULine(const ZqGPoint &start, const ZqGPoint &mid, const ZqGPoint &end);
    QString setDelay(const ZqGPoint &p, unsigned int ms);
    QString setScript(const ZqGPoint &p, const QString &text, ZqElementScript::typeElementScript t);
    QString setM6XOutTask(const ZqGPoint &p, ZqElementM6X::typeIOM6X typeIO, unsigned char index,
                          float value, double taskValue, ZqElementM6X::execTypeTaskM6X execType);
    QString setSubProgram(const ZqGPoint &p, int number, int repeat);

    ZqGPoint getStartPoint() const;
    ZqGPoint getEndPoint() const;
    void setStartPoint(const ZqGPoint &p);
    void setEndPoint(const ZqGPoint &p);

    void resetMovDistance();
    bool isWaitScript() const { return waitScript; }
    void setWaitScript(bool on) { waitScript = on; }
    QString toString() const;

    // Templates: the translation's vectors and the machine's queues alike.
    template <class List>
    static bool isExistScript(const List &list)
    {
        return std::any_of(list.cbegin(), list.cend(), [](const ZqElementTraj &e) { return e.type == typeScript; });
    }
    static bool isExistSubProgram(const QVector<ZqElementTraj> &list);
    template <class List>
    static void removeEmpty(List &list)
    {
        list.erase(std::remove_if(list.begin(), list.end(), [](const ZqElementTraj &e) { return e.type == typeEmpty; }),
                   list.end());
    }
    static void updateFS(QVector<ZqElementTraj> &list);

    // Geometry: sampling through the kinematic model and arc conversion.
    QVector<Zq6DPoint> calcPoints(bool *ok, ZqGModel *model, double delta, double start = 0);
    QVector<Zq6DPoint> calcLinePoints(bool *ok, ZqGModel *model, double delta, double start = 0);
    QVector<Zq6DPoint> calcArcPoints(bool *ok, ZqGModel *model, double delta, double start = 0);
    QVector<Zq6DPoint> calcULinePoints(bool *ok, ZqGModel *model, double delta, double start = 0);
    QVector<Zq6DPoint> calcMCodePoints(bool *ok, ZqGModel *model);
    template <class List>
    static void calcPoints(List &list, ZqGModel *model, double = 0)
    {
        for (ZqElementTraj &e : list)
            e.calcPoints(nullptr, model, 0, 0);
    }
    QVector<ZqElementTraj> calcModelPoints(bool *ok, ZqGModel *model, double delta);
    ZqGPoint getMiddlePoint(float k) const;
    double calcKOffset(const ZqGPoint &p) const;
    QVector<ZqElementTraj> convertArcToLines(double delta);
    QVector<ZqElementTraj> convertArcToLineArcLine(double delta);

    // Joins runs of short collinear lines within their G64 Q tolerance.
    static int simpliTrajectory(QVector<ZqElementTraj> &out, QVector<ZqElementTraj> in, float toleranceFloor,
                                bool oneRun, float rotarySwitch, int = 0, int = 0, int = 0);

    // Most arc segments one sampling or conversion may produce.
    static constexpr int maxArcSegments = 100000;

    bool exactStop = false;
    bool backlash = false;
    double smoothP = 0;
    double smoothQ = 0;
    bool waitScript = false;

    bool inverseTime = false;
    bool ccw = false;
    int plane = 0;
    ZqGPoint startPoint;
    ZqGPoint endPoint;
    ZqGPoint centerPoint;
    ZqGPoint midPoint;
    double R = 0;
    bool helix = false;
    ZqGPoint point;
    quint32 delayMs = 0;
    ZqElementM6X m6x;
    ZqElementSubGProgram subProgram;
    ZqElementScript script;
    ZqGCodeData gcodeData;   // implicitly shared: a copy costs a pointer

    float movDistance = 0;
    float movDistancePlane = 0;
    float movDistanceNormal = 0;
    ZqGPoint startDirection;
    ZqGPoint endDirection;
    typeElementTraj type = typeEmpty;
    QString sourceText;
    quint32 index = 0;
    // The source line read for the machine that made this element: one number
    // per line read, whether program, sub-program, prelude or command line.
    quint32 lineSeq = 0;
    quint32 idPlanner = 0;
    float progress = 0;
    double F = 0;
    double S = 0;
    bool activSC = true;
    // Ran before a restart: it stands only for its corner with the next
    // move, and is never sent.
    bool alreadyRun = false;

private:
    struct ArcFrame;
    ArcFrame arcFrame(bool sameEndIsFull) const;
    bool convertibleArc(ArcFrame &f);
    template <class Self>
    static auto endField(Self &self, bool start) -> decltype(&self.point);
    void fillArcDistances(const ArcFrame &f);
    void fillArcDirections(const ArcFrame &f);
    QVector<Zq6DPoint> arcFrames(const ArcFrame &f, ZqGModel *model, double a0, double sweep, double z0,
                               double dz, int n) const;
};

// Every member is a value or an implicitly shared handle: moved as raw bytes.
Q_DECLARE_TYPEINFO(ZqElementTraj, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(ZqElementTraj)
