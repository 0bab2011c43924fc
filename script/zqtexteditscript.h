#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>

#include <functional>

class QCompleter;
class ZqComleterScriptModel;
class ZqEVScript;
class ZqLineNumberAreaScript;
class ZqSHScript;

// The number of tab characters that start the cursor's line.
int calcTabs(const QTextCursor &cursor);

// One script file in the script editor: completion of the engine's names on
// Ctrl+Space, the signature of the call being typed, tab indentation that
// follows the braces, marks on matching brackets, a line-number gutter
// (counted from 0) and an edited flag. Tab width and zoom are one for all
// pages, applied to every live page at once.
class ZqTextEditScript : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ZqTextEditScript(ZqEVScript *script, QWidget *parent = nullptr);
    ~ZqTextEditScript() override;

    static int getTabDist() { return s_TabDist; }
    static void setTabDist(int d);
    static int getZoomRange() { return s_ZoomRange; }
    static void setZoomRange(int z);

    ZqSHScript *getSHScript() const { return highlighter; }
    ZqComleterScriptModel *getCompletionModel() const { return model; }
    QCompleter *getCompleter() const { return completer; }

    bool edited() const { return editedFlag; }
    void setEdited(bool e);
    void setFont(const QFont &font);

    bool isManyLineSelected() const;
    void addTabSelectedLines();
    void removeTabSelectedLines();
    void autoTabSelectedLines(QTextCursor cursor);
    void addNewLineTab();

    // The object name before a full stop and the partial word before the cursor.
    void textUnderCursor(QString &baseName, QString &word) const;
    // Every signature of the function whose call is being typed, one a line.
    QString getToolTipCursor() const;

    int lineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent *event);

signals:
    void changedEdited(bool edited);

protected:
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private slots:
    void insertCompletion(const QString &completion);
    void highlightBracket();
    void updateLineNumberAreaWidth(int newBlockCount);
    void updateLineNumberArea(const QRect &rect, int dy);

private:
    void prepareCompletion();
    void showCompletion();
    void braceRule();
    void singleUnindent();
    void editSelectedLines(const std::function<void(QTextCursor &, const QTextBlock &)> &edit);
    void applyTabStop();

    static QList<ZqTextEditScript *> s_editList;
    static int s_TabDist;
    static int s_ZoomRange;

    ZqEVScript *script;
    QCompleter *completer;
    ZqComleterScriptModel *model;
    ZqSHScript *highlighter;
    bool editedFlag = false;
    ZqLineNumberAreaScript *lineNumberArea;
};
