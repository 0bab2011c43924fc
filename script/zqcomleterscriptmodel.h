#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QPointer>
#include <QStringList>

class QMetaObject;
class ZqEVScript;

// The list behind a script page's completion and signature tool tip: for
// an empty base name the engine's globals (objects, Math, variables, set
// values, functions and default functions), for an object its public
// methods, for Math its functions. Entries are ";"-separated: the kind
// (obj, oba, var, pro, fun, wek), then the name and for functions the
// parameter list, the return note and for a default function its body.
class ZqComleterScriptModel : public QAbstractListModel
{
    Q_OBJECT

public:
    ZqComleterScriptModel(ZqEVScript *script, QObject *parent = nullptr);

    // Rebuilds the entries from a fresh snapshot of the engine.
    void setBaseName(const QString &name);
    QString getBaseName() const { return baseName; }
    QStringList getEntries() const { return entries; }
    // Name, parameters and return note of every function entry of that name.
    QStringList findMethods(const QString &name) const;
    void setFont(const QFont &f) { font = f; }
    // The functions and variables found in the editor's pages stand in for
    // the engine's own lists (which say what the engine has loaded).
    void setScriptLists(const QStringList &functions, const QStringList &vars);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QStringList mathEntries();
    static QString returnNote(const QByteArray &typeName);

private:
    QStringList globalEntries() const;
    static QStringList memberEntries(const QObject *object);

    QPointer<ZqEVScript> script;
    QString baseName;
    QStringList entries;
    QFont font;
    bool ownLists = false;
    QStringList pageFunctions;
    QStringList pageVars;
};
