#include "zqcodeeditor.h"

#include "zqlinenumberarea.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

namespace {

QColor marginColor()
{
    return QColor(Qt::gray).lighter(100);
}

QColor currentLineColor()
{
    return QColor(Qt::gray).lighter(140);
}

} // namespace

ZqCodeEditor::ZqCodeEditor(QWidget *parent) : QPlainTextEdit(parent), lineNumberArea(new ZqLineNumberArea(this))
{
    connect(this, &QPlainTextEdit::blockCountChanged, this, &ZqCodeEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &ZqCodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ZqCodeEditor::highlightCurrentLine);
    updateLineNumberAreaWidth(0);
    highlightCurrentLine();
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

// One digit more than the largest line number needs, plus 3 pixels.
int ZqCodeEditor::lineNumberAreaWidth() const
{
    int digits = 1;
    for (int max = qMax(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    return 3 + (digits + 1) * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void ZqCodeEditor::updateLineNumberAreaWidth(int)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void ZqCodeEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    if (dy)
        lineNumberArea->scroll(0, dy);
    else
        lineNumberArea->update(0, rect.y(), lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void ZqCodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    lineNumberArea->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
}

void ZqCodeEditor::highlightCurrentLine()
{
    QTextEdit::ExtraSelection line;
    line.format.setBackground(currentLineColor());
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = textCursor();
    line.cursor.clearSelection();
    setExtraSelections({line});
}

void ZqCodeEditor::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    QPainter painter(lineNumberArea);
    painter.fillRect(event->rect(), marginColor());

    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    const int cursorBlock = textCursor().blockNumber();
    const int width = lineNumberArea->width();
    const int height = fontMetrics().height();

    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const QRect cell(0, top, width, height);
            painter.setPen(Qt::black);
            if (number == cursorBlock)
                painter.fillRect(cell, currentLineColor());
            painter.drawText(cell, Qt::AlignCenter, QString::number(number) + QLatin1Char(':'));
        }
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
        ++number;
    }
}
