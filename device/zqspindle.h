#pragma once

#include "zqelement.h"
#include "zqflags.h"
#include "zqiobinding.h"
#include "zqspindledata.h"

#include <QList>

class QXmlStreamAttributes;
#include <QMutex>

#include <atomic>

class ZqFrameReader;
class ZqModuleSpindle;

// One spindle of the controller: the speed table, rates and output element it
// uses to turn the spindle value into an output, and the outputs and ready
// input it switches. The controller does the conversion; this keeps a copy of
// the settings and the values the controller reports.
class ZqSpindle : public ZqElement
{
    Q_OBJECT
public:
    // Every int is a value of these types: a role read from outside is
    // checked by the accessors, not undefined.
    enum typeOutputSpindle : int { outSpindle_ENB = 0, outSpindle_RUN = 1, outSpindle_FW = 2, outSpindle_RE = 3 };
    Q_ENUM(typeOutputSpindle)
    enum typeInputSpindle : int { inSpindle_Ready = 0 };
    Q_ENUM(typeInputSpindle)
    enum typeDataSpindle { dataSpindle_inValue = 0, dataSpindle_outValue = 2, dataSpindle_flags = 3 };
    Q_ENUM(typeDataSpindle)
    enum flag : quint8 { flagFastSOut = 0x04, flagRun = 0x08 };

    explicit ZqSpindle(ZqModule *module);

    bool setEnable(bool enable);
    bool setElementSOut(typeElement kind, quint8 index);
    bool resetElementSpindle();
    bool setAcc(float acc);
    bool setDec(float dec);
    bool setFastSOut(bool fast);
    bool setDisableInReady(bool disable);
    bool isDisableInReady() const { return m_disableInReady; }

    bool setOutENB(int index) { return bindOutput(outSpindle_ENB, index); }
    bool setOutRUN(int index) { return bindOutput(outSpindle_RUN, index); }
    bool setOutFW(int index) { return bindOutput(outSpindle_FW, index); }
    bool setOutRE(int index) { return bindOutput(outSpindle_RE, index); }
    bool setInReady(int index);
    bool setOutput(typeOutputSpindle role, quint8 index);
    bool setInput(typeInputSpindle role, quint8 index);
    ZqIOPut *getOutput(typeOutputSpindle role) const;
    ZqIOPut *getInput(typeInputSpindle role) const;

    bool addDataSpindle(const ZqSpindleData &row);
    bool clearDataSpindle();
    void setDataList(const QList<ZqSpindleData> &rows);
    QList<ZqSpindleData> getDataList() const;

    bool sendGetData(typeDataSpindle item);
    void sendGetData();
    // One data reply, from its item byte on.
    void setData(ZqFrameReader &reader);

    float getAcc() const;
    float getDec() const;
    float getInValue() const { return m_inValue; }
    float getOutValue() const { return m_outValue; }
    typeElement getTypeElementSOut() const;
    quint8 getIndexElementSOut() const;
    bool isFastSOut() const { return m_flags.get(flagFastSOut); }
    bool isRun() const { return m_flags.get(flagRun); }

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    // The settings on the reader's element, or those an older file keeps on
    // the planner's element (`planner`): all are checked before any is
    // taken; one not of its kind or range stops the reader with its error.
    static bool checkXMLSettings(QXmlStreamReader &reader, bool planner);
    void takeXMLSettings(const QXmlStreamAttributes &attributes, bool planner);
    // The speed table's rows inside the reader's element, up to its end:
    // the `tag` elements numbered by `numberName`. False, and the reader
    // stopped with its error, at a value not of its kind or a row number
    // given twice.
    static bool readXMLRows(QXmlStreamReader &reader, const QString &tag, const char *numberName,
                            QList<ZqSpindleData> *rows);

signals:
    void changedInValue(float value);
    void changedOutValue(float value);
    void changedRun(bool run);

public slots:
    void update() override;
    void backup() override;

private:
    enum code : quint8 {
        cmdEnable = 1, cmdAddData = 2, cmdClearData = 3, cmdElementSOut = 4, cmdResetElement = 5,
        cmdAcc = 6, cmdDec = 7, cmdOutput = 8, cmdFastSOut = 9, cmdInput = 10, cmdDisableInReady = 11,
        cmdGetData = 0x81,
    };

    template<typename... Args>
    bool send(quint8 code, Args... args);
    bool bindOutput(typeOutputSpindle role, int index);

    // Settings are written from the GUI and script threads and read by the
    // replies, backup and the configuration writer in the machine thread.
    mutable QMutex m_lock;
    std::atomic<bool> m_enabled{false};
    QList<ZqSpindleData> m_table;
    float m_acc = 0;
    float m_dec = 0;
    typeElement m_kindSOut = typeEEmpty;
    quint8 m_indexSOut = 0;
    bool m_disableInReady = false;

    ZqFlags m_flags;
    // The device's thread writes what the controller reports; the window reads it.
    std::atomic<float> m_inValue{0};
    std::atomic<float> m_outValue{0};
    ZqIOBinding m_outputs[4];
    ZqIOBinding m_inReady;
};
