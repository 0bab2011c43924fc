// Enabling, loads of the base script and include files, default functions,
// registered objects and the script files.
#include "zqevscript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScriptEngine>
#include <QTextCodec>

#include <algorithm>

#include "zqfilewriter.h"
#include "zqlogscript.h"

namespace {
QTextCodec *cp1251()
{
    static QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

// Many editors begin a UTF-8 file with this mark: such a file is UTF-8,
// and is written back as it came, mark and all.
const QByteArray utf8Mark("\xEF\xBB\xBF");

bool hasUtf8Mark(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) && in.read(utf8Mark.size()) == utf8Mark;
}

// Lines as the engine counts them: CR, LF and CR LF each end one.
int lineCount(const QString &text)
{
    const int crlf = text.count(QLatin1String("\r\n"));
    return text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) - crlf + 1;
}

// The first character the code page cannot hold, as a message; empty when all fit.
QString unencodable(QTextCodec *codec, const QString &text)
{
    for (int i = 0; i < text.size();) {
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, length);
        if (codec->toUnicode(codec->fromUnicode(piece)) != piece) {
            return ZqEVScript::tr("The character \"%1\" in line %2 cannot be written in the "
                                  "Windows-1251 code page.")
                .arg(piece)
                .arg(text.leftRef(i).count(QLatin1Char('\n')) + 1);
        }
        i += length;
    }
    return QString();
}
}

void ZqEVScript::setEnable(bool enable)
{
    if (enable == enabled)
        return;
    qCDebug(lcScript) << objectName() << "setEnable" << enable;
    if (!enable) {
        enabled = false;
        abortRunning(); // a script of the last session must not run on into the next
        return;
    }
    if (!inOwnThread() && !thread()->isRunning()) {
        qCWarning(lcScript) << objectName() << "not enabled: its thread does not run";
        return;
    }
    {
        QMutexLocker lock(&taskMutex);
        enabled = true;
        enablePending = true;
        if (!busy.exchange(true))
            emit changedBusy(true);
    }
    abortRunning();
    // Never a blocking call: that thread may be waiting for this one.
    if (inOwnThread())
        enableEngine();
    else
        post(0, &ZqEVScript::enableEngine);
}

// Object's thread, once no evaluation or load of it runs (the engine is
// never replaced under one): a new engine, then the reset snippets, the
// default functions and the base code loaded into it at once; the tasks
// queued meanwhile follow its init().
void ZqEVScript::enableEngine()
{
    if (evaluating > 0 || loading) {
        post(10, &ZqEVScript::enableEngine);
        return;
    }
    {
        QMutexLocker lock(&taskMutex);
        if (!enablePending)
            return;
        if (!enabled) { // switched off again before this ran
            enablePending = false;
            releaseHeldTasks();
            return;
        }
    }
    {
        QMutexLocker lock(&dataMutex);
        includeWeakFunctions.clear();
    }
    replaceEngine();
    clearData();
    int baseLine = 1;
    const QString text = assembleLoadText(&baseLine);
    {
        QMutexLocker lock(&taskMutex);
        loadList.append({QString(), text, baseLine});
    }
    evalCodes();
    QMutexLocker lock(&taskMutex);
    enablePending = false;
    releaseHeldTasks();
}

// The caller holds taskMutex.
void ZqEVScript::releaseHeldTasks()
{
    taskList += heldTasks;
    heldTasks.clear();
    if (!taskList.isEmpty())
        post(0, &ZqEVScript::evalTasks);
    else if (busy.exchange(false))
        emit changedBusy(false);
}

// Each piece goes to the front: the reset snippets (last registered first),
// then the default functions (last declared first), then the base code, so a
// declaration in the base code wins over a default of the same name.
QString ZqEVScript::assembleLoadText(int *baseLine) const
{
    QMutexLocker lock(&dataMutex);
    QString text = baseCode;
    for (const QString &entry : weakFunctions) {
        // name;(param);ret;body: the body is all after the third ";", its own ";" included.
        const QStringList part = entry.split(QLatin1Char(';'));
        const QString body = part.mid(3).join(QLatin1Char(';'));
        text.prepend(QLatin1String("\nfunction ") + part.value(0) + part.value(1) + QLatin1Char('\n')
                     + body + QLatin1Char('\n'));
    }
    for (const ZqObjectScript &o : objects) {
        if (!o.resetCode.isEmpty())
            text.prepend(QLatin1Char(' ') + o.resetCode + QLatin1String(" \n"));
    }
    *baseLine = text.leftRef(text.size() - baseCode.size()).count(QLatin1Char('\n')) + 1;
    return text;
}

