/*
 * Checks that the editor marks the line holding the cursor, even when it is read-only and text is
 * selected across lines.
 */
#include <QtTest>

#include "zqcodeeditor.h"

// The gutter is the shared numbered edit's (tests/script/tst_zqlinenumberededit).
class tst_ZqCodeEditor : public QObject
{
    Q_OBJECT
private slots:
    void currentLineHighlightStaysOnTheCursorLine()
    {
        ZqCodeEditor editor;
        editor.setPlainText("G0 X1\nG1 Y2\nM30");
        editor.setReadOnly(true);
        QTextCursor cursor(editor.document());
        // The anchor at 2 lies in the first line. The second line starts at 6, so position 8 is
        // inside it and block 1 must be marked.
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
