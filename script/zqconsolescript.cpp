/*
 * Appends script output to a text box that its button or a slot empties.
 */
#include "zqconsolescript.h"

ZqConsoleScript::ZqConsoleScript(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    connect(ui.pbClear, &QPushButton::clicked, ui.textEdit, &QTextEdit::clear);
    ui.textEdit->setWordWrapMode(QTextOption::NoWrap);
    // Past this limit Qt drops blocks from the top.
    ui.textEdit->document()->setMaximumBlockCount(maxLines);
}

void ZqConsoleScript::addText(const QString &txt)
{
    ui.textEdit->append(txt);
}

void ZqConsoleScript::clear()
{
    ui.textEdit->clear();
}
