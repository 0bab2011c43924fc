#pragma once

#include "zqshowpointprogram2.h"

#include <QMatrix4x4>
#include <QVector2D>
#include <QVector>

// The program path as it shows at one screen mapping: the vertices that
// matter within `tolerance` pixels. A straight run of many vertices, or a
// cluster inside a pixel, becomes one segment; where the move type changes
// both vertices stay, so every segment keeps its colour. A rasterizer in
// software draws a million tiny segments slowly; the same path drawn
// through the kept vertices looks the same.
//
// Streaming: vertices are taken in order as the preview grows, each once.
// A kept vertex anchors a cone of directions in which a segment passes
// within the tolerance of every vertex skipped since; a vertex outside the
// cone, or behind the farthest skipped one, ends the segment at the vertex
// before it.
class ZqPathLod
{
public:
    static constexpr float tolerance = 0.5f;

    // Starts over for a mapping of model points to pixels.
    void reset(const QMatrix4x4 &toPixels);
    const QMatrix4x4 &mapping() const { return toPixels; }
    // Takes the vertices of points[0, size) not taken yet (the list only
    // grows until the next reset).
    void extend(const ZqShowPointProgram2 *points, int size);
    int taken() const { return count; }
    // The vertices to draw, ascending: the kept ones and the last taken.
    QVector<quint32> indices() const;

private:
    QVector2D pixel(const ZqShowPointProgram2 &p) const;
    void keep(int i, const QVector2D &at);
    void take(int i, const QVector2D &at);
    bool fits(const QVector2D &q, float d) const;
    void narrow(const QVector2D &q, float d);

    QMatrix4x4 toPixels;
    QVector<quint32> kept;
    int count = 0;
    float lastType = 0;
    QVector2D anchor;
    QVector2D last;      // pixel of the last vertex taken
    bool open = true;    // the cone allows every direction
    QVector2D left;      // counter-clockwise bound of the cone
    QVector2D right;     // clockwise bound
    float reach = 0;     // distance of the farthest vertex skipped
};
