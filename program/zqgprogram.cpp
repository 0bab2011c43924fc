#include "zqgprogram.h"
#include "zqlogprogram.h"
#include "zqsystemerror.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#include <cstring>

#include "zqfilewriter.h"
#include "zqgcode.h"
#include "zqlinereader.h"
#include "zqpaths.h"
#include "zqprogramscan.h"

namespace {

// Small enough to stay in the cache and in pages touched once: a page's
// first touch costs more than the system calls of the smaller chunks.
constexpr int chunkSize = 1 << 16;
constexpr int progressEvery = 5001;
// CAM lines are longer: an index with room for this many bytes a line never
// moves while it grows.
constexpr int bytesPerLineReserved = 8;
constexpr int mostLinesReserved = 1 << 28;
constexpr int readCacheSize = 1 << 16;

// A read of at most `size` bytes that asks for no more than the file still
// holds, so a small program does not cost a buffer of the whole chunk.
qint64 readSize(const QFile &file, qint64 size)
{
    return std::min(size, std::max<qint64>(file.bytesAvailable(), 1));
}

QTextCodec *cp1251()
{
    static QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

} // namespace

// What the load pass gathers besides the working copy: the line index, the
// tool and coordinate-system scan, the closing program mark and the O labels
// found twice. Lines behind the closing mark are indexed only.
struct ZqGProgram::Copy
{
    ZqLineIndex index;
    ZqProgramScan scan;
    QString error;
    int lines = 0;
    int marks = 0;
    int runLines = -1;
    ZqGCode labelCode;
    QHash<int, int> labels;
    QHash<int, std::pair<int, int>> twins;

    // One line of the copy; hasO: it holds an "O", so it may be a label.
    void line(const char *text, int size, bool hasO)
    {
        const int i = lines++;
        if (runLines >= 0)
            return;
        scan.line(text, size);
        if (size > 0 && (*text == '%' || *text == ' ' || *text == '\t' || *text == '('))
            mark(text, size, i);
        if (hasO)
            label(text, size, i);
    }
    void mark(const char *text, int size, int i);
    void label(const char *text, int size, int i);
};

void ZqGProgram::Copy::mark(const char *text, int size, int i)
{
    if (memchr(text, '%', size_t(size)) && ZqGCode::isProgramMark(interpreterText(text, size)) && ++marks == 2)
        runLines = i + 1;
}

void ZqGProgram::Copy::label(const char *text, int size, int i)
{
    if (!labelCode.loadStr(interpreterText(text, size)).isEmpty())
        return;
    const int number = lineLabel(labelCode);
    if (number < 0)
        return;
    const auto known = labels.constFind(number);
    if (known == labels.constEnd())
        labels.insert(number, i);
    else if (!twins.contains(number))
        twins.insert(number, {*known, i});
}

ZqGProgram::ZqGProgram()
{
    thread = new QThread;
    thread->setObjectName(QStringLiteral("ZqGProgram"));
    thread->start(QThread::LowPriority);
    moveToThread(thread);
}

// The working copy goes once the thread that builds from it has ended.
ZqGProgram::~ZqGProgram()
{
    closing = true;
    runBuild = false;
    qCDebug(lcProgram) << "~ZqGProgram()";
    thread->quit();
    if (!thread->wait(closeWaitMs)) {
        qCWarning(lcProgram) << "program thread still building after" << closeWaitMs << "ms: waiting for its line to end";
        thread->wait();
    }
    delete thread;
    workFile.close();
    QFile::remove(workFileName());
}

QString ZqGProgram::workFileName()
{
    return ZqPaths::programFile(QStringLiteral("prog.bkp"));
}

namespace {

// Ends every line of a chunk with LF, in place: CR, LF and CR LF each end a
// line. afterCR carries a CR that ended the chunk before, so the LF that
// follows it is dropped. Returns the bytes kept.
int unifyLineEnds(char *data, int size, bool &afterCR)
{
    char *dst = data;
    const char *p = data;
    const char *end = data + size;
    if (afterCR && p < end && *p == '\n')
        ++p;
    afterCR = false;
    while (const char *cr = static_cast<const char *>(memchr(p, '\r', size_t(end - p)))) {
        memmove(dst, p, size_t(cr - p));
        dst += cr - p;
        *dst++ = '\n';
        p = cr + 1;
        if (p == end)
            afterCR = true;
        else if (*p == '\n')
            ++p;
    }
    memmove(dst, p, size_t(end - p));
    return int(dst + (end - p) - data);
}

} // namespace

// Bytes from the read position to the end of its line (CR or LF) or of the file.
qint64 ZqGProgram::restOfLine(QFile &source)
{
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        const qint64 read = source.read(chunk.data(), chunkSize);
        if (read <= 0)
            return length;
        const char *lf = static_cast<const char *>(memchr(chunk.constData(), '\n', size_t(read)));
        const char *cr = static_cast<const char *>(memchr(chunk.constData(), '\r', size_t(read)));
        const char *stop = lf && cr ? std::min(lf, cr) : (lf ? lf : cr);
        if (stop)
            return length + (stop - chunk.constData());
        length += read;
    }
}

