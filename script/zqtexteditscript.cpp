// The script page: construction, keys, completion and signature tips,
// bracket marks, the gutter, tab width and zoom.
#include "zqtexteditscript.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

#include "zqcomleterscriptmodel.h"
#include "zqlinenumberareascript.h"
#include "zqlogscript.h"
#include "zqshscript.h"

// Bare pointers to the live pages, which the static setters walk. A page enters late in its
// constructor and must leave in its destructor, or the next zoom or tab change would reach a dead
// one.
QList<ZqTextEditScript *> ZqTextEditScript::s_editList;
int ZqTextEditScript::s_TabDist = 4;
int ZqTextEditScript::s_ZoomRange = 0;

namespace {
// What ends a name in both walks; the word walk also stops at line breaks,
// and both at tabs, so a call in an indented line is found.
const QString nameSeparators = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?,./;'[]\\-= \t");

bool isSeparator(QChar c)
{
    return nameSeparators.contains(c) || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator;
}

// The position left of `from` (exclusive) where a name ends; -1 at the line start.
int separatorLeftOf(const QString &line, int from)
{
    // The character at `from` is not looked at, so a separator's own index finds the one before
    // it: in "obj.met", 7 gives 3, and 3 then gives -1.
    int i = from - 1;
    while (i >= 0 && !isSeparator(line.at(i)))
        --i;
    return i;
}

QTextEdit::ExtraSelection bracketMark(const QTextCursor &at)
{
    QTextEdit::ExtraSelection mark;
    mark.format.setBackground(QBrush(Qt::cyan, Qt::SolidPattern));
    mark.format.setProperty(QTextFormat::FontPointSize, 2);
    mark.cursor = at;
    return mark;
}
}

ZqTextEditScript::ZqTextEditScript(ZqEVScript *script, QWidget *parent)
    : QPlainTextEdit(parent), script(script)
{
    highlighter = new ZqSHScript(document());
    completer = new QCompleter(this);
    completer->setWidget(this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(20);
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
            &ZqTextEditScript::insertCompletion);
    // Every change of text counts, a load through setPlainText() too, so whoever fills the page
    // has to clear the flag afterwards.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { setEdited(true); });
    model = new ZqComleterScriptModel(script, completer);
    completer->setModel(model);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ZqTextEditScript::highlightBracket);
    lineNumberArea = new ZqLineNumberAreaScript(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &ZqTextEditScript::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &ZqTextEditScript::updateLineNumberArea);
    updateLineNumberAreaWidth(0);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The page joins the list first because both setters below reach it only through the list;
    // setZoomRange() also calls setFont(), which needs the model made above.
    s_editList.append(this);
    setZoomRange(s_ZoomRange);
    setTabDist(s_TabDist);
}

ZqTextEditScript::~ZqTextEditScript()
{
    s_editList.removeOne(this);
}

void ZqTextEditScript::setEdited(bool e)
{
    qCDebug(lcScript) << "edited";
    editedFlag = e;
    emit changedEdited(e);
}

void ZqTextEditScript::applyTabStop()
{
    // The distance is in pixels of the current font, so it has to be set again after a change of
    // font or width: 7.5 pixels a character and 4 give 30.
    setTabStopDistance(QFontMetricsF(font()).averageCharWidth() * s_TabDist);
}

void ZqTextEditScript::setFont(const QFont &font)
{
    // QWidget::setFont() is not virtual, so a call through a base class pointer would pass by the
    // model and the tab stops.
    model->setFont(font);
    QPlainTextEdit::setFont(font);
    applyTabStop();
}

void ZqTextEditScript::setTabDist(int d)
{
    s_TabDist = qBound(1, d, 20);
    for (ZqTextEditScript *page : qAsConst(s_editList))
        page->applyTabStop();
}

// Stored as given; applied only while it leaves the font a size above 0.
void ZqTextEditScript::setZoomRange(int z)
{
    s_ZoomRange = z;
    // Sizes start from the application's font, not the page's, so steps do not add up: with 9
    // points, 2 gives 11, while -9 gives 0 and leaves the pages as they are.
    QFont font = QApplication::font();
    if (font.pointSize() + z <= 0)
        return;
    font.setPointSize(font.pointSize() + z);
    for (ZqTextEditScript *page : qAsConst(s_editList))
        page->setFont(font);
}

void ZqTextEditScript::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() != Qt::ControlModifier) {
        QPlainTextEdit::wheelEvent(e);
        return;
    }
    setZoomRange(s_ZoomRange + (e->angleDelta().y() > 0 ? 1 : -1));
    e->accept();
}

