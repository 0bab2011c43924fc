#pragma once

#include "zqdrive.h"

class ZqGMachine;

// The drive the G-code machine works with: a G-code axis letter, the backlash
// of its transmission with real and view positions, and the touch move.
class ZqGDrive : public ZqDrive
{
    Q_OBJECT
public:
    ZqGDrive(const QString &name, ZqModuleAxis *module);

    Q_INVOKABLE QString getGName() const { return GName; }
    Q_INVOKABLE void setGName(const QString &letter);
    ZqGMachine *getGMachine() const { return GMachine; }
    void setGMachine(ZqGMachine *m) { GMachine = m; }

    void setBacklash(double backlash);
    double getHalfBacklash() const { return halfBacklash; }
    double getRealPosition() const;
    double getViewPosition();
    bool setRealPosition(double x);
    bool setAxisPosition(double x) { return setPosition(x); }
    int setMovBl(double distance);
    int setMotBl(double target);

    // How a touch move stops on its sensor.
    enum class TouchMode { None, SmoothStop, EmgStop };
    Q_ENUM(TouchMode)

    // The first step is 0 toward the minimum position, 1 toward the maximum;
    // any other value is refused.
    void setMovTouch(int step, float speed, bool smooth);
    TouchMode getTouchMode() const { return touchMode; }
    bool updateTouch();

    void resetAuto() override;
    QString writeXMLData(QXmlStreamWriter &writer) override;
    bool readXMLData(QXmlStreamReader &reader) override;
    static bool checkXMLData(QXmlStreamReader &reader);

signals:
    void changedGName();

public slots:
    void updateAuto() override;

private slots:
    bool updateMillDriveAuto();

protected:
    void waitAfterMotion() override;
    bool waitPositionAtRest() override;

private:
    QString GName;
    ZqGMachine *GMachine = nullptr;
    double halfBacklash = 0;
    double viewPosition = 0;
    TouchMode touchMode = TouchMode::None;
    float touchFeed = 0;
    double touchStartPosition = 0;
    bool touchActionSent = false;
};
