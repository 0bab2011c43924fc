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

    // Every number with the digits it needs: it reads back as it was set.
    QString toString() const;
    // Why the profile cannot be used (a speed or ramp out of its range, the
    // start above the top speed); empty when it can.
    QString problem() const;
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

    QString toString() const { return toString(getDataList()); }
    // The profiles joined as the drive's configuration keeps them.
    static QString toString(const QList<dataPad> &profiles);
    void fromString(const QString &text);
    // Why fromString() would not take `text` as it stands: a part of
    // neither form, a number that is none, a profile that cannot be used or
    // a name given twice. Empty when every profile of it is taken.
    static QString textProblem(const QString &text);

private:
    int indexOf(const QString &name) const;

    mutable QMutex mutex;
    dataPad current;
    dataPad base;
    QList<dataPad> list;
};
