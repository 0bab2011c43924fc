#pragma once

#include <QMetaEnum>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class QXmlStreamReader;
class QXmlStreamWriter;
class ZqModule;

// Anything the program addresses inside the controller: an input, an axis, a
// serial port ... A module is itself an element, and so is the device.
class ZqElement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)
public:
    enum typeElement {
        typeEEmpty = 0,
        typeEInput = 1,
        typeEOutput = 2,
        typeEOutPWM = 3,
        typeEEncoder = 4,
        typeEAInput = 5,
        typeEAxis = 6,
        typeEDCan = 7,
        typeEFreq = 8,
        typeEMPG = 9,
        typeEAOutput = 10,
        typeEDModbus = 11,
        typeESpindle = 12,
        typeEPlanner = 13,
        typeEUART = 14,
    };
    Q_ENUM(typeElement)

    explicit ZqElement(ZqModule *module);

    typeElement getTypeElement() const { return m_type; }
    QString getTypeElementStr() const;
    quint8 getIndex() const { return m_index; }
    void setIndex(quint8 index) { m_index = index; }
    ZqModule *getModule() const { return m_module; }

    QString getIndexStr(bool withLabel) const;
    // Label and notes are changed in the machine thread (configuration,
    // bindings) and read by the GUI: both go through the text lock.
    QString getLabel() const;
    void setLabel(const QString &label);

    // Usage notes ("inProbe" ...), added and removed by the roles that use the element.
    QString getComments() const;
    void addComment(const QString &note);
    void removeComment(const QString &note);

    int getHideMethodCount() const { return 17; }

    virtual void setError(int code, const QString &text);
    virtual QString getFullName() const;

signals:
    void sendMessage(QObject *source, QString text, int code);

public slots:
    virtual void reset() {}
    virtual void callStatus() {}
    // False when the command was refused (too long for one frame, no link owner).
    virtual bool sendCommand(const QByteArray &data);
    // A request for data: not queued again while the same request still
    // waits to be sent, so polls on a slow link do not pile up ahead of commands.
    virtual bool sendQuery(const QByteArray &data);
    virtual void update() {}
    virtual void backup() {}

public:
    virtual void writeXMLData(QXmlStreamWriter &) {}
    virtual void readXMLData(QXmlStreamReader &) {}

protected:
    void setTypeElement(typeElement type) { m_type = type; }

    // A configuration attribute read as a number that `known` accepts. False
    // when it is missing or empty; false too when it is no such number, and
    // the reader stops there with its error (ZqXmlValue): the file is damaged
    // and nothing, no code the controller does not know, is set or sent.
    bool readKnown(QXmlStreamReader &reader, const char *name, const std::function<bool(int)> &known, int *number);

    // The same for a value of the enumeration E.
    template<class E>
    bool readEnum(QXmlStreamReader &reader, const char *name, E *value)
    {
        const QMetaEnum values = QMetaEnum::fromType<E>();
        int number = 0;
        if (!readKnown(reader, name, [&values](int n) { return values.valueToKey(n) != nullptr; }, &number))
            return false;
        *value = E(number);
        return true;
    }

private:
    typeElement m_type = typeEEmpty;
    quint8 m_index = 0;
    mutable QMutex m_textLock;
    QString m_label;
    QString m_comments;
    ZqModule *m_module;
};
