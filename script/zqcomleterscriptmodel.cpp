/*
 * Turns what the script engine knows into flat text entries and serves them to a completion list.
 * setBaseName picks the source (globals, one object's methods or the Math table) and rebuilds the
 * entries inside a model reset; data and findMethods then split those same strings on each
 * request. Both therefore depend on the field order that the builders write. Lists handed to
 * setScriptLists show only after the next setBaseName.
 */
#include "zqcomleterscriptmodel.h"

#include <QColor>
#include <QMetaMethod>
#include <algorithm>

#include "zqevscript.h"
#include "zqlogscript.h"

namespace {
// Cuts a function entry at its first semicolon, so "sum;(a,b)" gives "sum"; text without a
// semicolon comes back whole.
QString nameOf(const QString &entry)
{
    return entry.section(QLatin1Char(';'), 0, 0);
}
}

ZqComleterScriptModel::ZqComleterScriptModel(ZqEVScript *script, QObject *parent)
    : QAbstractListModel(parent), script(script)
{
}

QStringList ZqComleterScriptModel::mathEntries()
{
    // Built and sorted on the first call, then shared by every model.
    static const QStringList math = [] {
        QStringList list{"fun;abs;(number);-> number",       "fun;acos;(number);-> number",
                         "fun;asin;(number);-> number",      "fun;atan;(number);-> number",
                         "fun;atan2;(numbery,numberx);-> number", "fun;ceil;(number);-> number",
                         "fun;cos;(number);-> number",       "fun;exp;(number);-> number",
                         "fun;floor;(number);-> number",     "fun;log;(number);-> number",
                         "fun;max;(number1, number2,...);-> number", "fun;min;(number1, number2,...);-> number",
                         "fun;pow;(numberx, numbery);-> number", "fun;random;();-> number",
                         "fun;round;(number);-> number",     "fun;sin;(number);-> number",
                         "fun;sqrt;(number);-> number",      "fun;tan;(number);-> number"};
        std::sort(list.begin(), list.end());
        return list;
    }();
    return math;
}

QString ZqComleterScriptModel::returnNote(const QByteArray &typeName)
{
    if (typeName == "QString")
        return QStringLiteral("-> string");
    // Script code sees one number type, so "double" gives "-> number", while a type not listed
    // keeps its own name: "bool" gives "-> bool".
    for (const char *number : {"uint", "int", "double", "float", "long"}) {
        if (typeName == number)
            return QStringLiteral("-> number");
    }
    return QStringLiteral("-> ") + QString::fromLatin1(typeName);
}

void ZqComleterScriptModel::setScriptLists(const QStringList &functions, const QStringList &vars)
{
    // The flag, not the content, decides whose lists count: empty page lists still replace the
    // engine's.
    ownLists = true;
    pageFunctions = functions;
    pageVars = vars;
}

void ZqComleterScriptModel::setBaseName(const QString &name)
{
    // Every path below must reach endResetModel, so an unknown name simply leaves the list empty
    // instead of returning early.
    beginResetModel();
    baseName = name;
    entries.clear();
    if (name.isEmpty()) {
        entries = globalEntries();
    } else if (script) {
        // The loop takes pointers to lists inside this snapshot, so it has to stay a named local.
        const ZqScriptData data = script->getData();
        const QObject *object = nullptr;
        for (const QList<ZqObjectScript> *list : {&data.objects, &data.tempObjects}) {
            for (const ZqObjectScript &o : *list) {
                // A deleted element keeps its name until the next reset: skip it.
                if (!object && o.object && o.name == name)
                    object = o.object;
            }
        }
        // An engine object that is itself called Math comes before the built-in table.
        if (object)
            entries = memberEntries(object);
        else if (name == QLatin1String("Math"))
            entries = mathEntries();
    }
    endResetModel();
}

QStringList ZqComleterScriptModel::globalEntries() const
{
    if (!script)
        return {};
    // Kept for the whole method because the references below may point into it.
    const ZqScriptData data = script->getData();
    const QStringList &functions = ownLists ? pageFunctions : data.functions;
    const QStringList &vars = ownLists ? pageVars : data.vars;
    QStringList list;
    for (const ZqObjectScript &o : data.objects)
        if (o.object)
            list << QStringLiteral("obj;") + o.name;
    list << QStringLiteral("obj;Math");
    for (const ZqObjectScript &o : data.tempObjects)
        if (o.object)
            list << QStringLiteral("oba;") + o.name;
    for (const QString &v : vars)
        list << QStringLiteral("var;") + v;
    for (const QString &v : data.values)
        list << QStringLiteral("pro;") + v;
    // Names already defined, compared without their parameters: a script's f(a) also suppresses a
    // default f(a,b).
    QStringList defined;
    for (const QString &f : functions) {
        list << QStringLiteral("fun;") + f;
        defined << nameOf(f);
    }
    // A default function from this list that no script defines appears twice, as "fun" to call it
    // and, below, as "wek" to insert its definition. Those from includes get only the "wek" entry.
    for (const QString &w : data.weakFunctions)
        if (!defined.contains(nameOf(w)))
            list << QStringLiteral("fun;") + w;
    for (const QStringList *weak : {&data.weakFunctions, &data.includeWeakFunctions})
        for (const QString &w : *weak)
            if (!defined.contains(nameOf(w)))
                list << QStringLiteral("wek;") + w;
    return list;
}

