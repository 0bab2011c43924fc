// Renders a manual written in Markdown to PDF:
//   veskar-manual SOURCE.md OUTPUT.pdf
// A4 pages with their numbers at the foot; the first heading of the source
// becomes the document's title, pictures are taken relative to the source
// and fitted to the text's width. The output is written whole or not at all.
#include "zqfilewriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// The text of the first "# " line, which the manuals start with.
QString firstHeading(const QString &markdown)
{
    for (const QString &line : markdown.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("# ")))
            return line.mid(2).trimmed();
    return QString();
}

int fail(const QString &why)
{
    std::fprintf(stderr, "veskar-manual: %s\n", qPrintable(why));
    return 1;
}

// Layout pixels (96 to the inch) of the text between the 2 cm margins of an
// A4 page.
constexpr double textWidth = (210.0 - 40.0) / 25.4 * 96.0;

// Code in a fixed-pitch font: the Markdown reader takes the platform's, which
// offscreen is none.
void fixCodeFont(QTextDocument &document)
{
    QTextCharFormat code;
    code.setFontFamily(QStringLiteral("monospace"));
    code.setFontStyleHint(QFont::TypeWriter);
    code.setFontFixedPitch(true);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool fenced = block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fenced && !fragment.charFormat().fontFixedPitch())
                continue;
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(code);
        }
    }
}

// Gives every picture a size that fits the text's width; the first picture
// that does not load is named, and the manual is not written.
QString fitPictures(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat picture = fragment.charFormat().toImageFormat();
            if (!picture.isValid())
                continue;
            const QString file = document.baseUrl().resolved(QUrl(picture.name())).toLocalFile();
            const QImage image(file);
            if (image.isNull())
                return file;
            // Given to the document: the copy that printing makes keeps it.
            document.addResource(QTextDocument::ImageResource, QUrl(picture.name()), image);
            const double scale = std::min(1.0, textWidth / image.width());
            picture.setWidth(image.width() * scale);
            picture.setHeight(image.height() * scale);
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(picture);
        }
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: veskar-manual SOURCE.md OUTPUT.pdf"));
    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(source.fileName(), source.errorString()));
    const QString markdown = QString::fromUtf8(source.readAll());
    const QString title = firstHeading(markdown);
    if (title.isEmpty())
        return fail(QStringLiteral("%1 has no heading").arg(source.fileName()));

    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(source).absolutePath() + QLatin1Char('/')));
    document.setMarkdown(markdown);
    fixCodeFont(document);
    const QString missing = fitPictures(document);
    if (!missing.isEmpty())
        return fail(QStringLiteral("the picture %1 does not load").arg(missing));

    // Rendered whole into memory first: the writer keeps the old file when
    // the disk is full, and nothing half-printed ever reaches the output.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot render %1").arg(source.fileName()));
        QPdfWriter pdf(&buffer);
        pdf.setTitle(title);
        // The printing of the document keeps 2 cm margins of its own.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        document.print(&pdf);
    }
    // A render that printed nothing must not replace the last good manual.
    if (!bytes.startsWith("%PDF"))
        return fail(QStringLiteral("rendering %1 gave no PDF").arg(source.fileName()));
    QString error;
    if (!ZqFileWriter::save(args.at(2), bytes, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(args.at(2), error));
    return 0;
}
