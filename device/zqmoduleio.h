#pragma once

#include "zqframereader.h"
#include "zqmodule.h"

class ZqDevice;

// What the controller's I/O modules share: the time-out and emergency-stop
// actions sent with each module's own codes, and the replies that size the
// element list or carry one element's data.
class ZqModuleIO : public ZqModule
{
public:
    // Command codes of the three actions; 0 where the module has none.
    struct ActionCodes
    {
        quint8 heart = 0;
        quint8 connect = 0;
        quint8 emgStop = 0;
    };

    ZqModuleIO(ZqDevice *device, typeModule kind, ActionCodes codes);

    void setActTimeoutHeart(typeActionTO act) override;
    void setActTimeoutConnect(typeActionTO act) override;
    unsigned char getActInEmgStop() const { return actInEmgStop; }
    void setActInEmgStop(unsigned char act);

protected:
    void writeActInEmgStop(QXmlStreamWriter &writer) const;
    void readActInEmgStop(QXmlStreamReader &reader);

    // Reply 0xFE [count]: `init(count)`, then the module is ready.
    template<class Init>
    void readCount(ZqFrameReader &reader, Init init)
    {
        quint8 count = 0;
        if (!reader.read(count))
            return;
        init(count);
        setReady(true);
    }

    // [index][report]: the element's setData reads the report.
    template<class E>
    static void readElementData(ZqFrameReader &reader, const QList<E *> &elements)
    {
        quint8 index = 0;
        if (!reader.read(index))
            return;
        if (E *element = elements.value(index))
            element->setData(reader);
    }

private:
    ActionCodes codes;
    unsigned char actInEmgStop = 0;
};
