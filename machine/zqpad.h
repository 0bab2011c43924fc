#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// One motion profile: speeds in drive units per second, accelerations per
// second squared, the deceleration negative.
struct dataPad
{
    double Vst = 0;
    double Vma = 100;
    double Aac = 100;
    double Ade = -100;
    QString name;

    QString toString() const;
};

// A drive's named motion profiles and the current one it hands to its axes.
class ZqPad : public QObject
{
    Q_OBJECT
public:
    explicit ZqPad(QObject *parent = nullptr);

    QString getName() const;
    QList<dataPad> getDataList() const;
    QList<dataPad> getPads() const { return getDataList(); }
    bool findData(const QString &name) const;
    dataPad getData(const QString &name, bool *ok = nullptr) const;

    void setDataList(const QList<dataPad> &list);
    bool SaveAD(double Vst, double Vma, double Aac, double Ade, const QString &name);
    bool SaveTT(double Vst, double Vma, double Tacc, double Tdec, const QString &name);
    bool Save(const dataPad &pad) { return SaveAD(pad.Vst, pad.Vma, pad.Aac, pad.Ade, pad.name); }
    bool Load(const QString &name);

    bool setSpeed(float V);
    bool setSpePer(float p);
    bool addSpeK(float k);
    bool setAcc(float A);
    bool setAccVT(float V, float T);
    bool setAccPer(float p);

    QString toString() const;
    void fromString(const QString &text);

private:
    int indexOf(const QString &name) const;

    mutable QMutex mutex;
    dataPad current;
    dataPad base;
    QList<dataPad> list;
};
