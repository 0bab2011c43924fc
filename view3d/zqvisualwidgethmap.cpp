// The probed height map: its interpolated surface coloured by height and
// its stored grid.

#include "zqvisualwidget.h"

#include "zqheightmap.h"
#include "zqshowpointprogram.h"

#include <cmath>

namespace {

constexpr int surfaceBytes = int(sizeof(ZqShowPointProgram));
const QVector3D gridColour(1, 1, 0.5f);
// Hue of the lowest point; the highest is red (0).
constexpr double lowestHue = 0.69;

// Points of the surface along an axis: the span in steps and one, at most
// the limit. A step of 0 gives the limit; a step that is no number, or one
// against the span, none.
int surfaceCount(float span, double step)
{
    const double n = double(span) / step + 1;
    if (std::isnan(n) || n < 1)
        return 0;
    return n >= ZqVisualWidget::maxHMapPoints ? ZqVisualWidget::maxHMapPoints : int(n);
}

// Between n points over a span; a single point has none.
float spacing(float span, int n)
{
    return n > 1 ? span / float(n - 1) : 0;
}

// Every row (along X) and then every column (along Y) of an nx × ny mesh
// whose vertex i × ny + j is column i, row j.
QVector<quint32> meshLines(int nx, int ny)
{
    QVector<quint32> lines;
    lines.reserve(2 * nx * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            lines << quint32(i * ny + j);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            lines << quint32(i * ny + j);
    return lines;
}

} // namespace

// The mesh of the bound index buffer (meshLines), one strip per line.
void ZqVisualWidget::drawHMapLines(int nx, int ny)
{
    for (int j = 0; j < ny; ++j)
        glDrawElements(GL_LINE_STRIP, nx, GL_UNSIGNED_INT,
                       reinterpret_cast<const void *>(size_t(j) * size_t(nx) * sizeof(quint32)));
    for (int i = 0; i < nx; ++i)
        glDrawElements(GL_LINE_STRIP, ny, GL_UNSIGNED_INT,
                       reinterpret_cast<const void *>((size_t(nx) * size_t(ny) + size_t(i) * size_t(ny)) * sizeof(quint32)));
}

// The surface is built again only after the map changed; the flag is
// cleared before reading it, so a change made meanwhile shows next frame.
void ZqVisualWidget::showHMap(ZqHeightMap *map)
{
    if (!map->isShow() || !progTraj.isLinked())
        return;
    if (map->takeModified())
        rebuildHMap(map);
    if (hmapNX == 0 || hmapNY == 0)
        return;
    vboHMap.bind();
    iboHMap.bind();
    progTraj.bind();
    progTraj.setUniformValue("mpv_matrix", frameView);
    progTraj.setUniformValue("u_color", QVector3D(0, 0, 0));
    progTraj.setAttributeBuffer("a_position", GL_FLOAT, 0, 3, surfaceBytes);
    progTraj.setAttributeBuffer("a_color", GL_FLOAT, 3 * sizeof(float), 3, surfaceBytes);
    progTraj.enableAttributeArray("a_position");
    progTraj.enableAttributeArray("a_color");
    drawHMapLines(hmapNX, hmapNY);
    progTraj.disableAttributeArray("a_position");
    progTraj.disableAttributeArray("a_color");
    progTraj.release();
    vboHMap.release();
    iboHMap.release();
}

void ZqVisualWidget::rebuildHMap(ZqHeightMap *map)
{
    const SHMapData d = map->snapshot();
    const float x0 = float(d.X0);
    const float y0 = float(d.Y0);
    const float spanX = float(d.X1) - x0;
    const float spanY = float(d.Y1) - y0;
    const int nx = surfaceCount(spanX, d.interpX);
    const int ny = surfaceCount(spanY, d.interpY);
    const float sx = spacing(spanX, nx);
    const float sy = spacing(spanY, ny);
    QVector<ZqShowPointProgram> vertices(nx * ny);
    float lo = NAN;
    float hi = NAN;
    for (int i = 0; i < nx; ++i) {
        const float x = float(double(x0) + double(i * sx));
        for (int j = 0; j < ny; ++j) {
            const float y = float(double(y0) + double(j * sy));
            const float z = float(map->getValue(x, y) + d.Zshow);
            ZqShowPointProgram &v = vertices[i * ny + j];
            v.x = x;
            v.y = y;
            v.z = z;
            if (!std::isnan(z)) {
                lo = std::isnan(lo) ? z : qMin(lo, z);
                hi = std::isnan(hi) ? z : qMax(hi, z);
            }
        }
    }
    emit readHMap();
    const QColor grey(Qt::lightGray);
    for (ZqShowPointProgram &v : vertices) {
        QColor c = grey;
        if (lo != hi && !std::isnan(v.z))
            c.setHsvF(qBound(0.0, double(hi - v.z) * lowestHue / double(hi - lo), 1.0), 1, 1, 1);
        v.red = float(c.redF());
        v.green = float(c.greenF());
        v.blue = float(c.blueF());
    }
    vboHMap.bind();
    vboHMap.allocate(vertices.constData(), vertices.size() * surfaceBytes);
    vboHMap.release();
    const QVector<quint32> lines = meshLines(nx, ny);
    iboHMap.bind();
    iboHMap.allocate(lines.constData(), lines.size() * int(sizeof(quint32)));
    iboHMap.release();
    hmapNX = nx;
    hmapNY = ny;
}

// The stored heights at their measured places, joined in light yellow.
void ZqVisualWidget::showHMapGrid(ZqHeightMap *map)
{
    if (!map->isShowGrid() || !progOneColor.isLinked())
        return;
    const SHMapData d = map->snapshot();
    const int nx = d.countX();
    const int ny = d.countY();
    if (nx == 0 || ny == 0)
        return;
    const float dx = spacing(float(d.X1) - float(d.X0), nx);
    const float dy = spacing(float(d.Y1) - float(d.Y0), ny);
    const double lift = d.Zshow - d.Zoffset;
    QVector<float> points;
    points.reserve(3 * nx * ny);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            points << i * dx + float(d.X0) << j * dy + float(d.Y0) << float(d.data[i].value(j, NAN) + lift);
    vboHMapGrid.bind();
    vboHMapGrid.allocate(points.constData(), points.size() * int(sizeof(float)));
    const QVector<quint32> lines = meshLines(nx, ny);
    iboHMapGrid.bind();
    iboHMapGrid.allocate(lines.constData(), lines.size() * int(sizeof(quint32)));
    bindOneColor(QMatrix4x4(), 1, gridColour);
    drawHMapLines(nx, ny);
    releaseOneColor();
}
