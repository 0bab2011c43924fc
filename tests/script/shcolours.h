#pragma once

#include <QColor>
#include <QTextBlock>
#include <QTextLayout>

// The colours of a highlighted line, one letter a character: r red,
// d dark red, g gray, m dark magenta, p magenta, b dark blue, n dark green;
// upper case for bold; "." uncoloured.
inline QString shColours(const QTextBlock &block)
{
    QString line(block.text().size(), QLatin1Char('.'));
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        const QColor c = range.format.foreground().color();
        QChar letter = QLatin1Char('?');
        const std::pair<Qt::GlobalColor, char> names[] = {{Qt::red, 'r'},         {Qt::darkRed, 'd'},
                                                           {Qt::gray, 'g'},        {Qt::darkMagenta, 'm'},
                                                           {Qt::magenta, 'p'},     {Qt::darkBlue, 'b'},
                                                           {Qt::darkGreen, 'n'}};
        for (const auto &n : names)
            if (c == QColor(n.first))
                letter = QLatin1Char(n.second);
        if (range.format.fontWeight() > QFont::Normal)
            letter = letter.toUpper();
        for (int i = range.start; i < range.start + range.length && i < line.size(); ++i)
            line[i] = letter;
    }
    return line;
}
