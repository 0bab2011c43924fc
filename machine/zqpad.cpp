#include "zqpad.h"

#include <QMutexLocker>
#include <QStringList>
#include <cmath>

namespace {
QString g6(double v) { return QString::asprintf("%g", v); }
double number(const QString &text) { return text.toDouble(); }
}

QString dataPad::toString() const
{
    return name + ',' + g6(Vst) + ',' + g6(Aac) + ',' + g6(Vma) + ',' + g6(Ade);
}

ZqPad::ZqPad(QObject *parent) : QObject(parent) {}

int ZqPad::indexOf(const QString &name) const
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return i;
    return -1;
}

QString ZqPad::getName() const
{
    QMutexLocker lock(&mutex);
    return current.name;
}

QList<dataPad> ZqPad::getDataList() const
{
    QMutexLocker lock(&mutex);
    return list;
}

bool ZqPad::findData(const QString &name) const
{
    QMutexLocker lock(&mutex);
    return indexOf(name) >= 0;
}

dataPad ZqPad::getData(const QString &name, bool *ok) const
{
    QMutexLocker lock(&mutex);
    const int i = name.isEmpty() ? -1 : indexOf(name);
    if (ok)
        *ok = i >= 0;
    return i >= 0 ? list[i] : current;
}

void ZqPad::setDataList(const QList<dataPad> &newList)
{
    QMutexLocker lock(&mutex);
    list.clear();
    for (const dataPad &p : newList)
        if (indexOf(p.name) < 0)
            list << p;
}

bool ZqPad::SaveAD(double Vst, double Vma, double Aac, double Ade, const QString &name)
{
    // A ramp time of 0 gives an infinite acceleration: never store one.
    for (double v : {Vst, Vma, Aac, Ade})
        if (!std::isfinite(v))
            return false;
    if (!(Vst >= 0 && Vma > 0 && Aac > 0 && Ade < 0 && Vst <= Vma))
        return false;
    QMutexLocker lock(&mutex);
    dataPad p;
    p.Vst = Vst;
    p.Vma = Vma;
    p.Aac = Aac;
    p.Ade = Ade;
    p.name = name;
    const int i = indexOf(name);
    if (i >= 0)
        list[i] = p;
    else
        list << p;
    current = base = p;
    return true;
}

bool ZqPad::SaveTT(double Vst, double Vma, double Tacc, double Tdec, const QString &name)
{
    if (!(Tacc > 0) || !(Tdec > 0))
        return false;
    return SaveAD(Vst, Vma, (Vma - Vst) / Tacc, (Vst - Vma) / Tdec, name);
}

bool ZqPad::Load(const QString &name)
{
    QMutexLocker lock(&mutex);
    if (name.isEmpty())
        return true;
    const int i = indexOf(name);
    if (i < 0)
        return false;
    current = base = list[i];
    return true;
}

bool ZqPad::setSpeed(float V)
{
    QMutexLocker lock(&mutex);
    if (!(V > 0) || V > base.Vma)
        return false;
    current.Vma = V;
    current.Vst = qMin<double>(base.Vst, V);
    return true;
}

bool ZqPad::setSpePer(float p)
{
    QMutexLocker lock(&mutex);
    if (!(p > 0 && p <= 100))
        return false;
    const float k = p / 100.0f;
    current.Vma = base.Vma * k;
    current.Vst = base.Vst * k;
    return true;
}

bool ZqPad::addSpeK(float k)
{
    QMutexLocker lock(&mutex);
    if (!(k > 0 && k <= 1))
        return false;
    current.Vma *= k;
    current.Vst *= k;
    return true;
}

bool ZqPad::setAcc(float A)
{
    QMutexLocker lock(&mutex);
    if (!(A > 0) || A > current.Aac)
        return false;
    current.Ade = base.Ade * float(A / current.Aac);
    current.Aac = A;
    return true;
}

bool ZqPad::setAccVT(float V, float T)
{
    if (!(V >= 0) || !(T > 0))
        return false;
    if (V == 0)
        V = float(getData(QString()).Vma);
    return setAcc(V / T);
}

bool ZqPad::setAccPer(float p)
{
    QMutexLocker lock(&mutex);
    if (!(p > 0))
        return false;
    const float k = p > 100 ? 1.0f : p / 100.0f;
    current.Aac = base.Aac * k;
    current.Ade = base.Ade * k;
    return true;
}

QString ZqPad::toString() const
{
    QStringList parts;
    for (const dataPad &p : getDataList())
        parts << p.toString();
    return parts.join(';');
}

void ZqPad::fromString(const QString &text)
{
    dataPad work;
    QList<dataPad> parsed;
    for (const QString &part : text.split(';')) {
        const QStringList old = part.split(' ');
        const QStringList now = part.split(',');
        if (old.size() == 5) {
            work.name = old[0];
            work.Vst = number(old[1]);
            work.Vma = number(old[2]);
            work.Aac = number(old[3]);
            work.Ade = number(old[4]);
        } else if (now.size() == 5) {
            work.name = now[0];
            work.Vst = number(now[1]);
            work.Aac = number(now[2]);
            work.Vma = number(now[3]);
            work.Ade = number(now[4]);
        }
        parsed << work;
    }
    setDataList(parsed);
}
