// The scene markers: tool cone, home square, coordinate-system tripods,
// wire boxes and the rotation reference points. Their geometry is uploaded
// once; size and place come from u_scale and the model matrix.

#include "zqvisualwidget.h"

#include "zqgcode.h"
#include "zqgmachine.h"

namespace {

const QVector3D homeColour(1, 1, 0);
const QVector3D rotPointColour(0.8f, 0.8f, 0);
const QVector3D axisColours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Screen length in pixels of a tripod of size 1.
constexpr float tripodPixels = 50;

} // namespace

// progOneColor over the bound vertex buffer, points of three tight floats.
void ZqVisualWidget::bindOneColor(const QMatrix4x4 &model, float scale, const QVector3D &colour)
{
    progOneColor.bind();
    progOneColor.setUniformValue("mpv_matrix", frameView * model);
    progOneColor.setUniformValue("u_scale", scale);
    progOneColor.setUniformValue("u_color", colour);
    progOneColor.setAttributeBuffer("a_position", GL_FLOAT, 0, 3, 3 * sizeof(float));
    progOneColor.enableAttributeArray("a_position");
}

void ZqVisualWidget::releaseOneColor()
{
    progOneColor.disableAttributeArray("a_position");
    progOneColor.release();
    QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
    QOpenGLBuffer::release(QOpenGLBuffer::IndexBuffer);
}

// A cone with its apex at the frame's origin, opening along its Z axis:
// rim radius size at height 5 × size.
void ZqVisualWidget::showTool(const Zq6DPoint &frame, bool turn, float size, const QVector3D &colour)
{
    if (!progOneColor.isLinked())
        return;
    QMatrix4x4 model = frame.toM(3, 2, 1).toQMatrix4x4();
    if (turn)
        model.rotate(angleRotTool, 0, 0, 1);
    vboTool.bind();
    iboTool.bind();
    bindOneColor(model, size, colour);
    glLineWidth(3);
    glDrawElements(GL_LINES, 24, GL_UNSIGNED_BYTE, nullptr);
    glDrawArrays(GL_LINE_LOOP, 1, 12);
    releaseOneColor();
}

// A square of 10 × 10 with both diagonals in the frame's XY plane.
void ZqVisualWidget::showHome(const ZqFrame &frame)
{
    if (!progOneColor.isLinked())
        return;
    vboHome.bind();
    iboHome.bind();
    bindOneColor(toMatrix(frame), 5, homeColour);
    glDrawElements(GL_LINE_LOOP, 8, GL_UNSIGNED_BYTE, nullptr);
    releaseOneColor();
}

// Each axis 50 × size pixels long at any zoom; the name only tells the calls apart.
void ZqVisualWidget::showSC(const QString &name, const ZqFrame &frame, float size)
{
    Q_UNUSED(name)
    if (!progOneColor.isLinked())
        return;
    glLineWidth(3);
    vboSC.bind();
    bindOneColor(toMatrix(frame), size * tripodPixels / zoom, axisColours[0]);
    for (int axis = 0; axis < 3; ++axis) {
        progOneColor.setUniformValue("u_color", axisColours[axis]);
        glDrawArrays(GL_LINES, 2 * axis, 2);
    }
    releaseOneColor();
}

void ZqVisualWidget::showBox(const Zq6DPoint &centre, float sizeX, float sizeY, float sizeZ,
                             const QVector3D &colour)
{
    if (!progOneColor.isLinked())
        return;
    const float hx = sizeX / 2;
    const float hy = sizeY / 2;
    const float hz = sizeZ / 2;
    const float corners[] = {-hx, -hy, -hz, hx, -hy, -hz, hx, hy, -hz, -hx, hy, -hz,
                             -hx, -hy, hz,  hx, -hy, hz,  hx, hy, hz,  -hx, hy, hz};
    vboBox.bind();
    vboBox.allocate(corners, sizeof(corners));
    iboBox.bind();
    bindOneColor(centre.toM(3, 2, 1).toQMatrix4x4(), 1, colour);
    glDrawElements(GL_LINES, 24, GL_UNSIGNED_BYTE, nullptr);
    releaseOneColor();
}

// Swapped corners give the same box.
void ZqVisualWidget::showBox(const Zq3DPointf &corner1, const Zq3DPointf &corner2, const QVector3D &colour)
{
    const Zq6DPoint centre((corner1.x + corner2.x) / 2, (corner1.y + corner2.y) / 2, (corner1.z + corner2.z) / 2,
                           0, 0, 0);
    showBox(centre, corner2.x - corner1.x, corner2.y - corner1.y, corner2.z - corner1.z, colour);
}

// The base (0) and verify (1) points of the active system, at its offset.
void ZqVisualWidget::showRotPoints(const ZqGCode &state)
{
    const int sc = state.getActivSC();
    const ZqGPoint o = state.getOffsetSC(sc);
    const float sizes[2] = {5, 2};
    for (int n = 0; n < 2; ++n) {
        const ZqGPoint r = state.getRotPointSC(sc, n);
        showTool(Zq6DPoint(o.x + r.x, o.y + r.y, o.z, 0, 0, 0), false, sizes[n], rotPointColour);
    }
}
