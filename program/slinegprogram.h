#pragma once

#include <QList>
#include <QStringList>

// One program line handed on for translation.
struct SLineGProgram
{
    QString text;
    int index = 0;
    // Read again after its tool change was answered: it asks no more.
    bool toolAnswered = false;
    // A sub-program's line whose call is expanded right after it: reading
    // it does not call again.
    bool callExpanded = false;

    static QList<SLineGProgram> toList(const SLineGProgram &line, const QStringList &texts)
    {
        QList<SLineGProgram> out;
        out.reserve(texts.size());
        for (const QString &t : texts)
            out.append({t, line.index});
        return out;
    }
};
