#pragma once

#include <QDialogButtonBox>
#include <QList>
#include <QPointer>

class QPushButton;

// The buttons of a script form: remembers which one was clicked last, so
// the form can answer its position.
class ZqDialogButtonBox : public QDialogButtonBox
{
    Q_OBJECT

public:
    explicit ZqDialogButtonBox(QWidget *parent = nullptr);

    QList<QPushButton *> buttonList;   // in the order added
    QPointer<QAbstractButton> lastClicked;

    // Position of the last clicked button in buttonList; -1 when none was clicked.
    int clickedIndex() const;

public slots:
    void clickedButton(QAbstractButton *button);
};
