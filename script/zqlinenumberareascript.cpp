/*
 * Leaves width and painting to the script page, which as the parent widget also owns this gutter.
 */
#include "zqlinenumberareascript.h"

#include "zqtexteditscript.h"

ZqLineNumberAreaScript::ZqLineNumberAreaScript(ZqTextEditScript *editor)
    : QWidget(editor), page(editor)
{
}

QSize ZqLineNumberAreaScript::sizeHint() const
{
    return QSize(page->lineNumberAreaWidth(), 0);
}

void ZqLineNumberAreaScript::paintEvent(QPaintEvent *event)
{
    page->lineNumberAreaPaintEvent(event);
}