// Nothing of such a file is loaded: a line this long is no G-code, and it
// would cost every reader of the line (the view, the interpreter, a message
// quoting it) its whole length.
void ZqGProgram::refuseLongLine(const QString &name, Copy &copy, qint64 length)
{
    copy.error = tr("The program %1 is not loaded: its line %2 is %3 bytes long, and no G-code line needs more "
                    "than %4.")
                     .arg(name)
                     .arg(copy.index.size())
                     .arg(length)
                     .arg(maxLineBytes);
}

// The copy goes to a save file, so the program loaded before stays readable
// (and whole) until the new one is complete. One pass over the file makes the
// copy, the line index and the tool and coordinate-system scan.
void ZqGProgram::copyToWorkFile(const QString &name, Copy &copy)
{
    QFile source(name);
    if (!source.open(QIODevice::ReadOnly)) {
        copy.error = tr("Cannot read the program file %1: %2").arg(name, ZqSystemError::of(source.errorString()));
        return;
    }
    // The copy holds the file's bytes less its carriage returns.
    ZqFileWriter target(workFileName());
    if (!target.openScratch(source.size())) {
        copy.error = tr("Cannot write the working copy %1: %2").arg(target.fileName(), ZqSystemError::of(target.errorString()));
        return;
    }
    const qint64 size = std::max<qint64>(source.size(), 1);
    copy.index.reserve(int(std::min<qint64>(size / bytesPerLineReserved + 1, mostLinesReserved)));
    // No larger than the file, so a small program costs a small buffer.
    const int bufferSize = int(std::min<qint64>(chunkSize, size));
    QByteArray chunk(bufferSize, Qt::Uninitialized);
    QByteArray split;   // the start of a line that goes on in the next chunk
    qint64 written = 0;
    int shown = 0;
    bool afterCR = false;
    bool ok = true;
    for (;;) {
        const qint64 read = source.read(chunk.data(), bufferSize);
        if (read <= 0) {
            ok = read == 0;
            if (!ok)
                copy.error = tr("Cannot read the program file %1: %2").arg(name, ZqSystemError::of(source.errorString()));
            break;
        }
        const int n = unifyLineEnds(chunk.data(), int(read), afterCR);
        if (!target.write(chunk.constData(), n)) {
            ok = false;
            break;
        }
        const char *line = chunk.constData();
        const char *end = line + n;
        // The next "O" of the chunk: a program without labels looks once.
        const char *nextO = nullptr;
        while (const char *lf = static_cast<const char *>(memchr(line, '\n', size_t(end - line)))) {
            if (split.size() + (lf - line) > maxLineBytes) {
                refuseLongLine(name, copy, split.size() + (lf - line));
                ok = false;
                break;
            }
            copy.index.append(written + (lf + 1 - chunk.constData()));
            if (nextO < line) {
                nextO = static_cast<const char *>(memchr(line, 'O', size_t(end - line)));
                nextO = nextO ? nextO : end;
            }
            if (split.isEmpty()) {
                copy.line(line, int(lf + 1 - line), nextO < lf);
            } else {
                split.append(line, int(lf + 1 - line));
                copy.line(split.constData(), split.size(), split.contains('O'));
                split.clear();
            }
            line = lf + 1;
        }
        if (!ok)
            break;
        // The line goes on in the next chunk; it is measured to its end only
        // once it is too long, and nothing more of it is kept.
        if (split.size() + (end - line) > maxLineBytes) {
            refuseLongLine(name, copy, split.size() + (end - line) + restOfLine(source));
            ok = false;
            break;
        }
        split.append(line, int(end - line));
        written += n;
        const int percent = int(source.pos() * 100 / size);
        if (percent != shown)
            emit changedLoadFileProgress(shown = percent);
    }
    if (ok) {
        copy.index.append(written);
        copy.line(split.constData(), split.size(), split.contains('O'));
    }
    if (!ok || !target.commit()) {
        if (copy.error.isEmpty())
            copy.error = tr("Cannot write the working copy %1: %2").arg(target.fileName(), ZqSystemError::of(target.errorString()));
        copy.index.clear();
    }
}

