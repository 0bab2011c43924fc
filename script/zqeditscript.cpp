// The script editor: pages, captions and marks, loading, saving and closing.
#include "zqeditscript.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "zqevscript.h"
#include "zqlogscript.h"
#include "zqplainbox.h"
#include "zqtexteditscript.h"

ZqEditScript::ZqEditScript(ZqEVScript *script, QWidget *parent)
    : QDialog(parent), script(script)
{
    ui.setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    while (ui.stackedWidget->count() > 0) {
        QWidget *placeholder = ui.stackedWidget->widget(0);
        ui.stackedWidget->removeWidget(placeholder);
        delete placeholder;
    }
    connect(ui.findLine, &QComboBox::editTextChanged, this, &ZqEditScript::onFindText);
    connect(ui.pbFind, &QPushButton::clicked, this, &ZqEditScript::onFindText);
    connect(ui.cbFunction, qOverload<const QString &>(&QComboBox::textActivated), this,
            &ZqEditScript::movePosToFunction);
    connect(ui.cbFunction, &ZqScriptFuncComboBox::changedShow, this, [this](bool shown) {
        if (shown)
            updateFunctionIndex();
    });
    connect(ui.cbFile, qOverload<int>(&QComboBox::activated), this, &ZqEditScript::showPage);
    connect(ui.tbLoad, &QToolButton::clicked, this, &ZqEditScript::loadFiles);
    connect(ui.tbSave, &QToolButton::clicked, this, &ZqEditScript::saveCurrent);
    connect(ui.tbSaveAs, &QToolButton::clicked, this, &ZqEditScript::saveAs);
    connect(ui.tbReload, &QToolButton::clicked, this, &ZqEditScript::reloadPage);
    connect(ui.tbUndo, &QToolButton::clicked, this, [this] { currentPage()->undo(); });
    connect(ui.tbCut, &QToolButton::clicked, this, [this] { currentPage()->cut(); });
    connect(ui.tbCopy, &QToolButton::clicked, this, [this] { currentPage()->copy(); });
    connect(ui.tbPaste, &QToolButton::clicked, this, [this] { currentPage()->paste(); });
    connect(ui.tbReadme, &QToolButton::clicked, this, &ZqEditScript::showReadme);
    updateIncludes();
    updateFunctionIndex();
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ZqEditScript::updateSHScriptText);
    timer->start(refreshMs);
    updateSHScriptText();
    updateCurSHScript();
}

ZqEditScript::~ZqEditScript() = default;

void ZqEditScript::setBaseText(const QString &text)
{
    baseText = text;
    page(0)->setPlainText(text);
}

ZqTextEditScript *ZqEditScript::page(int i) const
{
    return qobject_cast<ZqTextEditScript *>(ui.stackedWidget->widget(i));
}

ZqTextEditScript *ZqEditScript::currentPage() const
{
    return page(ui.stackedWidget->currentIndex());
}

QString ZqEditScript::caption(int i) const
{
    return ui.cbFile->itemText(i).remove(QLatin1Char('*'));
}

// A page holding `text` as it stands on the disk: no edit mark.
void ZqEditScript::addPage(const QString &caption, const QString &path, const QString &text)
{
    ui.cbFile->addItem(caption, path);
    auto *page = new ZqTextEditScript(script, this);
    ui.stackedWidget->addWidget(page);
    remembered << QString();
    page->setPlainText(text);
    page->setEdited(false);
    connect(page, &ZqTextEditScript::changedEdited, this, &ZqEditScript::updateEdited);
}

// The base script, then every include file the engine loaded that exists.
void ZqEditScript::updateIncludes()
{
    remembered.clear();
    ui.cbFile->clear();
    while (ui.stackedWidget->count() > 0) {
        QWidget *old = ui.stackedWidget->widget(0);
        ui.stackedWidget->removeWidget(old);
        old->deleteLater();
    }
    addPage(QStringLiteral("Script.js"), script->getBaseFile(), script->getBaseCode());
    for (const QString &path : script->getData().includeFiles) {
        if (QFileInfo::exists(path) && pageOf(path) < 0)
            addPage(QFileInfo(path).fileName(), path, ZqEVScript::loadScriptFile(path));
    }
    updateEdited();
}

