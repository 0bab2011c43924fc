#pragma once

#include <QWidget>

class ZqTextEditScript;

// The line-number gutter of a script page; the page paints it.
class ZqLineNumberAreaScript : public QWidget
{
public:
    explicit ZqLineNumberAreaScript(ZqTextEditScript *editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZqTextEditScript *page;
};