// Public slots and methods from the object's hide count on, each overload its own entry.
QStringList ZqComleterScriptModel::memberEntries(const QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    // The property is an index into the meta-object's methods, which start with the inherited
    // ones. Missing or zero, it falls back to QObject's own count, which keeps deleteLater and the
    // like out of the list.
    int first = object->property("hideMethodCount").toInt();
    if (first == 0)
        first = QObject::staticMetaObject.methodCount();
    QStringList list;
    for (int i = first; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Signal
            || method.methodType() == QMetaMethod::Constructor)
            continue;
        qCDebug(lcScript) << "add" << i << method.name() << " type " << method.methodSignature() << "/"
                          << method.parameterCount();
        // An unnamed parameter yields an empty name, so two of them show as "(,)".
        QStringList params;
        for (const QByteArray &p : method.parameterNames())
            params << QString::fromLatin1(p);
        // A slot move(x, y) returning void becomes "fun;move;(x,y);-> void", the same layout as
        // the Math entries.
        list << QStringLiteral("fun;") + QString::fromLatin1(method.name()) + QStringLiteral(";(")
                    + params.join(QLatin1Char(',')) + QStringLiteral(");") + returnNote(method.typeName());
    }
    std::sort(list.begin(), list.end());
    return list;
}

QStringList ZqComleterScriptModel::findMethods(const QString &name) const
{
    // Searches only the entries of the current base name; "fun;abs;(number);-> number" is returned
    // as "abs(number)-> number".
    QStringList found;
    for (const QString &entry : entries) {
        const QStringList f = entry.split(QLatin1Char(';'));
        if (f.value(0) == QLatin1String("fun") && f.value(1) == name)
            found << f.value(1) + f.value(2) + f.value(3);
    }
    return found;
}

int ZqComleterScriptModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : entries.size();
}

QVariant ZqComleterScriptModel::data(const QModelIndex &index, int role) const
{
    // Also rejects rows past the end, which keeps the at() below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // Object and variable entries have just two fields; value() gives an empty string for those
    // they lack.
    const QStringList f = entries.at(index.row()).split(QLatin1Char(';'));
    const QString kind = f.value(0);
    const QString name = f.value(1);
    const bool object = kind == QLatin1String("obj") || kind == QLatin1String("oba");
    const bool value = kind == QLatin1String("var") || kind == QLatin1String("pro");
    const bool function = kind == QLatin1String("fun");
    const bool weak = kind == QLatin1String("wek");
    switch (role) {
    case Qt::DisplayRole:
        if (function || weak)
            return kind + QLatin1Char(' ') + name + f.value(2) + f.value(3);
        if (object || value)
            return kind + QLatin1Char(' ') + name;
        return kind + QLatin1Char(' ');
    case Qt::EditRole:
        if (object)
            return name + QLatin1Char('.');
        if (value)
            return name;
        // Without parameters the call is inserted complete, as "random()"; otherwise it stops at
        // the bracket, as "abs(", for the arguments to be typed.
        if (function)
            return name + (f.value(2) == QLatin1String("()") ? QStringLiteral("()") : QStringLiteral("("));
        // The body starts at field 4, after the return note, which is not inserted. A body
        // "{a();b();}" was split into three parts, and the join puts its semicolons back.
        if (weak) // the body may hold ";" of its own
            return QStringLiteral("function ") + name + f.value(2) + QLatin1Char('\n')
                + f.mid(4).join(QLatin1Char(';'));
        return QVariant();
    case Qt::ForegroundRole:
        if (kind == QLatin1String("obj"))
            return QColor(Qt::darkGreen);
        if (kind == QLatin1String("oba"))
            return QColor(Qt::darkCyan);
        if (function)
            return QColor(Qt::darkMagenta);
        if (weak)
            return QColor(Qt::darkRed);
        // Variables and set values end up here.
        return QColor(Qt::darkBlue);
    case Qt::FontRole:
        return font;
    default:
        return QVariant();
    }
}
