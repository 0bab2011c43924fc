#pragma once

#include "ui_zqmpgwidget.h"

#include <QPointer>
#include <QWidget>

class ZqMPG;

// The hand wheel's selector switches on screen: axis, multiplier and
// velocity mode. A part answers clicks and keys only while the hand wheel
// takes that selection from the host (its "off" flag bit is set); every part
// mirrors what the hand wheel reports, without sending it back.
class ZqMPGWidget : public QWidget
{
    Q_OBJECT

public:
    ZqMPGWidget(ZqMPG *mpg, QWidget *parent = nullptr);

    Ui::ZqMPGWidget ui;

public slots:
    void update();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void connectMPG();
    QAbstractButton *buttonOfKey(int key) const;
    static void checkId(QButtonGroup *group, int id);

    QPointer<ZqMPG> mpg;
};
