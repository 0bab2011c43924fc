/*
 * Computes where a pop-up goes in global coordinates and moves it there; the two public movers
 * differ just in what happens when the room below runs out.
 */
#include "zqdialogplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint zqPlaceUnder(const QRect &reference, const QSize &size, const QRect &desktop, ZqOverflow overflow)
{
    // QRect's bottom is its last row, so one more is the first row below the reference.
    QPoint p = reference.bottomLeft() + QPoint(0, 1);
    const int right = p.x() + size.width() - 1;
    if (right > desktop.right())
        p.rx() -= right - desktop.right();
    else if (p.x() < desktop.left())
        p.setX(desktop.left());

    const int bottom = p.y() + size.height() - 1;
    // With a desktop ending at row 1079, a field at 1000 of height 20 and a dialog of height 200,
    // the dialog would end at 1219: Shift moves it to 880, Flip to 800, ending right above the
    // field.
    if (bottom > desktop.bottom()) {
        if (overflow == ZqOverflow::Shift)
            p.ry() -= bottom - desktop.bottom();
        else
            p.ry() -= reference.height() + size.height();
        // A field near the top of a short screen: better over the field than off the screen.
        if (p.y() < desktop.top())
            p.setY(desktop.top());
    } else if (p.y() < desktop.top()) {
        p.setY(desktop.top());
    }
    return p;
}

static void place(QWidget *reference, QWidget *dialog, ZqOverflow overflow)
{
    if (!reference || !dialog)
        return;
    const QRect global(reference->mapToGlobal(QPoint(0, 0)), reference->size());
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect(global.topLeft(), dialog->size());
    dialog->move(zqPlaceUnder(global, dialog->size(), desktop, overflow));
}

void movDialogToDesktop2(QWidget *reference, QWidget *dialog)
{
    place(reference, dialog, ZqOverflow::Flip);
}

void movDialogToDesktop(QWidget *parent, QWidget *dialog)
{
    place(parent, dialog, ZqOverflow::Shift);
}
