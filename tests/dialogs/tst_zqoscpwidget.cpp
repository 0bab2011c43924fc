#include <QtTest>

#include "qcustomplot.h"
#include "simdevice.h"
#include "taviro.h"
#include "zqchoscpwidget.h"
#include "zqioput.h"
#include "zqmoduleioput.h"
#include "zqmoduleoscp.h"
#include "zqoscpwidget.h"

namespace {

QVector<double> curve(const QCPGraph *graph)
{
    QVector<double> values;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        values << it->value;
    return values;
}

// A controller offline whose oscilloscope reported `channels` channels.
struct OfflineScope
{
    explicit OfflineScope(int channels)
    {
        module = static_cast<ZqModuleOscp *>(device.createModule(ZqModule::typeMOscp));
        module->readCommand(QByteArray(1, char(0xFE)) + char(channels));
    }
    Taviro device;
    ZqModuleOscp *module = nullptr;
};

} // namespace

// The oscilloscope view: what it records and drops, the 5000-sample cut,
// the normalised curves, the visible span and the scroll bar, and curves
// from the simulated controller's samples.
class tst_ZqOscpWidget : public QObject
{
    Q_OBJECT
private slots:
    void stoppedRecordsNothing()
    {
        OfflineScope scope(2);
        ZqOscpWidget view(scope.module);
        const QString label = view.ui.labelTime->text();
        view.addData(0.01, {1, 2});
        QVERIFY(view.timeKeys().isEmpty());
        QCOMPARE(view.ui.labelTime->text(), label);
        QCOMPARE(view.ui.pbRun->text(), QStringLiteral("RUN"));
    }

    void recordsAndCutsAtTheLimit()
    {
        OfflineScope scope(2);
        ZqOscpWidget view(scope.module);
        view.ui.pbRun->click();
        QCOMPARE(view.ui.pbRun->text(), QStringLiteral("STOP"));
        for (int i = 0; i < 6000; ++i)
            view.addData(0.001, {double(i), -double(i)});
        view.addData(0.001, {1, 2, 3});   // another channel count: dropped
        QCOMPARE(view.timeKeys().size(), ZqOscpWidget::sampleLimit);
        QCOMPARE(view.samples(0).size(), ZqOscpWidget::sampleLimit);
        QCOMPARE(view.samples(0).first(), 1000.0);
        QCOMPARE(view.samples(1).last(), -5999.0);
        QCOMPARE(view.timeKeys().first(), 1000 * 0.001);
        QCOMPARE(view.runningTime(), 6.0);
        QCOMPARE(view.ui.labelTime->text(), QStringLiteral("Time:6.000"));
    }

    // "RUN" again starts from nothing; the label waits for the next sample.
    void runAgainClears()
    {
        OfflineScope scope(1);
        ZqOscpWidget view(scope.module);
        view.ui.pbRun->click();
        view.addData(12.5, {1});
        QTRY_COMPARE(view.graph(0)->dataCount(), 1);
        view.ui.pbRun->click();
        view.addData(1, {1});
        QCOMPARE(view.samples(0).size(), 1);
        view.ui.pbRun->click();
        QCOMPARE(view.runningTime(), 0.0);
        QVERIFY(view.timeKeys().isEmpty());
        QCOMPARE(view.graph(0)->dataCount(), 0);
        QCOMPARE(view.ui.labelTime->text(), QStringLiteral("Time:12.500"));
        QCOMPARE(view.ui.plot->yAxis->range(), QCPRange(-1.1, 1.1));
    }

    void normalised_data()
    {
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<QVector<double>>("drawn");
        QTest::newRow("all 0: flat at 0") << QVector<double>{0, 0, 0} << QVector<double>{0, 0, 0};
        QTest::newRow("-2 to 8: divided by 8") << QVector<double>{-2, 8, 4} << QVector<double>{-0.25, 1, 0.5};
        QTest::newRow("-10 to 5: divided by 10") << QVector<double>{5, -10} << QVector<double>{0.5, -1};
    }
    void normalised()
    {
        QFETCH(QVector<double>, values);
        QFETCH(QVector<double>, drawn);
        OfflineScope scope(1);
        ZqOscpWidget view(scope.module);
        view.ui.pbRun->click();
        for (double v : values)
            view.addData(0.01, {v});
        view.updateGraph();
        QCOMPARE(curve(view.graph(0)), drawn);
    }

    // Span 5 periods; below it the axis shows 0..span, beyond it the bar
    // (hundredths of a second, the span's centre) follows the running time.
    void spanAndScroll()
    {
        OfflineScope scope(1);
        ZqOscpWidget view(scope.module);
        QCOMPARE(view.period(), 0.5);
        view.ui.pbRun->click();
        const double step = 1.0 / 64;   // sums exactly
        for (int i = 0; i < 160; ++i)
            view.addData(step, {1});
        view.updateGraph();
        QCOMPARE(view.ui.plot->xAxis->range(), QCPRange(0, 2.5));
        for (int i = 0; i < 160; ++i)
            view.addData(step, {1});
        view.updateGraph();
        QScrollBar *bar = view.ui.horizontalScrollBar;
        QCOMPARE(bar->minimum(), 125);
        QCOMPARE(bar->maximum(), 375);
        QCOMPARE(bar->value(), 375);
        QCOMPARE(view.ui.plot->xAxis->range(), QCPRange(2.5, 5.0));
        // Stopped, another period changes the span around the same centre.
        view.ui.pbRun->click();
        view.ui.cBoxPeriod->setCurrentIndex(4);   // 1000 ms
        QCOMPARE(view.period(), 1.0);
        QCOMPARE(view.ui.plot->xAxis->range(), QCPRange(1.25, 6.25));
        bar->setValue(300);
        QCOMPARE(view.ui.plot->xAxis->range(), QCPRange(0.5, 5.5));
    }