bool ZqTextEditScript::isManyLineSelected() const
{
    const QTextCursor c = textCursor();
    // A selection that ends at the very start of the next line counts as two lines, so Tab then
    // indents both.
    return document()->findBlock(c.selectionStart()) != document()->findBlock(c.selectionEnd());
}

void ZqTextEditScript::keyPressEvent(QKeyEvent *e)
{
    qCDebug(lcScript) << "keyPress" << textCursor().position();
    QAbstractItemView *popup = completer->popup();
    // While the list is open the completer hands each key to the page first, and acts on it itself
    // only if the page leaves it ignored.
    if (popup->isVisible()) {
        switch (e->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            e->ignore(); // the completer takes or closes
            return;
        default:
            QPlainTextEdit::keyPressEvent(e);
            prepareCompletion();
            return;
        }
    }
    const bool control = e->modifiers() & Qt::ControlModifier;
    if (!control && e->key() == Qt::Key_Space && QToolTip::isVisible())
        QToolTip::showText(QPoint(), QString());
    if (control && e->key() == Qt::Key_Space) {
        const QString tip = getToolTipCursor();
        if (!tip.isEmpty())
            QToolTip::showText(viewport()->mapToGlobal(cursorRect().topLeft()), tip, this);
        else
            showCompletion();
    } else if (control && e->key() == Qt::Key_I) {
        autoTabSelectedLines(textCursor());
        e->accept();
    }
    switch (e->key()) {
    case Qt::Key_Tab:
        // With several lines selected the base class would replace them all by one tab.
        if (isManyLineSelected()) {
            addTabSelectedLines();
            e->accept();
        } else {
            QPlainTextEdit::keyPressEvent(e);
        }
        break;
    case Qt::Key_Backtab:
        if (isManyLineSelected())
            removeTabSelectedLines();
        else
            singleUnindent();
        e->accept();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->ignore();
        addNewLineTab();
        break;
    case Qt::Key_BraceLeft:
        // braceRule() looks at the character left of the cursor, so it has to run before the brace
        // is typed there.
        braceRule();
        QPlainTextEdit::keyPressEvent(e);
        break;
    default:
        QPlainTextEdit::keyPressEvent(e);
        break;
    }
}

// The list for the object before the cursor, filtered by the word being typed.
void ZqTextEditScript::prepareCompletion()
{
    QString baseName;
    QString word;
    textUnderCursor(baseName, word);
    model->setBaseName(baseName);
    completer->setCompletionPrefix(word);
    completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
}

void ZqTextEditScript::showCompletion()
{
    prepareCompletion();
    if (model->rowCount() == 0)
        return;
    QAbstractItemView *popup = completer->popup();
    QRect rect = cursorRect();
    // complete() takes the popup's width from this rectangle, and a cursor's own is far too narrow
    // for a name.
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    completer->complete(rect);
}

void ZqTextEditScript::textUnderCursor(QString &baseName, QString &word) const
{
    baseName.clear();
    word.clear();
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const int at = cursor.positionInBlock();
    if (at == 0)
        return;
    // In "x = obj.met" with the cursor at 11 this walk stops at 7 and gives "met", the second
    // stops at 3 and gives "obj". Only one name is taken: "a.b.c" has the base "b", and "f().c" an
    // empty one.
    const int separator = separatorLeftOf(line, at);
    word = line.mid(separator + 1, at - separator - 1);
    if (separator > 0 && line.at(separator) == QLatin1Char('.')) {
        const int before = separatorLeftOf(line, separator);
        baseName = line.mid(before + 1, separator - before - 1);
    }
}

// Right after a function name and the character behind it (or one further):
// every signature of that function, of the object before it if any.
QString ZqTextEditScript::getToolTipCursor() const
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const int at = cursor.positionInBlock();
    if (at == 0)
        return QString();
    const int separator = separatorLeftOf(line, at);
    // For "obj.call(" at 9 the walks stop at 8, 3 and -1, giving "call" and "obj". One more
    // character still passes; at 11 two lie behind the bracket and no tip comes.
    if (separator <= 0 || at - separator - 1 >= 2)
        return QString();
    const int before = separatorLeftOf(line, separator);
    const QString function = line.mid(before + 1, separator - before - 1);
    QString object;
    if (before > 0 && line.at(before) == QLatin1Char('.')) {
        const int start = separatorLeftOf(line, before);
        object = line.mid(start + 1, before - start - 1);
    }
    // This changes the model that the completion list uses too, so prepareCompletion() sets its
    // own base name each time.
    model->setBaseName(object);
    return model->findMethods(function).join(QStringLiteral("\r\n"));
}

