#pragma once

#include "zqgcodedata.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>

// The G-code interpreter: the modal state of one machine or one program run,
// its tool and coordinate-system tables, and the conversions a line needs.
//
// Locks, always taken in this order: mutexSC, mutexTools, mutexData,
// mutexPush. Modal flags, address values and points are not locked; they
// belong to the thread that reads lines. Other threads take a snapshot with
// getData(). No signal is emitted while a lock is held.
class ZqGCode : public QObject
{
    Q_OBJECT

public:
    explicit ZqGCode(QObject *parent = nullptr);
    explicit ZqGCode(const ZqGCodeData &data, QObject *parent = nullptr);

    // G words of the current line ("G1", "G92.1", "G" for G0) and its M
    // numbers without the letter ("3", "" for M0).
    QStringList GList;
    QStringList MList;

    // ---- whole state, snapshots and the push stack
    ZqGCodeData getData() const;
    void setData(const ZqGCodeData &data, bool emitSignals);
    void push();
    void pop(bool pop_curGPoint = false);
    void clearPush();
    // The live record, unlocked: for the thread that reads lines.
    ZqGCodeState &state() { return m_state; }
    const ZqGCodeState &state() const { return m_state; }
    bool getThcOnAtM3() const { return thcOnAtM3; }
    void setThcOnAtM3(bool on) { thcOnAtM3 = on; }

    // ---- modal codes
    int setGCode(const QString &code);
    int setGCode(int code);
    void resetGCode(int i);
    void resetNModalGCode();
    bool isValidGCode(const QString &word) const;
    int getPlane() const;
    bool isDrill() const;
    void resetGValid();
    void resetMValid();

    // ---- address values
    bool setValue(char letter, double v);
    double getValue(char letter) const;
    double getValue(const QString &name) const;
    double takeValue(char letter);
    bool isValidValue(char letter) const;
    void resetValValid();
    void clearG59Values();
    double getG59Value(int index, double defValue) const;
    bool isValidG59Value(int index) const;
    void setPositionG28(const QString &nameCoord, double pos);
    double getPositionG28(const QString &nameCoord) const;
    double getFeed() const;
    double getOverrideFeed() const { return m_state.overrideFeed; }
    void setOverrideFeed(double overrideFeed) { m_state.overrideFeed = overrideFeed; }
    static ZqGPoint convertPlane(const ZqGPoint &p, int plane, bool forward);
    double calcG16Radius(const ZqGPoint &p) const;
    double calcG16Angle(const ZqGPoint &p) const;

    // ---- tool table and tool offsets
    QVariant getDataTool(int iTool, const QString &key, const QVariant &defValue) const;
    QVariantMap getTool(int iTool) const;
    ZqData getDataTools() const;
    void setDataTools(const ZqData &data);
    double getDataToolNum(int iTool, const QString &key, double defvalue) const;
    double getDataCurToolNum(const QString &key, double defvalue) const;
    double getHTool(int index) const;
    double getDTool(int index) const;
    void setTool(int iTool, const QVariantMap &row);
    void setDataTool(int ikey, const QString &key, const QVariant &value);
    void setHTool(int i, float h);
    void setDTool(int i, float d);
    void addValueCurTool(const QString &key, double add);
    void removeTool(int ikey);
    bool isContainsDataTool(int iTool, const QString &key) const;
    QString getTGStr(int iTool = -1) const;
    void setOffsetTool(int index);
    int getOffsetTool() const { return m_state.offsetTool; }
    double getHToolOfst() const;
    double getDToolOfst() const;
    int getCompSide() const;
    ZqGPoint getGToolOfst(int iTool) const;
    ZqGPoint movPointToActivToolOfst(int iTool, ZqGPoint &point) const;
    // Table files: ";"-separated, Windows-1251. Reading returns false, table
    // unchanged, when the file cannot be opened; writing returns false when
    // the new file could not be put in place (the old one is then intact).
    bool readToolFile(const QString &fileName);
    bool writeToolFile(const QString &fileName) const;

    // ---- coordinate systems: 0 G53, 1..6 G54..G59, 7..105 G154 P1..P99
    QVariantMap getSC(int iSC) const;
    QVariant getDataSC(int iSC, const QString &key, const QVariant &defValue) const;
    ZqData getDataSC() const;
    void setDataSC(const ZqData &data);
    void setSC(int iSC, const QVariantMap &row);
    void setDataSC(int ikey, const QString &key, const QVariant &value);
    void removeSC(int ikey);
    bool isContainsDataSC(int iSC, const QString &key) const;
    ZqGPoint getOffsetSC(int iSC, bool *ok = nullptr) const;
    void setOffsetSC(int iSC, const ZqGPoint &offset);
    ZqGPoint getRotPointSC(int iSC, int n, bool *ok = nullptr) const;
    bool setRotPointSC(int iSC, int n, const ZqGPoint &point);
    double getRotSC(int iSC) const;
    void setRotSC(int iSC, double rot);
    double calcRotSC(int iSC, double x, double y) const;
    bool readSCFile(const QString &fileName);
    bool writeSCFile(const QString &fileName) const;
    // Reads the table from an older file once when it exists, writes it to
    // fileName and removes the older file only after that write succeeded;
    // otherwise reads fileName. True when a table was read.
    bool loadSCFile(const QString &fileName, const QString &oldFileName);
    void setSC(int isc);
    int getActivSC(ZqGPoint *offset = nullptr) const;
    QString getSCGStr(int iSC = -1) const;

    // ---- point transforms between program and machine coordinates
    ZqGPoint getPointSC(int iSC, const ZqGPoint &point, bool back) const;
    ZqGPoint getPointActivSC(const ZqGPoint &point, bool back) const;
    ZqGPoint getPointGCode(const ZqGPoint &point, bool scale) const;
    ZqGPoint getCurPoint() const;
    ZqGPoint getPointG28(const ZqGPoint &point) const;
    ZqGPoint getPointG53(const ZqGPoint &point) const;
    ZqGPoint movPointToActivSC(int iSC, ZqGPoint &point) const;

    // ---- arc centres
    ZqGPoint getPointIJK(const ZqGPoint &start) const;
    QString calcCenterPointR(const ZqGPoint &start, const ZqGPoint &end);
    QString fixedArcIJK(const ZqGPoint &start, const ZqGPoint &end);

signals:
    void changedF();
    void changedTool(int iTool);
    void changedSC(int iSC);

private:
    mutable QMutex mutexTools;
    mutable QMutex mutexSC;
    mutable QMutex mutexData;
    mutable QMutex mutexPush;

    int applyGCode(int n, bool hasFraction, int fraction);
    static int valueIndex(char letter);
    int curToolNumber() const;
    int wordTool(char letter) const;

    enum class Table { Tools, SC };
    QMutex &tableMutex(Table t) const;
    ZqData &table(Table t);
    const ZqData &table(Table t) const;
    void emitChanged(Table t, int key);
    QVariantMap rowOf(Table t, int key, bool *exists = nullptr) const;
    QVariant valueOf(Table t, int key, const QString &column, const QVariant &defValue) const;
    bool hasColumn(Table t, int key, const QString &column) const;
    ZqData tableCopy(Table t) const;
    void replaceTable(Table t, const ZqData &data);
    void storeRow(Table t, int key, QVariantMap row);
    void editRow(Table t, int key, const std::function<void(QVariantMap &)> &edit);
    void removeRow(Table t, int key);
    bool readTable(const QString &fileName, Table t);

    ZqGCodeState m_state;
    QList<ZqGCodeData> pushList;
    bool thcOnAtM3 = false;
};
