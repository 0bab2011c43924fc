/*
 * Sends simulated mouse events to a spin box and checks two behaviours: an arrow press is reported
 * and still steps the value, and a double click on the text lets a number be keyed in on a pad.
 * Listeners and the pad handler are set up before the mouse event, since the checks follow it
 * directly.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>

#include "spinprobe.h"
#include "whenopen.h"
#include "zqnumpadwidget.h"
#include "zqspinbox.h"

class tst_ZqSpinBox : public QObject
{
    Q_OBJECT
private slots:
    void arrowPressIsReportedAndStillSteps()
    {
        SpinProbe<ZqSpinBox> spin;
        spin.resize(120, 30);
        spin.setRange(0, 10);
        QStringList order;
        connect(&spin, &ZqSpinBox::pressed, [&] { order << "pressed"; });
        connect(&spin, &ZqSpinBox::released, [&] { order << "released"; });
        connect(&spin, qOverload<int>(&QSpinBox::valueChanged), [&](int v) { order << QString::number(v); });
        // From 0, one step up gives "1", which has to land between the press and the release.
        const QPoint up = spin.upArrow();
        QTest::mousePress(&spin, Qt::LeftButton, {}, up);
        QTest::mouseRelease(&spin, Qt::LeftButton, {}, up);
        QCOMPARE(order, (QStringList{"pressed", "1", "released"}));
    }

    void doubleClickOnTheTextOpensTheKeypad()
    {
        ZqSpinBox spin;
        spin.setRange(0, 100000);
        spin.show();
        // The clicks build up 2 and then 2000, well inside 0 to 100000, so no limit alters the
        // result.
        whenOpen<ZqNumPadWidget>(&spin, [](ZqNumPadWidget *pad) {
            for (const char *name : {"pushButtonClear", "pushButton2", "pushButton000", "pushButtonEnter"})
                pad->findChild<QPushButton *>(name)->click();
        });
        QSignalSpy doubleClicked(&spin, &ZqSpinBox::doubleclicked);
        QTest::mouseDClick(spin.findChild<QLineEdit *>(), Qt::LeftButton);
        QCOMPARE(doubleClicked.count(), 1);
        QCOMPARE(spin.value(), 2000);
    }
};

QTEST_MAIN(tst_ZqSpinBox)
#include "tst_zqspinbox.moc"
