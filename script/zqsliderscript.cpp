/*
 * Sends the slider's script on every value change and gives scripts slots to read and adjust the
 * slider. A value set by a script counts as a change like a drag does, and so does one that a new
 * range pushes to its edge; setting the same value again sends nothing.
 */
#include "zqsliderscript.h"

#include <QAction>

#include "zqlogscript.h"

ZqSliderScript::ZqSliderScript(const QString &name, const QString &script, QWidget *parent)
    : QSlider(parent), script(script), name(name)
{
    connect(this, &QAbstractSlider::valueChanged, this, [this](int value) {
        qCDebug(lcScript) << "ZqSliderScript - " << value;
        // Reads the member when the value changes, so a script replaced by setScriptChanged() is
        // used from the next change on.
        emit sendRunScript(this->script);
    });
}

bool ZqSliderScript::isShow() const
{
    return action ? action->isVisible() : isVisible();
}

bool ZqSliderScript::isEnabled() const
{
    return action ? action->isEnabled() : QWidget::isEnabled();
}

void ZqSliderScript::setToolTip(const QString &_tooltip)
{
    QWidget::setToolTip(_tooltip);
}

void ZqSliderScript::setScriptChanged(const QString &_script)
{
    script = _script;
}

// The mirror image within the range: minimum and maximum trade places.
int ZqSliderScript::getValue() const
{
    // In a range of 10 to 50 the value 20 reads as 10 + 50 - 20 = 40 when inverse.
    return inverse ? minimum() + maximum() - value() : value();
}

void ZqSliderScript::setValue(int value)
{
    // Takes the slider's own, unmirrored value, also when the slider is inverse.
    QAbstractSlider::setValue(value);
}

void ZqSliderScript::setMinValue(int min)
{
    setMinimum(min);
}

void ZqSliderScript::setMaxValue(int max)
{
    setMaximum(max);
}

void ZqSliderScript::setMinMaxValue(int min, int max)
{
    // Qt keeps the range ordered at each step: going from 0..99 to 200..300 passes through
    // 200..200.
    setMinimum(min);
    setMaximum(max);
}

void ZqSliderScript::setOrientation(bool vertical)
{
    QAbstractSlider::setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
}

void ZqSliderScript::setMaxSize(int maxw, int maxh)
{
    setMaximumSize(maxw, maxh);
}

bool ZqSliderScript::isInverse() const
{
    return inverse;
}

void ZqSliderScript::setInverse(bool _inverse)
{
    inverse = _inverse;
}
