/*
 * Builds a keypad from a table of buttons and turns clicks into key events sent straight to a
 * receiver widget. Physical keys typed while the keypad is open click the matching button, so both
 * inputs take the same path. The receiver has to be set before a key has any effect. The static
 * run method handles a whole session: it creates the keypad, blocks until it closes and deletes
 * it.
 */
#include "zqnumpadwidget.h"

#include "zqdialogplacement.h"
#include "zqlogpanels.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

// Selects what the constructor connects to a button's click; Key and ThreeZeros use the key of the
// table entry, Clear and Close ignore it.
enum class Action { Key, ThreeZeros, Clear, Close };

struct PadButton
{
    int row;
    int column;
    const char *name;
    const char *caption;
    Action action;
    Qt::Key key;        // sent to the receiver (Action::Key)
    int hardwareKey;    // clicks the button; 0 for none
    bool largeFont;
};

// Hardware keys must be unique, since a second insert under the same key would replace the first
// button. That is why "000" has none: the physical 0 belongs to the "0" button.
const PadButton padButtons[] = {
    {0, 0, "pushButtonLeft", "<", Action::Key, Qt::Key_Left, Qt::Key_Left, true},
    {0, 1, "pushButtonRight", ">", Action::Key, Qt::Key_Right, Qt::Key_Right, true},
    {0, 2, "pushButtonBS", "<X", Action::Key, Qt::Key_Backspace, Qt::Key_Backspace, false},
    {0, 3, "pushButtonDel", "X>", Action::Key, Qt::Key_Delete, Qt::Key_Delete, false},
    {1, 0, "pushButton7", "7", Action::Key, Qt::Key_7, Qt::Key_7, true},
    {1, 1, "pushButton8", "8", Action::Key, Qt::Key_8, Qt::Key_8, true},
    {1, 2, "pushButton9", "9", Action::Key, Qt::Key_9, Qt::Key_9, true},
    {1, 3, "pushButtonClear", "Clear", Action::Clear, Qt::Key_unknown, Qt::Key_Escape, false},
    {2, 0, "pushButton4", "4", Action::Key, Qt::Key_4, Qt::Key_4, true},
    {2, 1, "pushButton5", "5", Action::Key, Qt::Key_5, Qt::Key_5, true},
    {2, 2, "pushButton6", "6", Action::Key, Qt::Key_6, Qt::Key_6, true},
    {2, 3, "pushButtonMinus", "-", Action::Key, Qt::Key_Minus, Qt::Key_Minus, true},
    {3, 0, "pushButton1", "1", Action::Key, Qt::Key_1, Qt::Key_1, true},
    {3, 1, "pushButton2", "2", Action::Key, Qt::Key_2, Qt::Key_2, true},
    {3, 2, "pushButton3", "3", Action::Key, Qt::Key_3, Qt::Key_3, true},
    {4, 0, "pushButton0", "0", Action::Key, Qt::Key_0, Qt::Key_0, true},
    {4, 1, "pushButtonDot", ".", Action::Key, Qt::Key_Period, Qt::Key_Period, true},
    {4, 2, "pushButton000", "000", Action::ThreeZeros, Qt::Key_0, 0, true},
    {4, 3, "pushButtonEnter", "=", Action::Close, Qt::Key_unknown, 0, true},
};

constexpr int animateMs = 100;

} // namespace

ZqNumPadWidget::ZqNumPadWidget(QWidget *parent) : QDialog(parent)
{
    // As a pop-up the keypad also closes when the user clicks outside it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Form"));
    setMinimumSize(300, 300);
    resize(338, 300);

    auto *outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    outer->addLayout(grid, 0, 0);

    for (const PadButton &b : padButtons) {
        auto *button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        // Without focus on the buttons, physical keys arrive in keyPressEvent instead of being
        // handled by a button.
        button->setFocusPolicy(Qt::NoFocus);
        if (b.largeFont) {
            QFont f = button->font();
            f.setPointSize(16);
            button->setFont(f);
        }
        grid->addWidget(button, b.row, b.column);
        if (b.hardwareKey)
            keyButtons.insert(b.hardwareKey, button);

        switch (b.action) {
        case Action::Key:
            connect(button, &QPushButton::clicked, this, [this, key = b.key] { keyPress(key); });
            break;
        case Action::ThreeZeros:
            // Three separate key presses, so the receiver validates each zero and may refuse the
            // later ones.
            connect(button, &QPushButton::clicked, this, [this, key = b.key] {
                for (int i = 0; i < 3; ++i)
                    keyPress(key);
            });
            break;
        case Action::Clear:
            connect(button, &QPushButton::clicked, this, &ZqNumPadWidget::clearReceiver);
            break;
        case Action::Close:
            button->setMinimumSize(0, 0);
            button->setBaseSize(32, 32);
            connect(button, &QPushButton::clicked, this, &QWidget::close);
            break;
        }
    }
}

void ZqNumPadWidget::setRecive(QWidget *r)
{
    // Stored first, because focusReceiver works on the member.
    receiver = r;
    movDialogToDesktop2(receiver, this);
    focusReceiver();
}

void ZqNumPadWidget::focusReceiver()
{
    if (!receiver)
        return;
    // The receiver's line edit shows its cursor although the keypad is the active window.
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(receiver, &focus);
}

void ZqNumPadWidget::keyPress(Qt::Key key)
{
    if (!receiver)
        return;
    // The spin box itself, not its line edit: its own key handling passes the
    // key on, so validation and value update apply as for a typed key.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QKeySequence(key).toString(QKeySequence::PortableText));
    // sendEvent delivers before it returns, so an event on the stack is enough.
    QCoreApplication::sendEvent(receiver, &press);
    focusReceiver();
}

void ZqNumPadWidget::clearReceiver()
{
    // qobject_cast gives null for a null receiver, so both tests fail and nothing is cleared.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(receiver))
        spin->clear();
    else if (auto *edit = qobject_cast<QLineEdit *>(receiver))
        edit->clear();
}

void ZqNumPadWidget::keyPressEvent(QKeyEvent *event)
{
    // Nothing reaches QDialog: Escape clears instead of closing, Return does nothing.
    if (event->key() == Qt::Key_Enter) {
        // Key_Enter is the numeric keypad's key; the main one is Key_Return, which has no button
        // in the map.
        close();
        return;
    }
    // Unknown keys yield a null button and are dropped. The animated click shows the button
    // pressed and then emits clicked, as with the mouse.
    if (QPushButton *button = keyButtons.value(event->key()))
        button->animateClick(animateMs);
}

void ZqNumPadWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(Qt::blue);
    const int w = width();
    const int h = height();
    // The last visible pixel is at width - 1 and height - 1, so a line drawn at the full size
    // would fall outside.
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(w, h - 1, 0, h - 1);
    painter.drawLine(0, h - 1, 0, 0);
    painter.end();
    QDialog::paintEvent(event);
}

void ZqNumPadWidget::run(QWidget *receiver)
{
    qCDebug(lcPanels) << "ZqNumPadWidget::run" << (receiver ? receiver->objectName() : QString());
    // On the heap: the receiver may go away while the keypad runs.
    QPointer<ZqNumPadWidget> pad = new ZqNumPadWidget(receiver);
    pad->show();
    pad->setRecive(receiver);
    // Runs a nested event loop, during which the receiver, and the keypad as its child, can be
    // destroyed.
    pad->exec();
    // The QPointer is null if the keypad went with its parent, and deleting null does nothing.
    delete pad;
}
