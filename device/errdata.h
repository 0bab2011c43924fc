#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

// One entry of the operator message list.
struct errData
{
    QPointer<QObject> source;
    QTime time;
    QString text;
    int code = 0;
    int count = 1;

    QString getName() const;       // object name, "?" without a source
    QString getFullName() const;   // "Class::name", "?::?" without a source
};
