/*
 * Holds what the controller's elements share: a name for messages, a label, usage notes and a way
 * to send. Commands and queries go through the owning module; without one they return false and
 * the full name is empty. Label and notes share one lock, and their getters return copies, so
 * callers work on the text without holding it.
 */
#include "zqelement.h"
#include "zqtextform.h"

#include "zqdevice.h"
#include "zqmodule.h"

ZqElement::ZqElement(ZqModule *module)
    : QObject(module)
    , m_module(module)
{
}

QString ZqElement::getTypeElementStr() const
{
    return QString::fromLatin1(QMetaEnum::fromType<typeElement>().valueToKey(m_type));
}

QString ZqElement::getIndexStr(bool withLabel) const
{
    QString text = QString::number(m_index);
    // One copy serves both the test and the output, so a change from another thread cannot come
    // between them.
    const QString label = getLabel();
    if (withLabel && !label.isEmpty())
        text += QLatin1Char('(') + label + QLatin1Char(')');
    return text;
}

QString ZqElement::getLabel() const
{
    QMutexLocker lock(&m_textLock);
    return m_label;
}

bool ZqElement::setLabel(const QString &label)
{
    // A refused text returns before the lock is taken, leaving the old label untouched.
    if (!labelProblem(label).isEmpty())
        return false;
    QMutexLocker lock(&m_textLock);
    m_label = label;
    return true;
}

QString ZqElement::labelProblem(const QString &label)
{
    return ZqTextForm::heldProblem(label);
}

QString ZqElement::getComments() const
{
    QMutexLocker lock(&m_textLock);
    return m_comments;
}

void ZqElement::addComment(const QString &note)
{
    QMutexLocker lock(&m_textLock);
    if (m_comments.isEmpty())
        m_comments = note;
    else
        m_comments += QLatin1Char(',') + note;
}

void ZqElement::removeComment(const QString &note)
{
    QMutexLocker lock(&m_textLock);
    if (m_comments.isEmpty())
        return;
    // Every equal note goes: removing "a" from "a,b,a" leaves "b". Notes are split at commas, so
    // one containing a comma would not be found again.
    QStringList notes = m_comments.split(QLatin1Char(','));
    notes.removeAll(note);
    m_comments = notes.join(QLatin1Char(','));
}

void ZqElement::setError(int code, const QString &text)
{
    emit sendMessage(this, getFullName() + QStringLiteral(">>") + text
                               + QStringLiteral(" code:") + QString::number(code),
                     code);
}

QString ZqElement::getFullName() const
{
    if (!m_module)
        return QString();
    const ZqDevice *device = m_module->getDevice();
    QString name = (device ? device->getName() : QString()) + QLatin1Char('.')
                   + m_module->getTypeModuleStr();
    // An input with index 3 ends in ".typeEInput[3]"; an element without a type stops at the
    // module's name.
    if (m_type != typeEEmpty)
        name += QLatin1Char('.') + getTypeElementStr() + QLatin1Char('[')
                + QString::number(m_index) + QLatin1Char(']');
    return name;
}

bool ZqElement::sendCommand(const QByteArray &data)
{
    return m_module ? m_module->sendCommand(data) : false;
}

bool ZqElement::sendQuery(const QByteArray &data)
{
    return m_module ? m_module->sendQuery(data) : false;
}
