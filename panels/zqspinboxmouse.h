#pragma once

#include <QEvent>

// The press, release and double-click signals of the touch spin boxes.
template<class Spin>
void zqEmitMouseSignal(Spin *spin, QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress: emit spin->pressed(); break;
    case QEvent::MouseButtonRelease: emit spin->released(); break;
    case QEvent::MouseButtonDblClick: emit spin->doubleclicked(); break;
    default: break;
    }
}
