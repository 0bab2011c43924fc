/*
 * Reads and writes tables as text in one code page: a line of column names, then a line per row,
 * with fields split by a separator the caller chooses. Reading maps each line's fields to the
 * names of the first line and keeps going after damage, reporting just the first problem beside
 * the lines. Writing checks the names and values while it builds the whole text in memory, and
 * hands it to ZqFileWriter only when none was refused. The checks for single texts and column
 * names can also be called on their own.
 */
#include "zqtablefile.h"
#include "zqlogcore.h"

#include "zqdamagedfile.h"
#include "zqfilewriter.h"
#include "zqtextform.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>

namespace {
const char codecName[] = "Windows-1251";

QStringList splitLine(QTextCodec *codec, const QByteArray &bytes, const QString &separator)
{
    // simplified() drops the line end and the outer spaces and makes each run of white space one
    // space. It would also turn a tab into a space, so a tab cannot be the separator. Empty parts
    // are kept to hold the columns in place: "a;;b" gives three fields.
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
    // "3,5" is written as "3.5", while "1,2,3" would become "1.2.3", which is no number, and so
    // stays as it was.
    return isNumber ? dotted : text;
}

QString sanitized(QString text, const QString &separator)
{
    // The pair comes first in the pattern, so a CR LF becomes one space and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n]"));
    text.replace(lineBreak, QStringLiteral(" "));
    // unheld() passes no separator, to have the line breaks alone replaced. With one, the field
    // cannot split into two columns on reading: "a;b" becomes "a,b" where ";" separates, and "a,b"
    // becomes "a b" where "," does.
    if (!separator.isEmpty()) {
        const QString substitute = separator.contains(QLatin1Char(','))
            ? QStringLiteral(" ") : QStringLiteral(",");
        text.replace(separator, substitute);
    }
    return text;
}

// The first name or value the file cannot hold, where it stands: line 1
// the names, each later line a row.
QString unheld(const QStringList &fields, const QStringList &names, int line = 1)
{
    for (int i = 0; i < fields.size(); ++i) {
        // Line breaks are replaced before the check, as joinedLine() will do, so they are not
        // reported as something the file cannot hold.
        const QString why = ZqTableFile::storeProblem(sanitized(fields.at(i), QString()));
        if (why.isEmpty())
            continue;
        if (line == 1)
            return QCoreApplication::translate("ZqTableFile", "the column name \"%1\" holds %2")
                .arg(fields.at(i).left(40), why);
        // The texts go in through one arg() call, so a "%3" inside a cell is not taken for a place
        // to fill.
        return QCoreApplication::translate("ZqTableFile", "line %1, column \"%2\": \"%3\" holds %4")
            .arg(line)
            .arg(names.value(i), fields.at(i).left(40), why);
    }
    return QString();
}

QString joinedLine(const QStringList &fields, const QString &separator)
{
    QStringList clean;
    clean.reserve(fields.size());
    for (const QString &field : fields)
        clean.append(sanitized(field, separator));
    // The last line gets its line end too; lineProblem() relies on this to tell a file that was
    // cut short.
    return clean.join(separator) + QStringLiteral("\r\n");
}
}

QStringList ZqTableFile::headers(QStringList showHeaders, const QList<QVariantMap> &rows)
{
    for (const QVariantMap &row : rows) {
        for (auto it = row.keyBegin(); it != row.keyEnd(); ++it)
            showHeaders.append(*it);
    }
    // The first of equal names stays, so the caller's columns lead in their own order. With T, D
    // given and rows holding D, H and then A, the result is T, D, H, A.
    showHeaders.removeDuplicates();
    return showHeaders;
}

