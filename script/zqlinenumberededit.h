#pragma once

#include <QPlainTextEdit>

class ZqLineNumberArea;

// A plain-text editor without line wrapping, so that every block is one
// line, with the block numbers (from 0, like program lines everywhere) in a
// gutter on its left, the cursor's line lit there. The program view and the
// script pages are both.
class ZqLineNumberedEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ZqLineNumberedEdit(QWidget *parent = nullptr);

    int lineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent *event);

protected:
    // The cursor's line in the gutter, and wherever a subclass lights it too.
    static QColor currentLineColor();

    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateLineNumberAreaWidth(int newBlockCount);
    void updateLineNumberArea(const QRect &rect, int dy);

private:
    ZqLineNumberArea *lineNumberArea;
};
