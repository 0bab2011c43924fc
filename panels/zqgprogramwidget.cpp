#include "zqgprogramwidget.h"

#include "ui_zqgprogramwidget.h"
#include "zqgcodesh.h"
#include "zqgprogram.h"
#include "zqgprogramlistmodel.h"
#include "zqlogpanels.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>

ZqGProgramWidget::ZqGProgramWidget(ZqGProgram *p, QWidget *parent)
    : QWidget(parent), ui(new Ui::ZqGProgramWidget), program(p)
{
    Q_INIT_RESOURCE(panels);
    ui->setupUi(this);
    // The file name is shown as written, never taken for markup.
    ui->labelName->setTextFormat(Qt::PlainText);
    listModel = new ZqGProgramListModel(program, this);

    // The whole view waits while the program builds its line index.
    connect(program, &ZqGProgram::changedReadyIndexData, this, &QWidget::setEnabled);
    connect(ui->textProgram, &QPlainTextEdit::cursorPositionChanged, this,
            &ZqGProgramWidget::onChangedPositionTextProgram);
    connect(ui->textProgram, &QPlainTextEdit::textChanged, this, &ZqGProgramWidget::onChangedTextProgram);

    ui->listProgram->setModel(listModel);
    ui->listProgram->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui->listProgram->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ui->listProgram->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ZqGProgramWidget::onChangedPositionListProgram);

    ui->progressBar->hide();
    ui->sbPosition->setKeyboardTracking(false);
    connect(ui->sbPosition, qOverload<int>(&QSpinBox::valueChanged), ui->pbToLine, &QPushButton::click);
    connect(ui->pbToLine, &QPushButton::clicked, this, &ZqGProgramWidget::goToTypedLine);

    connect(program, &ZqGProgram::changedProgram, this, &ZqGProgramWidget::loadTextProgram);
    connect(program, &ZqGProgram::changedShowProgress, ui->progressBar, &QProgressBar::setValue);

    connect(ui->pbAccept, &QPushButton::clicked, this, &ZqGProgramWidget::onAccept);
    connect(ui->pbBackup, &QPushButton::clicked, this, &ZqGProgramWidget::onBackup);
    connect(ui->pbReload, &QToolButton::clicked, this, &ZqGProgramWidget::onReload);
    connect(ui->pbOpenFile, &QToolButton::clicked, this, &ZqGProgramWidget::onOpenFile);
    connect(ui->pbTrack, &QToolButton::toggled, this, &ZqGProgramWidget::setTrack);
    connect(ui->pbClear, &QPushButton::clicked, program, &ZqGProgram::clear);

    connect(this, &ZqGProgramWidget::changed, ui->pbAccept, &QWidget::setEnabled);
    connect(this, &ZqGProgramWidget::changed, ui->pbBackup, &QWidget::setEnabled);
    // Nothing is edited yet: saving now would write the placeholder text.
    setEdited(false);

    ui->textProgram->setEnabled(false);
    new ZqGCodeSH(ui->textProgram->document());

    ui->listProgram->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->listProgram, &QWidget::customContextMenuRequested, this,
            &ZqGProgramWidget::showContextMenuListProgram);
    connect(program, &ZqGProgram::changedLastMovElement, this, &ZqGProgramWidget::updateTrack);
}

ZqGProgramWidget::~ZqGProgramWidget()
{
    delete ui;
}

bool ZqGProgramWidget::onTextPage() const
{
    return ui->stackedWidget->currentIndex() == textPage;
}

void ZqGProgramWidget::setEdited(bool on)
{
    edited = on;
    program->setEditedInView(on);
    emit changed(on);
}

