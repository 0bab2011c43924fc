#pragma once

#include <QCameraImageCapture>
#include <QCameraInfo>
#include <QWidget>

#include <functional>

class QCamera;
namespace Ui {
class ZqCamera;
}

// The camera tab: the computer's cameras, the chosen one live with a
// crosshair, and its still-image resolutions. With no camera the list stays
// empty and only the default resolution is offered.
class ZqCamera : public QWidget
{
    Q_OBJECT

public:
    // Where the tab finds the computer's cameras; a test gives its own.
    struct Cameras
    {
        std::function<QList<QCameraInfo>()> available = [] { return QCameraInfo::availableCameras(); };
        std::function<QCameraInfo()> preferred = &QCameraInfo::defaultCamera;
    };

    // The cameras a tab built without a list of its own finds: the
    // computer's, unless a test has set none for every window it makes.
    static Cameras &defaultCameras();

    explicit ZqCamera(QWidget *parent = nullptr);
    ZqCamera(QWidget *parent, Cameras cameras);
    ~ZqCamera() override;

private slots:
    void findCameras();
    void takeImage();
    void setCamera(const QCameraInfo &cameraInfo);
    void setCameraDescription(const QString &descript);
    void processCapturedImage(int requestId, const QImage &img);
    void displayCaptureError(int id, QCameraImageCapture::Error error, const QString &errorString);

private:
    void applyResolution();

    Ui::ZqCamera *ui;
    Cameras cameras;
    QCamera *camera = nullptr;
    QCameraImageCapture *imageCapture = nullptr;
};