void ZqEVScript::evalCode(const SLoadCode &load)
{
    if (load.code.isEmpty())
        return;
    QString e;
    int line = 0;
    if (!evaluate(load.code, &e, &line)) {
        emit error(e);
        // The base script is named by its file and the line in it.
        const QString file = load.baseLine > 0 ? getBaseFile() : load.file;
        QString where = file.isEmpty() ? tr("Error in the script") : tr("Error in file %1").arg(file);
        if (load.baseLine > 0 && line >= load.baseLine)
            where += tr(", line %1").arg(line - load.baseLine + 1);
        emit sendMessage(this, where + QStringLiteral(": ") + e, -1);
        return;
    }
    {
        QMutexLocker lock(&dataMutex);
        functions += findFunctions(load.code);
        vars += findVars(load.code);
    }
    if (!load.file.isEmpty()) {
        const QString base = QFileInfo(load.file).fileName().section(QLatin1Char('.'), 0, 0);
        const int slash = load.file.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : load.file.left(slash);
        setProperty(base + QLatin1String("FileINI"), QScriptValue(folder + QLatin1String("//") + base
                                                                  + QLatin1String(".ini")));
        setProperty(base + QLatin1String("Path"), QScriptValue(folder + QLatin1String("//")));
        initCode(base + QLatin1String("Init()"));
        return;
    }
    QString before;
    for (const QString &line : qAsConst(codeBeforeInit))
        before += line + QLatin1String("\n\r");
    codeBeforeInit.clear();
    initCode(before + QLatin1String("init()"));
}

// Queued even on a disabled engine; its failure is not reported.
void ZqEVScript::initCode(const QString &text)
{
    queueTask({text, ZqTaskScript::typeScript, false}, true);
}

bool ZqEVScript::setProperty(const QString &name, const QScriptValue &value)
{
    // Inside an evaluation of this thread the lock is ours already.
    const bool owned = evalOwner == QThread::currentThreadId();
    if (!owned && !evalMutex.tryLock()) {
        qCDebug(lcScript) << objectName() << "busy, global not set:" << name;
        return true;
    }
    if (!owned)
        evalOwner = QThread::currentThreadId();
    if (engine)
        engine->globalObject().setProperty(name, value, QScriptValue::KeepExistingFlags);
    {
        QMutexLocker lock(&dataMutex);
        values.append(name);
    }
    if (!owned)
        releaseEval();
    return true;
}

void ZqEVScript::includeFile(const QString &nameFile)
{
    qCDebug(lcScript) << objectName() << "includeFile" << nameFile;
    const int slash = nameFile.lastIndexOf(QLatin1Char('/'));
    const QString folderPart = slash < 0 ? QStringLiteral(".") : nameFile.left(slash);
    const QString filePart = nameFile.mid(slash + 1);
    QString folder = getIncludeRoot() + folderPart;
    if (!QDir(folder).exists())
        folder = folderPart;
    const QStringList names = QDir(folder).entryList(
        filePart.isEmpty() ? QStringList() : QStringList(filePart), QDir::Files,
        QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty()) {
        emit sendMessage(this, tr("Unable to open file(s) for include.") + QLatin1String(" include:")
                             + nameFile, -1);
        return;
    }
    for (const QString &name : names) {
        if (QFileInfo(name).completeSuffix() == QLatin1String("js"))
            includeOneFile(folder + QLatin1String("//") + name);
    }
}

