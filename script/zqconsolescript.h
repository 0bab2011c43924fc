#pragma once

#include "ui_zqconsolescript.h"

#include <QWidget>

// The lines one script engine writes to its console, the last 200 of them,
// unwrapped; "clear" empties it.
class ZqConsoleScript : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxLines = 200;

    explicit ZqConsoleScript(QWidget *parent = nullptr);

    Ui::ZqConsoleScript ui;

public slots:
    void addText(const QString &txt);
    void clear();
};