void ZqTextEditScript::insertCompletion(const QString &completion)
{
    if (completer->widget() != this)
        return;
    QTextCursor cursor = textCursor();
    // Matching ignores case, so the typed letters are replaced rather than added to: "pri" gives
    // way to "Print" as a whole.
    const int typed = completer->completionPrefix().length();
    if (typed > 0)
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, typed);
    cursor.insertText(completion);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, completion.length());
    autoTabSelectedLines(cursor);
}

// The bracket after the cursor, else the one before it, and its partner at
// the same depth; other kinds of brackets, strings and comments count not.
void ZqTextEditScript::highlightBracket()
{
    static const QString opening = QStringLiteral("([{");
    static const QString closing = QStringLiteral(")]}");
    QList<QTextEdit::ExtraSelection> marks;
    QTextCursor start = textCursor();
    start.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    int step = 1;
    QString bracket = start.selectedText();
    // After the cursor only an opening bracket counts, before it only a closing one. At the end of
    // the text the selection is empty, and contains() would accept an empty string, hence the size
    // test.
    if (bracket.size() != 1 || !opening.contains(bracket)) {
        start = textCursor();
        start.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        bracket = start.selectedText();
        step = -1;
        if (bracket.size() != 1 || !closing.contains(bracket)) {
            setExtraSelections(marks);
            return;
        }
    }
    marks << bracketMark(start);
    const QChar self = bracket.at(0);
    const QChar partner = step > 0 ? closing.at(opening.indexOf(self)) : opening.at(closing.indexOf(self));
    // The cursor selected either rightwards or leftwards; the bracket's own index is the smaller
    // end in both cases.
    const int from = qMin(start.position(), start.anchor());
    QTextDocument *doc = document();
    int depth = 0;
    // In "(a(b))" from 0, the "(" at 2 raises the depth to 1, the ")" at 4 brings it back to 0,
    // and the one at 5 is the partner. Without a partner only the first mark is shown.
    for (int i = from + step; i >= 0 && i < doc->characterCount(); i += step) {
        const QChar c = doc->characterAt(i);
        if (c == partner) {
            if (depth == 0) {
                QTextCursor found(doc);
                found.setPosition(i);
                found.setPosition(i + 1, QTextCursor::KeepAnchor);
                marks << bracketMark(found);
                break;
            }
            --depth;
        } else if (c == self) {
            ++depth;
        }
    }
    setExtraSelections(marks);
}

int ZqTextEditScript::lineNumberAreaWidth() const
{
    int digits = 1;
    // 120 lines give 3 digits; the one more digit's width added below leaves room for the colon.
    for (int count = qMax(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return fontMetrics().horizontalAdvance(QLatin1Char('9')) * (digits + 1) + 3;
}

void ZqTextEditScript::updateLineNumberAreaWidth(int)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void ZqTextEditScript::updateLineNumberArea(const QRect &rect, int dy)
{
    if (dy)
        lineNumberArea->scroll(0, dy);
    else
        lineNumberArea->update(0, rect.y(), lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void ZqTextEditScript::resizeEvent(QResizeEvent *e)
{
    QPlainTextEdit::resizeEvent(e);
    // The viewport margin only keeps the space free; the gutter is in no layout and must be placed
    // by hand at each resize.
    const QRect r = contentsRect();
    lineNumberArea->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
}

void ZqTextEditScript::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    // Qt lets a widget be painted only during its own paint event, so this must be called from the
    // gutter's.
    QPainter painter(lineNumberArea);
    painter.fillRect(event->rect(), Qt::gray);
    QTextBlock block = firstVisibleBlock();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    const int current = textCursor().blockNumber();
    const int rowHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        // Lines above the area to repaint are not drawn but still move `top` on, so the rows below
        // them land right.
        if (block.isVisible() && bottom >= event->rect().top()) {
            const QRect row(0, top, lineNumberArea->width(), rowHeight);
            if (block.blockNumber() == current)
                painter.fillRect(row, QColor(Qt::gray).lighter(140));
            painter.setPen(Qt::black);
            painter.drawText(row, Qt::AlignCenter, QString::number(block.blockNumber()) + QLatin1Char(':'));
        }
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
    }
}
