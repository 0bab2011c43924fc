#pragma once

#include <QComboBox>

// A drop-down list that says when its list opens, before it opens, so the
// list can be filled anew for it.
class ZqScriptFuncComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ZqScriptFuncComboBox(QWidget *parent = nullptr);

    bool isShown() const { return shown; }
    void showPopup() override;
    void hidePopup() override;

signals:
    void changedShow(bool shown);

private:
    bool shown = false;
};
