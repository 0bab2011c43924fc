/*
 * Declares a module whose inputs and outputs are numbered separately, each from 0, so an index
 * means nothing without its direction. Replies reach it through the protected overrides that the
 * base's readCommand() calls.
 */
#pragma once

#include "zqaioput.h"
#include "zqmoduleio.h"

class ZqDevice;

// The controller's analog inputs and outputs (module kind 13).
class ZqModuleAIOPut : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModuleAIOPut(ZqDevice *device);
    ~ZqModuleAIOPut() override;

    // Null for an index that selects no element.
    ZqAIOPut *getInput(int index) const { return inputs.value(index); }
    ZqAIOPut *getOutput(int index) const { return outputs.value(index); }
    int getInputCount() const { return inputs.size(); }
    int getOutputCount() const { return outputs.size(); }

    // True when either list was resized. This overload hides the one-count Init() of the base for
    // callers using this type.
    bool Init(int inputCount, int outputCount);
    bool InitInputs(int count);
    bool InitOutputs(int count);
    void stopElements() override;


    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    // The index counts within the inputs only.
    void changedInput(int index);
    void changedOutput(int index);

public slots:
    void update() override;
    void backup() override;

protected:
    bool readProp(ZqFrameReader &reader) override;
    void readReply(quint8 code, ZqFrameReader &reader) override;
    ZqElement *errorElement(int index) const override;

private:
    bool resize(QList<ZqAIOPut *> &list, int count, bool input);

    // Both lists own their elements.
    QList<ZqAIOPut *> inputs;
    QList<ZqAIOPut *> outputs;
};
