#pragma once

#include "zqlinenumberededit.h"

// The program view's editor: line numbers and the cursor's line highlighted
// in the text too, also when read-only.
class ZqCodeEditor : public ZqLineNumberedEdit
{
    Q_OBJECT

public:
    explicit ZqCodeEditor(QWidget *parent = nullptr);

private slots:
    void highlightCurrentLine();
};
