/*
 * Keeps a gutter of line numbers beside the text. The viewport's left margin reserves the room and
 * a child widget is laid over it. A changed block count renews the margin, and an update request
 * from the text area scrolls or repaints the gutter by the same amount. The gutter's own paint
 * event comes back to lineNumberAreaPaintEvent(), which reads the blocks straight from the editor.
 */
#include "zqlinenumberededit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

#include "zqlinenumberarea.h"

ZqLineNumberedEdit::ZqLineNumberedEdit(QWidget *parent)
    : QPlainTextEdit(parent), lineNumberArea(new ZqLineNumberArea(this))
{
    connect(this, &QPlainTextEdit::blockCountChanged, this, &ZqLineNumberedEdit::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &ZqLineNumberedEdit::updateLineNumberArea);
    // An empty document already has one block and no count change to report, so the first margin
    // is set by hand; the argument is ignored.
    updateLineNumberAreaWidth(0);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

// One digit more than the largest line number needs, plus 3 pixels.
int ZqLineNumberedEdit::lineNumberAreaWidth() const
{
    int digits = 1;
    // Counts the digits of the block count: 100 goes to 10 and then 1, giving 3, so the width is
    // four nines plus 3 pixels.
    for (int max = qMax(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    return 3 + (digits + 1) * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

QColor ZqLineNumberedEdit::currentLineColor()
{
    return QColor(Qt::gray).lighter(140);
}

void ZqLineNumberedEdit::updateLineNumberAreaWidth(int)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void ZqLineNumberedEdit::updateLineNumberArea(const QRect &rect, int dy)
{
    // A non-zero dy means the text scrolled, so the gutter's pixels move along; otherwise just the
    // changed strip is repainted.
    if (dy)
        lineNumberArea->scroll(0, dy);
    else
        lineNumberArea->update(0, rect.y(), lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void ZqLineNumberedEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    lineNumberArea->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
}

void ZqLineNumberedEdit::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    QPainter painter(lineNumberArea);
    painter.fillRect(event->rect(), Qt::gray);
    QTextBlock block = firstVisibleBlock();
    // From document to viewport coordinates, so that the numbers follow the scroll position.
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    const int cursorBlock = textCursor().blockNumber();
    const int rowHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        // Blocks above the exposed strip are not drawn but still move top and bottom on.
        if (block.isVisible() && bottom >= event->rect().top()) {
            const QRect row(0, top, lineNumberArea->width(), rowHeight);
            if (block.blockNumber() == cursorBlock)
                painter.fillRect(row, currentLineColor());
            painter.setPen(Qt::black);
            painter.drawText(row, Qt::AlignCenter, QString::number(block.blockNumber()) + QLatin1Char(':'));
        }
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
    }
}
