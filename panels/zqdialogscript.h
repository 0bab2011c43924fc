#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QDialog;
class QVBoxLayout;
class QWidget;

// The script object DIALOG of the machine script: modal messages,
// questions, number, text and file entries, and a keyed form built field by
// field. Every call runs its dialog modally on the GUI thread, where the
// machine script is evaluated, and returns the operator's answer; isOk()
// tells how the last one ended.
class ZqDialogScript : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)

public:
    // One field of the form.
    struct InputData
    {
        enum Type { typeNum = 1, typeCheck, typeRadio, typeCombo, typeLabel, typeString, typeImage };

        int type = 0;
        QString key; // empty for labels and images
        QVariantMap data;
    };

    static constexpr double defMin = -100000;
    static constexpr double defMax = 100000;

    explicit ZqDialogScript(QWidget *parent);

    int getHideMethodCount() const { return hideMethodCount; }
    void setWidgetEventFilter(QWidget *w);
    // Put in front of the names addImageBox is given.
    void setImageFolder(const QString &folder) { imageFolder = folder; }
    QString getImageFolder() const { return imageFolder; }
    const QList<InputData> &getInputList() const { return inputList; }

public slots:
    // Ends a running message, question or entry as a request to close its window would.
    void close();

public:
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool addEnterNum(const QString &key, const QString &text, double defNum, int decimals = 0,
                                 double min = defMin, double max = defMax);
    Q_INVOKABLE bool addCheckBox(const QString &key, const QString &text, bool defCh = false);
    Q_INVOKABLE bool addRadioBox(const QString &key, const QString &text, const QString &radios, int defIndex = 0,
                                 bool vertical = false);
    Q_INVOKABLE bool addComboBox(const QString &key, const QString &text, const QString &list, int defIndex = 0);
    Q_INVOKABLE void addLabelBox(const QString &text);
    Q_INVOKABLE void addImageBox(const QString &file);
    Q_INVOKABLE void addImageBoxFile(const QString &file);
    Q_INVOKABLE bool addEnterStr(const QString &key, const QString &text, const QString &defString);
    Q_INVOKABLE bool setToolTip(const QString &key, const QString &toolTip);
    Q_INVOKABLE QVariant getData(const QString &key) const;
    Q_INVOKABLE bool containsData(const QString &key) const;
    Q_INVOKABLE int show(const QString &strButtons = QString(), int defIndex = 0, bool vertical = false);
    Q_INVOKABLE double getNum() const { return lastNum; }
    Q_INVOKABLE QString getString() const { return lastString; }
    Q_INVOKABLE void setScaleFont(double scale);
    Q_INVOKABLE int question(const QString &txt, const QString &strButtons = QString());
    Q_INVOKABLE int message(const QString &txt);
    Q_INVOKABLE double enterNum(const QString &txt, double defNum = 0, int decimals = 0);
    Q_INVOKABLE QString enterString(const QString &txt, const QString &defStr);
    Q_INVOKABLE QString enterSaveFile(const QString &txt, const QString &lastFile = QString(),
                                      const QString &mask = QStringLiteral("(*.*)"));
    Q_INVOKABLE QString enterLoadFile(const QString &txt, const QString &lastFile = QString(),
                                      const QString &mask = QStringLiteral("(*.*)"));
    Q_INVOKABLE int isOk() const { return okFlag ? 1 : 0; }
    Q_INVOKABLE int isCancel() const { return okFlag ? 0 : 1; }
    Q_INVOKABLE int isShow() const { return 0; }
    Q_INVOKABLE void setSplit(const QString &split = QStringLiteral(","));

private:
    bool addKeyed(const char *adder, InputData::Type type, const QString &key, const QVariantMap &data);
    const InputData *find(const QString &key) const;
    void scale(QWidget *dialog) const;
    int run(QDialog *dialog);
    void addField(QDialog *form, QVBoxLayout *layout, const InputData &field,
                  QMap<QString, QObject *> &widgets) const;
    static void storeField(InputData &field, QObject *widget);

    QList<InputData> inputList;
    QString imageFolder;
    QPointer<QWidget> filterWidget;
    int hideMethodCount;
    bool okFlag = false;
    double scaleFont = 1.5;
    double lastNum = 0;
    QString lastString;
    QWidget *dialogParent;
    QString split = QStringLiteral(",");
    QPointer<QDialog> running; // the dialog close() ends
};
