#pragma once

#include <QCameraViewfinder>
#include <QLine>
#include <QVector>

// A camera viewfinder with a green crosshair through the centre of the view.
class ZqCameraView : public QCameraViewfinder
{
    Q_OBJECT

public:
    explicit ZqCameraView(QWidget *parent = nullptr);

    // The crosshair's horizontal and vertical line in a view of this size.
    static QVector<QLine> crosshair(const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;
};
