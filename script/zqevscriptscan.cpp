// Pattern scans of script text. They are not a parser: the patterns and their
// order decide what is found, and the engine and the editor share the results.
#include "zqevscript.h"

#include <QRegularExpression>

QString ZqEVScript::removeComment(QString text)
{
    static const QRegularExpression lineComment(QStringLiteral("//[^\\n]*"));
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
    int pos = 0;
    for (;;) {
        const QRegularExpressionMatch m = declaration.match(text, pos);
        if (!m.hasMatch())
            break;
        const QString matched = m.captured().remove(keyword);
        const QRegularExpressionMatch p = parameters.match(matched);
        found.append(matched.left(p.capturedStart()).simplified() + QLatin1Char(';') + p.captured()
                     + QLatin1String("; -> ?"));
        pos = m.capturedStart() + p.capturedLength();
    }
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
    int pos = 0;
    for (;;) {
        const QRegularExpressionMatch m = declaration.match(text, pos);
        if (!m.hasMatch())
            break;
        QString name = m.captured();
        const QRegularExpressionMatch k = keyword.match(name);
        name.remove(k.capturedStart(), k.capturedLength());
        found.append(name.remove(value));
        pos = m.capturedEnd();
    }
    return found;
}
