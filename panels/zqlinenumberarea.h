#pragma once

#include <QWidget>

class ZqCodeEditor;

// The line-number margin of a code editor; its size and painting are the
// editor's.
class ZqLineNumberArea : public QWidget
{
    Q_OBJECT

public:
    explicit ZqLineNumberArea(ZqCodeEditor *editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZqCodeEditor *editor;
};
