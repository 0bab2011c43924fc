#pragma once

#include "zqioput.h"

#include <QPointer>

#include <functional>

class ZqDevice;

// A role's hold on one digital input or output of the device's I/O module.
// The role's usage note moves with the binding so the I/O views show who uses
// an element; an index the module does not have binds element 0. The I/O
// module may shrink its lists or be removed by the controller: a deleted
// element reads as the placeholder, index 0.
class ZqIOBinding
{
public:
    explicit ZqIOBinding(bool input)
        : m_input(input)
    {
    }

    ZqIOPut *element() const { return m_element ? m_element.data() : placeholder(); }
    int index() const { return element()->getIndex(); }

    // Returns the index actually bound. With `changed`, each change of the
    // bound element calls it in `context`; the watch moves with the binding.
    int bind(const ZqDevice *device, int index, const QString &note, QObject *context = nullptr,
             const std::function<void()> &changed = {});

private:
    ZqIOPut *placeholder() const { return m_input ? &ZqIOPut::In0 : &ZqIOPut::Out; }

    bool m_input;
    QString m_note;
    QPointer<ZqIOPut> m_element;
    QMetaObject::Connection m_watch;
};
