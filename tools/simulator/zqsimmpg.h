#ifndef ZQSIMMPG_H
#define ZQSIMMPG_H

#include "zqsimmodule.h"

#include <QVector>

class ZqSimIOPut;

// Hand wheels: read their selector switches on the digital inputs (or take the
// selection from the host, by flag), drive their enable output and report the
// selection whenever it changes. Moving the axes belongs to the axis module.
class ZqSimMPG : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimMPG(ZqSimDevice *device, int wheels);

    void modulesCreated() override;
    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    void reset() override;

private:
    struct Slot { quint8 axis = 0; float factor = 0; };
    struct Wheel {
        bool on = false;
        quint8 flags = 0;
        quint8 encoder = 255;
        quint8 inAxis[8] = {};
        quint8 inX[4] = {};
        quint8 inVmode = 0;
        quint8 outENB = 0;
        Slot axisSlots[8];
        quint8 hostAxis = 0, hostX = 0, hostVmode = 0;
        quint8 axis = 0, x = 0;
        bool vmode = false;
    };
    void wheelCommand(quint8 code, quint8 index, ZqSimReader &r);
    bool readInputs(ZqSimReader &r, quint8 *store, int size);
    quint8 selection(const quint8 *inputs, int size, bool binary) const;
    // Works the selection out again and reports it when it changed (or always).
    void update(int index, bool always);
    void report(int index);
    ZqSimIOPut *io() const;

    QVector<Wheel> m_wheels;
};

#endif
