#pragma once

#include <QList>
#include <QRegExp>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Colours one script page: fixed rules for keywords, function heads,
// bracketed words, line comments and strings, block comments across lines,
// and dynamic rules for the names the engine knows, which the editor
// replaces as the scripts change. A search always moves on, so no pattern
// (an empty one included) can hold a line up.
class ZqSHScript : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    struct HighlightingRule
    {
        QRegExp pattern;
        QTextCharFormat format;
    };

    // Line states: inside an open block comment at the end of the line or not.
    enum BlockState { stateCode = 0, stateComment = 1 };

    explicit ZqSHScript(QTextDocument *document);

    // Later calls stand before earlier ones; within a call the last pattern stands first.
    void addDynamicKeywords(const QStringList &patterns, const QColor &colour);
    void clearDynamicRules();
    // Occurrences of the word (whole words) are marked; an empty word marks nothing.
    void setCurrentWord(const QString &word);
    QString getCurrentWord() const { return currentWord; }

protected:
    void highlightBlock(const QString &text) override;

private:
    void addRule(const QString &pattern, const QTextCharFormat &format);
    void applyDynamicRules(const QString &text);
    void applyRule(const HighlightingRule &rule, const QString &text);
    void markCurrentWord(const QString &text);
    void applyBlockComments(const QString &text);
    bool inStringOrLineComment(int position) const;

    QString currentWord;
    QList<HighlightingRule> rules;
    QList<HighlightingRule> dynamicRules;
    QRegExp commentStartExpression{QStringLiteral("/\\*")};
    QRegExp commentEndExpression{QStringLiteral("\\*/")};
    QTextCharFormat dynamicFormat;
    QTextCharFormat keywordFormat;
    QTextCharFormat plainFormat;
    QTextCharFormat currentWordFormat;
};
