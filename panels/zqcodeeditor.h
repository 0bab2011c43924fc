#pragma once

#include <QPlainTextEdit>

class ZqLineNumberArea;

// A plain-text editor without line wrapping, with line numbers (from 0, like
// program lines everywhere) in a left margin and the cursor's line
// highlighted, also when read-only.
class ZqCodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ZqCodeEditor(QWidget *parent = nullptr);

    int lineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent *event);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect &rect, int dy);

private:
    ZqLineNumberArea *lineNumberArea;
};
