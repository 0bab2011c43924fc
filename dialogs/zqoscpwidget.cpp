/*
 * Records samples of the module's channels and draws them as scrolling curves. addData() appends
 * to keys and to one buffer per channel while the run button is checked; the timer calls
 * updateGraph(), which draws the buffers and moves the view to the newest time. The mutex guards
 * keys, buffers and running. Once stopped, the scroll bar moves the view over the recording. The
 * loss of the module ends in disableWithoutModule(), whether its destroyed signal or a press of
 * the button shows it first.
 */
#include "zqoscpwidget.h"

#include "zqchoscpwidget.h"
#include "zqmoduleoscp.h"

#include <algorithm>
#include <utility>

namespace {
// Item text (ms) and period in seconds.
const struct { const char *ms; double seconds; } periods[] = {
    {"50", 0.05}, {"100", 0.1}, {"200", 0.2}, {"500", 0.5},
    {"1000", 1}, {"2000", 2}, {"5000", 5}, {"10000", 10},
};
const int defaultPeriod = 3;   // 500 ms

// The larger of the largest value and the magnitude of the most negative
// one; 1 for a channel that stays at 0.
double scaleOf(const QVector<double> &values)
{
    // For values from -4 to 2 the scale is 4, so the curve runs from -1 to 0.5. The 1 for a flat
    // channel avoids a division by zero.
    double top = 0, bottom = 0;
    for (double v : values) {
        top = std::max(top, v);
        bottom = std::min(bottom, v);
    }
    const double scale = std::max(top, -bottom);
    return scale == 0 ? 1 : scale;
}
}

ZqOscpWidget::ZqOscpWidget(ZqModuleOscp *module, QWidget *parent) : QWidget(parent), module(module)
{
    ui.setupUi(this);
    connect(ui.pbRun, &QPushButton::toggled, this, &ZqOscpWidget::onPBRun);
    // A queued connection can carry only argument types known to the meta-type system.
    qRegisterMetaType<QList<double>>();
    connect(module, &ZqModuleOscp::changedValues, this, &ZqOscpWidget::addData, Qt::QueuedConnection);
    connect(ui.horizontalScrollBar, &QScrollBar::valueChanged, this, &ZqOscpWidget::horzScrollBarChanged);
    // Deleted in the machine thread: the news comes queued.
    connect(module, &QObject::destroyed, this, &ZqOscpWidget::disableWithoutModule);
    for (int i = 0; i < module->getCount(); ++i)
        addChannel(i);
    addPeriods();
    ui.plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    ui.plot->setMouseTracking(true);
    // Single shot and restarted at the end of updateGraph(), so slow drawing cannot pile up
    // redraws.
    redraw.setSingleShot(true);
    connect(&redraw, &QTimer::timeout, this, &ZqOscpWidget::updateGraph);
    redraw.start(firstRedrawMs);
}

QColor ZqOscpWidget::channelColor(int channel)
{
    static const QColor colors[] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta};
    return channel >= 0 && channel < 4 ? colors[channel] : QColor();
}

void ZqOscpWidget::addChannel(int channel)
{
    auto *selector = new ZqChOscpWidget(module, quint8(channel), this);
    QCPGraph *graph = ui.plot->addGraph(ui.plot->xAxis, ui.plot->yAxis);
    graph->setPen(QPen(channelColor(channel), 1, Qt::SolidLine));
    selector->setColor(channelColor(channel));
    graphs << graph;
    selectors << selector;
    buffers << QVector<double>();
    ui.layoutChannels->addWidget(selector);
}

void ZqOscpWidget::addPeriods()
{
    for (const auto &p : periods)
        ui.cBoxPeriod->addItem(QLatin1String(p.ms) + tr("ms"), p.seconds);
    // Connected after the items are added but before the default is chosen, so that choice runs
    // onPeriodChanged() and sets m_period to 0.5.
    connect(ui.cBoxPeriod, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZqOscpWidget::onPeriodChanged);
    ui.cBoxPeriod->setCurrentIndex(defaultPeriod);
}

// While running the next redraw takes the new period; stopped, the span
// changes around the same centre at once.
void ZqOscpWidget::onPeriodChanged(int item)
{
    m_period = ui.cBoxPeriod->itemData(item).toDouble();
    if (!ui.pbRun->isChecked())
        horzScrollBarChanged(ui.horizontalScrollBar->value());
}