void ZqEditScript::showPage(int i)
{
    ui.stackedWidget->setCurrentIndex(i);
    updateCurSHScript();
    if (remembered.value(i).isEmpty()) {
        updateFunctionIndex();
        return;
    }
    const QSignalBlocker block(ui.cbFunction);
    ui.cbFunction->clear();
    ui.cbFunction->addItem(remembered.at(i));
}

void ZqEditScript::updateEdited()
{
    const QSignalBlocker block(ui.cbFile);
    for (int i = 0; i < ui.cbFile->count(); ++i)
        ui.cbFile->setItemText(i, caption(i) + (page(i) && page(i)->edited() ? QStringLiteral("*") : QString()));
}

// Page 0 through the engine (refused while it is busy), the others to their
// files. The mark goes only when the file was written; a text that the
// file's encoding cannot hold is refused before anything is written.
bool ZqEditScript::savePage(int i, QString *why)
{
    ZqTextEditScript *p = page(i);
    const QString text = p->toPlainText();
    *why = ZqEVScript::cannotEncode(text, ui.cbFile->itemData(i).toString());
    if (!why->isEmpty())
        return false;
    bool written = false;
    if (i == 0) {
        if (!script->setBaseCode(text, false, &written))
            *why = tr("The script is busy.");
        else if (!written)
            *why = tr("Cannot write %1.").arg(script->getBaseFile());
    } else {
        written = ZqEVScript::saveScriptFile(ui.cbFile->itemData(i).toString(), text, why);
    }
    if (written)
        p->setEdited(false);
    return written;
}

void ZqEditScript::saveCurrent()
{
    const int i = ui.stackedWidget->currentIndex();
    if (!runsOrSavedAnyway({i}))
        return;
    QString why;
    if (!savePage(i, &why))
        warnNotWritten({caption(i)}, why);
}

QStringList ZqEditScript::saveAll(QString *why)
{
    QStringList failed;
    for (int i = 0; i < pageCount(); ++i) {
        QString reason;
        if (page(i)->edited() && !savePage(i, &reason)) {
            failed << caption(i);
            *why += (why->isEmpty() ? QString() : QStringLiteral("\n")) + reason;
        }
    }
    return failed;
}

