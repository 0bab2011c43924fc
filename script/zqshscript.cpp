/*
 * Colours a page line by line in passes that paint over each other: dynamic names, fixed rules in
 * the order they were added, the current word, and block comments last. The order matters, because
 * a later format replaces an earlier one and the comment pass reads the colours already set to
 * decide whether an opener counts. An open block comment reaches the next line through the block
 * state. A new current word repaints the document at once, while changed dynamic rules show only
 * after a rehighlight.
 */
#include "zqshscript.h"

namespace {
// The characters before a name that its dynamic pattern matches but leaves uncoloured.
const QString separators = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?,./;'[]\\-= ");

QTextCharFormat textFormat(const QColor &colour, int weight)
{
    QTextCharFormat format;
    format.setFontWeight(weight);
    format.setForeground(QBrush(colour, Qt::SolidPattern));
    return format;
}

bool hasColour(const QTextCharFormat &format, Qt::GlobalColor colour)
{
    // The style is compared too, since a format without a foreground still returns a brush with a
    // colour.
    const QBrush brush = format.foreground();
    return brush.style() == Qt::SolidPattern && brush.color() == QColor(colour);
}
}

ZqSHScript::ZqSHScript(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    keywordFormat.setFontWeight(QFont::Bold);
    dynamicFormat.setFontWeight(QFont::Bold);
    plainFormat = textFormat(Qt::gray, QFont::Normal);
    currentWordFormat.setForeground(QBrush(Qt::darkRed, Qt::SolidPattern));
    currentWordFormat.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    currentWordFormat.setUnderlineColor(Qt::yellow);

    const QTextCharFormat head = textFormat(Qt::darkMagenta, QFont::Bold);
    // inStringOrLineComment() knows its places by plain gray and red, so changing those colours in
    // the rules means changing them there.
    const QTextCharFormat lineComment = textFormat(Qt::gray, QFont::Normal);
    // The match is greedy and runs to the last ")" of the line: in "function f(a) { g(); }" it
    // ends behind g().
    addRule(QStringLiteral("function.+[)]"), head);
    addRule(QStringLiteral("\\[\\S+\\]"), head);
    // Needs white space or the line's start before the word and no word character after it, so
    // "returned" stays uncoloured.
    addRule(QStringLiteral("(?=(?:[^.]|^))(?=[^.])(?:[^\\S]|^)(return|break)(?=[^\\w]|$)"),
            textFormat(Qt::magenta, QFont::Bold));
    addRule(QStringLiteral("(?:[^\\S]|^)var[\\s]*(?=[\\s])"), textFormat(Qt::darkBlue, QFont::Bold));
    // The bracket is only looked ahead to: it must follow, but is not coloured.
    addRule(QStringLiteral("(?:[^\\S]|^)(while|if|for|switch)[\\s]*(?=[(])"), head);
    addRule(QStringLiteral("(else|case)"), head);
    addRule(QStringLiteral("//[^\\n]*"), lineComment);
    addRule(QStringLiteral("[\"][^\"]*[\"]"), textFormat(Qt::red, QFont::Normal));
    addRule(QStringLiteral("['][^']*[']"), textFormat(Qt::darkRed, QFont::Normal));
    // Again after the strings: from "//" on a line stays a comment.
    addRule(QStringLiteral("//[^\\n]*"), lineComment);
}

void ZqSHScript::addRule(const QString &pattern, const QTextCharFormat &format)
{
    rules.append({QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp), format});
}

void ZqSHScript::addDynamicKeywords(const QStringList &patterns, const QColor &colour)
{
    dynamicFormat.setForeground(QBrush(colour, Qt::SolidPattern));
    // Prepending turns the order round: patterns a and b end up as b, a. Rules paint in list
    // order, so a is painted last and wins where both match.
    for (const QString &pattern : patterns)
        dynamicRules.prepend({QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp), dynamicFormat});
}

void ZqSHScript::clearDynamicRules()
{
    dynamicRules.clear();
}

void ZqSHScript::setCurrentWord(const QString &word)
{
    // Repainting goes through the whole document, so an unchanged word is turned away first.
    if (word == currentWord)
        return;
    currentWord = word;
    rehighlight();
}

void ZqSHScript::highlightBlock(const QString &text)
{
    applyDynamicRules(text);
    for (const HighlightingRule &rule : qAsConst(rules))
        applyRule(rule, text);
    // After the fixed rules, so that the mark also shows inside strings; a block comment still
    // covers it.
    markCurrentWord(text);
    applyBlockComments(text);
}

// A match that begins with a separator is coloured from the character after it.
void ZqSHScript::applyDynamicRules(const QString &text)
{
    for (const HighlightingRule &rule : qAsConst(dynamicRules)) {
        QRegExp expression = rule.pattern;
        int index = expression.indexIn(text);
        while (index >= 0) {
            const int length = expression.matchedLength();
            // An empty match (also one at the line's end) colours nothing.
            if (length > 0 && separators.contains(text.at(index)))
                setFormat(index + 1, length - 1, rule.format);
            else if (length > 0)
                setFormat(index, length, rule.format);
            // Moves on by at least one character, since an empty match would otherwise be found at
            // the same index for ever.
            index = expression.indexIn(text, index + qMax(length, 1));
        }
    }
}

void ZqSHScript::applyRule(const HighlightingRule &rule, const QString &text)
{
    QRegExp expression = rule.pattern;
    int index = expression.indexIn(text);
    while (index >= 0) {
        const int length = expression.matchedLength();
        setFormat(index, length, rule.format);
        index = expression.indexIn(text, index + qMax(length, 1));
    }
}

void ZqSHScript::markCurrentWord(const QString &text)
{
    if (currentWord.isEmpty())
        return;
    // The word is escaped, so that characters with a meaning in patterns stand for themselves:
    // "a.b" does not mark "axb".
    applyRule({QRegExp(QStringLiteral("\\b") + QRegExp::escape(currentWord) + QStringLiteral("\\b")),
               currentWordFormat},
              text);
}

// An opener inside a string or behind "//" opens nothing. A line that goes
// on inside a comment is a comment from its start, whatever stands there.
void ZqSHScript::applyBlockComments(const QString &text)
{
    // A block keeps its state from the last run, so it is reset first and set again only if a
    // comment stays open. When the state changes, Qt goes on to highlight the next line as well.
    setCurrentBlockState(stateCode);
    int start = 0;
    // The first line has no line before it and reports -1, which counts as code.
    if (previousBlockState() != stateComment) {
        start = commentStartExpression.indexIn(text);
        while (start >= 0 && inStringOrLineComment(start))
            start = commentStartExpression.indexIn(text, start + 1);
    }
    while (start >= 0) {
        const int end = commentEndExpression.indexIn(text, start);
        int length;
        if (end < 0) {
            setCurrentBlockState(stateComment);
            length = text.length() - start;
        } else {
            length = end - start + commentEndExpression.matchedLength();
        }
        setFormat(start, length, plainFormat);
        start = commentStartExpression.indexIn(text, start + length);
        while (start >= 0 && inStringOrLineComment(start))
            start = commentStartExpression.indexIn(text, start + 1);
    }
}

bool ZqSHScript::inStringOrLineComment(int position) const
{
    // Reads the formats set so far in the current run, so it gives an answer only after the rules
    // have been applied.
    const QTextCharFormat f = format(position);
    return hasColour(f, Qt::red) || hasColour(f, Qt::gray);
}