void ZqEVScript::includeOneFile(const QString &file)
{
    bool ok = false;
    const QString code = removeComment(loadScriptFile(file, &ok));
    if (!ok) {
        emit sendMessage(this, tr("Unable to open file for include.") + QLatin1String(" include:") + file,
                         -1);
        return;
    }
    {
        QMutexLocker lock(&taskMutex);
        loadList.append({file, code});
        QMutexLocker data(&dataMutex);
        includeFiles.append(file);
    }
    post(50, &ZqEVScript::evalCodes);
}

QString ZqEVScript::weakFunctionEntry(const QString &name, const QString &param, const QString &ret,
                                      const QString &defscript)
{
    QString body = defscript;
    if (body.isEmpty()) {
        // A commented console line that would print the call with its arguments.
        QString call = QLatin1String("//SCRIPT.console(\"") + name;
        if (param.isEmpty()) {
            call += QLatin1String("()\")");
        } else {
            call += QLatin1String("(\"");
            const QStringList params = param.split(QLatin1Char(','));
            for (int i = 0; i < params.size(); ++i) {
                if (i > 0)
                    call += QLatin1String("+\",\"");
                call += QLatin1Char('+') + params.at(i);
            }
            call += QLatin1String("+\")\")");
        }
        body = QLatin1String("{\n") + call + QLatin1String("\n}");
    }
    body += QLatin1Char('\n');
    return name + QLatin1String(";(") + param + QLatin1String(");")
        + (ret.isEmpty() ? QStringLiteral(" -> void") : ret) + QLatin1Char(';') + body;
}

void ZqEVScript::addWeakFunction(const QString &name, const QString &param, const QString &ret,
                                 const QString &defscript)
{
    const QString entry = weakFunctionEntry(name, param, ret, defscript);
    QMutexLocker lock(&dataMutex);
    if (!weakFunctions.contains(entry))
        weakFunctions.append(entry);
}

void ZqEVScript::addIncludeWeakFunction(const QString &name, const QString &param, const QString &ret,
                                        const QString &defscript)
{
    const QString entry = weakFunctionEntry(name, param, ret, defscript);
    QMutexLocker lock(&dataMutex);
    if (!includeWeakFunctions.contains(entry))
        includeWeakFunctions.append(entry);
}

bool ZqEVScript::addObject(QObject *object, const QString &name, const QString &resetCode,
                           ZqObjectScript::Reach reach)
{
    if (!object)
        return false;
    {
        QMutexLocker lock(&dataMutex);
        objects.append({object, name, resetCode, reach});
    }
    exposeObject(object, name, reach);
    return true;
}

bool ZqEVScript::setObject(QObject *object, const QString &name)
{
    if (!object)
        return false;
    exposeObject(object, name, ZqObjectScript::Reach::Whole);
    QMutexLocker lock(&dataMutex);
    tempObjects.append({object, name, QString()});
    return true;
}

bool ZqEVScript::mayTakeName(const QString &name, const QString &element)
{
    const QString holder = nameHolder(name);
    if (holder.isEmpty())
        return true;
    emit sendMessage(this, tr("%1 \"%2\" not added: the name is taken by a script %3.").arg(element, name, holder),
                     1);
    return false;
}

void ZqEVScript::clearData()
{
    QMutexLocker lock(&dataMutex);
    includeFiles.clear();
    tempObjects.clear();
    functions.clear();
    values.clear();
}

ZqScriptData ZqEVScript::getData() const
{
    QMutexLocker lock(&dataMutex);
    return {includeFiles, objects, tempObjects, functions, values, vars, weakFunctions, includeWeakFunctions};
}

void ZqEVScript::setData(const ZqScriptData &data)
{
    QMutexLocker lock(&dataMutex);
    includeFiles = data.includeFiles;
    objects = data.objects;
    tempObjects = data.tempObjects;
    functions = data.functions;
    values = data.values;
    vars = data.vars;
    weakFunctions = data.weakFunctions;
    includeWeakFunctions = data.includeWeakFunctions;
}

void ZqEVScript::setIncludeRoot(const QString &folder)
{
    QMutexLocker lock(&dataMutex);
    includeRoot = folder;
}

QString ZqEVScript::getIncludeRoot() const
{
    QMutexLocker lock(&dataMutex);
    return includeRoot;
}

