/*
 * Shows the live picture of a chosen camera and, once asked for a still image, keeps taking them
 * one after another. A choice in the camera list goes by its description to setCamera, which
 * replaces the camera and its capture object as a pair and refills the resolution list. Refilling
 * either list emits the same change signals as a user's choice, so the order of connections and
 * assignments matters.
 */
#include "zqcamera.h"

#include "ui_zqcamera.h"
#include "zqlogpanels.h"

#include <QCamera>
#include <QMessageBox>
#include <QTimer>

ZqCamera::Cameras &ZqCamera::defaultCameras()
{
    static Cameras cameras;
    return cameras;
}

ZqCamera::ZqCamera(QWidget *parent) : ZqCamera(parent, defaultCameras()) {}

ZqCamera::ZqCamera(QWidget *parent, Cameras cameras)
    : QWidget(parent), ui(new Ui::ZqCamera), cameras(std::move(cameras))
{
    ui->setupUi(this);
    // Filled before the list is connected, so that no camera is opened until setCamera below opens
    // the preferred one.
    findCameras();
    connect(ui->cbCamera, &QComboBox::currentTextChanged, this, &ZqCamera::setCameraDescription);
    // The parameter of the same name has been moved from; only the member still holds the cameras.
    setCamera(this->cameras.preferred());
    connect(ui->pbRefresh, &QPushButton::clicked, this, &ZqCamera::findCameras);
    connect(ui->cbResolution, &QComboBox::currentTextChanged, this, &ZqCamera::applyResolution);
}

ZqCamera::~ZqCamera()
{
    delete ui;
    // The capture object is bound to the camera and goes before it.
    delete imageCapture;
    delete camera;
}

// Clearing and filling the list opens the default camera and then the first
// one listed.
void ZqCamera::findCameras()
{
    ui->cbCamera->clear();
    for (const QCameraInfo &info : cameras.available())
        ui->cbCamera->addItem(info.description());
}

// The first camera with this description is taken. Text that matches none, such as the empty text
// after clear(), falls back to the preferred camera.
void ZqCamera::setCameraDescription(const QString &descript)
{
    for (const QCameraInfo &info : cameras.available()) {
        if (info.description() == descript) {
            setCamera(info);
            return;
        }
    }
    setCamera(cameras.preferred());
}

void ZqCamera::setCamera(const QCameraInfo &cameraInfo)
{
    qCDebug(lcPanels) << "ZqCamera::setCamera" << cameraInfo.deviceName();
    // The view moves to the new camera before the old one goes.
    QCamera *oldCamera = camera;
    QCameraImageCapture *oldCapture = imageCapture;
    // No camera is none: an empty choice would open the media service's own default.
    camera = cameraInfo.isNull() ? new QCamera(QByteArray()) : new QCamera(cameraInfo);
    imageCapture = new QCameraImageCapture(camera);

    connect(imageCapture, &QCameraImageCapture::imageCaptured, this, &ZqCamera::processCapturedImage);
    connect(imageCapture, &QCameraImageCapture::imageCaptured, imageCapture, [](int id, const QImage &img) {
        qCDebug(lcPanels) << "id=" << id << img.width() << "x" << img.height();
    });
    // QCameraImageCapture::error is both a getter and a signal, so the overload has to be named.
    connect(imageCapture, qOverload<int, QCameraImageCapture::Error, const QString &>(&QCameraImageCapture::error),
            this, &ZqCamera::displayCaptureError);

    ui->viewCamera->setAspectRatioMode(Qt::IgnoreAspectRatio);
    camera->setViewfinder(ui->viewCamera);
    camera->start();
    delete oldCapture;
    delete oldCamera;

    // Once the constructor is through, clearing and filling this list calls applyResolution, so
    // imageCapture must already be the new object here.
    ui->cbResolution->clear();
    ui->cbResolution->addItem(tr("Default Resolution"));
    // The size travels as item data, so applyResolution need not parse the text.
    for (const QSize &size : imageCapture->supportedResolutions())
        ui->cbResolution->addItem(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), size);
}

// "Default Resolution" carries no size: the camera's own default.
void ZqCamera::applyResolution()
{
    // Starting from the current settings changes the resolution and keeps the rest.
    QImageEncoderSettings settings = imageCapture->encodingSettings();
    // An entry without data gives an invalid QSize, logged as -1x-1.
    const QSize size = ui->cbResolution->currentData().toSize();
    settings.setResolution(size);
    qCDebug(lcPanels) << "set Resolutions" << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    imageCapture->setEncodingSettings(settings);
}

void ZqCamera::takeImage()
{
    imageCapture->setCaptureDestination(QCameraImageCapture::CaptureToBuffer);
    imageCapture->capture(QString());
}

// Once started, still images follow one another; they are not kept.
void ZqCamera::processCapturedImage(int, const QImage &)
{
    // Posted through the event loop, so the next capture starts after this signal's handlers have
    // returned; the timer is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, &ZqCamera::takeImage);
}

// No further capture is queued here, so a failing camera does not bring up one message after
// another.
void ZqCamera::displayCaptureError(int, QCameraImageCapture::Error, const QString &errorString)
{
    QMessageBox::warning(this, tr("Image Capture Error"), errorString, QMessageBox::Ok);
}
