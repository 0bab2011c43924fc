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
    // False, the label as it was, when the controller file could not hold
    // the text (labelProblem).
    bool setLabel(const QString &label);
    // Why a label cannot be kept in the controller file, naming the
    // character; empty when it can.
    static QString labelProblem(const QString &label);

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
    // Writes the settings the element keeps; what of them its reader would
    // refuse (the first such value, as the reader would tell it), empty
    // when all read back.
    virtual QString writeXMLData(QXmlStreamWriter &) { return QString(); }
    virtual void readXMLData(QXmlStreamReader &) {}

protected:
    void setTypeElement(typeElement type) { m_type = type; }

private:
    typeElement m_type = typeEEmpty;
    quint8 m_index = 0;
    mutable QMutex m_textLock;
    QString m_label;
    QString m_comments;
    ZqModule *m_module;
};
