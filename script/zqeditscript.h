#pragma once

#include "ui_zqeditscript.h"

#include <QDialog>
#include <QStringList>

class QTimer;
class ZqEVScript;
class ZqSHScript;
class ZqTextEditScript;

// The modal editor of one engine's scripts: a page for the base script,
// one for each include file the engine loaded, and one for each file the
// operator loads. A file is open on one page only: loading it again shows
// that page, and a copy is not saved over a file open on another page, so
// no save drops another page's edit. Pages with unsaved changes are marked
// "*"; closing asks to save them. A text that cannot run as a script is
// saved only when the operator says so. Every 5 s it colours the names the
// engine and the pages know; the functions and variables found in the pages
// feed the pages' completion, never the engine, whose lists say what it has
// loaded (the machine runs an M-code only when the loaded script defines it).
class ZqEditScript : public QDialog
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 5000;

    explicit ZqEditScript(ZqEVScript *script, QWidget *parent = nullptr);
    ~ZqEditScript() override;

    void setBaseText(const QString &text);

    int pageCount() const { return ui.stackedWidget->count(); }
    ZqTextEditScript *page(int i) const;
    ZqTextEditScript *currentPage() const;
    // Saves every edited page; the captions of those not written (the
    // reasons in `why`), empty when all were.
    QStringList saveAll(QString *why);

    Ui::ZqEditScript ui;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void updateCurSHScript();
    void updateSHScriptText();
    void updateFunctionIndex();
    void updateIncludes();
    void movePosToFunction(const QString &nameFunc);
    void onFindText();
    void updateEdited();

private:
    void addPage(const QString &caption, const QString &path, const QString &text);
    void colourKnownNames(ZqSHScript *highlighter) const;
    void showPage(int i);
    bool savePage(int i, QString *why);
    void saveCurrent();
    bool runsOrSavedAnyway(const QList<int> &pages);
    void showLine(int i, int line);
    void loadFiles();
    void saveAs();
    void reloadPage();
    void showReadme();
    void warnNotWritten(const QStringList &captions, const QString &why);
    QString caption(int i) const;
    // The page of a file, however its path is written; -1 when none.
    int pageOf(const QString &path) const;

    ZqEVScript *script;
    QString baseText;
    QStringList remembered; // per page: the function last jumped to
    QTimer *timer;
    QStringList varsPatterns;
    QStringList funcPatterns;
    QStringList weakPatterns;
    QStringList objectPatterns;
};
