/*
 * Drives the script console through addText(), clear() and its clear button, and reads the result
 * back from the text widget. Each added text becomes a line, and the oldest lines drop out beyond
 * 200.
 */
#include <QtTest>

#include <QTextBlock>
#include <QTextLayout>

#include "zqconsolescript.h"

// The console keeps the last 200 lines, unwrapped, until cleared.
class tst_ZqConsoleScript : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheLastLines();
    void longLinesStayWhole();
    void clearAndButton_data();
    void clearAndButton();
};

void tst_ZqConsoleScript::keepsTheLastLines()
{
    ZqConsoleScript console;
    for (int i = 1; i <= 201; ++i)
        console.addText(QStringLiteral("line %1").arg(i));
    const QStringList lines = console.ui.textEdit->toPlainText().split('\n');
    QCOMPARE(lines.size(), 200);
    QCOMPARE(lines.first(), QStringLiteral("line 2"));
    QCOMPARE(lines.last(), QStringLiteral("line 201"));
}

void tst_ZqConsoleScript::longLinesStayWhole()
{
    ZqConsoleScript console;
    // The window is narrow and shown so that the text is really laid out; 500 letters can't fit in
    // 200 pixels, and the words after them offer places to break.
    console.resize(200, 200);
    console.show();
    console.addText(QString(500, QLatin1Char('w')) + QStringLiteral(" and more words after it"));
    QTextBlock block = console.ui.textEdit->document()->firstBlock();
    QVERIFY(block.layout());
    // A block is one added line, and lineCount() tells how many rows it takes on screen; wrapping
    // would make it more than 1.
    QCOMPARE(block.layout()->lineCount(), 1);
}

void tst_ZqConsoleScript::clearAndButton_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("clear()") << false;
    QTest::newRow("clear button") << true;
}

void tst_ZqConsoleScript::clearAndButton()
{
    QFETCH(bool, button);
    ZqConsoleScript console;
    console.addText("one");
    console.addText("two");
    if (button)
        QTest::mouseClick(console.ui.pbClear, Qt::LeftButton);
    else
        console.clear();
    QCOMPARE(console.ui.textEdit->toPlainText(), QString());
    console.addText("three");
    // The first text after clearing starts at the top, with no empty line left above it.
    QCOMPARE(console.ui.textEdit->toPlainText(), QStringLiteral("three"));
    // Cleared, it still keeps no more than its last 200 lines.
    for (int i = 1; i <= 200; ++i)
        console.addText(QStringLiteral("line %1").arg(i));
    // With "three" these were 201 lines, so a limit lost in clearing would show here as 201
    // blocks.
    QCOMPARE(console.ui.textEdit->document()->blockCount(), 200);
}

QTEST_MAIN(tst_ZqConsoleScript)
#include "tst_zqconsolescript.moc"
