#pragma once

#include <QWidget>

class ZqLineNumberedEdit;

// The line-number gutter of an editor; its size and painting are the
// editor's.
class ZqLineNumberArea : public QWidget
{
    Q_OBJECT

public:
    explicit ZqLineNumberArea(ZqLineNumberedEdit *editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZqLineNumberedEdit *editor;
};
