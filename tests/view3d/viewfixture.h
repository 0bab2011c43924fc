#pragma once

// A 3D view of a machine on its own simulator, in a window of its own:
//
//     ViewFixture f;
//     QVERIFY(f.start());                       // machine ready, view not shown
//     QVERIFY(f.show());                        // shown and drawn once
//     QVERIFY(f.load("G0 X10\nG1 Y10 F100\n")); // program loaded and built
//     QImage picture = f.frame();               // one frame, as drawn
//     QVERIFY(f.has(picture, f.at({10, 0, 0}), Qt::red));

#include "machinefixture.h"
#include "programbuilds.h"
#include "zqdrive.h"
#include "zqfilewriter.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqvisualwidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The view's colours as a frame shows them: rapid moves, the tool and the
// track, feed moves, arcs, the sent path, the limits and the edited line.
const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);
const QColor arcBlue(0, 50, 255);
const QColor yellow(255, 255, 0);
const QColor white(255, 255, 255);

struct ViewFixture
{
    MachineFixture m;
    std::unique_ptr<ZqVisualWidget> view;

    ZqGMachine *machine() const { return m.machine.get(); }
    ZqGProgram *program() const { return m.program.get(); }

    bool start()
    {
        if (!m.start())
            return false;
        view = std::make_unique<ZqVisualWidget>(m.program.get(), m.machine.get());
        view->resize(400, 400);
        return true;
    }

    bool show()
    {
        view->show();
        return QTest::qWaitForWindowExposed(view.get()) && !frame().isNull();
    }

    // The text as a program file, loaded and built to its end.
    bool load(const QString &text, const QString &name = QStringLiteral("view.nc"))
    {
        const QString path = m.dir.filePath(name);
        return ZqFileWriter::save(path, text.toLatin1()) && program()->loadFile(path, true) && builds();
    }

    bool builds() { return waitForBuilds(program()); }

    QImage frame() { return view->grabFramebuffer(); }

    // Seen from the top: at zoom 1 one model unit is one pixel.
    void topView(float zoom, const QVector4D &offset = QVector4D()) { view->setView(QMatrix4x4(), offset, zoom); }

    // The drive of that index (X, Y, Z as the machine lists them) set there.
    bool moveDrive(int index, double position) { return machine()->getDriveList().at(index)->setPosition(position); }

    // Widget pixels, origin top left, of a model point.
    QPointF at(const QVector3D &p)
    {
        const QVector4D c = view->viewTransform() * QVector4D(p, 1);
        return QPointF((c.x() + 1) / 2 * view->width(), (1 - c.y()) / 2 * view->height());
    }

    // A pixel within `radius` of the point whose channels are all within
    // `tolerance` of the colour.
    static bool has(const QImage &picture, const QPointF &p, const QColor &colour, int radius = 2, int tolerance = 40)
    {
        const QPoint c = p.toPoint();
        for (int y = c.y() - radius; y <= c.y() + radius; ++y) {
            for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
                if (!picture.valid(x, y))
                    continue;
                const QColor q = picture.pixelColor(x, y);
                if (qAbs(q.red() - colour.red()) <= tolerance && qAbs(q.green() - colour.green()) <= tolerance
                    && qAbs(q.blue() - colour.blue()) <= tolerance)
                    return true;
            }
        }
        return false;
    }
};
