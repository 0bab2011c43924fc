// DIALOG: the keyed form that scripts build field by field and show.
#include "zqdialogscript.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "zqdialogbuttonbox.h"
#include "zqdoublespinbox.h"
#include "zqlogpanels.h"

namespace {
// Keys in a field's data map, shared by the adders, setToolTip and addField.
const QString kText = QStringLiteral("text");
const QString kToolTip = QStringLiteral("toolTip");

// A row of the form: a label with the field's text, then the field.
QHBoxLayout *labelledRow(const QString &text, QWidget *field)
{
    // Row and label are created without a parent; they get their owner when the caller adds the
    // row to the form's layout.
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(text));
    // Radio groups pass no field and add their buttons to the returned row themselves.
    if (field)
        row->addWidget(field);
    return row;
}
}

// Drops the fields alone: font scale, separator, image folder and the last answers carry over to
// the next form.
void ZqDialogScript::clear()
{
    inputList.clear();
}

// Returns the first match, as a pointer into inputList that holds only until the list is changed.
// Labels and images have an empty key, so searching for an empty key finds them.
const ZqDialogScript::InputData *ZqDialogScript::find(const QString &key) const
{
    for (const InputData &field : inputList) {
        if (field.key == key)
            return &field;
    }
    return nullptr;
}

bool ZqDialogScript::containsData(const QString &key) const
{
    return find(key) != nullptr;
}

// Refuses a key that is already in the list and leaves the earlier field as it was. The adder's
// name serves the log line alone.
bool ZqDialogScript::addKeyed(const char *adder, InputData::Type type, const QString &key, const QVariantMap &data)
{
    if (containsData(key)) {
        qCDebug(lcPanels) << (QByteArray("ZqDialogScript::") + adder + " contains ").constData() << key
                          << "already add";
        return false;
    }
    inputList.append({type, key, data});
    return true;
}

bool ZqDialogScript::addEnterNum(const QString &key, const QString &text, double defNum, int decimals, double min,
                                 double max)
{
    // The value is kept twice: show() starts the widget from "defNumber" and writes the operator's
    // entry to "number", which getData reads. Both start equal, so getData answers the default
    // until a form has been shown. Check, radio and combo fields work the same way.
    return addKeyed("addEnterNum", InputData::typeNum, key,
                    {{kText, text}, {QStringLiteral("number"), defNum}, {QStringLiteral("defNumber"), defNum},
                     {QStringLiteral("decimal"), decimals}, {QStringLiteral("minNumber"), min},
                     {QStringLiteral("maxNumber"), max}});
}

bool ZqDialogScript::addCheckBox(const QString &key, const QString &text, bool defCh)
{
    return addKeyed("addCheckBox", InputData::typeCheck, key,
                    {{kText, text}, {QStringLiteral("checked"), defCh}, {QStringLiteral("defChecked"), defCh}});
}

bool ZqDialogScript::addRadioBox(const QString &key, const QString &text, const QString &radios, int defIndex,
                                 bool vertical)
{
    return addKeyed("addRadioBox", InputData::typeRadio, key,
                    {{kText, text}, {QStringLiteral("radioList"), radios}, {QStringLiteral("index"), defIndex},
                     {QStringLiteral("defIndex"), defIndex}, {QStringLiteral("vertical"), vertical}});
}

bool ZqDialogScript::addComboBox(const QString &key, const QString &text, const QString &list, int defIndex)
{
    return addKeyed("addComboBox", InputData::typeCombo, key,
                    {{kText, text}, {QStringLiteral("comboList"), list}, {QStringLiteral("index"), defIndex},
                     {QStringLiteral("defIndex"), defIndex}});
}

void ZqDialogScript::addLabelBox(const QString &text)
{
    inputList.append({InputData::typeLabel, QString(), {{kText, text}}});
}

void ZqDialogScript::addImageBox(const QString &file)
{
    // The two are joined as they stand, so the separator has to be part of one of them: "/img" and
    // "/a.png" give "/img/a.png".
    addImageBoxFile(imageFolder + file);
}

void ZqDialogScript::addImageBoxFile(const QString &file)
{
    // Just the name is kept here; the picture is read from disk each time the form is built.
    inputList.append({InputData::typeImage, QString(), {{QStringLiteral("file"), file}}});
}

