/*
 * Checks the names errData builds from its source: question marks without one, otherwise its class
 * and object name.
 */
#include <QtTest>

#include "errdata.h"

class tst_errData : public QObject
{
    Q_OBJECT
private slots:
    void names()
    {
        errData none;
        QCOMPARE(none.getName(), QString("?"));
        QCOMPARE(none.getFullName(), QString("?::?"));

        QTimer timer;
        errData unnamed;
        unnamed.source = &timer;
        QCOMPARE(unnamed.getName(), QString());
        QCOMPARE(unnamed.getFullName(), QString("QTimer::"));

        // The source is still the timer, so its new name shows.
        timer.setObjectName("send");
        QCOMPARE(unnamed.getFullName(), QString("QTimer::send"));
    }
};

QTEST_GUILESS_MAIN(tst_errData)
#include "tst_errdata.moc"
