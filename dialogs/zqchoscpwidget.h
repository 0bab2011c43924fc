#pragma once

#include "ui_zqchoscpwidget.h"
#include "zqmoduleoscp.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

// Chooses what one oscilloscope channel samples, out of the sources the
// controller offers: element kind, element index and data kind. Every change
// goes to the module at once; an unchecked channel samples nothing.
class ZqChOscpWidget : public QWidget
{
    Q_OBJECT

public:
    ZqChOscpWidget(ZqModuleOscp *module, unsigned char channel, QWidget *parent = nullptr);

    bool isChecked() const { return ui.groupBox->isChecked(); }
    double scale() const { return m_scale; }
    void setScale(double scale);

    // The name a data kind of an element kind shows; "no initial" for a kind
    // without names, empty for a number its kind does not name.
    static QString dataName(ZqElement::typeElement kind, int item);

    Ui::ZqChOscpWidget ui;

signals:
    void changedScale(double scale);

private slots:
    void updateIElement();
    void updateElement();
    void updateTypeData();
    void updateSource();

public slots:
    void setSource(QList<ZqSrcChOscp> _src);
    void setColor(QColor color);

private:
    ZqElement::typeElement currentKind() const;

    QPointer<ZqModuleOscp> module;
    unsigned char channel;
    QList<ZqSrcChOscp> sources;
    double m_scale = 1;
};