bool ZqDialogScript::addEnterStr(const QString &key, const QString &text, const QString &defString)
{
    inputList.append({InputData::typeString, key, {{kText, text}, {QStringLiteral("defString"), defString}}});
    return true;
}

// Changes the first field with this key and replaces an earlier tip. The tip is read while a form
// is being built, so it shows from the next show() on.
bool ZqDialogScript::setToolTip(const QString &key, const QString &toolTip)
{
    for (InputData &field : inputList) {
        if (field.key == key) {
            field.data.insert(kToolTip, toolTip);
            return true;
        }
    }
    return false;
}

// A radio group answers a list of one index; labels and images nothing.
QVariant ZqDialogScript::getData(const QString &key) const
{
    const InputData *field = find(key);
    if (!field)
        return QVariant();
    // Answers the current value that storeField writes, not the default the form starts from.
    switch (field->type) {
    case InputData::typeNum: return field->data.value(QStringLiteral("number"));
    case InputData::typeCheck: return field->data.value(QStringLiteral("checked"));
    case InputData::typeRadio: return QVariantList{field->data.value(QStringLiteral("index"))};
    case InputData::typeCombo: return field->data.value(QStringLiteral("index"));
    case InputData::typeString: return field->data.value(QStringLiteral("string"));
    default: return QVariant();
    }
}

// Adds the row of one field to the form; a field that holds a value enters
// `widgets` under its key (a later field of the same key wins).
void ZqDialogScript::addField(QDialog *form, QVBoxLayout *layout, const InputData &field,
                              QMap<QString, QObject *> &widgets) const
{
    const QString toolTip = field.data.value(kToolTip).toString();
    const QString text = field.data.value(kText).toString();
    // A name the field lacks gives an invalid QVariant, which converts to 0, false or an empty
    // string.
    const auto value = [&field](const char *name) { return field.data.value(QLatin1String(name)); };
    switch (field.type) {
    case InputData::typeNum: {
        auto *spin = new ZqDoubleSpinBox;
        spin->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::MinimumExpanding);
        spin->setToolTip(toolTip);
        // Range and decimals come before the value, because the spin box bounds and rounds a value
        // as it is set: 1.234 set while it still had two decimals would stay 1.23.
        spin->setRange(value("minNumber").toDouble(), value("maxNumber").toDouble());
        spin->setDecimals(value("decimal").toInt());
        spin->setValue(value("defNumber").toDouble());
        layout->addLayout(labelledRow(text, spin));
        widgets.insert(field.key, spin);
        break;
    }
    case InputData::typeCheck: {
        auto *check = new QCheckBox;
        check->setToolTip(toolTip);
        check->setChecked(value("defChecked").toBool());
        layout->addLayout(labelledRow(text, check));
        widgets.insert(field.key, check);
        break;
    }
    case InputData::typeRadio: {
        // In a row beside the label, or in a column next to it.
        auto *group = new QButtonGroup(form);
        group->setExclusive(true);
        const bool vertical = value("vertical").toBool();
        QHBoxLayout *row = labelledRow(text, nullptr);
        QBoxLayout *buttons = row;
        if (!vertical) {
            buttons = new QVBoxLayout;
            row->addLayout(buttons);
        }
        const QStringList items = value("radioList").toString().split(QLatin1Char(','));
        const QVariant defIndex = value("defIndex");
        for (int i = 0; i < items.size(); ++i) {
            auto *radio = new QRadioButton(items.at(i));
            radio->setToolTip(toolTip);
            // The id is the position in the list, so checkedId() later gives the index directly:
            // for "a,b,c" with b chosen it is 1, and with nothing chosen -1.
            group->addButton(radio, i);
            // An index outside the list checks no button, so the group can end without a choice.
            radio->setChecked(defIndex.isValid() && defIndex.toInt() == i);
            buttons->addWidget(radio);
        }
        layout->addLayout(row);
        // A QButtonGroup is not a widget, which is why the map holds QObject pointers.
        widgets.insert(field.key, group);
        break;
    }
    case InputData::typeCombo: {
        auto *combo = new QComboBox;
        combo->setToolTip(toolTip);
        // The entries must be there before the index is set, since an empty box has nothing to
        // select.
        combo->addItems(value("comboList").toString().split(QLatin1Char(',')));
        combo->setCurrentIndex(value("defIndex").toInt());
        layout->addLayout(labelledRow(text, combo));
        widgets.insert(field.key, combo);
        break;
    }
    case InputData::typeLabel: {
        auto *label = new QLabel(text);
        label->setToolTip(toolTip);
        layout->addWidget(label);
        break;
    }
    case InputData::typeString: {
        auto *edit = new QLineEdit(value("defString").toString());
        edit->setToolTip(toolTip);
        layout->addLayout(labelledRow(text, edit));
        widgets.insert(field.key, edit);
        break;
    }
    case InputData::typeImage: {
        auto *image = new QLabel;
        image->setToolTip(toolTip);
        // A file that cannot be loaded gives a null pixmap, so the form still opens, with nothing
        // to see in this row.
        image->setPixmap(QPixmap(value("file").toString()));
        layout->addWidget(image);
        break;
    }
    default:
        break;
    }
}

