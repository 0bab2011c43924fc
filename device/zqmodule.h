#pragma once

#include "zqelement.h"
#include "zqframereader.h"

#include <QList>

class QXmlStreamAttributes;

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
    enum typeActionTO : quint8 {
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

    explicit ZqModule(ZqDevice *device, typeModule kind = typeDevice);
    ~ZqModule() override;

    typeModule getTypeModule() const { return m_typeModule; }
    QString getTypeModuleStr() const;
    ZqDevice *getDevice() const { return m_device; }
    void setDevice(ZqDevice *device);
    bool isReady() const { return m_ready; }

    typeActionTO getActTimeoutHeart() const { return m_actHeart; }
    typeActionTO getActTimeoutConnect() const { return m_actConnect; }
    // Stored, and sent where the module's controller side keeps the action.
    virtual void setActTimeoutHeart(typeActionTO action);
    virtual void setActTimeoutConnect(typeActionTO action);
    // The two time-out actions as they are kept, where the controller keeps them.
    void sendActTimeouts();
    // The module's own actions, sent again to a controller that lost them in
    // a reset: the device calls it before backup(). The base sends the two
    // time-out actions.
    virtual void backupActions();

    // The elements the controller addresses by index; null for an index out of range.
    ZqElement *getElement(int index) const { return m_elements.value(index); }
    int getElementCount() const { return m_elements.size(); }
    // Sizes the element list to the count the controller reported. Refused
    // (false) for a count below 1, an unchanged count or a ready module; an
    // index is one byte, so at most 255 elements.
    virtual bool Init(int count);

    // One reply for this module's kind, without length and kind bytes: the
    // element counts (0xFE) and the error reply (0xFF) are read here, every
    // other code by readReply().
    virtual void readCommand(const QByteArray &data);
    // The reply (as readCommand gets it) carries a setting the module sends
    // again after a controller reset or keeps in the configuration file. The
    // device holds such replies until the controller's status shows it was
    // not reset before it sent them.
    virtual bool carriesSetting(const QByteArray &) const { return false; }
    // Brings what the module drives to rest before the module is dropped:
    // motion stopped, power off, outputs to their defaults. The base drives
    // nothing.
    virtual void stopElements() {}

    // The time-out actions; one the controller does not know stops the
    // reader with its error, and neither is taken.
    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    // The same in two steps, for a module that checks all of its element
    // before it takes any of it.
    static bool checkXMLActions(QXmlStreamReader &reader);
    void takeXMLActions(const QXmlStreamAttributes &attributes);

    static QString getErrorStr(const QString &table, int code);

signals:
    void changedReady(bool ready);

public slots:
    void reset() override;
    bool sendCommand(const QByteArray &data) override;
    bool sendQuery(const QByteArray &data) override;
    virtual void callProp();
    virtual void setReady(bool ready);
    // Every element asks for its data, or sends its settings again, in index order.
    void update() override;
    void backup() override;

protected:
    static constexpr int maxElements = 255;   // an element index is one byte

    void setTypeModule(typeModule type) { m_typeModule = type; }
    // The defaults a module starts with: stored, not sent.
    void storeActTimeouts(typeActionTO heart, typeActionTO connect);

    // A new element of the module's kind with its module connections; null
    // for a module without an element list.
    virtual ZqElement *createElement() { return nullptr; }
    template<class E>
    E *elementAt(int index) const { return static_cast<E *>(m_elements.value(index)); }
    const QList<ZqElement *> &elements() const { return m_elements; }

    // Reply 0xFE: reads the element counts and sizes the lists. True when it
    // was read; the module is then ready. The base reads one count.
    virtual bool readProp(ZqFrameReader &reader);
    virtual void readReply(quint8 code, ZqFrameReader &reader) {}
    // Reply 0xFF, by the row of the module's kind: an element error on the
    // element of the index, or a message of the whole module. False when the
    // reply was too short to read.
    virtual bool readError(ZqFrameReader &reader);
    // The element an element error is for.
    virtual ZqElement *errorElement(int index) const { return getElement(index); }
    // The table text of an error of the whole module.
    virtual QString moduleErrorText(quint8 code, quint8 index) const;

    // [element index][data]: the element of the index reads its data; an index
    // out of range is dropped.
    template<class E>
    void readElementData(ZqFrameReader &reader, const QList<E *> &list) const
    {
        quint8 index = 0;
        if (reader.read(index) && index < list.size())
            list.at(index)->setData(reader);
    }
    template<class E>
    void readElementData(ZqFrameReader &reader) const
    {
        quint8 index = 0;
        if (reader.read(index))
            if (E *element = elementAt<E>(index))
                element->setData(reader);
    }

    // One child per element, named by the kind's row, carrying its "index".
    // Attributes of the module's element must all be written before.
    // The first value of an element its reader would refuse, naming the element.
    QString writeElements(QXmlStreamWriter &writer) const;
    // Hands every child named by the kind's row (or `alias`) whose index is in
    // the list to that element, up to the module's end tag.
    void readElements(QXmlStreamReader &reader, const QString &alias = QString());

    // Sizes a list to `count` (module connections by `adopt`); refused as Init is.
    template<class E, class Adopt>
    bool resizeElements(QList<E *> &list, int count, Adopt adopt)
    {
        if (count <= 0 || list.size() == count || m_ready)
            return false;
        while (list.size() > count) {
            E *element = list.takeLast();
            disconnect(element, nullptr, this, nullptr);
            disconnect(this, nullptr, element, nullptr);
            delete element;
        }
        while (list.size() < count) {
            E *element = adopt();
            if (!element)
                return false;
            element->setIndex(quint8(list.size()));
            connect(element, &ZqElement::sendMessage, this, &ZqElement::sendMessage);
            list.append(element);
        }
        return true;
    }
    template<class E>
    bool resizeElements(QList<E *> &list, int count)
    {
        return resizeElements(list, count, [this] { return new E(this); });
    }

private:
    typeModule m_typeModule = typeDevice;
    bool m_ready = false;
    ZqDevice *m_device;
    typeActionTO m_actHeart = TO_empty;
    typeActionTO m_actConnect = TO_empty;
    QList<ZqElement *> m_elements;
};

Q_DECLARE_METATYPE(ZqModule::typeModule)
