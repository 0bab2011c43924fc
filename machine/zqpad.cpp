/*
 * Keeps the named profiles, and beside them two working copies: `base`, the profile as last saved
 * or loaded, and `current`, which the speed and acceleration setters change. setSpeed(),
 * setSpePer() and setAccPer() work from `base`, so repeated calls do not add up, while addSpeK()
 * scales `current` and does. fromString() stores values without judging them; textProblem() is the
 * check to run on a text beforehand.
 */
#include "zqpad.h"

#include "zqtextform.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QStringList>
#include <cmath>

namespace {
QString g6(double v) { return ZqTextForm::exact(v, 'g', 6); }

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqPad", text);
}

// One profile's text: the older form "name Vst Vma Aac Ade" or the present
// one "name,Vst,Aac,Vma,Ade"; the values' texts in the order name, Vst,
// Vma, Aac, Ade. False for neither form.
bool pieces(const QString &part, QStringList *values)
{
    const QStringList old = part.split(' ');
    const QStringList now = part.split(',');
    // The count of fields decides the form. "P,1,50,100,-50" has Aac before Vma, so the middle two
    // change places and the values become P, 1, 100, 50, -50.
    if (old.size() == 5)
        *values = old;
    else if (now.size() == 5)
        *values = QStringList{now[0], now[1], now[3], now[2], now[4]};
    else
        return false;
    return true;
}
}

QString dataPad::toString() const
{
    return name + ',' + g6(Vst) + ',' + g6(Aac) + ',' + g6(Vma) + ',' + g6(Ade);
}

QString dataPad::problem() const
{
    // Tested first, since an infinite Vma or Aac would pass the range checks below.
    for (double v : {Vst, Vma, Aac, Ade})
        if (!std::isfinite(v))
            return tr("a value is not a finite number");
    if (!(Vst >= 0))
        return tr("the start speed Vst is below 0");
    if (!(Vma > 0))
        return tr("the maximum speed Vma is not above 0");
    if (!(Vst <= Vma))
        return tr("the start speed Vst is above the maximum speed Vma");
    if (!(Aac > 0))
        return tr("the acceleration Aac is not above 0");
    if (!(Ade < 0))
        return tr("the deceleration Ade is not below 0");
    return QString();
}

ZqPad::ZqPad(QObject *parent) : QObject(parent) {}

// Takes no lock: callers hold the mutex already, and locking it a second time in the same thread
// would deadlock.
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
    // An empty or unknown name gives the current profile, adjustments included, so only `ok` tells
    // a caller whether the name was found. setAccVT() uses the empty name for just this.
    const int i = name.isEmpty() ? -1 : indexOf(name);
    if (ok)
        *ok = i >= 0;
    return i >= 0 ? list[i] : current;
}

void ZqPad::setDataList(const QList<dataPad> &newList)
{
    QMutexLocker lock(&mutex);
    // Of profiles with the same name the first one stays. `current` and `base` are not touched, so
    // the pad goes on with its old profile until one is loaded or saved.
    list.clear();
    for (const dataPad &p : newList)
        if (indexOf(p.name) < 0)
            list << p;
}

bool ZqPad::SaveAD(double Vst, double Vma, double Aac, double Ade, const QString &name)
{
    dataPad p;
    p.Vst = Vst;
    p.Vma = Vma;
    p.Aac = Aac;
    p.Ade = Ade;
    p.name = name;
    // A ramp time of 0 gives an infinite acceleration: never store one.
    if (!p.problem().isEmpty())
        return false;
    QMutexLocker lock(&mutex);
    const int i = indexOf(name);
    if (i >= 0)
        list[i] = p;
    else
        list << p;
    // Setting both discards earlier speed and acceleration adjustments; later scaling starts from
    // this profile.
    current = base = p;
    return true;
}

bool ZqPad::SaveTT(double Vst, double Vma, double Tacc, double Tdec, const QString &name)
{
    if (!(Tacc > 0) || !(Tdec > 0))
        return false;
    // From Vst 10 to Vma 110 with Tacc 2 and Tdec 4 gives Aac 50 and Ade -25. Equal speeds give
    // ramps of 0, which SaveAD() refuses.
    return SaveAD(Vst, Vma, (Vma - Vst) / Tacc, (Vst - Vma) / Tdec, name);
}