bool ZqGProgram::installCopy(const QString &name, const Copy &copy)
{
    QMutexLocker build(&mutexBuild);
    {
        QMutexLocker points(&mutexShowPoints);
        clearShowPoints();
    }
    if (name != getFileName()) {
        setLastMovElement(ZqElementTraj());
        setActivElement(0);
    }
    QMutexLocker lock(&mutexIndex);
    fileName = name;
    loadFailed = !copy.error.isEmpty();
    lineIndex = copy.index;
    runLines = copy.error.isEmpty() && copy.runLines >= 0 ? copy.runLines : lineIndex.size();
    scanComplete = false;
    toolList.clear();
    scList.clear();
    workFile.close();
    workFile.setFileName(workFileName());
    readCache.clear();
    readCacheStart = 0;
    {
        QMutexLocker sub(&mutexSub);
        subBlocks.clear();
        subBlockEnds.clear();
        subBlocksReady = false;
        twinLabels = copy.error.isEmpty() ? copy.twins : QHash<int, std::pair<int, int>>();
    }
    if (copy.index.isEmpty())
        return false;
    return workFile.open(QIODevice::ReadOnly);
}

void ZqGProgram::runLoad(const QString &name, bool *opened)
{
    Copy copy;
    copyToWorkFile(name, copy);
    if (!copy.error.isEmpty()) {
        qCDebug(lcProgram) << "ZqGProgram::loadFile >>" << copy.error;
        emit sendMessage(copy.error, -1);
    }
    *opened = installCopy(name, copy);
    // Every call of such a number is refused too; the operator hears of it now.
    if (copy.error.isEmpty()) {
        for (auto it = copy.twins.cbegin(); it != copy.twins.cend(); ++it)
            emit sendMessage(twinLabelError(it.key()), -1);
    }
    QMutexLocker lock(&mutexData);
    emit changedLoadFileLabel(tr("check data file gprogram..."));
    if (copy.error.isEmpty())
        setScanResult(copy.scan.tools(), copy.scan.systems());
    else
        setScanResult({}, {});
}

