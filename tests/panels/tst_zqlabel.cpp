/*
 * Tests a label that joins prefix, number and suffix into its text and reports mouse clicks. The
 * text is rebuilt when data is set, using the prefix, suffix and decimals in force then. The
 * checks in the first test build on each other, so their order matters.
 */
#include <QtTest>

#include "zqlabel.h"

class tst_ZqLabel : public QObject
{
    Q_OBJECT
private slots:
    void texts()
    {
        ZqLabel fresh;
        QCOMPARE(fresh.text(), QString("0"));

        ZqLabel built("X=", " mm", 1.5, 2);
        QCOMPARE(built.text(), QString("X=1.50 mm"));

        ZqLabel f;
        f.setPrefix("F:");
        QCOMPARE(f.text(), QString("0"));       // the prefix waits for the next text
        f.setDataD(99.6);
        // No decimals are set yet, so 99.6 is rounded to 100.
        QCOMPARE(f.text(), QString("F:100"));
        f.setDecimals(1);
        f.setDataD(99.64);
        QCOMPARE(f.text(), QString("F:99.6"));
        f.setData(7);
        QCOMPARE(f.text(), QString("F:7"));
        f.setDataD(2.25);                       // the int left the decimals at 0
        QCOMPARE(f.text(), QString("F:2"));
        f.setData(-1.005f);
        QCOMPARE(f.text(), QString("F:-1"));
        f.setSuffix("/min");
        f.setData(QStringLiteral("n/a"));
        QCOMPARE(f.text(), QString("F:n/a/min"));
        // Setting a text leaves the last number in place. It was passed as a float, so the
        // comparison uses the widened float, which differs from the double -1.005.
        QCOMPARE(f.getData(), double(-1.005f));
    }

    void doubleClickOrder()
    {
        ZqLabel label;
        label.resize(80, 20);
        QStringList order;
        connect(&label, &ZqLabel::clicked, [&] { order << "clicked"; });
        connect(&label, &ZqLabel::dclicked, [&] { order << "dclicked"; });
        QTest::mousePress(&label, Qt::LeftButton);
        QTest::mouseRelease(&label, Qt::LeftButton);
        QTest::mouseDClick(&label, Qt::LeftButton);
        // A double click emits clicked after dclicked, so a handler of clicked runs twice in this
        // sequence.
        QCOMPARE(order, (QStringList{"clicked", "dclicked", "clicked"}));
    }
};

QTEST_MAIN(tst_ZqLabel)
#include "tst_zqlabel.moc"
