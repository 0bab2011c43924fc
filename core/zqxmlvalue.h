#pragma once

#include "zqsettingrow.h"

#include <QString>
#include <QVector>
#include <QXmlStreamReader>

#include <cfloat>
#include <limits>

// Strict reading of the attributes of a configuration file. Each reader
// takes the attribute `name` of the reader's element: absent or empty gives
// false and changes nothing; a value of its kind and range gives true; any
// other value gives false and stops the reader with an error naming the
// attribute and the value at its line, so that the file reads as damaged and
// nothing after it is taken. Nothing is read once the reader has an error.
class ZqXmlValue
{
public:
    // What an attribute holds (ZqValueKind). A text holds only what the
    // file's code page holds, and no control character but tab and line
    // breaks.
    using Kind = ZqValueKind;

    static bool whole(QXmlStreamReader &reader, const char *name, qint64 min, qint64 max, qint64 *value);
    template<class T>
    static bool whole(QXmlStreamReader &reader, const char *name, T *value,
                      qint64 min = std::numeric_limits<T>::min(), qint64 max = std::numeric_limits<T>::max())
    {
        qint64 v = 0;
        if (!whole(reader, name, min, max, &v))
            return false;
        *value = T(v);
        return true;
    }
    static bool real(QXmlStreamReader &reader, const char *name, double min, double max, double *value);
    // A controller real: a finite number a 32-bit float holds.
    static bool real(QXmlStreamReader &reader, const char *name, float *value, float min = -FLT_MAX,
                     float max = FLT_MAX);
    // Written as 0 or 1; nothing else is either.
    static bool flag(QXmlStreamReader &reader, const char *name, bool *value);
    // Comma-separated reals, at least `minCount` and at most `maxCount`,
    // each in min .. max.
    static bool reals(QXmlStreamReader &reader, const char *name, int minCount, int maxCount,
                      QVector<double> *values, double min = -DBL_MAX, double max = DBL_MAX);

    // The same checks on a text, for a caller that checks before it reads:
    // empty when the text fits, else why not.
    static QString wholeProblem(const QString &text, qint64 min, qint64 max);
    static QString realProblem(const QString &text, double min, double max);
    static QString realsProblem(const QString &text, int minCount, int maxCount, double min = -DBL_MAX,
                                double max = DBL_MAX);

    // Stops the reader, unless it stopped already, with the problem of the
    // value of attribute `name`.
    static void refuse(QXmlStreamReader &reader, const QString &name, const QString &value, const QString &why);
    // "the value "x" of name is not a number", as the reader's error says it.
    static QString problemText(const QString &name, const QString &value, const QString &why);
};