bool ZqGProgram::loadFile(const QString &name, bool build)
{
    qCDebug(lcProgram) << "ZqGProgram::loadFile" << name;
    emit changedLoadFileLabel(tr("loading file gprogram..."));
    if (!QFileInfo::exists(name)) {
        qCDebug(lcProgram) << "ZqGProgram::loadFile >> no exists file:" << name;
        return false;
    }
    // A pipe or a device may never end, or never open: the load would wait on it for good.
    if (!QFileInfo(name).isFile()) {
        emit sendMessage(tr("Cannot read the program file %1: %2").arg(name, tr("not a regular file")), -1);
        return false;
    }
    if (!loading.testAndSetOrdered(0, 1)) {
        qCDebug(lcProgram) << "ZqGProgram::loadFile >> a load is already running:" << name;
        return false;
    }
    readyIndexData = false;
    emit changedReadyIndexData(false);
    // A preview build in progress stops at its next line.
    builtToEnd = false;
    runBuild = false;
    emit changedLoadFileProgress(0);

    bool opened = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // Copy and scan in a worker; the window keeps painting and shows the
        // progress, and no lock is held while its events run.
        QEventLoop loop;
        QThread *worker = QThread::create([this, &name, &opened] { runLoad(name, &opened); });
        connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker->wait();
        delete worker;
    } else {
        runLoad(name, &opened);
    }

    if (build)
        QMetaObject::invokeMethod(this, "updateShowTraj", Qt::QueuedConnection);
    emit changedLoadFileProgress(100);
    emit changedProgram();
    emit changedTrajSize(getElementCount());
    readyIndexData = true;
    emit changedReadyIndexData(true);
    loading.storeRelease(0);
    return opened;
}

int ZqGProgram::getElementCount() const
{
    QMutexLocker lock(&mutexIndex);
    return lineIndex.size();
}

int ZqGProgram::getRunLineCount() const
{
    QMutexLocker lock(&mutexIndex);
    return runLines;
}

std::unique_ptr<ZqLineReader> ZqGProgram::lineReader(int *lines) const
{
    QMutexLocker lock(&mutexIndex);
    if (lines)
        *lines = runLines;
    return std::make_unique<ZqLineReader>(workFile, lineIndex);
}

ZqLineIndex ZqGProgram::getLineIndex() const
{
    QMutexLocker lock(&mutexIndex);
    return lineIndex;
}

QString ZqGProgram::getFileName() const
{
    QMutexLocker lock(&mutexIndex);
    return fileName;
}

// Lines are read through a block cache: the machine and the preview read
// in order, so most lines cost no system call.
QByteArray ZqGProgram::readRange(int first, int last) const
{
    QMutexLocker lock(&mutexIndex);
    int size = 0;
    const char *data = cachedRange(first, last, &size);
    return data ? QByteArray(data, size) : QByteArray();
}

// Under mutexIndex: lines first to last in the read cache, read into it
// when needed; null when they cannot be read.
const char *ZqGProgram::cachedRange(int first, int last, int *size) const
{
    if (first < 0 || last >= lineIndex.size() || first > last || !workFile.isOpen())
        return nullptr;
    const qint64 begin = lineIndex.startOffset(first);
    const qint64 end = lineIndex.endOffset(last);
    if (begin < readCacheStart || end > readCacheStart + readCache.size()) {
        QFile &file = const_cast<QFile &>(workFile);
        if (!file.seek(begin))
            return nullptr;
        readCache = file.read(std::max<qint64>(end - begin, readSize(file, readCacheSize)));
        readCacheStart = begin;
        readCacheAscii = isAscii(readCache.constData(), readCache.size());
        if (end > readCacheStart + readCache.size())
            return nullptr;
    }
    *size = int(end - begin);
    return readCache.constData() + (begin - readCacheStart);
}

QString ZqGProgram::interpreterLine(int i) const
{
    QMutexLocker lock(&mutexIndex);
    int size = 0;
    const char *data = cachedRange(i, i, &size);
    // An unreadable line gives what an empty array gives.
    return data ? interpreterText(data, size, readCacheAscii) : interpreterText(QByteArray());
}

QByteArray ZqGProgram::readElement(int i) const
{
    return readRange(i, i);
}

QString ZqGProgram::getElementStr(int i) const
{
    return cp1251()->toUnicode(readElement(i));
}

