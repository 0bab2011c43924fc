#pragma once

#include "errdata.h"

#include <QList>
#include <QPixmap>
#include <QToolButton>

class QListWidget;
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
// Everything runs in the GUI thread: messages of other threads arrive queued.
class ZqMessManager : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int maxCount = 101;
    enum class Icon { Neutral, Missed, AllShown };

    explicit ZqMessManager(QWidget *parent = nullptr);

    QList<errData> getList() const { return list; }
    // The list line of one entry.
    static QString lineText(const errData &e);
    bool isMissed() const { return missed; }
    bool isBoxOpen() const { return boxOpen; }
    Icon iconState() const { return icon; }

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

private:
    void updateList();
    void setIconState(Icon state);
    void showBox(const errData &e);

    QList<errData> list;   // newest first
    bool boxOpen = false;
    bool missed = false;
    Icon icon = Icon::Neutral;
    double fontScale = 1.25;
    int blinkCount = 0;
    bool blinkPhase = false;
    QPixmap notify{16, 16};
    QListWidget *listView;
    QPushButton *clearButton;
};
