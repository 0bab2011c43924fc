// The script editor: the colouring of known names, the function index and find.
#include "zqeditscript.h"

#include <QRegExp>

#include "zqcomleterscriptmodel.h"
#include "zqevscript.h"
#include "zqshscript.h"
#include "zqtexteditscript.h"

namespace {
// One character before the name that is no letter, digit, underscore or
// full stop, or the line start.
const QString before = QStringLiteral("(?=(?:[^.]|^))(?=[^.])(?:[^\\w]|^)");

// A name as a pattern: escaped, so a name never acts as an expression;
// none for an empty one, which would match everywhere.
void addName(QStringList &patterns, const QString &name, const QString &after)
{
    if (!name.isEmpty())
        patterns << before + QRegExp::escape(name) + after;
}

// Engine lists and function scans give entries whose fields are parted by semicolons; the first is
// the name, so "f;a" gives "f", and an entry without a semicolon is returned whole.
QString nameOf(const QString &entry)
{
    return entry.section(QLatin1Char(';'), 0, 0);
}

// Comments become blanks, so every other character keeps its position.
QString blankComments(QString text)
{
    static const QRegExp lineComment(QStringLiteral("//[^\\n]*"));
    // A QRegExp keeps the state of its last match, so each call searches with its own copy of the
    // shared pattern.
    QRegExp line = lineComment;
    for (int at = line.indexIn(text); at >= 0; at = line.indexIn(text, at + qMax(line.matchedLength(), 1)))
        text.replace(at, line.matchedLength(), QString(line.matchedLength(), QLatin1Char(' ')));
    for (int at = text.indexOf(QLatin1String("/*")); at >= 0; at = text.indexOf(QLatin1String("/*"), at)) {
        const int close = text.indexOf(QLatin1String("*/"), at + 2);
        const int end = close < 0 ? text.size() : close + 2;
        text.replace(at, end - at, QString(end - at, QLatin1Char(' ')));
    }
    return text;
}
}

// Scans all pages, unsaved text included, and rebuilds the four pattern lists that
// updateCurSHScript later applies without a new scan.
void ZqEditScript::updateSHScriptText()
{
    const ZqScriptData data = script->getData();
    QStringList functions;
    QStringList vars;
    for (int i = 0; i < pageCount(); ++i) {
        const QString text = page(i)->toPlainText();
        functions += ZqEVScript::findFunctions(text);
        vars += ZqEVScript::findVars(text);
    }
    weakPatterns.clear();
    funcPatterns.clear();
    varsPatterns.clear();
    objectPatterns.clear();
    QStringList weakNames;
    for (const QString &entry : data.weakFunctions) {
        addName(weakPatterns, nameOf(entry), QStringLiteral("(?=[(])"));
        weakNames << nameOf(entry);
    }
    for (const QString &entry : qAsConst(functions)) {
        // A name that is also a weak function stays in that list only, so it gets one colour, dark
        // red.
        if (!weakNames.contains(nameOf(entry)))
            addName(funcPatterns, nameOf(entry), QStringLiteral("(?=[(])"));
    }
    // Neither a full stop nor a word character may follow: "x = 1" matches x, "x.y" and "x1" do
    // not.
    for (const QString &var : qAsConst(vars))
        addName(varsPatterns, var, QStringLiteral("(?=(?:[^.]|$))(?=(?:[^\\w]|$))"));
    // Unlike a variable, an object may be followed by a full stop, as in "Math.abs".
    for (const QString &object : data.getObjectNameList())
        addName(objectPatterns, nameOf(object), QStringLiteral("(?=(?:([\\W]|$)))"));
    addName(objectPatterns, QStringLiteral("Math"), QStringLiteral("(?=(?:([\\W]|$)))"));

    ZqSHScript *highlighter = currentPage()->getSHScript();
    // Keep rules, order and colours the same as in updateCurSHScript, or a page's colouring
    // depends on which of the two ran last.
    highlighter->clearDynamicRules();
    highlighter->addDynamicKeywords(weakPatterns, Qt::darkRed);
    highlighter->addDynamicKeywords(funcPatterns, Qt::darkMagenta);
    highlighter->addDynamicKeywords(varsPatterns, Qt::darkBlue);
    highlighter->addDynamicKeywords(objectPatterns, Qt::darkGreen);
    // Completion is fed on every page, the colours only on the current one; the function list here
    // still holds the weak names skipped above.
    for (int i = 0; i < pageCount(); ++i)
        page(i)->getCompletionModel()->setScriptLists(functions, vars);
}

// Re-colouring is no edit: the page keeps its mark.
void ZqEditScript::updateCurSHScript()
{
    ZqTextEditScript *shown = currentPage();
    ZqSHScript *highlighter = shown->getSHScript();
    highlighter->clearDynamicRules();
    highlighter->addDynamicKeywords(weakPatterns, Qt::darkRed);
    highlighter->addDynamicKeywords(funcPatterns, Qt::darkMagenta);
    highlighter->addDynamicKeywords(varsPatterns, Qt::darkBlue);
    highlighter->addDynamicKeywords(objectPatterns, Qt::darkGreen);
    // Read before rehighlight(), whose format changes can be reported as a change of the document.
    const bool edited = shown->edited();
    highlighter->rehighlight();
    shown->setEdited(edited);
}

void ZqEditScript::updateFunctionIndex()
{
    // The parameter part cannot cross another opening parenthesis, so "function f(a) { g(b); }"
    // yields "function f(a)".
    static const QRegExp declaration(QStringLiteral("function[\\s]+[\\S]+[(][^(]*[)]"));
    const QString text = ZqEVScript::removeComment(currentPage()->toPlainText());
    QStringList entries;
    QRegExp find = declaration;
    // Only the keyword is cut off; the spacing behind it stays, so the entry " f(a)" can be found
    // literally in the page.
    for (int at = find.indexIn(text); at >= 0; at = find.indexIn(text, at + qMax(find.matchedLength(), 1)))
        entries << find.cap(0).mid(int(qstrlen("function")));
    const QString shown = ui.cbFunction->currentText();
    // Refilling the box must not reach its listeners as if the operator had chosen a function.
    const QSignalBlocker block(ui.cbFunction);
    ui.cbFunction->clear();
    ui.cbFunction->addItems(entries);
    const int again = entries.indexOf(shown);
    if (again >= 0)
        ui.cbFunction->setCurrentIndex(again);
}

// The first occurrence outside comments: its line selected, in mid view.
void ZqEditScript::movePosToFunction(const QString &nameFunc)
{
    const int i = ui.stackedWidget->currentIndex();
    // Noted even when the search below finds nothing; the range check covers an empty stack, whose
    // index is -1.
    if (i >= 0 && i < remembered.size())
        remembered[i] = nameFunc;
    ZqTextEditScript *shown = currentPage();
    // Blanking keeps the length, so the index found is also the cursor position in the document.
    const int at = blankComments(shown->toPlainText()).indexOf(nameFunc);
    if (at < 0)
        return;
    shown->setFocus();
    QTextCursor cursor = shown->textCursor();
    cursor.setPosition(at);
    cursor.select(QTextCursor::LineUnderCursor);
    shown->setTextCursor(cursor);
    shown->centerCursor();
}

void ZqEditScript::onFindText()
{
    QTextDocument::FindFlags flags;
    if (ui.cbBackFind->isChecked())
        flags |= QTextDocument::FindBackward;
    // The search starts at the cursor and selects a hit, so repeated calls step through the page;
    // it does not wrap round, and without a hit the cursor stays.
    currentPage()->find(ui.findLine->currentText(), flags);
}
