// Picking program lines: the path drawn off screen with every vertex
// coloured by its line, read back about the click.

#include "zqvisualwidget.h"
#include "zqlogview3d.h"

#include "zqgprogram.h"

#include <QOpenGLContext>

#include <vector>

namespace {

constexpr int vertexBytes = int(sizeof(ZqShowPointProgram2));
// GL_RGBA8, also GL_RGBA8_OES on OpenGL ES.
constexpr GLenum rgba8 = 0x8058;

} // namespace

// The line drawn nearest to (x, y) within selectRadius pixels, 0 for none.
// Only the pixels inside the window are read, into a zeroed block: beyond
// its border nothing is hit.
int ZqVisualWidget::selectElement(int x, int y)
{
    if (!isGLReady())
        return 0;
    makeCurrent();
    const qreal ratio = devicePixelRatioF();
    const int w = qRound(width() * ratio);
    const int h = qRound(height() * ratio);
    const int px = qRound(x * ratio);
    const int py = h - 1 - qRound(y * ratio);
    if (!pickColour)
        glGenRenderbuffers(1, &pickColour);
    glBindRenderbuffer(GL_RENDERBUFFER, pickColour);
    glRenderbufferStorage(GL_RENDERBUFFER, rgba8, w, h);
    if (!pickDepth)
        glGenRenderbuffers(1, &pickDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, pickDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
    if (!pickFrame)
        glGenFramebuffers(1, &pickFrame);
    glBindFramebuffer(GL_FRAMEBUFFER, pickFrame ? pickFrame : context()->defaultFramebufferObject());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pickColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pickDepth);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        qCDebug(lcView3d) << "False Frame Buffer Status" << status;
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    QMutexLocker lock(&viewMutex);
    uploadMissed = !takeNewPoints();
    uploadPoints();
    vboProgram.bind();
    progSelect.bind();
    progSelect.setUniformValue("mpv_matrix", viewTransform());
    progSelect.setAttributeBuffer("a_position", GL_FLOAT, 0, 3, vertexBytes);
    progSelect.setAttributeBuffer("a_scolor", GL_FLOAT, 4 * sizeof(float), 1, vertexBytes);
    progSelect.enableAttributeArray("a_position");
    progSelect.enableAttributeArray("a_scolor");
    glLineWidth(4);
    glDrawArrays(GL_LINE_STRIP, 0, nProgramPoints);
    progSelect.disableAttributeArray("a_position");
    progSelect.disableAttributeArray("a_scolor");
    progSelect.release();
    vboProgram.release();

    // The square about the click, clipped to the window; the radius is set
    // in the operator's pixels, as the click comes.
    const int r = qRound(selectRadius * ratio);
    const int side = 2 * r + 1;
    const int x0 = qMax(px - r, 0);
    const int y0 = qMax(py - r, 0);
    const int x1 = qMin(px + r, w - 1);
    const int y1 = qMin(py + r, h - 1);
    std::vector<quint8> block(size_t(side * side * 4), 0);
    if (x0 <= x1 && y0 <= y1) {
        std::vector<quint8> read(size_t((x1 - x0 + 1) * (y1 - y0 + 1) * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x0, y0, x1 - x0 + 1, y1 - y0 + 1, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        for (int row = y0; row <= y1; ++row)
            std::copy_n(&read[size_t(((row - y0) * (x1 - x0 + 1)) * 4)], (x1 - x0 + 1) * 4,
                        &block[size_t(((row - py + r) * side + (x0 - px + r)) * 4)]);
    }
    int best = r * r;
    int result = 0;
    for (int i = -r; i <= r; ++i) {
        for (int j = -r; j <= r; ++j) {
            const int d = i * i + j * j;
            if (d > r * r)
                continue;
            const quint8 *p = &block[size_t(((j + r) * side + (i + r)) * 4)];
            const int line = p[0] * 65025 + p[1] * 255 + p[2];
            if (line != 0 && d <= best) {
                result = line;
                best = d;
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    doneCurrent();
    return result;
}

// The preview vertex at the line's mark: the one after the line's own
// vertices. Zero when the view does not hold it.
ZqShowPointProgram2 ZqVisualWidget::getShowPoint(int iElement)
{
    QMutexLocker lock(&viewMutex);
    const int vertex = lineMark(iElement);
    return vertex >= 0 && vertex < nProgramPoints ? listShowPoints[size_t(vertex)] : ZqShowPointProgram2();
}

// A line outside the program, or the one already edited, changes nothing.
void ZqVisualWidget::setEditElement(int iElement)
{
    qCDebug(lcView3d) << "setEditElement" << iElement;
    if (iElement == editElement)
        return;
    if (iElement < 0 || iElement >= program->getElementCount())
        return;
    editElement = iElement;
    program->setActivElement(unsigned(iElement));
    update();
}
