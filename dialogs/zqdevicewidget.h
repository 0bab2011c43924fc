#pragma once

#include "ui_zqdevicewidget.h"
#include "zqdeviceinfo.h"

#include <QDialog>

#include <functional>

// Lists the controllers that discovery finds, followed by the configured
// one, and lets the operator pick one; applies nothing itself. Discovery
// processes events for a few seconds: while it runs "update" and OK are
// off and a second discovery is not started inside the first.
class ZqDeviceWidget : public QDialog
{
    Q_OBJECT

public:
    using Discovery = std::function<QList<ZqDeviceInfo>()>;

    explicit ZqDeviceWidget(ZqDeviceInfo info, QWidget *parent = nullptr, Discovery discovery = {});

    // Empty (no name) when the list holds no controller.
    ZqDeviceInfo getDeviceInfo() const;
    bool isDiscovering() const { return discovering; }
    static QString entryText(const ZqDeviceInfo &info);

    Ui::ZqDeviceWidget ui;

public slots:
    void setLabel(const QString &txt) { ui.label->setText(txt); }

private slots:
    void updateList();
    void on_buttonBox_accepted() { done(Accepted); }
    void on_buttonBox_rejected() { done(Rejected); }

private:
    void setDiscovering(bool on);

    ZqDeviceInfo current;
    QList<ZqDeviceInfo> devices;
    Discovery discover;
    bool discovering = false;
};
