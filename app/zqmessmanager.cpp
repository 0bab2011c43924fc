/*
 * Lists what senders report, merges repeats and decides whether a modal box opens now, later or
 * not at all. Reports pass through addEntry, which keeps `list`, the list view and `rows` in step;
 * setMessage and setNotice then go by boxOpen and boxesHeld. Boxes put off wait in heldBoxes or
 * waitingNotices until a zero timer takes them up from the event loop. showBox runs an event loop
 * of its own, so these methods can be entered again while a box is open.
 */
#include "zqmessmanager.h"

#include "zqlogapp.h"

#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

ZqMessManager::ZqMessManager(QWidget *parent) : QToolButton(parent)
{
    // Registers the resources before setIconState loads its first picture; those linked from a
    // static library are not registered by themselves.
    Q_INIT_RESOURCE(app);
    setIconSize(QSize(32, 32));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setIconState(Icon::Neutral);

    auto *dropDown = new QWidget(this);
    auto *column = new QVBoxLayout(dropDown);
    column->setContentsMargins(2, 2, 2, 2);
    listView = new QListWidget(dropDown);
    listView->setMaximumHeight(600);
    listView->setMinimumWidth(700);
    // One line each: the view lays out thousands without measuring each.
    listView->setUniformItemSizes(true);
    clearButton = new QPushButton(tr("clear"), dropDown);
    column->addWidget(listView);
    column->addWidget(clearButton);

    auto *menu = new QMenu(this);
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(dropDown);
    menu->addAction(action);
    setMenu(menu);

    connect(clearButton, &QPushButton::clicked, this, &ZqMessManager::clear);
    // A click on a widget inside a QWidgetAction does not close the menu, so the button does it
    // here.
    connect(clearButton, &QPushButton::clicked, menu, &QMenu::close);
    connect(menu, &QMenu::aboutToShow, this, [this] {
        missed = false;
        setIconState(Icon::Neutral);
    });
    showCount();
}

QString ZqMessManager::lineText(const errData &e)
{
    // Code -5 seen three times ends in "(-5)...x3". The arg calls fill only the last literal, so a
    // percent sign in the message stays as it is.
    return e.time.toString(QStringLiteral("hh:mm:ss:zzz")) + (e.code < 0 ? QStringLiteral(" >ERR ") : QStringLiteral(" >MSG "))
        + e.getFullName() + QStringLiteral(" >>> ") + shownText(e.text) + QStringLiteral("(%1)...x%2").arg(e.code).arg(e.count);
}

// Whatever a sender put in its text, a box or a list line stays within the
// screen: at most maxShownLines lines of maxShownChars in all.
QString ZqMessManager::shownText(const QString &text)
{
    int end = std::min<int>(text.size(), maxShownChars);
    int from = 0;
    for (int line = 0; line < maxShownLines && from >= 0 && from < end; ++line) {
        from = text.indexOf(QLatin1Char('\n'), from);
        if (from >= 0)
            ++from;
    }
    // `from` is now just past the 30th line break, or -1 with fewer breaks. Forty lines of 10
    // characters and a break give 330, so the cut falls at 329, before that break. A 30th break
    // that ends the text cuts nothing, as `from` then equals `end`.
    if (from > 0 && from < end)
        end = from - 1;
    return end < text.size() ? text.left(end) + QStringLiteral("...") : text;
}

void ZqMessManager::setScaleFont(double scale)
{
    // Out-of-range factors are clamped, 10 to 5 for example; showBox reads the result for the next
    // box.
    fontScale = qBound(0.5, scale, 5.0);
}

void ZqMessManager::setMessage(QObject *sender, QString text, int code)
{
    const errData e = addEntry(sender, text, code);
    // The order of the tests matters: while a box is open, or once the count has reached 101, the
    // message gets no box later either, even if boxes are held.
    if (code < 1) {
        blinkCount = 10;
        // A modal box lets queued messages in: they are listed, not boxed.
        if (boxOpen || e.count >= maxCount)
            missed = true;
        else if (boxesHeld)
            heldBoxes << e;
        else
            showBox(e);
    }
    // Read after showBox has returned, since messages that came in while the box was open may have
    // set `missed`.
    setIconState(missed ? Icon::Missed : Icon::AllShown);
}

void ZqMessManager::setNotice(QObject *sender, const QString &text, int code)
{
    const errData e = addEntry(sender, text, code);
    blinkCount = 10;
    const Key key{sender, text, code};
    // A repeat of a notice still waiting raises its count but adds no second box. One whose box is
    // already open has left the queue, so the same notice queues again.
    const bool waiting = std::any_of(waitingNotices.cbegin(), waitingNotices.cend(), [&key](const errData &w) {
        return Key{w.source.data(), w.text, w.code} == key;
    });
    if (!waiting)
        waitingNotices << e;
    showWaitingNotices();
}

void ZqMessManager::showWaitingNotices()
{
    // The notice leaves the queue before its box opens, so a nested call cannot show it twice. The
    // flags are tested anew for each box, as they can change while one is open.
    while (!boxOpen && !boxesHeld && !waitingNotices.isEmpty())
        showBox(waitingNotices.takeFirst());
    setIconState(missed ? Icon::Missed : Icon::AllShown);
}

