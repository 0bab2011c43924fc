/*
 * Keeps the digital inputs and outputs in two separate lists, so an index has a meaning only
 * together with its direction. Reports from the controller come in through readProp() and
 * readReply(), and changes are announced by index with changedInput() and changedOutput(). The
 * output slots work by index too, while the Q_INVOKABLE calls offer the same elements to scripts
 * and other callers that go through the meta-object system.
 */
#pragma once

#include "zqioput.h"
#include "zqmoduleio.h"

class ZqDevice;
class ZqFrameReader;

// The controller's digital inputs and outputs (module kind 5).
class ZqModuleIOPut : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModuleIOPut(ZqDevice *device);
    ~ZqModuleIOPut() override;

    // Null for an index that selects no element.
    ZqIOPut *getInput(int index) const { return inputs.value(index); }
    // QList::value() gives a null pointer for a negative or too large index, so no range check is
    // needed here.
    ZqIOPut *getOutput(int index) const { return outputs.value(index); }
    int getInputCount() const { return inputs.size(); }
    int getOutputCount() const { return outputs.size(); }

    bool Init(int inputCount, int outputCount);
    bool InitInputs(int count);
    bool InitOutputs(int count);
    void stopElements() override;


    void callInputData(unsigned char index);
    void callOutputData(unsigned char index);

    void setInputInvStr(QString list);
    void setOutputInvStr(QString list);
    QString getInputInvStr() const;
    QString getOutputInvStr() const;

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    bool carriesSetting(const QByteArray &data) const override;

signals:
    void changedInput(int index);
    void changedOutput(int index);

public slots:
    // An index that selects no output does nothing and gives false.
    bool outputSetTo(int index, bool out);
    bool outputSet(int index);
    bool outputReset(int index);
    bool outputTog(int index);
    void setDefInvOutputs();

private slots:
    // Overloaded with the form below, so a connect() by member pointer has to pick one with
    // QOverload.
    void sendSetOData(bool all);
    void sendSetOData();

public slots:
    void update() override;
    void backup() override;

public:
    Q_INVOKABLE bool input(int index) const;
    Q_INVOKABLE unsigned char byte(int in7, int in6, int in5, int in4, int in3, int in2, int in1,
                                   int in0) const;
    Q_INVOKABLE bool otputPulse(int index, bool out, uint time);
    Q_INVOKABLE bool output(int index) const;

protected:
    bool readProp(ZqFrameReader &reader) override;
    void readReply(quint8 code, ZqFrameReader &reader) override;

private:
    void readList(QXmlStreamReader &reader, bool input);
    void readInputBitmaps(ZqFrameReader &reader);
    void readFlagReport(ZqFrameReader &reader);
    QString writeList(QXmlStreamWriter &writer, bool input) const;
    // Static and handed the list, so the same code can serve inputs and outputs.
    static void setInvStr(const QList<ZqIOPut *> &list, int first, const QString &text);
    static QString getInvStr(const QList<ZqIOPut *> &list, int first);

    // The position in a list is the index the getters take: input 0 and output 0 are different
    // elements.
    QList<ZqIOPut *> inputs;
    QList<ZqIOPut *> outputs;
};
