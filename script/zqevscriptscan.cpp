// Pattern scans of script text. They are not a parser: the patterns and their
// order decide what is found, and the engine and the editor share the results.
#include "zqevscript.h"

#include <QRegularExpression>

namespace {
// Hands each match of `pattern` to `take`, which says where the search goes on.
template<typename Take>
void eachMatch(const QString &text, const QRegularExpression &pattern, Take take)
{
    for (int pos = 0;;) {
        const QRegularExpressionMatch m = pattern.match(text, pos);
        if (!m.hasMatch())
            return;
        pos = take(m);
    }
}
}

QString ZqEVScript::removeComment(QString text)
{
    // CR, LF and CR LF all end a line.
    static const QRegularExpression lineComment(QStringLiteral("//[^\\r\\n]*"));
    text.remove(lineComment); // also inside strings and block comments
    const QLatin1String open("/*");
    const QLatin1String close("*/");
    int p = text.indexOf(open);
    while (p >= 0) {
        const int end = text.indexOf(close, p);
        if (end < 0) {
            text.truncate(p);
            break;
        }
        text.remove(p, end + close.size() - p);
        p = text.indexOf(open, p);
    }
    return text;
}

QStringList ZqEVScript::findFunctions(const QString &source)
{
    static const QRegularExpression declaration(QStringLiteral("function[\\s]+[\\S]+[(][^(]*[)]"));
    static const QRegularExpression keyword(QStringLiteral("function[\\s]+"));
    static const QRegularExpression parameters(QStringLiteral("[(][^(]*[)]"));
    const QString text = removeComment(source);
    QStringList found;
    eachMatch(text, declaration, [&](const QRegularExpressionMatch &m) {
        const QString matched = m.captured().remove(keyword);
        const QRegularExpressionMatch p = parameters.match(matched);
        found.append(matched.left(p.capturedStart()).simplified() + QLatin1Char(';') + p.captured()
                     + QLatin1String("; -> ?"));
        return m.capturedStart() + p.capturedLength();
    });
    return found;
}

QStringList ZqEVScript::findVars(const QString &source)
{
    static const QRegularExpression block(QStringLiteral("[{][^}{]*[}]"));
    static const QRegularExpression declaration(QStringLiteral("var[\\s]+[\\S]+"));
    static const QRegularExpression keyword(QStringLiteral("var[\\s]+"));
    static const QRegularExpression value(QStringLiteral("[=][\\S]*"));
    QString text = removeComment(source);
    // Innermost blocks first, until only top-level code is left.
    for (int length = -1; length != text.size();) {
        length = text.size();
        text.remove(block);
    }
    QStringList found;
    eachMatch(text, declaration, [&](const QRegularExpressionMatch &m) {
        found.append(m.captured().remove(keyword).remove(value));
        return m.capturedEnd();
    });
    return found;
}