    void channelColours()
    {
        OfflineScope scope(5);
        ZqOscpWidget view(scope.module);
        QCOMPARE(view.channelCount(), 5);
        const QList<QColor> expected{Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta, QColor()};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(view.graph(i)->pen().color(), expected.at(i));
        QCOMPARE(view.ui.cBoxPeriod->itemText(0), QStringLiteral("50ms"));
        QCOMPARE(view.ui.cBoxPeriod->count(), 8);
    }

    // The controller says it has no oscilloscope (error 20 of kind 17) while
    // the view is open: the module goes, the view stops and is disabled,
    // and RUN and STOP touch nothing.
    void moduleGoneWhileShown()
    {
        SimDevice d;
        QVERIFY(d.start(testAddress()));
        QPointer<ZqModuleOscp> oscp = d.module<ZqModuleOscp>(ZqModule::typeMOscp);
        ZqOscpWidget view(oscp);
        QSignalSpy gone(&view, &ZqOscpWidget::moduleGone);
        view.ui.pbRun->click();
        QCOMPARE(view.ui.pbRun->text(), QStringLiteral("STOP"));
        QVERIFY(d.sim.unlistModule(ZqModule::typeMOscp));
        d.sim.control("error 0 20 17");
        QTRY_VERIFY(oscp.isNull());
        // The handlers themselves, as when the news has not come yet (it
        // comes queued from the machine's thread in the program).
        view.onPBRun(true);
        view.onPBRun(false);
        view.selector(0)->ui.groupBox->setChecked(true);
        view.ui.pbRun->click();
        QTRY_COMPARE(gone.count(), 1);
        QVERIFY(!view.isEnabled());
        QVERIFY(!view.ui.pbRun->isChecked());
        QCOMPARE(view.ui.pbRun->text(), QStringLiteral("RUN"));
        QVERIFY(!view.hasModule());
    }

    // Input 2 sampled on channel 0, analog input 1 on channel 3: the curves
    // follow what the simulated controller's inputs do.
    void curvesFromTheController()
    {
        SimDevice d;
        QVERIFY(d.start(testAddress()));
        auto *oscp = d.module<ZqModuleOscp>(ZqModule::typeMOscp);
        QSignalSpy offered(oscp, &ZqModuleOscp::changedSource);
        oscp->getAvaibleSource();
        QVERIFY(offered.wait(eventWaitMs));
        // Every offer in: a later one would rebuild the choices made below.
        QVERIFY(d.roundTrip());
        ZqOscpWidget view(oscp);
        QCOMPARE(view.channelCount(), 4);
        ZqChOscpWidget *input = view.selector(0);
        input->ui.groupBox->setChecked(true);
        input->ui.cbElement->setCurrentText("typeEInput");
        input->ui.sbIndex->setValue(2);
        input->ui.cbTypeData->setCurrentText("dataIOPut_now");
        ZqChOscpWidget *analog = view.selector(3);
        analog->ui.groupBox->setChecked(true);
        analog->ui.cbElement->setCurrentText("typeEAInput");
        analog->ui.cbTypeData->setCurrentIndex(0);
        analog->ui.sbIndex->setValue(1);
        d.sim.control("input 2 0");
        d.sim.control("ainput 1 2");
        QVERIFY(d.roundTrip());
        view.ui.pbRun->click();
        QTRY_VERIFY(view.samples(0).size() > 3);
        d.sim.control("input 2 1");
        d.sim.control("ainput 1 -4");
        QTRY_VERIFY(view.samples(0).contains(1.0) && view.samples(3).contains(-4.0));
        // Drawn normalised while running: the analog curve by 4.
        QTRY_VERIFY(curve(view.graph(3)).contains(-1.0) && curve(view.graph(3)).contains(0.5));
        QVERIFY(curve(view.graph(0)).contains(1.0));
        view.ui.pbRun->click();
        QCOMPARE(view.samples(0).first(), 0.0);
        QCOMPARE(view.samples(3).first(), 2.0);
        QCOMPARE(view.samples(1).count(0.0), view.samples(1).size());
        // The keys add up the steps: a sample every 10 ms of the controller's
        // clock, a little later when the board is slow to get to it.
        const QVector<double> keys = view.timeKeys();
        for (int i = 1; i < keys.size(); ++i)
            QVERIFY2(keys.at(i) - keys.at(i - 1) >= 0.010 && keys.at(i) - keys.at(i - 1) < 0.5,
                     qPrintable(QString::number(keys.at(i) - keys.at(i - 1))));
    }
};

QTEST_MAIN(tst_ZqOscpWidget)
#include "tst_zqoscpwidget.moc"
