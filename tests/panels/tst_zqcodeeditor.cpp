#include <QtTest>

#include <QTextBlock>

#include "zqcodeeditor.h"
#include "zqlinenumberarea.h"

class tst_ZqCodeEditor : public QObject
{
    Q_OBJECT
private slots:
    // One digit more than the largest line number needs, plus 3 pixels.
    void marginWidth_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("digits");
        QTest::newRow("empty") << 1 << 2;
        QTest::newRow("9 lines") << 9 << 2;
        QTest::newRow("10 lines") << 10 << 3;
        QTest::newRow("100 lines") << 100 << 4;
    }
    void marginWidth()
    {
        QFETCH(int, lines);
        QFETCH(int, digits);
        ZqCodeEditor editor;
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("G0 X%1").arg(i);
        editor.setPlainText(text.join('\n'));
        QCOMPARE(editor.blockCount(), lines);
        const int expected = 3 + digits * editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
        QCOMPARE(editor.lineNumberAreaWidth(), expected);
        // The text starts right of the margin.
        QCOMPARE(editor.viewport()->geometry().left() - editor.contentsRect().left(), expected);
    }

    void marginFollowsTheLineCount()
    {
        ZqCodeEditor editor;
        editor.resize(300, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const int narrow = editor.viewport()->geometry().left();
        editor.setPlainText(QString(99, QLatin1Char('\n')));
        QVERIFY(editor.viewport()->geometry().left() > narrow);
        auto *margin = editor.findChild<ZqLineNumberArea *>();
        QVERIFY(margin);
        QTRY_COMPARE(margin->width(), editor.lineNumberAreaWidth());
    }

    void currentLineHighlightStaysOnTheCursorLine()
    {
        ZqCodeEditor editor;
        editor.setPlainText("G0 X1\nG1 Y2\nM30");
        editor.setReadOnly(true);
        QTextCursor cursor(editor.document());
        cursor.setPosition(2);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        const QList<QTextEdit::ExtraSelection> extra = editor.extraSelections();
        QCOMPARE(extra.size(), 1);
        QVERIFY(!extra[0].cursor.hasSelection());
        QCOMPARE(extra[0].cursor.blockNumber(), 1);
        QVERIFY(extra[0].format.property(QTextFormat::FullWidthSelection).toBool());
        QCOMPARE(extra[0].format.background().color(), QColor(Qt::gray).lighter(140));
    }
};

QTEST_MAIN(tst_ZqCodeEditor)
#include "tst_zqcodeeditor.moc"
