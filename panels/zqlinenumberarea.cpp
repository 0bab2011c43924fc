/*
 * Forwards the margin's width and paint events to the editor that is also its parent widget.
 */
#include "zqlinenumberarea.h"

#include "zqcodeeditor.h"

ZqLineNumberArea::ZqLineNumberArea(ZqCodeEditor *e) : QWidget(e), editor(e) {}

QSize ZqLineNumberArea::sizeHint() const
{
    return QSize(editor->lineNumberAreaWidth(), 0);
}

void ZqLineNumberArea::paintEvent(QPaintEvent *event)
{
    editor->lineNumberAreaPaintEvent(event);
}
