#include "zqgmodelwidget.h"

#include "zqgmodel.h"
#include "zqnumbertext.h"
#include "zqrefusedwrites.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
constexpr int frameColumns = 2;
}

ZqGModelWidget::ZqGModelWidget(ZqGModel *model, QWidget *parent) : QDialog(parent), model(model)
{
    ui.setupUi(this);
    createTable();
    ui.lineEdit->setText(model->getStrAxis());
    setModal(true);
    setWindowTitle(QStringLiteral("GModel"));
}

QString ZqGModelWidget::frameText(const ZqFrame &f)
{
    const double values[] = {f.x, f.y, f.z, f.a, f.b, f.c};
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        parts << QString(QLatin1Char("XYZABC"[i])) + QLatin1Char(' ')
                     + QString::number(values[i], 'g', QLocale::FloatingPointShortest);
    return parts.join(QLatin1Char(','));
}

void ZqGModelWidget::createTable()
{
    QTableWidget *table = ui.tableWidget;
    table->clear();
    table->setColumnCount(frameColumns);
    table->setRowCount(ZqGModelData::axisCount);
    table->setHorizontalHeaderLabels(tr("Offset,Direction").split(QLatin1Char(',')));
    table->setVerticalHeaderLabels(QStringLiteral("GX,GY,GZ,GA,GB,GC").split(QLatin1Char(',')));
    const ZqGModelData data = model->getData();
    for (int i = 0; i < ZqGModelData::axisCount; ++i) {
        table->setItem(i, 0, new QTableWidgetItem(frameText(data.axis[i].offset)));
        table->setItem(i, 1, new QTableWidgetItem(frameText(data.axis[i].direction)));
    }
    table->resizeColumnsToContents();
}

// A cell is read only when its text changed; a text that is not three or
// six numbers leaves its frame as it was.
void ZqGModelWidget::saveData()
{
    ZqGModelData data = model->getData();
    data.strAxis = ui.lineEdit->text();
    for (int i = 0; i < ZqGModelData::axisCount; ++i) {
        ZqFrame *frames[frameColumns] = {&data.axis[i].offset, &data.axis[i].direction};
        for (int column = 0; column < frameColumns; ++column) {
            const QString text = ui.tableWidget->item(i, column)->text();
            if (text != frameText(*frames[column]))
                frames[column]->fromString(text);
        }
    }
    model->setData(data);
}

// Each part of a frame text, its axis letter taken off, is one number; an
// empty text or another count of parts leaves the frame as it was.
QString ZqGModelWidget::frameError() const
{
    // "X 1", "x1": the letter before a blank or a number, not the "a" of "abc".
    static const QRegularExpression axisLabel(QStringLiteral(R"(^\s*[XYZABCxyzabc](\s+|(?=[-+.\d])))"));
    const ZqGModelData data = model->getData();
    const QTableWidget *table = ui.tableWidget;
    for (int i = 0; i < ZqGModelData::axisCount; ++i) {
        const ZqFrame frames[frameColumns] = {data.axis[i].offset, data.axis[i].direction};
        for (int column = 0; column < frameColumns; ++column) {
            const QString text = table->item(i, column)->text();
            if (text == frameText(frames[column]) || text.trimmed().isEmpty())
                continue;
            for (QString part : text.split(QLatin1Char(','))) {
                part.remove(axisLabel);
                const QString problem = ZqNumberText::problem(part);
                if (!problem.isEmpty())
                    return table->verticalHeaderItem(i)->text() + QLatin1Char(' ')
                           + table->horizontalHeaderItem(column)->text() + QStringLiteral(": ") + problem;
            }
        }
    }
    return QString();
}

void ZqGModelWidget::accept()
{
    const QString error = frameError();
    if (!error.isEmpty()) {
        ZqRefusedWrites::tell(this, windowTitle(), error + QLatin1Char('\n') + tr("Nothing was written."));
        return;
    }
    saveData();
    QDialog::accept();
}
