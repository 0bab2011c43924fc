// The script page's indentation: tabs only, counted from the text, never kept.
#include "zqtexteditscript.h"

#include <QScrollBar>
#include <QTextBlock>

#include "zqlogscript.h"
#include "zqscriptbraces.h"

namespace {
QString tabs(int n)
{
    return QString(qMax(n, 0), QLatin1Char('\t'));
}

QString withoutIndent(const QString &line)
{
    int i = 0;
    while (i < line.size() && (line.at(i) == QLatin1Char('\t') || line.at(i) == QLatin1Char(' ')))
        ++i;
    return line.mid(i);
}

bool isLineBreak(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QLatin1Char('\n');
}

// The line `cursor` stands in, as a header such as if(x) or for(...) whose
// parenthesis follows the keyword directly: the text from the line start,
// one word step at a time up to `end`, tabs left out, is such a keyword.
bool isControlHeader(QTextCursor cursor, int end)
{
    static const QStringList keywords{"if", "for", "else", "while", "switch", "case"};
    cursor.movePosition(QTextCursor::StartOfBlock);
    while (cursor.position() < end) {
        const int before = cursor.position();
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        if (cursor.position() == before)
            return false;
        if (keywords.contains(cursor.selectedText().remove(QLatin1Char('\t'))))
            return true;
    }
    return false;
}
}

int calcTabs(const QTextCursor &cursor)
{
    const QString line = cursor.block().text();
    int count = 0;
    while (count < line.size() && line.at(count) == QLatin1Char('\t'))
        ++count;
    qCDebug(lcScript) << "t=" << count;
    return count;
}

// Enter: the line's indentation again; after a control header's ")" one
// level deeper; after "{" one level deeper too, and a block that no "}"
// closes yet opens on three lines with its "}" (one closed further down
// gets no second: the script would no longer run).
void ZqTextEditScript::addNewLineTab()
{
    QTextDocument *doc = document();
    QTextCursor cursor = textCursor();
    const int at = cursor.position();
    QString examined;
    if (at > 0) {
        const QChar before = doc->characterAt(at - 1);
        examined = before;
        if (before == QLatin1Char(' ') && at > 1)
            examined.prepend(doc->characterAt(at - 2));
    }
    const QTextBlock examinedLine = examined.isEmpty() ? doc->firstBlock() : doc->findBlock(at - examined.size());
    const int level = calcTabs(QTextCursor(examinedLine));
    if (examined == QLatin1String("{")) {
        const bool closed = doc->characterAt(at) == QLatin1Char('}');
        if (!closed && !ZqScriptBraces(toPlainText()).isOpenUpTo(at - 1)) {
            cursor.insertText(QLatin1Char('\n') + tabs(level + 1));
            return;
        }
        cursor.insertText(QLatin1Char('\n') + tabs(level + 1) + QLatin1Char('\n') + tabs(level)
                          + (closed ? QString() : QStringLiteral("}")));
        QTextCursor middle = textCursor();
        middle.setPosition(at + 1 + level + 1);
        setTextCursor(middle);
        return;
    }
    const bool header = examined == QLatin1String(")") && isControlHeader(textCursor(), at - 1);
    cursor.insertText(QLatin1Char('\n') + tabs(level + (header ? 1 : 0)));
}

// Typed "{" right under a header's extra level takes that level back.
void ZqTextEditScript::braceRule()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    if (cursor.selectedText() != QLatin1String("\t"))
        return;
    QTextDocument *doc = document();
    for (int i = cursor.position() - 1; i >= 0; --i) {
        const QChar c = doc->characterAt(i);
        if (c == QLatin1Char('\t') || c == QLatin1Char(' ') || isLineBreak(c))
            continue;
        if (c == QLatin1Char(')'))
            cursor.removeSelectedText();
        return;
    }
}

void ZqTextEditScript::singleUnindent()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    const QString before = cursor.selectedText();
    if (before == QLatin1String("\t") || before == QLatin1String(" "))
        cursor.removeSelectedText();
}

// Every line from the selection's first to its last (also one the selection
// ends at the start of), the last first, as one step to undo.
void ZqTextEditScript::editSelectedLines(const std::function<void(QTextCursor &, const QTextBlock &)> &edit)
{
    const QTextCursor selection = textCursor();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    const QTextBlock first = document()->findBlock(selection.selectionStart());
    for (QTextBlock b = document()->findBlock(selection.selectionEnd()); b.isValid(); b = b.previous()) {
        cursor.setPosition(b.position());
        edit(cursor, b);
        if (b == first)
            break;
    }
    cursor.endEditBlock();
}

void ZqTextEditScript::addTabSelectedLines()
{
    editSelectedLines([](QTextCursor &cursor, const QTextBlock &) { cursor.insertText(QStringLiteral("\t")); });
}

// One tab or blank off the start of each line; other lines stay.
void ZqTextEditScript::removeTabSelectedLines()
{
    editSelectedLines([](QTextCursor &cursor, const QTextBlock &line) {
        const QString text = line.text();
        if (!text.isEmpty() && (text.at(0) == QLatin1Char('\t') || text.at(0) == QLatin1Char(' ')))
            cursor.deleteChar();
    });
}

// Each line of the selection (the cursor's line without one) at the level
// the braces above it give: the lines before it count their "{" and "}"
// (strings and comments too), a line holding "}" steps back first.
void ZqTextEditScript::autoTabSelectedLines(QTextCursor cursor)
{
    QTextDocument *doc = document();
    const int scroll = verticalScrollBar()->value();
    const QTextBlock first = doc->findBlock(cursor.selectionStart());
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    int level = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid() && b != first; b = b.next()) {
        const QString line = withoutIndent(b.text());
        if (line.isEmpty())
            continue;
        level += (line.contains(QLatin1Char('{')) ? 1 : 0) - (line.contains(QLatin1Char('}')) ? 1 : 0);
    }
    qCDebug(lcScript) << "tcalc" << level;

    // The page's cursor keeps its line and its distance from the line's end.
    const QTextCursor page = textCursor();
    const int pageLine = page.blockNumber();
    const int fromLineEnd = page.block().length() - 1 - page.positionInBlock();

    QTextCursor edit(doc);
    edit.setPosition(first.position());
    edit.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QStringList lines = edit.selectedText().split(QChar::ParagraphSeparator);
    for (QString &line : lines) {
        line = withoutIndent(line);
        if (line.isEmpty())
            continue;
        if (line.contains(QLatin1Char('}')))
            --level;
        line.prepend(tabs(level));
        if (line.contains(QLatin1Char('{')))
            ++level;
    }
    edit.insertText(lines.join(QLatin1Char('\n')));

    const QTextBlock line = doc->findBlockByNumber(pageLine);
    QTextCursor restored = textCursor();
    restored.setPosition(line.position() + qMax(0, line.length() - 1 - fromLineEnd));
    setTextCursor(restored);
    verticalScrollBar()->setValue(scroll);
}