namespace {

bool holdsControlCharacters(const QByteArray &line)
{
    for (const char c : line) {
        // Where char is signed, the code page's letters from 0x80 up are negative and would pass
        // for control characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7f)
            return true;
    }
    return false;
}

// The first thing about a line that a file of this program never holds.
QString lineProblem(const QByteArray &bytes, const QStringList &fields, int headerFields, bool atEnd)
{
    // Looks at the raw bytes, because splitLine() has already turned a form feed or a vertical tab
    // into a space in the fields. For the header line headerFields is -1, which turns the count
    // check off.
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
        // indexOf() finds the first equal name, so an earlier position means a repeat: "T;D;T" is
        // reported for fields 1 and 3. Names that differ in case are not equal here and are left
        // to columnProblem().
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

// A mark other programs put before the text: in the tables' code page it
// reads as letters, and the first column would not be the one named.
QString byteOrderProblem(const QByteArray &header)
{
    if (header.startsWith("\xEF\xBB\xBF"))
        return QCoreApplication::translate("ZqTableFile", "a UTF-8 byte order mark before the column names (the "
                                                          "tables are in the code page %1)")
            .arg(QLatin1String(codecName));
    if (header.startsWith("\xFF\xFE") || header.startsWith("\xFE\xFF"))
        return QCoreApplication::translate("ZqTableFile", "a UTF-16 byte order mark before the column names (the "
                                                          "tables are in the code page %1)")
            .arg(QLatin1String(codecName));
    return QString();
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Text saved in UTF-8 is valid there as a whole, which text in the tables'
// code page almost never is; read in the code page it would change letters
// without a word.
bool isUtf8(const QByteArray &bytes)
{
    // Plain ASCII reads the same in both encodings, so it is no sign of UTF-8.
    if (isAscii(bytes))
        return false;
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // Both counts must be zero: one holds invalid bytes, the other a sequence left open at the
    // end. "Да" in Windows-1251 is C4 E0, where E0 cannot follow C4 in UTF-8, so it fails.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

int utf8Line(const QByteArray &bytes)
{
    if (!isUtf8(bytes))
        return 0;
    const auto first = std::find_if(bytes.cbegin(), bytes.cend(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // Counts from 1, with 0 kept for text that is not UTF-8. isUtf8() refused pure ASCII, so
    // `first` points at a real byte.
    return int(std::count(bytes.cbegin(), first, '\n')) + 1;
}

QString utf8Problem(const QByteArray &bytes)
{
    const int line = utf8Line(bytes);
    if (line == 0)
        return QString();
    // The line number was counted from the same line feeds, so the split has this part.
    const QString text = QString::fromUtf8(bytes.split('\n').at(line - 1));
    const auto other = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x80; });
    const QString letter = other == text.cend() ? QString() : QString(*other);
    // Not tested for null, as read() gives up earlier without this codec.
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    return QCoreApplication::translate("ZqTableFile", "the text is in UTF-8, not in the code page %1 of the tables, "
                                                      "which would read \"%2\" as \"%3\"")
        .arg(QLatin1String(codecName), letter, codec->toUnicode(letter.toUtf8()));
}


} // namespace

QString ZqTableFile::storeProblem(const QString &text)
{
    // Both unheld() and entryProblem() ask here, so a text is judged by the same rule at entry and
    // at saving.
    return ZqTextForm::heldProblem(text);
}

QString ZqTableFile::entryProblem(const QString &text, const QString &separator)
{
    const QString why = storeProblem(text);
    if (!why.isEmpty())
        return why;
    // Stricter than write(), which replaces a separator inside a field instead of refusing it.
    if (!separator.isEmpty() && text.contains(separator))
        return QCoreApplication::translate("ZqTableFile", "the character \"%1\", which separates the columns of the "
                                                          "file")
            .arg(separator);
    if (text != text.simplified())
        return QCoreApplication::translate("ZqTableFile", "spaces at its start or end or two in a row, which the file "
                                                          "does not keep");
    return QString();
}

QString ZqTableFile::columnProblem(const QString &name, const QStringList &known)
{
    if (name.trimmed().isEmpty())
        return QCoreApplication::translate("ZqTableFile", "a column without a name");
    const QString plain = name.trimmed();
    for (const QString &k : known) {
        // Refuses near misses alone: with "D" known, "d" and " D" are reported, while "D" itself
        // and an unrelated "H" pass.
        if (name != k && plain.compare(k, Qt::CaseInsensitive) == 0)
            return QCoreApplication::translate("ZqTableFile", "the column \"%1\" is unknown (the table has \"%2\")")
                .arg(name, k);
    }
    return QString();
}

bool ZqTableFile::read(const QString &fileName, const QString &separator, QVector<Line> *lines,
                       ZqFileProblem *problem, const QStringList &known)
{
    // False means that nothing was read and `lines` is as it was. A damaged table still gives
    // true, so the caller has to look at `problem` as well.
    QFile file(fileName);
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "cannot read table" << fileName << file.errorString();
        return false;
    }
    // Each field costs far more in memory than in the file: one beyond any
    // machine's table could take the memory the machine needs.
    if (const ZqFileProblem tooLarge = ZqDamagedFile::sizeProblem(file.size()); tooLarge.isDamaged()) {
        qCWarning(lcCore) << "table not read" << fileName << tooLarge.reason;
        if (problem)
            *problem = tooLarge;
        return false;
    }
    ZqFileProblem found;
    const auto note = [&found](int line, const QString &reason) {
        // Keeps the first problem, so the order of the calls below decides which one is reported.
        if (!found.isDamaged() && !reason.isEmpty())
            found = {line, reason};
    };
    // Comes before the header checks, since the empty header of an empty file would otherwise be
    // reported as cut short.
    if (file.size() == 0)
        note(0, QCoreApplication::translate("ZqTableFile", "the file is empty"));
    const QByteArray header = file.readLine();
    const QStringList names = splitLine(codec, header, separator);
    // Comes before lineProblem(), which would find the zero bytes of UTF-16 text and report
    // control characters instead of the mark.
    note(1, byteOrderProblem(header));
    note(1, lineProblem(header, names, -1, file.atEnd()));
    note(1, headerProblem(names, known));
    lines->clear();
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        const QStringList fields = splitLine(codec, bytes, separator);
        note(lines->size() + 2, lineProblem(bytes, fields, names.size(), file.atEnd()));
        Line line;
        // A line with another number of fields is still appended, with an empty row, so that entry
        // i of `lines` stays line i + 2 of the file.
        line.fits = fields.size() == names.size();
        line.ended = bytes.endsWith('\n');
        // Empty fields are left out of the row: an empty cell reads as a missing key.
        for (int i = 0; line.fits && i < fields.size(); ++i) {
            if (!fields.at(i).isEmpty())
                line.row.insert(names.at(i), fields.at(i));
        }
        lines->append(line);
    }
    if (!found.isDamaged()) {
        // The encoding can be judged only over the whole file, so it is read again from the start,
        // and only when no other problem has taken the place of this one.
        file.seek(0);
        const QByteArray all = file.readAll();
        note(utf8Line(all), utf8Problem(all));
    }
    if (found.isDamaged())
        qCWarning(lcCore) << "damaged table" << fileName << found.line << found.reason;
    // Set for a sound table too, which clears what an earlier call left there.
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
    QString held = unheld(headers, headers);
    QString text = joinedLine(headers, separator);
    for (int r = 0; r < rows.size(); ++r) {
        QStringList fields;
        fields.reserve(headers.size());
        // A column the row lacks becomes an empty field, so each line has as many fields as the
        // header. Keys of the row that are not in `headers` are not written.
        for (const QString &name : headers)
            fields.append(fieldText(rows.at(r).value(name, QString())));
        if (held.isEmpty())
            held = unheld(fields, headers, r + 2);
        text += joinedLine(fields, separator);
    }
    // Refused before ZqFileWriter is called, so the file on disk is not touched. Otherwise the
    // codec would put a substitute for each character it lacks.
    if (!held.isEmpty()) {
        qCWarning(lcCore) << "table not written" << fileName << held;
        if (error)
            *error = held;
        return false;
    }
    return ZqFileWriter::save(fileName, codec->fromUnicode(text), error);
}
