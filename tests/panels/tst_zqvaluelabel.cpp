/*
 * Checks a label that holds a number within a range and lets the user change it through a pop-up
 * with a slider, a reset button and an exact entry. The tests work on the label directly or press
 * the mouse on it and operate the pop-up from a handler. That handler is registered before the
 * press, and the checks after the press rely on it having run and closed the pop-up. Values are
 * shown with one decimal, and the slider counts in tenths.
 */
#include <QtTest>

#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

#include <limits>

#include "whenopen.h"
#include "zqcorsfdialog.h"
#include "zqenternum.h"
#include "zqvaluelabel.h"

class tst_ZqValueLabel : public QObject
{
    Q_OBJECT
private slots:
    void newLabelIsEmptyUntilUpdated()
    {
        ZqValueLabel label;
        // The value is already 100 here; the text lags behind it until update() is called.
        QCOMPARE(label.text(), QString());
        QCOMPARE(label.value(), 100.0);
        QCOMPARE(label.alignment(), Qt::AlignCenter);
        label.update();
        QCOMPARE(label.text(), QString("100.0"));
    }

    void setValue_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("inside") << 150.5 << 150.5 << true;
        QTest::newRow("above: maximum") << 350.0 << 300.0 << true;
        QTest::newRow("below: minimum") << -5.0 << 0.0 << true;
        QTest::newRow("same value: silent") << 100.0 << 100.0 << false;
        // NaN cannot be limited to a range, so the old 100 has to survive and no signal may be
        // sent.
        QTest::newRow("not a number: ignored") << std::numeric_limits<double>::quiet_NaN() << 100.0 << false;
    }
    void setValue()
    {
        QFETCH(double, given);
        QFETCH(double, value);
        QFETCH(bool, emitted);
        ZqValueLabel label;
        label.setRange(0, 300);
        label.setPrefix("F ");
        label.setSuffix("%");
        // The spy starts after the range, prefix and suffix are set, so it counts signals from
        // setValue alone.
        QSignalSpy changes(&label, &ZqValueLabel::valueChanged);
        label.setValue(given);
        QCOMPARE(label.value(), value);
        QCOMPARE(label.text(), "F " + QString::number(value, 'f', 1) + "%");
        // The bool turns into the expected signal count: 1 when the value changes, 0 when it
        // stays.
        QCOMPARE(changes.count(), int(emitted));
        if (emitted)
            QCOMPARE(changes[0][0].toDouble(), value);
    }

    void narrowerRangeLimitsTheValue()
    {
        ZqValueLabel label;
        QSignalSpy changes(&label, &ZqValueLabel::valueChanged);
        label.setRange(50, 80);
        // The initial 100 is above 50 to 80 and drops to 80 with one signal; the next range, 90 to
        // 95, lifts that 80 to 90.
        QCOMPARE(label.value(), 80.0);
        QCOMPARE(changes.count(), 1);
        label.setRange(90, 95);
        QCOMPARE(label.value(), 90.0);
    }

    void sliderSetsTheLabelAtOnce()
    {
        ZqValueLabel label;
        label.setRange(0, 300);
        label.show();
        QList<int> slider;
        QList<double> seen;
        whenOpen<ZqCorSFDialog>(&label, [&](ZqCorSFDialog *pop) {
            QSlider *s = pop->slider();
            // One slider unit is 0.1: the range 0 to 300 becomes 0 to 3000, a step of 10 is 1.0
            // and the position 1000 is the value 100. Position 1234 therefore gives 123.4.
            slider = {s->minimum(), s->maximum(), s->singleStep(), s->value()};
            s->setValue(1234);
            // Read while the pop-up is still open, which proves that the slider acts without
            // waiting for it to close.
            seen << label.value();
            pop->findChild<QToolButton *>("resetButton")->click();
            seen << label.value();
            pop->findChild<QToolButton *>("closeButton")->click();
        });
        QTest::mousePress(&label, Qt::LeftButton);
        QCOMPARE(slider, (QList<int>{0, 3000, 10, 1000}));
        QCOMPARE(seen, (QList<double>{123.4, 100.0}));
        QCOMPARE(label.text(), QString("100.0"));
    }

    void resetIsLimitedToTheRange()
    {
        ZqValueLabel label;
        label.setRange(0, 50);
        label.show();
        // Moves the value off the limit first. setRange has already cut 100 to 50, so without this
        // line a reset that did nothing would pass too. Reset aims at 100 and is held at 50.
        label.setValue(20);
        whenOpen<ZqCorSFDialog>(&label, [](ZqCorSFDialog *pop) {
            pop->findChild<QToolButton *>("resetButton")->click();
            pop->close();
        });
        QTest::mousePress(&label, Qt::LeftButton);
        QCOMPARE(label.value(), 50.0);
    }

    void exactEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<double>("value");
        // The typed comma has to work as the decimal separator.
        QTest::newRow("accepted") << "250,5" << true << 250.5;
        QTest::newRow("beyond the maximum: refused") << "999" << true << 100.0;
        QTest::newRow("cancelled: nothing changes") << "250,5" << false << 100.0;
    }
    void exactEntry()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(double, value);
        ZqValueLabel label;
        label.setRange(0, 300);
        label.show();
        QString question;
        // No real number of decimals is -1, so the check below also fails if the handler never
        // ran.
        int decimals = -1;
        whenOpen<ZqCorSFDialog>(&label, [&](ZqCorSFDialog *pop) {
            // Nested, because the entry is opened from within the pop-up; it is registered before
            // the click on entryButton.
            whenOpen<ZqEnterNum>(pop, [&](ZqEnterNum *entry) {
                question = entry->ui.label->text();
                decimals = entry->ui.doubleSpinBox->decimals();
                // Without clearing, the typed characters would be mixed with the number already in
                // the field.
                entry->ui.doubleSpinBox->findChild<QLineEdit *>()->clear();
                QTest::keyClicks(entry->ui.doubleSpinBox, typed);
                if (accept)
                    entry->accept();
                // A refused number keeps the entry open.
                if (entry->isVisible())
                    entry->reject();
            });
            pop->findChild<QToolButton *>("entryButton")->click();
            pop->close();
        });
        QTest::mousePress(&label, Qt::LeftButton);
        QCOMPARE(question, QString("cor="));
        QCOMPARE(decimals, 1);
        QCOMPARE(label.value(), value);
    }

    void popUpStaysOnTheDesktop()
    {
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        ZqValueLabel label;
        // The label is 80 pixels wide but begins 60 before the right edge, so it sticks out of the
        // desktop itself.
        label.setGeometry(desktop.right() - 60, desktop.bottom() - 20, 80, 20);
        label.show();
        QRect popup;
        whenOpen<ZqCorSFDialog>(&label, [&](ZqCorSFDialog *pop) {
            popup = pop->frameGeometry();
            pop->close();
        });
        QTest::mousePress(&label, Qt::LeftButton);
        QVERIFY2(desktop.contains(popup), qPrintable(QString("%1,%2 %3x%4").arg(popup.x()).arg(popup.y()).arg(popup.width()).arg(popup.height())));
        // Being contained is not enough: the frame has to touch the right and bottom edges, so it
        // is shifted no further than needed.
        QCOMPARE(popup.right(), desktop.right());
        QCOMPARE(popup.bottom(), desktop.bottom());
    }
};

QTEST_MAIN(tst_ZqValueLabel)
#include "tst_zqvaluelabel.moc"
