#include "zqtablefile.h"
#include "zqlogcore.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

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

bool ZqTableFile::read(const QString &fileName, const QString &separator, QVector<Line> *lines)
{
    QFile file(fileName);
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "cannot read table" << fileName << file.errorString();
        return false;
    }
    const QStringList names = splitLine(codec, file.readLine(), separator);
    lines->clear();
    while (!file.atEnd()) {
        const QStringList fields = splitLine(codec, file.readLine(), separator);
        Line line;
        line.fits = fields.size() == names.size();
        for (int i = 0; line.fits && i < fields.size(); ++i) {
            if (!fields.at(i).isEmpty())
                line.row.insert(names.at(i), fields.at(i));
        }
        lines->append(line);
    }
    return true;
}

bool ZqTableFile::write(const QString &fileName, const QString &separator,
                        const QStringList &headers, const QList<QVariantMap> &rows)
{
    QSaveFile file(fileName);
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec || !file.open(QIODevice::WriteOnly)) {
        qCWarning(lcCore) << "cannot write table" << fileName << file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setCodec(codec);
    out << joinedLine(headers, separator);
    for (const QVariantMap &row : rows) {
        QStringList fields;
        fields.reserve(headers.size());
        for (const QString &name : headers)
            fields.append(fieldText(row.value(name, QString())));
        out << joinedLine(fields, separator);
    }
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        qCWarning(lcCore) << "cannot write table" << fileName << file.errorString();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcCore) << "cannot save table" << fileName << file.errorString();
        return false;
    }
    return true;
}
