/*
 * Checks the line number gutter of ZqLineNumberedEdit by geometry and by colour. The width tests
 * compare the reserved margin with a figure worked out from the editor's font, first for fixed
 * texts and then while the line count grows. The colour test grabs the gutter as an image and
 * reads one pixel for each row, so the last two tests need a shown window.
 */
#include <QtTest>

#include <QTextBlock>

#include "zqlinenumberarea.h"
#include "zqlinenumberededit.h"

// The gutter shared by the program view and the script pages: its width
// follows the line count, and its rows are grey, the cursor's line lighter.
class tst_ZqLineNumberedEdit : public QObject
{
    Q_OBJECT
private slots:
    void gutterWidth_data();
    void gutterWidth();
    void gutterFollowsTheLineCount();
    void cursorRowLit();
};

// One digit more than the largest line number needs, plus 3 pixels.
void tst_ZqLineNumberedEdit::gutterWidth_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("digits");
    QTest::newRow("empty") << 1 << 2;
    QTest::newRow("9 lines") << 9 << 2;
    QTest::newRow("10 lines") << 10 << 3;
    QTest::newRow("100 lines") << 100 << 4;
}

void tst_ZqLineNumberedEdit::gutterWidth()
{
    QFETCH(int, lines);
    QFETCH(int, digits);
    ZqLineNumberedEdit editor;
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << QStringLiteral("G0 X%1").arg(i);
    // Joined without a line feed at the end, which would add an empty block and spoil the count.
    editor.setPlainText(text.join('\n'));
    QCOMPARE(editor.blockCount(), lines);
    const int expected = 3 + digits * editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    QCOMPARE(editor.lineNumberAreaWidth(), expected);
    // The text starts right of the gutter.
    QCOMPARE(editor.viewport()->geometry().left() - editor.contentsRect().left(), expected);
}

void tst_ZqLineNumberedEdit::gutterFollowsTheLineCount()
{
    ZqLineNumberedEdit editor;
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const int narrow = editor.viewport()->geometry().left();
    // 99 line feeds make 100 empty lines, so the width goes from two digits to four.
    editor.setPlainText(QString(99, QLatin1Char('\n')));
    QVERIFY(editor.viewport()->geometry().left() > narrow);
    auto *gutter = editor.findChild<ZqLineNumberArea *>();
    QVERIFY(gutter);
    // The margin is checked at once, but the gutter widget is given time to take its new width.
    QTRY_COMPARE(gutter->width(), editor.lineNumberAreaWidth());
}

void tst_ZqLineNumberedEdit::cursorRowLit()
{
    ZqLineNumberedEdit editor;
    editor.resize(300, 200);
    editor.setPlainText("G0 X1\nG1 Y2\nM30");
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *gutter = editor.findChild<ZqLineNumberArea *>();
    QVERIFY(gutter);
    const auto rowColour = [&](int line) {
        QTextCursor at(editor.document()->findBlockByNumber(line));
        // The height comes from the text viewport and is used in the gutter's image, which is
        // right as long as both begin at the same top edge.
        return gutter->grab().toImage().pixel(1, editor.cursorRect(at).center().y());
    };
    const QRgb plain = QColor(Qt::gray).rgb();
    const QRgb lit = QColor(Qt::gray).lighter(140).rgb();
    for (int cursorLine : {1, 2}) {
        editor.setTextCursor(QTextCursor(editor.document()->findBlockByNumber(cursorLine)));
        for (int line = 0; line < 3; ++line)
            QCOMPARE(rowColour(line), line == cursorLine ? lit : plain);
    }
}

QTEST_MAIN(tst_ZqLineNumberedEdit)
#include "tst_zqlinenumberededit.moc"
