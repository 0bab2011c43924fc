#pragma once

#include <QStyle>
#include <QStyleOptionSpinBox>

// A spin box that tells where its up arrow is, to press on it.
template<class Spin>
struct SpinProbe : Spin
{
    QPoint upArrow()
    {
        QStyleOptionSpinBox opt;
        this->initStyleOption(&opt);
        return this->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, this).center();
    }
};
