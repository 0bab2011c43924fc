/*
 * Draws the live camera picture through the base viewfinder, then the two crosshair lines over it,
 * and logs how far the view scales the camera's resolution.
 */
#include "zqcameraview.h"

#include "zqlogpanels.h"

#include <QCamera>
#include <QPainter>

ZqCameraView::ZqCameraView(QWidget *parent) : QCameraViewfinder(parent)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setAspectRatioMode(Qt::KeepAspectRatio);
}

QVector<QLine> ZqCameraView::crosshair(const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    // Half the height is cut to whole pixels: a 640 x 481 view gets its lines at y = 240 and x =
    // 320.
    const int midY = int(0.5f * float(h));
    const int midX = int(0.5f * float(w));
    return {QLine(0, midY, w, midY), QLine(midX, 0, midX, h)};
}

void ZqCameraView::paintEvent(QPaintEvent *event)
{
    // Before a camera is bound there are no viewfinder settings to trace.
    const auto *camera = qobject_cast<QCamera *>(mediaObject());
    const QCameraViewfinderSettings settings = camera ? camera->viewfinderSettings() : QCameraViewfinderSettings();
    // The base class paints first; called after the painter's lines it would cover the crosshair.
    QCameraViewfinder::paintEvent(event);

    QPainter painter(this);
    painter.setPen(Qt::green);
    painter.drawLines(crosshair(size()));

    const QSize resolution = settings.resolution();
    // With no camera the default settings have an empty resolution, which would make the divisors
    // below useless.
    if (!resolution.isEmpty()) {
        qCDebug(lcPanels) << "resolution" << resolution.width() << resolution.height()
                          << settings.pixelAspectRatio().width() << settings.pixelAspectRatio().height();
        qCDebug(lcPanels) << "scale h" << float(height()) / float(resolution.height());
        qCDebug(lcPanels) << "scale w" << float(width()) / float(resolution.width());
    }
}
