/*
 * Colours G-code one text block at a time from a list of patterns and formats filled in the
 * constructor. highlightBlock applies the rules in list order, then highlightBlockComments formats
 * the block comments over the result. The block state carries an open comment to the next block;
 * when that state changes, QSyntaxHighlighter goes on to highlight the following block too.
 */
#include "zqgcodesh.h"

namespace {

// Address letter, optional blanks, then a signed number such as 10, -1.5,
// 2. or .5.
QString numberWord(const QString &letters)
{
    return letters + QStringLiteral(R"re([\s]*[-]?(?:([\d]+[.]?[\d]*)|([\d]?[.]?[\d]+)))re");
}

} // namespace

ZqGCodeSH::ZqGCodeSH(QTextDocument *parent)
    : QSyntaxHighlighter(parent), commentStartExpression(QStringLiteral(R"re(/\*)re")),
      commentEndExpression(QStringLiteral(R"re(\*/)re"))
{
    // Later rules override earlier ones where they overlap.
    addWordRule(QStringLiteral(R"re((G)[\s]*[\d]?(.)?[\d]+)re"), Qt::darkMagenta);
    addWordRule(numberWord(QStringLiteral("[X,Y,Z]{1}")), Qt::darkGreen);
    addWordRule(numberWord(QStringLiteral("[A,B,C,V]{1}")), Qt::darkRed);
    addWordRule(numberWord(QStringLiteral("[I,J,K,P,R,Q]{1}")), Qt::darkYellow);
    addWordRule(QStringLiteral(R"re([M,H][\s]*[\d]+)re"), Qt::blue);
    addWordRule(QStringLiteral(R"re(T[\s]*[\d]+)re"), Qt::darkYellow);
    addWordRule(numberWord(QStringLiteral("[S,F]{1}")), Qt::red);

    // The line feed in the brackets is the character itself.
    lineCommentFormat.setForeground(Qt::gray);
    // Added after the word rules, so words inside these comments turn gray as well.
    rules.append({QRegExp(QStringLiteral("//[^\n]*")), lineCommentFormat});
    rules.append({QRegExp(QStringLiteral("[(][^\n:)]*")), lineCommentFormat});
}

void ZqGCodeSH::addWordRule(const QString &pattern, Qt::GlobalColor color)
{
    wordFormat.setForeground(color);
    wordFormat.setFontWeight(QFont::Bold);
    // The rule keeps a copy of wordFormat, so the next call can recolour it without touching
    // earlier rules.
    rules.append({QRegExp(pattern), wordFormat});
}

void ZqGCodeSH::highlightBlock(const QString &text)
{
    for (const HighlightingRule &rule : qAsConst(rules)) {
        QRegExp expression(rule.pattern);
        int index = expression.indexIn(text);
        while (index >= 0) {
            const int length = expression.matchedLength();
            setFormat(index, length, rule.format);
            // Each pattern matches at least one character, so the search moves forward and the
            // loop ends.
            index = expression.indexIn(text, index + length);
        }
    }
    highlightBlockComments(text);
}

void ZqGCodeSH::highlightBlockComments(const QString &text)
{
    // Set before the early return, so a block without a comment does not keep an old state.
    setCurrentBlockState(outsideComment);
    int start = 0;
    // The first block sees -1 as the previous state and counts as outside. After an open comment
    // the formatting starts at 0, with no new opening mark needed.
    if (previousBlockState() != insideComment) {
        start = commentStartExpression.indexIn(text);
        if (start < 0)
            return;
    }
    while (start >= 0) {
        const int end = commentEndExpression.indexIn(text, start);
        int length;
        if (end < 0) {
            setCurrentBlockState(insideComment);
            length = text.length() - start;
        } else {
            length = end - start + commentEndExpression.matchedLength();
        }
        setFormat(start, length, blockCommentFormat);
        start = commentStartExpression.indexIn(text, start + length);
    }
}
