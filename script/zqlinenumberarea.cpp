/*
 * Leaves the gutter's width and painting to the editor, which is also the parent widget.
 */
#include "zqlinenumberarea.h"

#include "zqlinenumberededit.h"

ZqLineNumberArea::ZqLineNumberArea(ZqLineNumberedEdit *e) : QWidget(e), editor(e) {}

QSize ZqLineNumberArea::sizeHint() const
{
    return QSize(editor->lineNumberAreaWidth(), 0);
}

void ZqLineNumberArea::paintEvent(QPaintEvent *event)
{
    editor->lineNumberAreaPaintEvent(event);
}