bool ZqPad::Load(const QString &name)
{
    QMutexLocker lock(&mutex);
    // An empty name counts as success and leaves the current profile with its adjustments.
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
    // Taken from `base`, so a start speed pushed down by a low V comes back. With base Vst 20, V
    // 10 gives Vst 10 and a later V 50 gives 20 again.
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
    // Cumulative: two calls with 0.5 leave a quarter of the speeds.
    current.Vma *= k;
    current.Vst *= k;
    return true;
}

bool ZqPad::setAcc(float A)
{
    QMutexLocker lock(&mutex);
    // The limit is the present acceleration, so this only ever lowers it; setAccPer() or a fresh
    // Load() raises it again.
    if (!(A > 0) || A > current.Aac)
        return false;
    // Must come before Aac is overwritten, or the ratio would be 1. On a freshly loaded profile
    // with Aac 100 and Ade -80, A 50 gives Ade -40.
    current.Ade = base.Ade * float(A / current.Aac);
    current.Aac = A;
    return true;
}

bool ZqPad::setAccVT(float V, float T)
{
    if (!(V >= 0) || !(T > 0))
        return false;
    // V 0 stands for the current top speed: Vma 100 with T 2 asks for 50. getData() has let go of
    // the mutex by the time setAcc() locks it.
    if (V == 0)
        V = float(getData(QString()).Vma);
    return setAcc(V / T);
}

bool ZqPad::setAccPer(float p)
{
    QMutexLocker lock(&mutex);
    if (!(p > 0))
        return false;
    // Above 100 is cut to the full ramps, whereas setSpePer() refuses such a value.
    const float k = p > 100 ? 1.0f : p / 100.0f;
    current.Aac = base.Aac * k;
    current.Ade = base.Ade * k;
    return true;
}

QString ZqPad::toString(const QList<dataPad> &profiles)
{
    QStringList parts;
    for (const dataPad &p : profiles)
        parts << p.toString();
    return parts.join(';');
}

// A part of neither form repeats the profile before it.
void ZqPad::fromString(const QString &text)
{
    // Lives outside the loop so that a part of neither form finds the values before it. The repeat
    // carries the same name, so setDataList() drops it; a bad first part, or an empty text, gives
    // a nameless profile with the default values.
    dataPad work;
    QList<dataPad> parsed;
    for (const QString &part : text.split(';')) {
        QStringList values;
        if (pieces(part, &values)) {
            work.name = values[0];
            work.Vst = values[1].toDouble();
            work.Vma = values[2].toDouble();
            work.Aac = values[3].toDouble();
            work.Ade = values[4].toDouble();
        }
        parsed << work;
    }
    setDataList(parsed);
}

// Phrased to follow "the value ... of Pad is".
QString ZqPad::textProblem(const QString &text)
{
    QStringList names;
    // A trailing ';' leaves an empty last part, which is of neither form and is reported.
    for (const QString &part : text.split(';')) {
        QStringList values;
        if (!pieces(part, &values))
            return tr("not of the form name,Vst,Aac,Vma,Ade at \"%1\"").arg(part.left(40));
        dataPad pad;
        pad.name = values[0];
        // In the order in which pieces() gives the values, not the order of the text.
        double *const numbers[] = {&pad.Vst, &pad.Vma, &pad.Aac, &pad.Ade};
        QString why;
        for (int i = 0; i < 4 && why.isEmpty(); ++i) {
            bool ok = false;
            *numbers[i] = values[i + 1].trimmed().toDouble(&ok);
            if (!ok)
                why = tr("\"%1\" is not a number").arg(values[i + 1].left(40));
        }
        if (why.isEmpty())
            why = pad.problem();
        if (why.isEmpty() && names.contains(pad.name))
            why = tr("it is given twice");
        if (!why.isEmpty())
            return tr("wrong in the profile \"%1\": %2").arg(pad.name.left(40), why);
        names << pad.name;
    }
    return QString();
}
