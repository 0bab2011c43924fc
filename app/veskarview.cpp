// The View menu's colours, fade, font and layouts, the about box and the
// window's key events.

#include "veskar.h"

#include "taviro.h"
#include "zqdoublespinbox.h"
#include "zqenternum.h"
#include "zqlogapp.h"
#include "zqvisualwidget.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMessageBox>

// These four give editColour one pointer type to read a colour through. Each reads from `visual`,
// which must be set by then.
QColor Veskar::clearColour() const { return visual->getClearColor(); }
QColor Veskar::hideColour() const { return visual->getHideColor(); }
QColor Veskar::sentColour() const { return visual->getSentColor(); }
QColor Veskar::trackColour() const { return visual->getTrackColor(); }

// Every colour pointed at shows at once; cancel puts the one before back.
void Veskar::editColour(QColor (Veskar::*get)() const, void (ZqVisualWidget::*set)(QColor))
{
    // Read before the dialog opens, because the preview overwrites the colour in `visual`; this
    // copy is what cancel goes back to.
    const QColor before = (this->*get)();
    QColorDialog dialog(before, this);
    dialog.setModal(true);
    dialog.show();
    // The dialog lives on the stack, so the connection ends with it when the method returns.
    connect(&dialog, &QColorDialog::currentColorChanged, visual, set);
    // Accepting sets nothing more: the last currentColorChanged has already put the chosen colour
    // in place.
    if (dialog.exec() != QDialog::Accepted)
        (visual->*set)(before);
}

// Each slot must pair the getter and setter of one colour; a mixed pair would make cancel write
// one colour into another.
void Veskar::onSetClearColor() { editColour(&Veskar::clearColour, &ZqVisualWidget::setClearColor); }
void Veskar::onSetHideColor() { editColour(&Veskar::hideColour, &ZqVisualWidget::setHideColor); }
void Veskar::onSetSentColor() { editColour(&Veskar::sentColour, &ZqVisualWidget::setSentColor); }
void Veskar::onSetTrackColor() { editColour(&Veskar::trackColour, &ZqVisualWidget::setTrackColor); }

void Veskar::onSetHideOpacity()
{
    // Kept as read, not as the box shows it: 0.333 appears as 0.33, yet cancel puts 0.333 back.
    const float before = visual->getOpacityHideValue();
    ZqEnterNum dialog(this);
    dialog.ui.label->setText(tr("Enter opacity") + QStringLiteral("(0.05-0.95)"));
    ZqDoubleSpinBox *box = dialog.ui.doubleSpinBox;
    // Range and decimals come before the value, so that it is fitted to them as it is set.
    box->setRange(0.05, 0.95);
    box->setDecimals(2);
    box->setSingleStep(0.05);
    box->setValue(double(before));
    dialog.show();
    // Connected after setValue, so filling the box does not itself change the opacity.
    connect(&dialog, &ZqEnterNum::currentValueChanged, visual,
            [this](double value) { visual->setOpacityHideValue(float(value)); });
    // Both ways out write the opacity once more, so the result does not hang on the last preview
    // signal.
    if (dialog.exec() == QDialog::Accepted)
        visual->setOpacityHideValue(float(box->value()));
    else
        visual->setOpacityHideValue(before);
}

void Veskar::onEditFont()
{
    bool ok = false;
    // On cancel `ok` is false and the application's font is left alone.
    const QFont font = QFontDialog::getFont(&ok, QApplication::font(), this, tr("Edit font Veskar"));
    if (ok)
        QApplication::setFont(font);
}

// The 0 is the layout's version: restoreLayout passes the same number, and restoreState refuses a
// layout saved under another.
void Veskar::saveState1() { layout1 = saveState(0); }
void Veskar::saveState2() { layout2 = saveState(0); }
void Veskar::restoreState1() { restoreLayout(layout1); }
void Veskar::restoreState2() { restoreLayout(layout2); }

// An empty or foreign layout changes nothing.
void Veskar::restoreLayout(const QByteArray &layout)
{
    if (!layout.isEmpty())
        restoreState(layout, 0);
}

void Veskar::about()
{
    // One arg call fills all three places, so a percent sign inside a version text is not taken
    // for a place marker.
    const QString text = tr(" Veskar (v%1) <br>Taviro(v%2-v%3) <br>"
                            "https://veskar.example.org<br>support@veskar.example.org<br>Veskar<br>")
                             .arg(QLatin1String(version), ZqDevice::minVersion.toString(),
                                  ZqDevice::maxVersion.toString());
    QMessageBox::about(this, QStringLiteral("Veskar"), text);
}

// A key that reaches the window ends here.
void Veskar::keyPressEvent(QKeyEvent *event)
{
    qCDebug(lcApp) << "Veskar::keyPressEvent" << event->type() << event->key();
    event->accept();
}

void Veskar::keyReleaseEvent(QKeyEvent *event)
{
    qCDebug(lcApp) << "Veskar::keyReleaseEvent" << event->type() << event->key();
    // Accepted like the press, so both halves of a key stroke end in the window.
    event->accept();
}