QString ZqGProgram::getProgramStr() const
{
    QMutexLocker lock(&mutexIndex);
    if (!workFile.isOpen())
        return QString();
    QFile &file = const_cast<QFile &>(workFile);
    file.seek(0);
    return cp1251()->toUnicode(file.readAll());
}

long ZqGProgram::getNKadr(const QString &line)
{
    if (line.isNull())
        return 0;
    QString word = line.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0, QString::SectionSkipEmpty);
    return word.remove(QLatin1Char('N')).toLong();
}

// Reads the working copy in order through a reader of its own, so a scan
// neither holds the index lock nor disturbs readers of single lines.
void ZqGProgram::scanLines(const std::function<bool(int, const QByteArray &)> &visit, bool progress) const
{
    QMutexLocker lock(&mutexIndex);
    ZqLineReader reader(workFile, lineIndex);
    const int count = runLines;
    lock.unlock();
    for (int i = 0; i < count; ++i) {
        if (progress && i % progressEvery == progressEvery - 1)
            emit const_cast<ZqGProgram *>(this)->changedLoadFileProgress(int(qint64(i) * 100 / count));
        if (!visit(i, reader.line(i)))
            return;
    }
}

bool ZqGProgram::setTextProgram(const QString &text)
{
    const QString name = getFileName();
    // A character the code page lacks would be written as '?': refuse the
    // save rather than change the program behind the operator's back.
    const QByteArray bytes = cp1251()->fromUnicode(text);
    if (cp1251()->toUnicode(bytes) != text) {
        emit sendMessage(tr("Cannot save the program %1: it holds characters outside the Windows-1251 code page.")
                             .arg(name),
                         -1);
        return false;
    }
    QString error;
    if (!ZqFileWriter::save(name, bytes, &error)) {
        emit sendMessage(tr("Cannot save the program %1: %2").arg(name, error), -1);
        return false;
    }
    return loadFile(name, true);
}

bool ZqGProgram::saveFile(const QString &name)
{
    ZqFileWriter target(name);
    QFile source(workFileName());
    bool ok = target.open();
    if (ok && !source.open(QIODevice::ReadOnly)) {
        emit sendMessage(tr("Cannot save the program %1: the working copy %2 cannot be read: %3")
                             .arg(name, source.fileName(), ZqSystemError::of(source.errorString())),
                         -1);
        return false;
    }
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(chunkSize);
        ok = !chunk.isEmpty() && target.write(chunk);
    }
    ok = ok && target.commit();
    if (!ok) {
        const QString why = ZqSystemError::of(target.errorString().isEmpty() ? source.errorString() : target.errorString());
        emit sendMessage(tr("Cannot save the program %1: %2").arg(name, why), -1);
    }
    return ok;
}

void ZqGProgram::saveFile()
{
    saveFile(getFileName());
}

void ZqGProgram::clear()
{
    const QString name = ZqPaths::programFile(QStringLiteral("clear.ncc"));
    QString error;
    if (!ZqFileWriter::save(name, QByteArrayLiteral("//Veskar"), &error)) {
        emit sendMessage(tr("Cannot write the empty program %1: %2").arg(name, error), -1);
        return;
    }
    loadFile(name, true);
}

void ZqGProgram::setActivElement(unsigned i)
{
    if (activElement.exchange(i) != i)
        emit changedActivElement(int(i));
}

void ZqGProgram::setLastMovElement(const ZqElementTraj &element)
{
    bool changed;
    {
        QMutexLocker lock(&mutexMarkers);
        changed = element.index != lastMovElement.index;
        lastMovElement = element;
    }
    if (changed)
        emit changedLastMovElement();
}

unsigned ZqGProgram::getLastMovElement() const
{
    QMutexLocker lock(&mutexMarkers);
    return lastMovElement.index;
}

ZqGCodeData ZqGProgram::getLastMovGCodeData() const
{
    QMutexLocker lock(&mutexMarkers);
    return lastMovElement.gcodeData;
}

void ZqGProgram::calcTime()
{
    ++time;
    emit changedTime(long(time));
}
