#pragma once

#include "ui_zqoscpwidget.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QCPGraph;
class ZqChOscpWidget;
class ZqModuleOscp;

// The oscilloscope: one curve and one source selector per channel of the
// controller's module, run and stop, the period (a fifth of the visible
// span) and a scroll bar over the recorded time. Samples arrive queued and
// are only appended; a timer redraws every 25 ms after the previous redraw,
// each curve normalised to -1..1. The controller may drop its module (it
// says it has none): the view then stops, is disabled for good and says
// so (moduleGone), for its host to take it away.
class ZqOscpWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sampleLimit = 5000;
    static constexpr int firstRedrawMs = 30;
    static constexpr int redrawMs = 25;
    static constexpr int periodsShown = 5;

    ZqOscpWidget(ZqModuleOscp *module, QWidget *parent = nullptr);

    int channelCount() const { return graphs.size(); }
    QCPGraph *graph(int channel) const { return graphs.value(channel); }
    ZqChOscpWidget *selector(int channel) const { return selectors.value(channel); }
    double period() const { return m_period; }
    // Copies of the recorded samples, for a look from outside.
    QVector<double> timeKeys() const;
    QVector<double> samples(int channel) const;
    double runningTime() const;

    static QColor channelColor(int channel);
    bool hasModule() const { return !module.isNull(); }

    Ui::ZqOscpWidget ui;

signals:
    void moduleGone();

public slots:
    void addData(double time, QList<double> m_values);
    void onPBRun(bool press);
    void updateGraph();
    void horzScrollBarChanged(int value);

private:
    void addChannel(int channel);
    void addPeriods();
    void onPeriodChanged(int item);
    void drawCurves();
    void followTime();
    void disableWithoutModule();

    QPointer<ZqModuleOscp> module;
    QList<QPointer<QCPGraph>> graphs;
    QList<ZqChOscpWidget *> selectors;
    QVector<double> keys;
    QList<QVector<double>> buffers;
    double running = 0;
    double m_period = 0.1;
    bool gone = false;
    mutable QMutex mutex;
    QTimer redraw;
};
