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
#include "zqgprogram.h"
#include "zqvisualwidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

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
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) < 0)
            return false;
        file.close();
        return program()->loadFile(path, true) && builds();
    }

    // The builds asked for so far have run: they run one after the other
    // in the program's thread, before what is queued there after them. A
    // request queued there queues its build in turn: hence two rounds.
    bool builds()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ZqGProgram *p = program();
        QMetaObject::invokeMethod(
            p, [p, done] { QMetaObject::invokeMethod(p, [done] { *done = true; }, Qt::QueuedConnection); },
            Qt::QueuedConnection);
        return waitFor([done] { return done->load(); }, 30000);
    }

    QImage frame() { return view->grabFramebuffer(); }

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
