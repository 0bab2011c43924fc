#pragma once

#include <QRegExp>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

// Colours G-code: address words by letter, line and parenthesised comments
// in gray; block comments keep the plain format, clearing word colours.
class ZqGCodeSH : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit ZqGCodeSH(QTextDocument *parent);

protected:
    void highlightBlock(const QString &text) override;

private:
    // Block states: whether the block ends inside an open block comment.
    enum BlockState { outsideComment = 0, insideComment = 1 };

    struct HighlightingRule
    {
        QRegExp pattern;
        QTextCharFormat format;
    };

    void addWordRule(const QString &pattern, Qt::GlobalColor color);
    void highlightBlockComments(const QString &text);

    QVector<HighlightingRule> rules;
    QRegExp commentStartExpression;
    QRegExp commentEndExpression;
    QTextCharFormat wordFormat;
    QTextCharFormat lineCommentFormat;
    QTextCharFormat blockCommentFormat;
};
