/*
 * Moves a role from one input or output to another, taking its usage note and change watch along.
 */
#include "zqiobinding.h"

#include "zqdevice.h"
#include "zqmoduleioput.h"

int ZqIOBinding::bind(const ZqDevice *device, int index, const QString &note, QObject *context,
                      const std::function<void()> &changed)
{
    QObject::disconnect(m_watch);
    // Must come before m_note is overwritten: the old element still carries the old note.
    if (m_element)
        m_element->removeComment(m_note);
    m_note = note;
    auto *io = device ? qobject_cast<ZqModuleIOPut *>(device->getModule(ZqModule::typeMIOPut)) : nullptr;
    const int count = io ? (m_input ? io->getInputCount() : io->getOutputCount()) : 0;
    if (index < 0 || index >= count)
        index = 0;
    m_element = io ? (m_input ? io->getInput(index) : io->getOutput(index)) : nullptr;
    // The placeholders belong to no module: no notes on them.
    if (m_element)
        m_element->addComment(m_note);
    // element() gives the placeholder when nothing is bound, so the connection has a valid sender.
    if (context && changed)
        m_watch = QObject::connect(element(), &ZqIOPut::changed, context, changed);
    return index;
}
