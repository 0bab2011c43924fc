#pragma once

#include <QString>
#include <QVector>

// The "{" of a script text that no "}" closes. Braces inside strings and
// comments are text, not blocks; a "}" with no "{" open before it closes
// nothing.
class ZqScriptBraces
{
public:
    explicit ZqScriptBraces(const QString &text);

    // Whether a "{" at or before `position` is still open at the text's end.
    bool isOpenUpTo(int position) const { return !open.isEmpty() && open.first() <= position; }

private:
    QVector<int> open; // positions, ascending
};
