#pragma once

#include <QString>
#include <QTextDocument>

// A text as the operator reads it in a box, a label or a tool tip: markup,
// where the widget takes its text for markup, is shown and not read.
inline QString shownText(const QString &text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
