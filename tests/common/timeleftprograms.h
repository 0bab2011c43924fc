#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

// Programs for the panel's time left, as the X and F of each line: lines
// of one length, long slow lines followed by short quick ones (where a
// count of lines would be far off), and a short line, a long move, then
// short lines (where the pace of the first line tells nothing of the move).
inline QVector<QPointF> uniformMoves()
{
    QVector<QPointF> moves;
    for (int i = 0; i < 150; ++i)
        moves << QPointF(i % 2 ? 0 : 10, 600);
    return moves;
}

inline QVector<QPointF> slowThenQuickMoves()
{
    QVector<QPointF> moves;
    for (int i = 0; i < 10; ++i)
        moves << QPointF(i % 2 ? 0 : 25, 300);
    for (int i = 0; i < 200; ++i)
        moves << QPointF(i % 2 ? 0 : 5, 600);
    return moves;
}

inline QVector<QPointF> firstLongMove()
{
    QVector<QPointF> moves{QPointF(2, 120), QPointF(62, 60)};
    for (int i = 0; i < 20; ++i)
        moves << QPointF(i % 2 ? 62 : 60, 120);
    return moves;
}

inline QString movesProgram(const QVector<QPointF> &moves)
{
    QString text;
    for (const QPointF &move : moves)
        text += QStringLiteral("G1 X%1 F%2\n").arg(move.x()).arg(move.y());
    return text + QStringLiteral("M30\n");
}
