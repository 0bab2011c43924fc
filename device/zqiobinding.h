#pragma once

#include "zqdevice.h"
#include "zqioput.h"
#include "zqmoduleioput.h"

#include <QPointer>

// A role's hold on one digital input or output of the device's I/O module.
// The role's usage note moves with the binding so the I/O views show who uses
// an element; an index the module does not have binds element 0.
class ZqIOBinding
{
public:
    explicit ZqIOBinding(bool input)
        : m_input(input), m_element(placeholder())
    {
    }

    // The I/O module may shrink its lists: a deleted element reads as the placeholder.
    ZqIOPut *element() const { return m_element ? m_element.data() : placeholder(); }
    int index() const { return element()->getIndex(); }

    // Returns the index actually bound.
    int bind(const ZqDevice *device, int index, const QString &note)
    {
        element()->removeComment(m_note);
        m_note = note;
        auto *io = device ? qobject_cast<ZqModuleIOPut *>(device->getModule(ZqModule::typeMIOPut)) : nullptr;
        const int count = io ? (m_input ? io->getInputCount() : io->getOutputCount()) : 0;
        if (index < 0 || index >= count)
            index = 0;
        ZqIOPut *element = io ? (m_input ? io->getInput(index) : io->getOutput(index)) : nullptr;
        m_element = element ? element : placeholder();
        m_element->addComment(m_note);
        return index;
    }

private:
    ZqIOPut *placeholder() const { return m_input ? &ZqIOPut::In0 : &ZqIOPut::Out; }

    bool m_input;
    QString m_note;
    QPointer<ZqIOPut> m_element;
};
