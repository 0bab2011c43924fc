#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>

#include "shmapdata.h"
#include "zqelementtraj.h"

// The probed surface height map: interpolated heights over a grid and the
// correction of program moves by that surface. Shared between the machine,
// the scripts (HMAP), the panel and the 3D view.
class ZqHeightMap : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enable READ isEnable WRITE setEnable)

public:
    enum typeInterpoliation { bicubic = 0, bilinear = 1 };
    enum stateHMap { start = 0, middle = 1, end = 2, disable = 3 };
    Q_ENUM(stateHMap)

    explicit ZqHeightMap(QObject *parent = nullptr);

    Q_INVOKABLE double getDefaultValue() const { return defaultValue; }
    Q_INVOKABLE void setDefaultValue(double val) { defaultValue = val; }
    Q_INVOKABLE void setDefaultValue() { defaultValue = 0; }
    Q_INVOKABLE void clear();
    Q_INVOKABLE double getZShow() const { return map.Zshow; }
    Q_INVOKABLE void setZShow(double Z0);
    Q_INVOKABLE double getZOffset() const { return map.Zoffset; }
    Q_INVOKABLE void setZOffset(double Z);
    Q_INVOKABLE void setEnable(bool _enable);
    Q_INVOKABLE bool isEnable() const { return enable; }
    Q_INVOKABLE void setP0(double _X0, double _Y0);
    Q_INVOKABLE void setP1(double _X1, double _Y1);
    Q_INVOKABLE int countX();
    Q_INVOKABLE int countY();
    Q_INVOKABLE void create(int x, int y);
    Q_INVOKABLE bool isValid();
    Q_INVOKABLE void setValue(int ix, int iy, double value);
    Q_INVOKABLE double getValueGrid(int i, int j);
    Q_INVOKABLE double getValue(double x, double y);
    Q_INVOKABLE bool saveToFileXML(QString fileName);
    Q_INVOKABLE bool loadFromFileXML(QString fileName);

    typeInterpoliation getTypeInterpoliation() const { return interpolation; }
    void setTypeInterpoliation(const typeInterpoliation &t);
    double getInterpX();
    double getInterpY();
    void setInterpX(double step);
    void setInterpY(double step);
    bool isShow() const { return show; }
    void setShow(bool on);
    bool isShowGrid() const { return showGrid; }
    void setShowGrid(bool on);
    bool isModified() const { return modified; }
    void setModified(bool on) { modified = on; }
    // Clears the flag and tells whether it was set, in one step: a change
    // made while the reader rebuilds from the map sets it again.
    bool takeModified() { return modified.exchange(false); }
    stateHMap getState() const { return state; }
    // A copy of the record, taken under the lock, for readers that draw or list it.
    SHMapData snapshot();
    QMutex *getMutex() { return &mutex; }

    void addHeighMapPoints(QVector<ZqElementTraj> &list);
    QVector<ZqElementTraj> addHeighMapMidPoints(ZqElementTraj element);

signals:
    void changed();
    void changedElement(int x, int y);
    void changedEnable(bool on);
    // Anything a view of the map shows changed: heights, grid, corners,
    // steps, offsets, interpolation, enable or the show flags.
    void changedShown();
    void sendMessage(QObject *source, QString text, int code);

private:
    bool usable() const;
    double heightLocked(double x, double y) const;
    void lift(ZqElementTraj &e, bool atStart, bool atEnd);
    QVector<ZqElementTraj> cutArc(const ZqElementTraj &e, double step);
    QVector<ZqElementTraj> cutLine(const ZqElementTraj &e);
    QString unusableReason();
    void resetGrid();
    // Changes the record under the lock, marks it changed, then tells the views.
    template<class Change>
    void changeShown(Change change);

    QMutex mutex;
    SHMapData map;
    std::atomic<bool> enable{false};
    std::atomic<bool> show{false};
    std::atomic<bool> showGrid{false};
    std::atomic<bool> modified{true};
    std::atomic<double> defaultValue{0};
    std::atomic<typeInterpoliation> interpolation{bicubic};
    stateHMap state = disable;
    // Points still NaN, kept up to date so the usable-map test costs nothing per point.
    int unmeasured = 0;
};
