#include "zqdialogbuttonbox.h"

#include <QPushButton>

ZqDialogButtonBox::ZqDialogButtonBox(QWidget *parent)
    : QDialogButtonBox(parent)
{
    connect(this, &QDialogButtonBox::clicked, this, &ZqDialogButtonBox::clickedButton);
}

int ZqDialogButtonBox::clickedIndex() const
{
    for (int i = 0; i < buttonList.size(); ++i) {
        if (buttonList.at(i) == lastClicked)
            return i;
    }
    return -1;
}

void ZqDialogButtonBox::clickedButton(QAbstractButton *button)
{
    lastClicked = button;
}
