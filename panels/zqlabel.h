#pragma once

#include <QLabel>

// A label that shows prefix, a number with a fixed count of decimals and
// suffix, and reports presses and double-presses.
class ZqLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZqLabel(QWidget *parent = nullptr);
    ZqLabel(const QString &prefix, const QString &suffix, double value, int decimals);

    // Take effect at the next setData or setText.
    void setPrefix(const QString &text) { prefix = text; }
    void setSuffix(const QString &text) { suffix = text; }
    void setDecimals(int n) { decimals = n; }

    void setData(double d, int decimals);
    void setData(const QString &text) { setText(text); }
    double getData() const { return data; }

signals:
    void clicked();
    void dclicked();

public slots:
    // Hides QLabel::setText: shows prefix + text + suffix.
    void setText(const QString &text);
    void setDataD(double d) { setData(d, decimals); }
    void setData(float d) { setData(double(d), decimals); }
    void setData(long l) { setData(double(l), 0); }
    void setData(int i) { setData(double(i), 0); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString prefix;
    QString suffix;
    double data = 0;
    int decimals = 0;
};
