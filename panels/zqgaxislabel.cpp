/*
 * Paints the state of one drive and turns mouse presses into area numbers. paintEvent takes
 * strings and colours from texts() and rectangles from areasFor, and keeps the rectangles in
 * lastAreas for mousePressEvent, so a press is judged by what was last drawn. setPauseReturn and
 * setChecked ask for a repaint themselves, while a new work position shows only at the next paint.
 */
#include "zqgaxislabel.h"

#include "zqgcode.h"
#include "zqgdrive.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// A tiny non-zero speed shows its first significant digit, up to this many decimals.
constexpr int maxSpeedDecimals = 6;

QString fixed(double value, int decimals)
{
    return QStringLiteral("%1").arg(value, 0, 'f', decimals);
}

// The G-code axis letter of a G-drive, empty for other drives.
QString gNameOf(const ZqDrive *drive)
{
    // The cast gives null for a null drive too, so callers may pass one.
    const auto *g = qobject_cast<const ZqGDrive *>(drive);
    return g ? g->getGName() : QString();
}

} // namespace

ZqGAxisLabel::ZqGAxisLabel(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(200, 20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(tr("press for edit"));
    // setDrive shows the label once there is a drive, and hides it again for null.
    hide();
}

void ZqGAxisLabel::setDrive(ZqDrive *d)
{
    drive = d;
    setVisible(d != nullptr);
}

QString ZqGAxisLabel::getName() const
{
    if (!drive)
        return QStringLiteral("?");
    const QString g = gNameOf(drive);
    return g.isEmpty() ? drive->getName() : g;
}

void ZqGAxisLabel::setPauseReturn(std::optional<double> distance)
{
    if (distance == pauseReturn)
        return;
    pauseReturn = distance;
    setToolTip(distance ? tr("press for edit") + QLatin1Char('\n')
                              + tr("In red: the move that takes this axis back to the pause point; "
                                   "the paused program goes on only from there.")
                        : tr("press for edit"));
    update();
}

void ZqGAxisLabel::setChecked(bool on)
{
    checked = on;
    update();
}

QString ZqGAxisLabel::speedText(double v)
{
    const double perMinute = v * 60;
    QString text = fixed(perMinute, 0);
    // Adds decimals until a digit other than zero appears: 0.0005 per second is 0.03 per minute,
    // which passes "0" and "0.0" and stops at "0.03". A speed of exactly zero stays "0"; one that
    // still rounds to zero at the last step shows as "0.000000".
    for (int decimals = 1; perMinute != 0 && text.toDouble() == 0 && decimals <= maxSpeedDecimals; ++decimals)
        text = fixed(perMinute, decimals);
    return text;
}

// Auto mode comes before any position. Without a G-code state the drive's own position is shown,
// with one the work position from setGPos. A G-drive that has no axis letter then gets an empty
// text, as no work position belongs to it. The star of a checked label is put before whichever
// text results.
QString ZqGAxisLabel::middleText() const
{
    const bool inAuto = drive && drive->isFlag(DRF_AUTO);
    QString text;
    if (inAuto)
        text = QStringLiteral("auto");
    else if (!gcode)
        text = drive ? fixed(drive->position(), 3) : QStringLiteral("0000.00");
    else if (!(qobject_cast<const ZqGDrive *>(drive) && gNameOf(drive).isEmpty()))
        text = fixed(gpos, 3);
    return checked ? QLatin1Char('*') + text : text;
}

// Overwrites the speed while a compensation is active: X and Y show the D value under G41 or G42
// and keep the speed's colour, Z shows the H value under G43 or G44 in a colour of its own. Other
// axes, and drives that are not G-drives, keep their speed.
void ZqGAxisLabel::applyMarker(Texts &t) const
{
    if (!gcode || !qobject_cast<const ZqGDrive *>(drive))
        return;
    const QString g = gNameOf(drive);
    if (g == QLatin1String("X") || g == QLatin1String("Y")) {
        if (gcode->isGCode(41))
            t.speed = QStringLiteral(" +RL%1").arg(gcode->getValue('D'));
        else if (gcode->isGCode(42))
            t.speed = QStringLiteral(" +RR%1").arg(gcode->getValue('D'));
    } else if (g == QLatin1String("Z")) {
        if (gcode->isGCode(43)) {
            t.speed = QStringLiteral(" +H%1").arg(gcode->getValue('H'));
            t.speedColor = Qt::red;
        } else if (gcode->isGCode(44)) {
            t.speed = QStringLiteral(" -H%1").arg(gcode->getValue('H'));
            t.speedColor = Qt::blue;
        }
    }
}

ZqGAxisLabel::Texts ZqGAxisLabel::texts() const
{
    Texts t;
    t.name = getName() + QLatin1Char(':');
    t.position = drive ? fixed(drive->position(), 3) : QStringLiteral("0000.00");
    t.speed = drive ? speedText(drive->getVnow()) : QStringLiteral("0000");
    t.middle = middleText();
    t.speedColor = Qt::darkGreen;
    applyMarker(t);
    // Comes after applyMarker, so the move back replaces a compensation marker as well as the
    // speed.
    if (pauseReturn) {
        t.speed = fixed(*pauseReturn, 3);
        // A negative number brings its own sign: 2.5 becomes "+2.500", -2.5 becomes "-2.500".
        if (*pauseReturn >= 0)
            t.speed.prepend(QLatin1Char('+'));
        t.speedColor = Qt::red;
    }

    const bool enabled = drive && drive->isEnable();
    const bool inAuto = drive && drive->isFlag(DRF_AUTO);
    t.nameColor = !enabled ? Qt::gray : (inAuto ? Qt::green : Qt::black);
    t.middleColor = !drive ? Qt::darkRed : (drive->isFlag(DRF_TRUPOS) ? Qt::black : Qt::red);
    return t;
}

// For 200 by 20 pixels the name spans x 0 to 20, the middle 20 to 150 and the right areas 150 to
// 198, split at y 9. Neighbouring areas share their border pixels.
ZqGAxisLabel::Areas ZqGAxisLabel::areasFor(const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    const int nameRight = int(1.05 * h) - 1;
    const int rightLeft = w - w / 4;
    const int half = (h - 2) / 2;
    Areas a;
    a.name = QRect(QPoint(0, 0), QPoint(nameRight, h - 2));
    a.lowerRight = QRect(QPoint(rightLeft, half), QPoint(w - 2, h - 2));
    a.upperRight = QRect(QPoint(rightLeft, 0), QPoint(w - 2, half));
    a.middle = QRect(QPoint(nameRight, 0), QPoint(rightLeft, h - 2));
    return a;
}

int ZqGAxisLabel::pressType(const Areas &a, const QPoint &pos)
{
    // The order of the tests decides the shared borders: name before middle, middle before right,
    // upper before lower.
    if (a.name.contains(pos))
        return pressName;
    if (a.middle.contains(pos))
        return pressMiddle;
    if (a.upperRight.contains(pos) || a.lowerRight.contains(pos))
        return pressRight;
    return -1;
}

// Shrinks in proportion and never enlarges: a text 150 wide at 20 pixels gets size 13 for a width
// of 100. A width of zero or less leaves the size as it is, and the result is at least 1, since a
// font needs a positive pixel size.
int ZqGAxisLabel::fittedPixelSize(QFont font, const QString &text, int pixelSize, int width)
{
    pixelSize = qMax(1, pixelSize);
    font.setPixelSize(pixelSize);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    if (textWidth > width && width > 0)
        pixelSize = int(pixelSize / (float(textWidth) / float(width)));
    return qMax(1, pixelSize);
}

void ZqGAxisLabel::paintEvent(QPaintEvent *)
{
    const Texts t = texts();
    lastAreas = areasFor(size());
    const Areas &a = lastAreas;
    const int h = height();

    QPainter p(this);
    QFont font = p.font();
    // Changes the shared font along with the painter's, so a later call can start from the size
    // the last one reached.
    auto fit = [&](const QString &text, int pixelSize, const QRect &area) {
        font.setPixelSize(fittedPixelSize(font, text, pixelSize, area.width()));
        p.setFont(font);
    };

    p.setPen(t.nameColor);
    fit(t.name, a.name.height(), a.name);
    p.drawText(a.name, Qt::AlignCenter, t.name);

    p.setPen(Qt::black);
    p.drawRoundedRect(QRectF(0, 0, width() - 1, h - 1), 3.0, 3.0, Qt::AbsoluteSize);

    fit(t.position, (h - 1) / 2, a.lowerRight);
    p.setPen(Qt::darkRed);
    p.drawText(a.lowerRight, Qt::AlignRight | Qt::AlignVCenter, t.position);

    // The speed, marker or move back keeps the position's font, smaller
    // only where it would run into the middle text.
    fit(t.speed, font.pixelSize(), a.upperRight);
    p.setPen(t.speedColor);
    p.drawText(a.upperRight, Qt::AlignRight | Qt::AlignVCenter, t.speed);

    fit(t.middle, h - 3, a.middle);
    p.setPen(t.middleColor);
    p.drawText(a.middle, Qt::AlignRight, t.middle);
}

void ZqGAxisLabel::mousePressEvent(QMouseEvent *event)
{
    if (!drive)
        return;
    // Before the first paint the areas are null rectangles, which contain no point, so no press is
    // reported.
    const int type = pressType(lastAreas, event->pos());
    if (type >= 0)
        emit changedPress(getName(), type);
}
