/*
 * Marks the cursor's line across the full width by replacing the extra selections whenever the
 * cursor moves, and once on construction, before it has moved.
 */
#include "zqcodeeditor.h"

ZqCodeEditor::ZqCodeEditor(QWidget *parent) : ZqLineNumberedEdit(parent)
{
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ZqCodeEditor::highlightCurrentLine);
    highlightCurrentLine();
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
