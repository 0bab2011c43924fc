#include <QtTest>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "zqgcodesh.h"

namespace {

QTextCharFormat formatAt(const QTextBlock &block, int pos)
{
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (pos >= range.start && pos < range.start + range.length)
            return range.format;
    return QTextCharFormat();
}

// One letter a character for the format the highlighter gave it.
char colourCode(const QTextCharFormat &f)
{
    if (!f.hasProperty(QTextFormat::ForegroundBrush))
        return ' ';
    const bool bold = f.fontWeight() == QFont::Bold;
    const QColor c = f.foreground().color();
    const QList<QPair<QColor, char>> words = {{Qt::darkMagenta, 'm'}, {Qt::darkGreen, 'g'}, {Qt::darkRed, 'r'},
                                              {Qt::darkYellow, 'y'}, {Qt::blue, 'b'},      {Qt::red, 'R'}};
    for (const auto &w : words)
        if (c == w.first && bold)
            return w.second;
    return c == QColor(Qt::gray) && !bold ? '.' : '?';
}

// An editor's document with the highlighter, past its first full pass (which
// waits for the event loop), so every edit is coloured at once.
QTextDocument *highlighted(QPlainTextEdit &edit, const QString &text)
{
    new ZqGCodeSH(edit.document());
    QCoreApplication::processEvents();
    edit.setPlainText(text);
    return edit.document();
}

// The colour letters of every block, one string a line.
QStringList colours(const QString &text)
{
    QPlainTextEdit edit;
    const QTextDocument *doc = highlighted(edit, text);
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QString line;
        for (int i = 0; i < b.length() - 1; ++i)
            line += QLatin1Char(colourCode(formatAt(b, i)));
        out << line;
    }
    return out;
}

} // namespace

// Colour letters, bold for words: m G, g X Y Z, r A B C V, y I J K P R Q
// and T, b M H, R S F; '.' comments in gray (normal weight); ' ' plain.
class tst_ZqGCodeSH : public QObject
{
    Q_OBJECT
private slots:
    void wordsAndComments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("motion line") << "G01 X-1.5 Y.5 F300" << QStringList{"mmm ggggg ggg RRRR"};
        QTest::newRow("lower case is not coloured") << "g01 x1" << QStringList{"      "};
        QTest::newRow("rotary and other axes") << "A90 B-5 C.5 V1" << QStringList{"rrr rrr rrr rr"};
        QTest::newRow("arc and cycle words") << "I1 J2 K3 P4 R5 Q6" << QStringList{"yy yy yy yy yy yy"};
        QTest::newRow("M, S, H and T") << "M3 S12000 H2 T5" << QStringList{"bb RRRRRR bb yy"};
        // The last rule whose class holds the comma wins.
        QTest::newRow("a comma reads as an address letter") << "X1,5" << QStringList{"ggRR"};
        QTest::newRow("parenthesis up to the closing one")
            << "X10 (move to X5)" << QStringList{"ggg ........... "};
        QTest::newRow("parenthesis up to a colon") << "(tool: T6)" << QStringList{".....  yy "};
        QTest::newRow("line comment") << "G0 X1 // X2" << QStringList{"mm gg ....."};
        QTest::newRow("block comment over lines clears word colours")
            << "G0 X1 /* start\nX2 Y3\nend */ X4\nX5" << QStringList{"mm gg         ", "     ", "       gg", "gg"};
        QTest::newRow("block comment within a line") << "X1 /* Y2 */ Z3" << QStringList{"gg          gg"};
    }
    void wordsAndComments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(colours(text), expected);
    }

    void closingACommentRecoloursTheLinesAfter()
    {
        QPlainTextEdit edit;
        QTextDocument *doc = highlighted(edit, "/* open\nX1\nX2");
        QCOMPARE(formatAt(doc->findBlockByNumber(2), 0).hasProperty(QTextFormat::ForegroundBrush), false);
        QTextCursor close(doc->findBlockByNumber(0));
        close.movePosition(QTextCursor::EndOfBlock);
        close.insertText("*/");
        QCOMPARE(formatAt(doc->findBlockByNumber(2), 0).foreground().color(), QColor(Qt::darkGreen));
    }
};

QTEST_MAIN(tst_ZqGCodeSH)
#include "tst_zqgcodesh.moc"
