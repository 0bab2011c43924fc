#pragma once

#include "zqelement.h"

#include <QList>

class ZqDevice;

// A group of controller elements of one kind, addressed on the wire by its
// kind byte. Replies for the kind arrive in readCommand(), reply code first.
class ZqModule : public ZqElement
{
    Q_OBJECT
public:
    enum typeModule {
        typeDevice = 0,
        typeMAxis = 1,
        typeMMPG = 2,
        typeMPWM = 3,
        typeMFreq = 4,
        typeMIOPut = 5,
        typeMPlanner = 6,
        typeMCut = 7,
        typeMEncoder = 8,
        typeMConnect = 9,
        typeMFW = 10,
        typeMDCan = 11,
        typeMCKey = 12,
        typeMAIOPut = 13,
        typeMUART = 14,
        typeMDModbus = 15,
        typeMSpindle = 16,
        typeMOscp = 17,
        typeHeart = 255,
    };
    Q_ENUM(typeModule)

    // What the controller does with the module's elements when the heartbeat
    // or the connection times out.
    enum typeActionTO {
        TO_empty = 0,
        TO_toDefault = 1,
        TO_sdStop = 2,
        TO_emgStop = 3,
    };
    Q_ENUM(typeActionTO)

    // Codes every module shares.
    enum commonCode : quint8 {
        cmdData = 0x81,     // request [0x81][element index][item]
        cmdReset = 0xFE,
        cmdProp = 0xFF,
        replyProp = 0xFE,   // element counts
        replyError = 0xFF,  // [error code][element index]
    };

    explicit ZqModule(ZqDevice *device);

    typeModule getTypeModule() const { return m_typeModule; }
    QString getTypeModuleStr() const;
    ZqDevice *getDevice() const { return m_device; }
    void setDevice(ZqDevice *device);
    bool isReady() const { return m_ready; }

    typeActionTO getActTimeoutHeart() const { return m_actHeart; }
    typeActionTO getActTimeoutConnect() const { return m_actConnect; }
    virtual void setActTimeoutHeart(typeActionTO action) { m_actHeart = action; }
    virtual void setActTimeoutConnect(typeActionTO action) { m_actConnect = action; }

    // One reply for this module's kind, without length and kind bytes.
    virtual void readCommand(const QByteArray &data) {}

    void writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

    static QString getErrorStr(const QString &table, int code);

signals:
    void changedReady(bool ready);

public slots:
    void reset() override;
    bool sendCommand(const QByteArray &data) override;
    virtual void callProp();
    virtual void setReady(bool ready);

protected:
    void setTypeModule(typeModule type) { m_typeModule = type; }

    // Sizes the element list to the count the controller reported. Refused
    // (false) for a count below 1, an unchanged count or a ready module.
    // `adopt` makes the module-specific connections of a new element.
    template<class E, class Adopt>
    bool resizeElements(QList<E *> &elements, int count, Adopt adopt)
    {
        if (count <= 0 || elements.size() == count || m_ready)
            return false;
        while (elements.size() > count) {
            E *element = elements.takeLast();
            disconnect(element, nullptr, this, nullptr);
            disconnect(this, nullptr, element, nullptr);
            delete element;
        }
        while (elements.size() < count) {
            E *element = new E(this);
            element->setIndex(quint8(elements.size()));
            connect(element, &ZqElement::sendMessage, this, &ZqElement::sendMessage);
            adopt(element);
            elements.append(element);
        }
        return true;
    }
    template<class E>
    bool resizeElements(QList<E *> &elements, int count)
    {
        return resizeElements(elements, count, [](E *) {});
    }

    // Element error of reply 0xFF: negated code and the table text, on the
    // element with that index; an index out of range is ignored.
    template<class E>
    void setElementError(const QList<E *> &elements, quint8 code, quint8 index,
                         const QString &table)
    {
        if (index < elements.size())
            elements.at(index)->setError(-int(code), getErrorStr(table, code));
    }

private:
    typeModule m_typeModule = typeDevice;
    bool m_ready = false;
    ZqDevice *m_device;
    typeActionTO m_actHeart = TO_empty;
    typeActionTO m_actConnect = TO_empty;
};

Q_DECLARE_METATYPE(ZqModule::typeModule)