// A sample of another channel count than the view was built with is dropped.
void ZqOscpWidget::addData(double time, QList<double> m_values)
{
    QMutexLocker lock(&mutex);
    if (m_values.size() != graphs.size() || !ui.pbRun->isChecked())
        return;
    // The key is the time before this sample's interval is added, so the first sample of a run
    // lies at 0.
    keys.append(running);
    for (int i = 0; i < buffers.size(); ++i)
        buffers[i].append(m_values.at(i));
    // Keys and buffers are cut by the same amount to stay equally long; at 5001 samples the oldest
    // one goes.
    if (!buffers.isEmpty() && buffers.first().size() >= sampleLimit) {
        const int cut = keys.size() - sampleLimit;
        keys.remove(0, cut);
        for (QVector<double> &buffer : buffers)
            buffer.remove(0, cut);
    }
    running += time;
    ui.labelTime->setText(tr("Time:") + QString::number(running, 'f', 3));
}

void ZqOscpWidget::updateGraph()
{
    // The lock is held through drawing and scrolling, so horzScrollBarChanged(), which the bar
    // calls from here, must not take it.
    QMutexLocker lock(&mutex);
    if (ui.pbRun->isChecked()) {
        drawCurves();
        followTime();
    }
    redraw.start(redrawMs);
}

void ZqOscpWidget::drawCurves()
{
    QVector<double> values;
    for (int i = 0; i < graphs.size(); ++i) {
        const QVector<double> &buffer = buffers.at(i);
        const double scale = scaleOf(buffer);
        values.resize(buffer.size());
        std::transform(buffer.begin(), buffer.end(), values.begin(), [scale](double v) { return v / scale; });
        // The true promises sorted keys, which holds as long as no sample brings a negative time.
        graphs.at(i)->setData(keys, values, true);
        // Only enlarges the axes; followTime() then takes the upper end of the time axis as the
        // right edge.
        graphs.at(i)->rescaleAxes(true);
    }
}

// The bar counts hundredths of a second; its value is the centre of the span.
void ZqOscpWidget::followTime()
{
    const double span = periodsShown * m_period;
    // With a period of 0.5 s the span is 2.5 s and half is 125. After 10 s, with the recording
    // still starting at 0, the bar runs from 125 to 875, and 875 shows 7.5 to 10 s. After 1 s the
    // upper end would be -25, which Qt raises to the lower end of 125, so the view stays at 0 to
    // 2.5 s.
    const double half = 100 * span / 2;
    QCPAxis *x = ui.plot->xAxis;
    if (running > span)
        x->setRange(x->range().upper, span, Qt::AlignRight);
    else
        x->setRange(0, span);
    QScrollBar *bar = ui.horizontalScrollBar;
    const int before = bar->value();
    const double first = keys.isEmpty() ? 0 : keys.first();
    bar->setRange(int(100 * first + half), int(100 * running - half));
    bar->setValue(int(100 * running - half));
    // An unmoved bar replots nothing itself.
    if (bar->value() == before)
        ui.plot->replot(QCustomPlot::rpRefreshHint);
}

void ZqOscpWidget::horzScrollBarChanged(int value)
{
    ui.plot->xAxis->setRange(value / 100.0, periodsShown * m_period, Qt::AlignCenter);
    ui.plot->replot(QCustomPlot::rpRefreshHint);
}

void ZqOscpWidget::disableWithoutModule()
{
    {
        // Unchecking without the signal keeps onPBRun() from coming back here.
        const QSignalBlocker block(ui.pbRun);
        ui.pbRun->setChecked(false);
    }
    ui.pbRun->setText(tr("RUN"));
    // Both ways in may be taken, but moduleGone is emitted once.
    if (std::exchange(gone, true))
        return;
    setEnabled(false);
    emit moduleGone();
}

// The module may be gone before the news of it has come.
void ZqOscpWidget::onPBRun(bool press)
{
    if (!module) {
        disableWithoutModule();
        return;
    }
    if (press) {
        module->setRun(true);
        {
            QMutexLocker lock(&mutex);
            keys.clear();
            for (int i = 0; i < graphs.size(); ++i) {
                graphs.at(i)->data()->clear();
                buffers[i].clear();
            }
            running = 0;
        }
        ui.plot->yAxis->setRange(-1.1, 1.1);
        ui.pbRun->setText(tr("STOP"));
    } else {
        module->setRun(false);
        ui.pbRun->setText(tr("RUN"));
    }
    ui.plot->replot(QCustomPlot::rpRefreshHint);
}

QVector<double> ZqOscpWidget::timeKeys() const
{
    QMutexLocker lock(&mutex);
    return keys;
}

QVector<double> ZqOscpWidget::samples(int channel) const
{
    QMutexLocker lock(&mutex);
    // A channel number outside the list gives an empty vector.
    return buffers.value(channel);
}

double ZqOscpWidget::runningTime() const
{
    QMutexLocker lock(&mutex);
    return running;
}