ZqGProgramWidget::Settle ZqGProgramWidget::askAboutEdits(const QString &question, const QString &acceptText,
                                                         const QString &discardText)
{
    QMessageBox box(QMessageBox::Question, tr("Confirmation:"), question, QMessageBox::NoButton, this);
    const QPushButton *accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    const QPushButton *discard = box.addButton(discardText, QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    if (box.clickedButton() == accept)
        return Settle::Accept;
    return box.clickedButton() == discard ? Settle::Discard : Settle::Cancel;
}

// A start runs the text shown: edits not accepted are accepted (saved, and
// the program loaded again) or discarded first, or the start is cancelled.
// False when it is cancelled or the save failed.
bool ZqGProgramWidget::settleEditsForRun()
{
    if (!edited)
        return true;
    switch (askAboutEdits(tr("The program has edits that are not accepted. Accept them and run the program as "
                             "edited, discard them and run it as it was saved, or cancel the start?"),
                          tr("Accept and run"), tr("Discard and run"))) {
    case Settle::Accept:
        // The program's own report of a failed save says why.
        if (!saveTextProgram())
            return false;
        setEdited(false);
        return true;
    case Settle::Discard: onBackup(); return true;
    default: return false;
    }
}

// Before the window closes or another program is loaded over the edits:
// they are saved, or left to go with what replaces them, or what was asked
// for is cancelled and the edits stay. False when cancelled or the save
// failed.
bool ZqGProgramWidget::settleEditsBeforeLeaving(const QString &question)
{
    if (!edited)
        return true;
    switch (askAboutEdits(question, tr("Save"), tr("Discard"))) {
    case Settle::Accept:
        if (!saveTextProgram())
            return false;
        setEdited(false);
        return true;
    case Settle::Discard: return true;
    default: return false;
    }
}

void ZqGProgramWidget::loadTextProgram()
{
    const int count = program->getElementCount();
    qCDebug(lcPanels) << "loadTextProgram" << count;
    const QString name = program->getFileName();
    ui->labelName->setText(tr("name: ") + QFileInfo(name).completeBaseName());
    ui->labelName->setToolTip(name.isEmpty() ? QString() : Qt::convertFromPlainText(name, Qt::WhiteSpaceNoWrap));
    const bool sameFile = name == shownFileName;
    shownFileName = name;

    if (count > maxTextLines) {
        ui->stackedWidget->setCurrentIndex(listPage);
    } else {
        const int position = ui->textProgram->textCursor().position();
        const QString text = program->getProgramStr();
        ui->stackedWidget->setCurrentIndex(textPage);
        ui->textProgram->setEnabled(true);
        showing = true;
        ui->textProgram->setPlainText(text);
        if (sameFile) {
            QTextCursor cursor = ui->textProgram->textCursor();
            cursor.setPosition(std::min(position, ui->textProgram->document()->characterCount() - 1));
            ui->textProgram->setTextCursor(cursor);
        }
        showing = false;
    }
    ui->sbPosition->setRange(0, count);
    setEdited(false);
}

void ZqGProgramWidget::onChangedTextProgram()
{
    qCDebug(lcPanels) << "onChangedTextProgram";
    if (!showing && ui->textProgram->isEnabled() && !edited)
        setEdited(true);
}

void ZqGProgramWidget::onAccept()
{
    if (QMessageBox::question(this, tr("Confirmation:"), tr("save program?"), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // A failed save was reported by the program; the edits stay for another try.
    if (saveTextProgram())
        setEdited(false);
}

// The program writes the text over its file and loads it again, which shows
// it anew.
bool ZqGProgramWidget::saveTextProgram()
{
    return program->setTextProgram(ui->textProgram->document()->toPlainText());
}

// Shows the program again: the edits are dropped.
void ZqGProgramWidget::onBackup()
{
    loadTextProgram();
}

void ZqGProgramWidget::onReload()
{
    program->loadFile(program->getFileName(), true);
}

void ZqGProgramWidget::onOpenFile()
{
    emit pressOpenFile();
}

void ZqGProgramWidget::onUpdate()
{
    program->updateShowTraj();
}

void ZqGProgramWidget::setEditDisabled(bool disabled)
{
    ui->pbAccept->setEnabled(!disabled && edited);
    ui->pbBackup->setEnabled(!disabled && edited);
    ui->pbReload->setEnabled(!disabled);
    ui->pbClear->setEnabled(!disabled);
    ui->textProgram->setReadOnly(disabled);
}

// Where a line begins in the shown text: the working copy has one character
// a byte and no carriage returns, so its offsets are text positions.
int ZqGProgramWidget::lineStart(int line) const
{
    const int end = ui->textProgram->document()->characterCount() - 1;
    if (line == 0)
        return 0;
    const ZqLineIndex index = program->getLineIndex();
    if (line > index.size())
        return end;
    return int(std::min<qint64>(index.endOffset(line - 1), end));
}

void ZqGProgramWidget::setEditElement(int iElement)
{
    if (iElement < 0 || iElement > program->getElementCount())
        return;
    if (!onTextPage()) {
        const QModelIndex index = listModel->index(iElement, 0);
        ui->listProgram->setCurrentIndex(index);
        ui->listProgram->scrollTo(index, QAbstractItemView::PositionAtCenter);
        return;
    }
    // While edited, the offsets describe the saved text only.
    if (edited)
        return;
    QTextCursor cursor = ui->textProgram->textCursor();
    cursor.setPosition(lineStart(iElement));
    ui->textProgram->setTextCursor(cursor);
    ui->textProgram->centerCursor();
}

void ZqGProgramWidget::goToTypedLine()
{
    const int line = ui->sbPosition->value();
    setEditElement(line);
    emit changedEditElement(line);
}

void ZqGProgramWidget::onChangedPositionTextProgram()
{
    if (edited || showing)
        return;
    const qint64 position = ui->textProgram->textCursor().position();
    const ZqLineIndex index = program->getLineIndex();
    const int line = index.lineAt(position);
    // Past the last line's end (the very end of the text) no line is chosen.
    if (line < index.size())
        emit changedEditElement(line);
}

void ZqGProgramWidget::onChangedPositionListProgram(const QModelIndex &current, const QModelIndex &)
{
    if (current.isValid())
        emit changedEditElement(current.row());
}

void ZqGProgramWidget::setTrack(bool en)
{
    track = en;
}

// Follows the running program: only while tracking is on and the editor is
// read-only, which the machine's run state sets.
void ZqGProgramWidget::updateTrack()
{
    if (!track || !ui->textProgram->isReadOnly())
        return;
    const int line = int(program->getLastMovElement());
    if (line == lastTrackedLine)
        return;
    lastTrackedLine = line;
    setEditElement(line);
    if (onTextPage())
        ui->textProgram->centerCursor();
    else
        ui->listProgram->scrollTo(ui->listProgram->currentIndex(), QAbstractItemView::PositionAtCenter);
    // A new value clicks pbToLine, which tells the 3D view as well.
    ui->sbPosition->setValue(line);
}

void ZqGProgramWidget::showContextMenuListProgram(const QPoint &pos)
{
    QMenu menu;
    menu.addAction(tr("copy"), this, &ZqGProgramWidget::copyTextListProgram);
    // The view reports the position in its viewport's coordinates.
    menu.exec(ui->listProgram->viewport()->mapToGlobal(pos));
}

void ZqGProgramWidget::copyTextListProgram()
{
    QApplication::clipboard()->setText(ui->listProgram->currentIndex().data().toString());
}