void ZqEVScript::setBaseFile(const QString &file)
{
    QMutexLocker lock(&dataMutex);
    baseFile = file;
}

QString ZqEVScript::getBaseFile() const
{
    QMutexLocker lock(&dataMutex);
    return baseFile;
}

QString ZqEVScript::getBaseCode()
{
    const QString file = getBaseFile();
    if (!file.isEmpty()) {
        bool ok = false;
        const QString code = loadScriptFile(file, &ok);
        {
            QMutexLocker lock(&dataMutex);
            baseCode = code;
        }
        if (!ok)
            emit sendMessage(this, tr("Error load base file script."), -1);
    }
    QMutexLocker lock(&dataMutex);
    return baseCode;
}

bool ZqEVScript::setBaseCode(const QString &code, bool reload, bool *written)
{
    return takeBaseCode(code, reload, true, written);
}

bool ZqEVScript::loadBaseCode(const QString &code, bool reload)
{
    return takeBaseCode(code, reload, false, nullptr);
}

bool ZqEVScript::takeBaseCode(const QString &code, bool reload, bool save, bool *written)
{
    if (written)
        *written = false;
    QMutexLocker lock(&taskMutex);
    // Only the text for the next enable, as read: nothing running is
    // touched, so a busy engine takes it too.
    if (isBusy() && (save || reload)) {
        emit sendMessage(this, tr("Script is busy."), -1);
        return false;
    }
    QString file;
    {
        QMutexLocker data(&dataMutex);
        baseCode = code;
        file = baseFile;
    }
    QString why;
    const bool saved = !save || file.isEmpty() || saveScriptFile(file, code, &why);
    if (!saved)
        emit sendMessage(this, tr("Error save base file script.") + QLatin1Char(' ') + file + QStringLiteral(": ") + why, -1);
    if (written)
        *written = save && saved;
    if (reload) {
        clearData();
        loadList.append({QString(), code, 1});
        post(50, &ZqEVScript::evalCodes);
    }
    return true;
}

QString ZqEVScript::cannotEncode(const QString &text, const QString &file)
{
    if (!file.isEmpty() && hasUtf8Mark(file))
        return QString();
    QTextCodec *codec = cp1251();
    if (!codec)
        return tr("The Windows-1251 code page is missing.");
    return codec->toUnicode(codec->fromUnicode(text)) == text ? QString() : unencodable(codec, text);
}

ZqFileProblem ZqEVScript::checkScript(const QString &text)
{
    const QScriptSyntaxCheckResult check = QScriptEngine::checkSyntax(text);
    if (check.state() == QScriptSyntaxCheckResult::Valid)
        return {};
    // A text that stops inside a statement: a block left open, or a file cut at its end.
    if (check.state() == QScriptSyntaxCheckResult::Intermediate)
        return {lineCount(text), tr("the script ends inside a statement: a closing bracket or brace is "
                                    "missing, or the file was cut short")};
    const QString reason = check.errorMessage().isEmpty() ? tr("it is no script") : check.errorMessage();
    return {std::max(check.errorLineNumber(), 1), reason};
}

QString ZqEVScript::loadScriptFile(const QString &file, bool *ok)
{
    QFile in(file);
    // As it is, every line end kept: CR alone ends a line for the engine too.
    if (!cp1251() || !in.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = in.readAll();
    const QString text = bytes.startsWith(utf8Mark) ? QString::fromUtf8(bytes.mid(utf8Mark.size()))
                                                    : cp1251()->toUnicode(bytes);
    if (ok)
        *ok = true;
    return text;
}

bool ZqEVScript::saveScriptFile(const QString &file, const QString &text, QString *error)
{
    auto fail = [&](const QString &why) {
        qCWarning(lcScript) << "script file not saved" << file << why;
        if (error)
            *error = why;
        return false;
    };
    const QString unfit = cannotEncode(text, file);
    if (!unfit.isEmpty())
        return fail(unfit);
    const QByteArray bytes = hasUtf8Mark(file) ? utf8Mark + text.toUtf8() : cp1251()->fromUnicode(text);
    QString why;
    if (!ZqFileWriter::save(file, bytes, &why))
        return fail(why);
    return true;
}
