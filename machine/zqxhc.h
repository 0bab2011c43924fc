#pragma once

#include "zqhidtransport.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

// The wireless USB pendant: keys, an axis selector, a feed selector, a hand
// wheel and a six-value display. Polled on the event loop of its thread
// without waiting in the read; what a key or the wheel does is the logic
// script's business.
class ZqXHC : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultVendorId = 0x10CE;
    static constexpr int defaultProductId = 0xEB93;
    static constexpr int reconnectMs = 1000;
    static constexpr int ringSize = 26;

    using TransportFactory = std::function<std::unique_ptr<ZqHidTransport>()>;

    // Through hidapi (or what the factory set makes), or through the
    // transport given (tests).
    explicit ZqXHC(QObject *parent = nullptr);
    explicit ZqXHC(std::unique_ptr<ZqHidTransport> link, QObject *parent = nullptr);
    ~ZqXHC() override;

    bool getInitInStepMode() const { return initInStepMode; }
    void setInitInStepMode(bool step) { initInStepMode = step; }
    bool getMpgEnabled() const { return mpgEnabled; }
    void setMpgEnabled(bool enabled) { mpgEnabled = enabled; }
    double getMPGSpeedMultiplier() const { return speedMultiplier; }
    void setMPGSpeedMultiplier(double multiplier) { speedMultiplier = multiplier; }
    int getMPGFilter() const { return filterLength; }
    void setMPGFilter(int length);
    bool getMpgOnline() const { return online; }
    QStringList rescan() const { return link->devices(); }

    // What pendants made from now on talk through; empty: hidapi. For a
    // stand-in pendant under a whole program.
    static void setTransportFactory(TransportFactory make);

    // Jog velocity factor of a feed selector code.
    static double GetMPGSpeed(unsigned char code);

signals:
    void changedButtons(int first, int second);
    void changedWhell(int dist);
    void changedSelectorA(int pos);
    void changedSelectorX(int pos);
    void changedStopJog();
    void sendSelectedMode(int axis, bool mode, int value);

public slots:
    void setDisplayData(float XA, float YA, float ZC, float F, float M = 0, float N = 0);
    void attemptToInit();

private slots:
    void sendData();
    void update();

public:
    Q_INVOKABLE void init(int vid = defaultVendorId, int pid = defaultProductId, int period = 50);
    Q_INVOKABLE bool isInit() const { return link->isOpen(); }
    Q_INVOKABLE void deInit();
    Q_INVOKABLE double getJogVelcocityPercent() const { return jogVelocityPercent; }
    Q_INVOKABLE bool getMpgMode() const { return mpgMode; }
    Q_INVOKABLE int getFirstButton() const { return firstKey; }
    Q_INVOKABLE int getSecondButton() const { return secondKey; }
    Q_INVOKABLE void setCountWhell(long count = 0) { wheelCount = count; }
    Q_INVOKABLE qint64 getCountWhell() const { return wheelCount; }
    Q_INVOKABLE int getSelectorA() const { return selectorA; }
    Q_INVOKABLE int getSelectorX() const { return selectorX; }
    Q_INVOKABLE double getJogVelocity() const { return jogVelocity; }

private:
    enum class Report { Decoded, Skipped };

    Report decode(const quint8 *report, int size);
    void updateMode(bool keyEvent);
    void updateVelocity();
    void setJogPercent(int percent);
    void resetVelocity();
    void goOffline();
    void lose();
    QByteArray displayBlock() const;

    std::unique_ptr<ZqHidTransport> link;
    QTimer pollTimer;
    QTimer reconnectTimer;
    int period = 0;

    float XA = 0, YA = 0, ZC = 0, F = 0, M = 0, N = 0;
    int firstKey = 0;
    int secondKey = 0;
    int selectorA = 0;
    int selectorX = 0;
    // Axis and feed bytes of the last report taken, for the velocity step.
    quint8 lastAxisByte = 0;
    quint8 lastFeedByte = 0;
    qint64 wheelCount = 0;

    int velocityAcc = 0;
    int previousAcc = 0;
    std::array<int, ringSize> ring{};
    int ringIndex = 0;
    int filterLength = 5;
    double speedMultiplier = 20.0;
    double jogVelocityPercent = 0;
    double jogVelocity = 0;

    bool stepKeyEdge = false;
    bool continuousKeyEdge = false;
    bool mpgMode = true;
    bool mpgEnabled = false;
    bool initInStepMode = false;
    bool online = false;
};
