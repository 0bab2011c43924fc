/*
 * Builds a modal dialog with one labelled spin box per name and converts between these rows and a
 * comma-separated text of name and number pairs. setNameData has to run before setValueStr,
 * because values go only into rows that already exist. getValueStr then walks the text given last,
 * keeping its order, and rewrites just the pairs whose spin box value has changed.
 */
#include "zqeditpoint.h"

#include "zqtextform.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Positions keep at least 4 decimals; more when the given number has them.
constexpr int minDecimals = 4;
constexpr int maxDecimals = 9;
// Wide enough for any machine coordinate.
constexpr double coordinateLimit = 999999999;

// Counts the digits after the point and keeps the count within 4 to 9: "1.5" gives 4, "0.123456"
// gives 6. With an exponent the digits after the point do not tell the decimals, so the minimum is
// used.
int decimalsOf(const QString &number)
{
    const int point = number.indexOf(QLatin1Char('.'));
    if (point < 0 || number.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return minDecimals;
    return qBound(minDecimals, number.size() - point - 1, maxDecimals);
}

} // namespace

ZqEditPoint::ZqEditPoint()
{
    ui.setupUi(this);
    setWindowTitle(tr("Enter Point"));
    connect(ui.pushButtonCancle, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.pushButtonOk, &QPushButton::clicked, this, &ZqEditPoint::onOk);
    setModal(true);
}

void ZqEditPoint::onOk()
{
    done(QDialog::Accepted);
}

void ZqEditPoint::setNameData(const QString &names)
{
    for (const QString &name : names.split(QLatin1Char(','))) {
        ZqEditPointData r;
        r.label = new QLabel(name, this);
        r.spinBox = new QDoubleSpinBox(this);
        r.spinBox->setDecimals(minDecimals);
        r.spinBox->setRange(-coordinateLimit, coordinateLimit);
        auto *line = new QHBoxLayout;
        line->addWidget(r.label);
        line->addWidget(r.spinBox);
        ui.verticalLayout->addLayout(line);
        rows << r;
    }
}

void ZqEditPoint::setValueStr(const QString &value)
{
    valueText = value;
    for (const QString &pair : value.split(QLatin1Char(','))) {
        const QStringList tokens = pair.split(QLatin1Char(' '));
        const int i = rowIndex(tokens.first());
        // A pair without a row stays in valueText, so getValueStr still returns it unchanged.
        if (i < 0)
            continue;
        ZqEditPointData *r = &rows[i];
        r->given = tokens.last();
        r->spinBox->setDecimals(decimalsOf(r->given));
        r->spinBox->setValue(r->given.toDouble());
        // Read back after the spin box has rounded the number, so a row left alone compares equal
        // even when it was given more than 9 decimals.
        r->shown = r->spinBox->value();
    }
}

int ZqEditPoint::rowIndex(const QString &name) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].label->text() == name)
            return i;
    return -1;
}

QString ZqEditPoint::getValueStr() const
{
    QStringList pairs = valueText.split(QLatin1Char(','));
    for (QString &pair : pairs) {
        const QString name = pair.split(QLatin1Char(' ')).first();
        const int i = rowIndex(name);
        // A row the operator left alone gives back the pair as it came.
        if (i < 0 || rows[i].spinBox->value() == rows[i].shown)
            continue;
        const QDoubleSpinBox *spin = rows[i].spinBox;
        pair = name + QLatin1Char(' ') + ZqTextForm::fixed(spin->value(), spin->decimals());
    }
    return pairs.join(QLatin1Char(','));
}