// What the operator left in a field's widget; nothing from a widget of
// another kind (two fields may share a key through addEnterStr).
void ZqDialogScript::storeField(InputData &field, QObject *widget)
{
    // The cast decides whether anything is stored. If a number field and a later text field share
    // a key, the map holds the line edit: the text field takes its text, and the number field
    // keeps the value it had.
    switch (field.type) {
    case InputData::typeNum:
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget))
            field.data.insert(QStringLiteral("number"), spin->value());
        break;
    case InputData::typeCheck:
        if (auto *check = qobject_cast<QCheckBox *>(widget))
            field.data.insert(QStringLiteral("checked"), check->isChecked());
        break;
    case InputData::typeRadio:
        if (auto *group = qobject_cast<QButtonGroup *>(widget))
            field.data.insert(QStringLiteral("index"), group->checkedId());
        break;
    case InputData::typeCombo:
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            field.data.insert(QStringLiteral("index"), combo->currentIndex());
        break;
    case InputData::typeString:
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            field.data.insert(QStringLiteral("string"), edit->text());
        break;
    default:
        break;
    }
}

// The form starts from the defaults every time; its values stay after it
// ends, also when it was cancelled. The answer is the clicked button's
// position, -1 when none was clicked (Escape).
int ZqDialogScript::show(const QString &strButtons, int defIndex, bool vertical)
{
    // The form lives on the stack and owns the widgets built below, so they are gone when this
    // method returns.
    QDialog form(dialogParent);
    form.setModal(true);
    form.setWindowFlag(Qt::FramelessWindowHint);
    scale(&form);
    auto *layout = new QVBoxLayout(&form);
    QMap<QString, QObject *> widgets;
    // Rows appear in the order the script added the fields. qAsConst keeps the loop from detaching
    // the implicitly shared list.
    for (const InputData &field : qAsConst(inputList))
        addField(&form, layout, field, widgets);

    auto *box = new ZqDialogButtonBox(&form);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (vertical)
        box->setOrientation(Qt::Vertical);
    if (strButtons.isEmpty()) {
        // The order fixes the answers: Cancel is position 0 and Ok position 1, wherever the
        // platform's style places them on screen.
        box->buttonList << box->addButton(QDialogButtonBox::Cancel) << box->addButton(QDialogButtonBox::Ok);
    } else {
        // Each button has the accept role, so a click on any of them ends the form, and the
        // position tells them apart: "Save,Skip,Stop" answers 0, 1 or 2. Empty parts are kept and
        // count as positions too.
        for (const QString &text : strButtons.split(split, Qt::KeepEmptyParts, Qt::CaseSensitive))
            box->buttonList << box->addButton(text, QDialogButtonBox::AcceptRole);
    }
    // An index outside the list sets no focus; without the check at() would be called out of
    // range.
    if (defIndex >= 0 && defIndex < box->buttonList.size())
        box->buttonList.at(defIndex)->setFocus(Qt::OtherFocusReason);
    connect(box, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    layout->addWidget(box);
    // The result of exec() is not used, because it cannot tell which of several accepting buttons
    // was clicked.
    form.exec();

    const int result = box->clickedIndex();
    // For the standard pair this is true for Ok alone; Cancel gives 0 and Escape -1.
    okFlag = result == 1;
    // Has to happen before the return, while the widgets still exist. A label or image finds no
    // widget of its own, and storeField ignores its type.
    for (InputData &field : inputList)
        storeField(field, widgets.value(field.key));
    return result;
}
