#pragma once

#include "zqdrivefixture.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// What the shots are built over; lives while the gallery runs.
struct ZqGalleryFixture
{
    ZqDriveFixture drives;
};

// One picture: a file name without extension and the widget to grab, in the
// state to show. The gallery shows it, grabs it and deletes it.
struct ZqGalleryShot
{
    QString name;
    std::function<QWidget *(ZqGalleryFixture &)> build;
};

// The shots of each widget layer.
QList<ZqGalleryShot> panelsShots();
