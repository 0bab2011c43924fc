#include "veskar.h"
#include "zqpaths.h"

#include <QtTest>

// The manuals the Help menu opens: rendered from their Markdown at build
// time into doc/ next to the program, where the window looks for them.
class tst_Manuals : public QObject
{
    Q_OBJECT

private:
    // The first "# " line of a source: the manual's title.
    static QString firstHeading(const QString &source)
    {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("# ")))
                return line.mid(2).trimmed();
        return QString();
    }

    // A PDF text string as the writer stores it: UTF-16 with its byte-order
    // mark, parentheses and backslashes escaped.
    static QByteArray pdfString(const QString &text)
    {
        QByteArray raw("\xFE\xFF", 2);
        for (const QChar c : text) {
            raw += char(c.unicode() >> 8);
            raw += char(c.unicode() & 0xFF);
        }
        QByteArray escaped;
        for (const char b : qAsConst(raw)) {
            if (b == '(' || b == ')' || b == '\\')
                escaped += '\\';
            escaped += b;
        }
        return "(" + escaped + ")";
    }

private slots:
    void builtNextToTheProgram_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("entry");   // the Help menu's entry, the file's name
        QTest::newRow("user manual") << "user.md" << "Veskar.pdf";
        QTest::newRow("script manual") << "script.md" << "Veskar-Script.pdf";
    }
    void builtNextToTheProgram()
    {
        QFETCH(QString, source);
        QFETCH(QString, entry);
        const QString heading = firstHeading(QStringLiteral(VESKAR_MANUAL_SOURCES "/") + source);
        QVERIFY2(!heading.isEmpty(), qPrintable(source));

        ZqPaths::setProgramDir(QStringLiteral(VESKAR_APP_DIR));
        QFile pdf(Veskar::docFile(entry));
        QVERIFY2(pdf.open(QIODevice::ReadOnly), qPrintable(pdf.fileName()));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        QVERIFY2(bytes.count("/Type /Page\n") > 1, "a manual of one page or none");
        QVERIFY2(bytes.contains("/Title " + pdfString(heading)), qPrintable(heading));
    }
};

QTEST_GUILESS_MAIN(tst_Manuals)
#include "tst_manuals.moc"
