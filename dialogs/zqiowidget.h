#pragma once

#include <QTabWidget>

class QModelIndex;
class QTableView;
class Taviro;
class ZqAIOPutViewModel;
class ZqElement;
class ZqEncoderViewModel;
class ZqIOPutViewModel;
class ZqIOTableModel;
class ZqOutPWMViewModel;

// The inputs and outputs monitor: one tab per kind of controller I/O, each
// element a row with its live state; a double click on a cell inverts,
// switches, sets or labels the element.
class ZqIOWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit ZqIOWidget(QWidget *parent = nullptr);

    // Creates the models of the modules the device has. Called once, before Init().
    void setDevice(Taviro *device);
    // One tab per model. Called once.
    void Init();

    QTableView *view(const QString &tab) const;

private slots:
    void setDCTableInput(const QModelIndex &index);
    void setDCTableOutput(const QModelIndex &index);
    void setDCTableOutPWM(const QModelIndex &index);
    void setDCTableAInput(const QModelIndex &index);
    void setDCTableAOutput(const QModelIndex &index);
    void setDCTableEncoder(const QModelIndex &index);

private:
    template<class Handler>
    void addTable(ZqIOTableModel *model, const QString &title, Handler handler);
    bool ask(const QString &question, int row, const QString &where = QStringLiteral(" Taviro "));
    // Asks a number: true and `value` set when accepted.
    bool enterNumber(const QString &label, double minimum, double maximum, const QString &suffix, double *value);
    void enterLabel(ZqElement *element);

    ZqIOPutViewModel *inputs = nullptr;
    ZqIOPutViewModel *outputs = nullptr;
    ZqAIOPutViewModel *ainputs = nullptr;
    ZqAIOPutViewModel *aoutputs = nullptr;
    ZqOutPWMViewModel *pwms = nullptr;
    ZqEncoderViewModel *encoders = nullptr;
};