// A text that cannot run is written only when the operator says so: loaded,
// it leaves the machine without any of that script (its M-codes, buttons,
// events). Each page is named with the line where it fails; refused, the
// first is shown at that line and nothing is written.
bool ZqEditScript::runsOrSavedAnyway(const QList<int> &pages)
{
    QStringList failures;
    int first = -1;
    int firstLine = 0;
    for (int i : pages) {
        const ZqFileProblem problem = ZqEVScript::checkScript(page(i)->toPlainText());
        if (!problem.isDamaged())
            continue;
        failures << tr("%1, line %2: %3").arg(caption(i)).arg(problem.line).arg(problem.reason);
        if (first < 0) {
            first = i;
            firstLine = problem.line;
        }
    }
    if (failures.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Script error"),
                    failures.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                        + tr("A script saved so does not run. The file keeps what it holds unless you save anyway."),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton *anyway = box.addButton(tr("Save anyway"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(tr("Cancel"), QMessageBox::RejectRole));
    box.exec();
    if (box.clickedButton() == anyway)
        return true;
    showLine(first, firstLine);
    return false;
}

// Line counted from 1, as the engine counts.
void ZqEditScript::showLine(int i, int line)
{
    ui.cbFile->setCurrentIndex(i);
    showPage(i);
    ZqTextEditScript *shown = page(i);
    QTextCursor cursor(shown->document()->findBlockByNumber(line - 1));
    shown->setTextCursor(cursor);
    shown->centerCursor();
    shown->setFocus();
}

void ZqEditScript::warnNotWritten(const QStringList &captions, const QString &why)
{
    ZqPlainBox::ask(this, QMessageBox::Warning, tr("Not saved"),
                    tr("Not written: %1").arg(captions.join(QStringLiteral(", ")))
                        + (why.isEmpty() ? QString() : QStringLiteral("\n") + why));
}

namespace {
QString samePath(const QString &path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}
} // namespace

int ZqEditScript::pageOf(const QString &path) const
{
    const QString wanted = samePath(path);
    for (int i = 0; i < ui.cbFile->count(); ++i)
        if (samePath(ui.cbFile->itemData(i).toString()) == wanted)
            return i;
    return -1;
}

// A file already open, the base script's included, is shown on its page:
// two pages of one file would each save over the other's edits.
void ZqEditScript::loadFiles()
{
    const QStringList chosen = QFileDialog::getOpenFileNames(this, tr("load file"));
    for (const QString &path : chosen) {
        int i = pageOf(path);
        if (i < 0) {
            addPage(QFileInfo(path).fileName(), path, ZqEVScript::loadScriptFile(path));
            i = pageCount() - 1;
        }
        ui.cbFile->setCurrentIndex(i);
        showPage(i);
    }
    updateEdited();
}

// A copy under another name; the page keeps its own file and mark. Not
// over a file open on another page, whose next save would drop the copy.
void ZqEditScript::saveAs()
{
    const QString name = QFileDialog::getSaveFileName(this, tr("save file as..."));
    if (name.isEmpty())
        return;
    const int open = pageOf(name);
    if (open >= 0 && open != ui.stackedWidget->currentIndex()) {
        warnNotWritten({QFileInfo(name).fileName()},
                       tr("The file is open on the page %1: save it there.").arg(caption(open)));
        return;
    }
    if (!runsOrSavedAnyway({ui.stackedWidget->currentIndex()}))
        return;
    QString why;
    if (!ZqEVScript::saveScriptFile(name, currentPage()->toPlainText(), &why))
        warnNotWritten({QFileInfo(name).fileName()}, why);
}

void ZqEditScript::reloadPage()
{
    const int i = ui.stackedWidget->currentIndex();
    ZqTextEditScript *p = page(i);
    const QTextCursor cursor = p->textCursor();
    p->setEdited(false);
    {
        const QSignalBlocker block(p);
        p->setPlainText(i == 0 ? script->getBaseCode() : ZqEVScript::loadScriptFile(ui.cbFile->itemData(i).toString()));
    }
    p->setTextCursor(cursor);
}

void ZqEditScript::showReadme()
{
    QMessageBox::information(this, tr("Welcome script editor:"),
                             tr("<b>key(Ctrl+Space) - show dialog to insert data:</font></b><li>obj - object</li>"
                                "<li>fun - function</li><li>var - variable</li><li>pro - property</li>"
                                "<li>wek - default function</li></ol>"));
}

void ZqEditScript::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        ui.findLine->setFocus();
        ui.findLine->setEditText(currentPage()->textCursor().selectedText());
    } else if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier) {
        ui.pbFind->click();
    } else if (event->key() == Qt::Key_Escape) {
        close();
    }
    event->accept();
}

// Edited pages are named and may be saved; what could not be written, or
// cannot run and was not saved anyway, keeps the editor open.
void ZqEditScript::reject()
{
    QList<int> edited;
    QStringList captions;
    for (int i = 0; i < pageCount(); ++i) {
        if (page(i)->edited()) {
            edited << i;
            captions << caption(i);
        }
    }
    if (edited.isEmpty()) {
        QDialog::reject();
        return;
    }
    // The title alone may not be shown (a window without a frame): the
    // text asks the question itself.
    QMessageBox box(QMessageBox::Question, tr("Save file?"),
                    tr("Changes not saved: %1").arg(captions.join(QStringLiteral(", "))) + QStringLiteral("\n\n")
                        + tr("Save them before the editor closes? \"No\" closes it without saving them, "
                             "\"Cancel\" goes back to editing."),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton *save = box.addButton(tr("Save all"), QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(tr("No"), QMessageBox::DestructiveRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == no) {
        QDialog::reject();
    } else if (box.clickedButton() == save && runsOrSavedAnyway(edited)) {
        QString why;
        const QStringList failed = saveAll(&why);
        if (failed.isEmpty())
            QDialog::reject();
        else
            warnNotWritten(failed, why);
    }
}
