#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

// The script object FILE: values in INI files (UTF-8), text files to create
// and append to, folder listings and the program folder. Names are used as
// given: a relative one is relative to the working folder.
//
// Writes are checked: a value that could not be stored answers false, an INI
// file that could not be read is not written over, and an append that did
// not go through whole is taken back, so the file keeps what it held.
class ZqFileScript : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)

public:
    explicit ZqFileScript(QObject *parent = nullptr);

    int getHideMethodCount() const { return QObject::staticMetaObject.methodCount(); }

    // A number default gives a number back, any other default text. Plain
    // values in and out, so that QML pages call it as scripts do.
    Q_INVOKABLE QVariant loadValue(const QString &namefile, const QString &nameData, const QVariant &dataDef);
    Q_INVOKABLE bool saveValue(const QString &namefile, const QString &nameData, const QVariant &data);
    Q_INVOKABLE bool containsValue(const QString &namefile, const QString &nameData);
    Q_INVOKABLE QString curPath();
    Q_INVOKABLE bool createFile(const QString &namefile);
    Q_INVOKABLE bool write(const QString &namefile, const QString &str);
    Q_INVOKABLE QString listFiles(const QString &path, const QString &split = QStringLiteral(","));
    Q_INVOKABLE QString listDirs(const QString &path, const QString &split = QStringLiteral(","));

private:
    QMutex mutex; // one INI operation of this object at a time
};
