#pragma once

#include "veskar.h"
#include "waitfor.h"
#include "zqcamera.h"
#include "zqgmachine.h"
#include "zqvisualwidget.h"

#include <QImage>
#include <QTest>
#include <QVector4D>

#include <memory>

// No window of a test opens a camera of the computer it runs on.
inline const bool windowsSeeNoCamera = [] {
    ZqCamera::defaultCameras() = {[] { return QList<QCameraInfo>(); }, [] { return QCameraInfo(); }};
    return true;
}();

// A whole window shown and settled: enabled once the machine is ready, and
// its machine script done with its own start-up. No viewer of the machine
// starts from a test: a document handed to the desktop fails the test; and
// the window finds no sound device, so no test plays a sound.
inline bool showSettled(std::unique_ptr<Veskar> &window)
{
    window = std::make_unique<Veskar>();
    window->setOpener([](const QUrl &url) {
        QTest::qFail(qPrintable(QStringLiteral("the desktop was asked to open ") + url.toString()), __FILE__, __LINE__);
        return false;
    });
    window->setSoundDevice([] { return false; });
    window->show();
    Veskar *w = window.get();
    return waitFor([w] { return w->isEnabled() && !w->getMachine()->isRunMScript(); });
}

// The view's pixels about where it draws a model point hold the colour.
inline bool drawnAt(ZqVisualWidget *view, const QVector3D &p, const QColor &colour)
{
    const QImage picture = view->grabFramebuffer();
    const QVector4D c = view->viewTransform() * QVector4D(p, 1);
    const QPoint at(qRound((c.x() + 1) / 2 * view->width()), qRound((1 - c.y()) / 2 * view->height()));
    for (int y = at.y() - 2; y <= at.y() + 2; ++y)
        for (int x = at.x() - 2; x <= at.x() + 2; ++x)
            if (picture.valid(x, y) && picture.pixelColor(x, y) == colour)
                return true;
    return false;
}