void ZqMessManager::listMessage(QObject *sender, const QString &text, int code)
{
    addEntry(sender, text, code);
}

errData ZqMessManager::addEntry(QObject *sender, const QString &text, int code)
{
    errData e;
    e.source = sender;
    e.time = QTime::currentTime();
    e.text = text;
    e.code = code;
    const Key key{sender, text, code};
    const int row = rowOf(key);
    QListWidgetItem *item;
    if (row >= 0) {
        // The entry is new, with the present time; only the counter carries over from the old one.
        e.count = qMin(list.at(row).count + 1, maxCount);
        list.removeAt(row);
        // takeItem gives the item back without deleting it, so the pointer in `rows` stays valid
        // while the line moves to the top.
        item = listView->takeItem(row);
        item->setText(lineText(e));
    } else {
        item = new QListWidgetItem(lineText(e));
        // If the key is left from a sender that has gone, insert replaces its item: the old line
        // stays listed but later repeats no longer find it.
        rows.insert(key, item);
        emit saveLog(QStringLiteral("ZqMessageManager"),
                     e.getFullName() + QLatin1Char(';') + text + QLatin1Char(';') + QString::number(code));
    }
    // List and view both get the entry at row 0, because rowOf uses a row of the view as an index
    // into `list`.
    list.prepend(e);
    listView->insertItem(0, item);
    showCount();
    return e;
}

// The row of the entry of this sender, text and code; -1 none. An entry
// whose sender has gone is not one of a new sender at the same address.
int ZqMessManager::rowOf(const Key &key) const
{
    QListWidgetItem *item = rows.value(key);
    const int row = item ? listView->row(item) : -1;
    return row >= 0 && list.at(row).source.data() == key.sender ? row : -1;
}

void ZqMessManager::holdBoxes(bool hold)
{
    boxesHeld = hold;
    // The timer lets the caller return before a box blocks. If boxes are held again by then, the
    // loop stops at its first test and the queue is kept.
    if (!hold && !heldBoxes.isEmpty())
        QTimer::singleShot(0, this, &ZqMessManager::showHeldBoxes);
    if (!hold && !waitingNotices.isEmpty())
        QTimer::singleShot(0, this, &ZqMessManager::showWaitingNotices);
}

void ZqMessManager::showHeldBoxes()
{
    while (!boxesHeld && !heldBoxes.isEmpty()) {
        const errData e = heldBoxes.takeFirst();
        // A box opened from elsewhere takes precedence; the held message is already listed and now
        // counts as missed.
        if (boxOpen)
            missed = true;
        else
            showBox(e);
    }
    setIconState(missed ? Icon::Missed : Icon::AllShown);
}

void ZqMessManager::showBox(const errData &e)
{
    boxOpen = true;
    QMessageBox box(this);
    QFont f = box.font();
    f.setPointSizeF(f.pointSizeF() * fontScale);
    box.setFont(f);
    box.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box.setIcon(e.code < 0 ? QMessageBox::Critical : QMessageBox::Warning);
    // File names and replies in it are shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    // A sender without a name is not shown as an empty one.
    const QString name = e.getName();
    box.setText((name.isEmpty() ? QString() : name + QStringLiteral(" >>> ")) + shownText(e.text));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    boxOpen = false;
    // By timer, so this box's caller goes on first. If that is showWaitingNotices, its loop may
    // have emptied the queue by then, and the late call only sets the icon.
    if (!waitingNotices.isEmpty())
        QTimer::singleShot(0, this, &ZqMessManager::showWaitingNotices);
}

void ZqMessManager::showCount()
{
    listView->setEnabled(!list.isEmpty());
    clearButton->setEnabled(!list.isEmpty());
    setText(QString::number(list.size()));
}

void ZqMessManager::clear()
{
    // `rows` holds bare pointers to items that listView->clear() deletes, so the two must be
    // emptied together. Held boxes, waiting notices and `missed` are kept.
    blinkCount = 0;
    list.clear();
    listView->clear();
    rows.clear();
    showCount();
}

void ZqMessManager::updateFlash()
{
    // Each call is one phase: a blinkCount of 10 gives five bright and five dark ones, then a
    // steady colour, green only for an empty list.
    if (blinkCount > 0) {
        notify.fill(blinkPhase ? QColor(255, 0, 0) : QColor(155, 0, 0));
        blinkPhase = !blinkPhase;
        --blinkCount;
    } else {
        notify.fill(list.isEmpty() ? QColor(0, 155, 0) : QColor(155, 0, 0));
    }
}

void ZqMessManager::setIconState(Icon state)
{
    // `icon` starts as Neutral without a picture; the null test lets the constructor's first call
    // load one.
    if (state == icon && !QToolButton::icon().isNull())
        return;
    icon = state;
    // Indexed by the value of Icon, so the files must stand in the order of the enum.
    static const char *const files[] = {":/data/icons/notify.png", ":/data/icons/notify_red.png",
                                        ":/data/icons/notify_green.png"};
    setIcon(QIcon(QLatin1String(files[int(state)])));
}
