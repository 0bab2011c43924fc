#pragma once

#include "errdata.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QToolButton>

class QListWidget;
class QListWidgetItem;
class QPushButton;

// The operator's message centre: a button that counts the messages and drops
// down their list, newest first, with identical messages (same sender, text
// and code) merged under a counter that stops at maxCount. Every new error
// (code below 0) or warning (0) opens a modal box; information (above 0) is
// only listed. Boxes never nest: a message that arrives while one is open is
// listed and counted as missed, and the button turns red until the operator
// opens the list. Each new entry, not a repeat, goes to the message log
// through saveLog.
//
// A notice (setNotice) is never only listed: while another box is open its
// box waits and is shown once that box is closed.
//
// While the window is not yet usable (its start-up), boxes are held: the
// messages are listed at once and their boxes shown once it is.
//
// A message costs a look-up and one row of the list view, however long the
// list: the view is updated, not rebuilt.
//
// Everything runs in the GUI thread: messages of other threads arrive queued.
class ZqMessManager : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int maxCount = 101;
    // The most of a message's text a box or a list line shows.
    static constexpr int maxShownChars = 2000;
    static constexpr int maxShownLines = 30;
    enum class Icon { Neutral, Missed, AllShown };

    explicit ZqMessManager(QWidget *parent = nullptr);

    QList<errData> getList() const { return list; }
    // The list line of one entry.
    static QString lineText(const errData &e);
    static QString shownText(const QString &text);
    bool isMissed() const { return missed; }
    bool isBoxOpen() const { return boxOpen; }
    Icon iconState() const { return icon; }

    // Held, the boxes of new errors and warnings wait; released, they are
    // shown one after another from the event loop.
    void holdBoxes(bool hold);
    bool isHoldingBoxes() const { return boxesHeld; }

    double scaleFont() const { return fontScale; }
    void setScaleFont(double scale);
    // The blinking notification picture that updateFlash paints.
    QPixmap notifyPixmap() const { return notify; }

signals:
    void saveLog(QString name, QString data);

public slots:
    void clear();
    void updateFlash();
    void setMessage(QObject *sender, QString text, int code);
    void setMessage(QObject *sender, int code) { setMessage(sender, QString(), code); }
    void setMessage(QObject *sender, QString txt) { setMessage(sender, txt, 0); }

public:
    // Listed and logged as a message is; its box is shown now, or as soon
    // as no other box is open and boxes are not held, once.
    void setNotice(QObject *sender, const QString &text, int code);
    // Listed and logged as a message is, without a box of its own: the
    // caller shows the operator its own question.
    void listMessage(QObject *sender, const QString &text, int code);

private:
    // Sender, text and code: what makes a message the same as an earlier one.
    struct Key
    {
        const QObject *sender;
        QString text;
        int code;
        bool operator==(const Key &other) const
        {
            return sender == other.sender && code == other.code && text == other.text;
        }
        friend uint qHash(const Key &k, uint seed = 0) { return ::qHash(k.text, seed) ^ ::qHash(k.sender) ^ uint(k.code); }
    };
    errData addEntry(QObject *sender, const QString &text, int code);
    void showCount();
    int rowOf(const Key &key) const;
    void setIconState(Icon state);
    void showBox(const errData &e);
    void showHeldBoxes();
    void showWaitingNotices();

    QList<errData> list;   // newest first, row for row as the list view
    QHash<Key, QListWidgetItem *> rows;
    bool boxOpen = false;
    bool boxesHeld = false;
    QList<errData> heldBoxes;
    QList<errData> waitingNotices;
    bool missed = false;
    Icon icon = Icon::Neutral;
    double fontScale = 1.25;
    int blinkCount = 0;
    bool blinkPhase = false;
    QPixmap notify{16, 16};
    QListWidget *listView;
    QPushButton *clearButton;
};
