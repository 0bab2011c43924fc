#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Pop-ups open right under the control they belong to and stay on the
// desktop. When there is no room below, the keypad flips above its field
// (Flip); the panel's own pop-ups are pushed up by the excess (Shift).
enum class ZqOverflow { Flip, Shift };

// Top-left corner of a dialog of `size` placed under `reference` (global
// coordinates) on `desktop`.
QPoint zqPlaceUnder(const QRect &reference, const QSize &size, const QRect &desktop, ZqOverflow overflow);

// Moves an already shown `dialog` under `reference`: the keypad's placement.
void movDialogToDesktop2(QWidget *reference, QWidget *dialog);
// The same for the panel's pop-ups and entry dialogs.
void movDialogToDesktop(QWidget *parent, QWidget *dialog);
