#pragma once

#include <QPointer>
#include <QSlider>
#include <QString>

#include <QAction>

// A slider that scripts put on a script tool bar. Every change of its value
// emits its script; the script reads the value back through getValue(),
// mirrored within the range when the slider is inverse.
class ZqSliderScript : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)

public:
    ZqSliderScript(const QString &name, const QString &script, QWidget *parent = nullptr);

    // The slider base's methods and our signal, which completion leaves out.
    int getHideMethodCount() const { return QSlider::staticMetaObject.methodCount() + 1; }

    QString getName() const { return name; }
    QAction *getAction() const { return action; }
    void setAction(QAction *a) { action = a; }

    using QAbstractSlider::setOrientation;

signals:
    void sendRunScript(const QString &script);

public slots:
    bool isShow() const;
    bool isEnabled() const;
    void setToolTip(const QString &_tooltip);
    void setScriptChanged(const QString &_script = QString());
    int getValue() const;
    void setValue(int value);
    void setMinValue(int min);
    void setMaxValue(int max);
    void setMinMaxValue(int min, int max);
    void setOrientation(bool vertical);
    void setMaxSize(int maxw, int maxh);
    bool isInverse() const;
    void setInverse(bool _inverse);

private:
    QPointer<QAction> action; // the bar's entry for the slider
    QString script;
    QString name;
    bool inverse = false;
};
