/*
 * Reads the text once as a small state machine and keeps a stack of open brace positions. A "{" in
 * code is pushed and a "}" takes the newest one off, so what remains at the end is unclosed.
 * Positions are pushed in ascending order, which lets isOpenUpTo() look at the first one alone.
 */
#include "zqscriptbraces.h"

namespace {
enum class Span { Code, LineComment, BlockComment, String };

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
           || c == QChar::LineSeparator;
}
}

ZqScriptBraces::ZqScriptBraces(const QString &text)
{
    Span span = Span::Code;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (span) {
        case Span::Code:
            if (c == QLatin1Char('/') && (next == QLatin1Char('/') || next == QLatin1Char('*'))) {
                span = next == QLatin1Char('/') ? Span::LineComment : Span::BlockComment;
                ++i;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                span = Span::String;
                quote = c;
            } else if (c == QLatin1Char('{')) {
                open.append(i);
            } else if (c == QLatin1Char('}') && !open.isEmpty()) {
                // In "{ a { b }" positions 0 and 4 are pushed and the "}" removes 4, leaving 0.
                open.removeLast();
            }
            break;
        case Span::LineComment:
            if (isLineEnd(c))
                span = Span::Code;
            break;
        case Span::BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                span = Span::Code;
                ++i;
            }
            break;
        // A backslash skips the character after it, so an escaped quote does not end the string.
        case Span::String:
            // A string that does not end ends with its line, as the engine reads it.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote || isLineEnd(c))
                span = Span::Code;
            break;
        }
    }
}
