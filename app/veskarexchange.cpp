// Coordinate systems, the tool table and the program in and out of files
// the operator chooses.

#include "veskar.h"

#include "zqdamagedfile.h"
#include "zqfilewriter.h"
#include "zqgcode.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqgprogramwidget.h"
#include "zqlogapp.h"
#include "zqpaths.h"
#include "zqscxmlfile.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

namespace {
const char scFilter[] = "CS (*.csv);;sc (*.scxml)";
const char toolsFilter[] = "Tools (*.csv);;all type(*.*)";
QString toolsFile()
{
    return ZqPaths::configFile(QStringLiteral("tools.csv"));
}
} // namespace

// Nothing queued for or held in the planner, no automatic operation, no pause.
bool Veskar::machineActive() const
{
    return machine->isBusy() || machine->isAuto() || machine->isPause();
}

void Veskar::reportWriteFailure(const QString &file, const QString &why)
{
    emit sendMessage(tr("Error save file %1: %2").arg(file, why));
}

// A file that did not read whole changes nothing; the operator hears why.
void Veskar::reportReadProblem(const QString &file, bool read, const ZqFileProblem &problem)
{
    if (problem.isDamaged() && problem.line > 0)
        emit sendMessage(tr("Error read file %1, line %2: %3; nothing of it is taken")
                             .arg(file)
                             .arg(problem.line)
                             .arg(problem.reason));
    else if (problem.isDamaged())
        emit sendMessage(tr("Error read file %1: %2; nothing of it is taken").arg(file, problem.reason));
    else if (!read)
        emit sendMessage(tr("Error read file %1: the file cannot be opened").arg(file));
}

// The suffix decides the form, in capitals or not; a name with neither
// form's suffix is not saved, and the operator hears why.
void Veskar::onSaveSC()
{
    if (lastSCFile.isEmpty())
        lastSCFile = ZqPaths::programDir();
    const QString name = QFileDialog::getSaveFileName(this, tr("Save coordinates"), lastSCFile, QLatin1String(scFilter));
    if (name.isEmpty())
        return;
    const QString suffix = QFileInfo(name).suffix().toLower();
    QString why;
    if (suffix == QLatin1String("scxml")) {
        lastSCFile = name;
        if (!ZqFileWriter::save(name, ZqSCXmlFile::write(*machine->getGCode()), &why))
            reportWriteFailure(name, why);
    } else if (suffix == QLatin1String("csv")) {
        if (!machine->getGCode()->writeSCFile(name, &why))
            reportWriteFailure(name, why);
    } else {
        reportWriteFailure(name, tr("the name must end in .scxml or .csv"));
    }
}

// Whatever was chosen, the machine keeps its tables in its configuration.
void Veskar::onLoadSC()
{
    if (refusedWhileActive(tr("Load coordinates")))
        return;
    const QString name = QFileDialog::getOpenFileName(this, tr("Download coordinates"), lastSCFile,
                                                      QLatin1String(scFilter));
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("scxml")) {
        lastSCFile = name;
        loadSCXml(name);
    } else if (suffix == QLatin1String("csv")) {
        ZqFileProblem problem;
        reportReadProblem(name, machine->getGCode()->readSCFile(name, &problem), problem);
    } else if (!name.isEmpty()) {
        emit sendMessage(tr("Error read file %1: the name must end in .scxml or .csv").arg(name));
    }
    machine->saveConfig();
}

// A file that does not read whole changes no system; the operator hears why.
void Veskar::loadSCXml(const QString &file)
{
    qCDebug(lcApp) << "load ConfigXML";
    QFile in(file);
    const bool opened = in.open(QIODevice::ReadOnly);
    ZqFileProblem problem;
    if (opened) {
        qCDebug(lcApp) << "open ConfigXML";
        ZqSCXmlFile::read(&in, *machine->getGCode(), &problem);
    }
    reportReadProblem(file, opened, problem);
}

void Veskar::onSaveTools()
{
    if (refusedWhileActive(tr("Save Tools")))
        return;
    const QString name = QFileDialog::getSaveFileName(this, tr("Save Tools"), toolsFile(), QLatin1String(toolsFilter));
    QString why;
    if (!name.isEmpty() && !machine->getGCode()->writeToolFile(name, &why))
        reportWriteFailure(name, why);
}

void Veskar::onLoadTools()
{
    if (refusedWhileActive(tr("Load Tools")))
        return;
    const QString name = QFileDialog::getOpenFileName(this, tr("Load Tools"), toolsFile(), QLatin1String(toolsFilter));
    if (name.isEmpty())
        return;
    ZqFileProblem problem;
    reportReadProblem(name, machine->getGCode()->readToolFile(name, &problem), problem);
}

void Veskar::onSaveAsProgram()
{
    const QString name = QFileDialog::getSaveFileName(this, tr("Save program as"), program->getFileName(),
                                                      tr("g-code (*.ncc *.nc);;all type(*.*)"));
    if (!name.isEmpty())
        program->saveFile(name);
}

void Veskar::onLoadProgram()
{
    if (refusedWhileActive(tr("Load program")))
        return;
    const QString name = QFileDialog::getOpenFileName(this, tr("Load program"), lastProgramFile,
                                                      tr("g-code (*.ncc *.nc *.tap);;all type(*.*)"));
    if (name.isEmpty())
        return;
    if (!settleProgramEdits(tr("The program has edits that are not accepted. Save them before another program "
                               "is loaded, discard them, or cancel the load?")))
        return;
    lastProgramFile = name;
    program->setCentered(true);
    // No line of the new program has run.
    if (loadWithProgress(name))
        program->setLastMovElement(ZqElementTraj());
}

// Edits of the program dock not accepted are saved or discarded first; false
// when the operator cancels (or the save failed), the edits staying.
bool Veskar::settleProgramEdits(const QString &question)
{
    return !programView || programView->settleEditsBeforeLeaving(question);
}

// The program object loads to the end before it returns; the dialog follows.
bool Veskar::loadWithProgress(const QString &file)
{
    QProgressDialog progress(tr("loading file..."), QString(), 0, 100, this);
    progress.setWindowFlag(Qt::WindowCloseButtonHint);
    progress.setWindowModality(Qt::WindowModal);
    connect(program, &ZqGProgram::changedLoadFileLabel, &progress, &QProgressDialog::setLabelText);
    connect(program, &ZqGProgram::changedLoadFileProgress, &progress, &QProgressDialog::setValue);
    progress.show();
    return program->loadFile(file, true);
}
