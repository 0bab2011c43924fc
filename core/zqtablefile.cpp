#include "zqtablefile.h"
#include "zqlogcore.h"

#include "zqdamagedfile.h"
#include "zqfilewriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

namespace {
const char codecName[] = "Windows-1251";

QStringList splitLine(QTextCodec *codec, const QByteArray &bytes, const QString &separator)
{
    return codec->toUnicode(bytes).simplified().split(separator, Qt::KeepEmptyParts,
                                                      Qt::CaseSensitive);
}

// A comma decimal mark becomes "." when that makes the text a number.
QString fieldText(const QVariant &value)
{
    const QString text = value.toString();
    QString dotted = text;
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    bool isNumber = false;
    dotted.toDouble(&isNumber);
    return isNumber ? dotted : text;
}

QString sanitized(QString text, const QString &separator)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n]"));
    text.replace(lineBreak, QStringLiteral(" "));
    if (!separator.isEmpty()) {
        const QString substitute = separator.contains(QLatin1Char(','))
            ? QStringLiteral(" ") : QStringLiteral(",");
        text.replace(separator, substitute);
    }
    return text;
}

QString joinedLine(const QStringList &fields, const QString &separator)
{
    QStringList clean;
    clean.reserve(fields.size());
    for (const QString &field : fields)
        clean.append(sanitized(field, separator));
    return clean.join(separator) + QStringLiteral("\r\n");
}
}

QStringList ZqTableFile::headers(QStringList showHeaders, const QList<QVariantMap> &rows)
{
    for (const QVariantMap &row : rows) {
        for (auto it = row.keyBegin(); it != row.keyEnd(); ++it)
            showHeaders.append(*it);
    }
    showHeaders.removeDuplicates();
    return showHeaders;
}

namespace {

bool holdsControlCharacters(const QByteArray &line)
{
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7f)
            return true;
    }
    return false;
}

// The first thing about a line that a file of this program never holds.
QString lineProblem(const QByteArray &bytes, const QStringList &fields, int headerFields, bool atEnd)
{
    if (holdsControlCharacters(bytes))
        return QCoreApplication::translate("ZqTableFile", "control characters in the line");
    if (!bytes.endsWith('\n') && atEnd)
        return QCoreApplication::translate("ZqTableFile", "the file ends inside the line, it was cut short");
    // A blank line holds nothing that could be lost.
    if (headerFields >= 0 && fields.size() != headerFields && !(fields.size() == 1 && fields.at(0).isEmpty()))
        return QCoreApplication::translate("ZqTableFile", "%1 fields where the header has %2")
            .arg(fields.size())
            .arg(headerFields);
    return QString();
}

// A column named twice would take the values of both, one lost; a column
// the readers do not know by that exact name moves its values aside.
QString headerProblem(const QStringList &names, const QStringList &known)
{
    for (int i = 0; i < names.size(); ++i) {
        const int first = names.indexOf(names.at(i));
        if (first < i)
            return QCoreApplication::translate("ZqTableFile", "the column \"%1\" is given twice (fields %2 and %3)")
                .arg(names.at(i))
                .arg(first + 1)
                .arg(i + 1);
        const QString unknown = ZqTableFile::columnProblem(names.at(i), known);
        if (!unknown.isEmpty())
            return QCoreApplication::translate("ZqTableFile", "%1 (field %2)").arg(unknown).arg(i + 1);
    }
    return QString();
}

} // namespace

QString ZqTableFile::columnProblem(const QString &name, const QStringList &known)
{
    if (name.trimmed().isEmpty())
        return QCoreApplication::translate("ZqTableFile", "a column without a name");
    const QString plain = name.trimmed();
    for (const QString &k : known) {
        if (name != k && plain.compare(k, Qt::CaseInsensitive) == 0)
            return QCoreApplication::translate("ZqTableFile", "the column \"%1\" is unknown (the table has \"%2\")")
                .arg(name, k);
    }
    return QString();
}

bool ZqTableFile::read(const QString &fileName, const QString &separator, QVector<Line> *lines,
                       ZqFileProblem *problem, const QStringList &known)
{
    QFile file(fileName);
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "cannot read table" << fileName << file.errorString();
        return false;
    }
    // Each field costs far more in memory than in the file: one beyond any
    // machine's table could take the memory the machine needs.
    if (file.size() > maxBytes) {
        const ZqFileProblem tooLarge{0, QCoreApplication::translate("ZqTableFile", "it is %1 bytes long, more than "
                                                                                    "any table holds (at most %2)")
                                            .arg(file.size())
                                            .arg(maxBytes)};
        qCWarning(lcCore) << "table not read" << fileName << tooLarge.reason;
        if (problem)
            *problem = tooLarge;
        return false;
    }
    ZqFileProblem found;
    const auto note = [&found](int line, const QString &reason) {
        if (!found.isDamaged() && !reason.isEmpty())
            found = {line, reason};
    };
    if (file.size() == 0)
        note(0, QCoreApplication::translate("ZqTableFile", "the file is empty"));
    const QByteArray header = file.readLine();
    const QStringList names = splitLine(codec, header, separator);
    note(1, lineProblem(header, names, -1, file.atEnd()));
    note(1, headerProblem(names, known));
    lines->clear();
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        const QStringList fields = splitLine(codec, bytes, separator);
        note(lines->size() + 2, lineProblem(bytes, fields, names.size(), file.atEnd()));
        Line line;
        line.fits = fields.size() == names.size();
        line.ended = bytes.endsWith('\n');
        for (int i = 0; line.fits && i < fields.size(); ++i) {
            if (!fields.at(i).isEmpty())
                line.row.insert(names.at(i), fields.at(i));
        }
        lines->append(line);
    }
    if (found.isDamaged())
        qCWarning(lcCore) << "damaged table" << fileName << found.line << found.reason;
    if (problem)
        *problem = found;
    return true;
}

bool ZqTableFile::write(const QString &fileName, const QString &separator,
                        const QStringList &headers, const QList<QVariantMap> &rows, QString *error)
{
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec) {
        qCWarning(lcCore) << "cannot write table" << fileName << "without" << codecName;
        if (error)
            *error = QStringLiteral("no %1 code page").arg(QLatin1String(codecName));
        return false;
    }
    QString text = joinedLine(headers, separator);
    for (const QVariantMap &row : rows) {
        QStringList fields;
        fields.reserve(headers.size());
        for (const QString &name : headers)
            fields.append(fieldText(row.value(name, QString())));
        text += joinedLine(fields, separator);
    }
    return ZqFileWriter::save(fileName, codec->fromUnicode(text), error);
}
