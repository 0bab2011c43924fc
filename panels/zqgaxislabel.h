#pragma once

#include "zqdrive.h"
#include "zqgcode.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

// The painted one-row read-out of one drive: name, work position (or
// "auto"), drive position, speed or compensation marker. A press on one of
// its areas is reported with the drive's name and the area's number. The
// owner writes the work position and repaints; the label has no timer.
class ZqGAxisLabel : public QWidget
{
    Q_OBJECT

public:
    // Corners inclusive, recomputed from the size at every paint.
    struct Areas
    {
        QRect name;
        QRect middle;
        QRect upperRight;
        QRect lowerRight;
    };
    // What one paint draws.
    struct Texts
    {
        QString name;
        QString middle;
        QString position;
        QString speed;
        QColor nameColor;
        QColor middleColor;
        QColor speedColor;
    };
    enum typePress { pressName = 0, pressMiddle = 1, pressRight = 2 };
    Q_ENUM(typePress)

    explicit ZqGAxisLabel(QWidget *parent = nullptr);

    void setDrive(ZqDrive *drive);
    ZqDrive *getDrive() const { return drive; }
    void setGCode(ZqGCode *state) { gcode = state; }
    // The G-name of a G-drive that has one, else the drive's name; "?" without a drive.
    QString getName() const;
    // While paused off the pause point: the move back as the read-out
    // counts it (a diameter where it shows one), in place of the speed,
    // signed and with the read-out's decimals. None: the speed.
    void setPauseReturn(std::optional<double> distance);
    std::optional<double> getPauseReturn() const { return pauseReturn; }

    Texts texts() const;
    // The areas of the last paint, used for presses.
    Areas areas() const { return lastAreas; }
    static Areas areasFor(const QSize &size);
    // The area a press at `pos` hits, -1 for none.
    static int pressType(const Areas &areas, const QPoint &pos);
    static QString speedText(double unitsPerSecond);
    // The pixel size at which `text` fits `width`, starting from `pixelSize`.
    static int fittedPixelSize(QFont font, const QString &text, int pixelSize, int width);

public slots:
    void setChecked(bool on);
    void setGPos(double position) { gpos = position; }

signals:
    void changedPress(QString name, int type);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString middleText() const;
    void applyMarker(Texts &t) const;

    QPointer<ZqDrive> drive;
    QPointer<ZqGCode> gcode;
    double gpos = 0;
    bool checked = false;
    std::optional<double> pauseReturn;
    Areas lastAreas;
};
