/*
 * Exercises the module that watches the link to the controller, from its timer settings to its
 * reports of silence. The tests build their own CaptureDevice and ZqModuleConnect, call the module
 * or hand it raw replies through readCommand(), then compare the frames gathered in device.sent
 * and the signals caught by spies. restartHeart() stands for arriving data: it marks the link as
 * connected and arms the timers, so spies have to be in place before it and the timers set. The
 * silence tests then either run the event loop or fire a timer slot by hand under a clock of their
 * own.
 */
#include <QElapsedTimer>
#include <QtTest>

#include <QScopeGuard>
#include <QThread>

#include "linkpeer.h"
#include "waitfor.h"
#include "zqmoduleconnect.h"

class tst_ZqModuleConnect : public QObject
{
    Q_OBJECT
private slots:
    void timers_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("storedTimeout");
        QTest::addColumn<int>("storedPeriod");
        QTest::addColumn<QByteArray>("sent");
        // The frame is 09 01, then the time-out and the period, low byte first. The 100 asked for
        // is raised to 500, which is 01f4 and goes out as f4 01; the period 50 goes out as 32 00.
        QTest::newRow("raised to 500") << 100 << 50 << true << 500 << 50 << QByteArray::fromHex("0901f4013200");
        // Both values are cut on their own: 20000 to 10000 (2710, sent as 10 27) and 5000 to 1000
        // (03e8, sent as e8 03).
        QTest::newRow("cut to 10000 and 1000") << 20000 << 5000 << true << 10000 << 1000
                                               << QByteArray::fromHex("09011027e803");
        // A refused pair changes nothing: the module keeps the 5000 and 0 it starts with, and no
        // frame is sent. The period must not exceed the time-out, though the next row shows that
        // it may equal it.
        QTest::newRow("time-out below period") << 600 << 800 << false << 5000 << 0 << QByteArray();
        QTest::newRow("equal") << 700 << 700 << true << 700 << 700 << QByteArray::fromHex("0901bc02bc02");
    }
    void timers()
    {
        QFETCH(int, timeout);
        QFETCH(int, period);
        QFETCH(bool, accepted);
        QFETCH(int, storedTimeout);
        QFETCH(int, storedPeriod);
        QFETCH(QByteArray, sent);
        CaptureDevice device;
        ZqModuleConnect module(&device);
        QCOMPARE(module.setTimersConnect(quint16(timeout), quint16(period)), accepted);
        QCOMPARE(int(module.getTimeoutConnect()), storedTimeout);
        QCOMPARE(int(module.getTimeHeart()), storedPeriod);
        // value(0) gives an empty array when nothing was sent, so the refused row can be compared
        // in the same way; at(0) would assert on the empty list.
        QCOMPARE(device.sent.value(0).toHex(), sent.toHex());
    }

    void heartNeedsAPeriod()
    {
        CaptureDevice device;
        ZqModuleConnect module(&device);
        // The call succeeds while the period is still 0, but it sends the heart as off (090200)
        // and leaves it off.
        QVERIFY(module.setEnableHeart(true));
        QVERIFY(!module.isEnableHeart());
        module.setTimersConnect(1000, 200);
        // A period alone does not switch the heart on: the earlier request is not remembered, so
        // it has to be made again once the period is 200.
        module.setEnableHeart(true);
        QVERIFY(module.isEnableHeart());
        QCOMPARE(device.sent, (QList<QByteArray>{QByteArray::fromHex("090200"), QByteArray::fromHex("0901e803c800"),
                                                 QByteArray::fromHex("090201")}));
    }

    void backupRestoresTheControllerSide()
    {
        CaptureDevice device;
        ZqModuleConnect module(&device);
        module.setTimersConnect(1000, 200);
        module.setEnableHeart(true);
        // Drops the frames of the set-up, so that the comparison sees just what backup() sends:
        // the timers first, then the switch for the heart that needs their period.
        device.sent.clear();
        module.backup();
        QCOMPARE(device.sent, (QList<QByteArray>{QByteArray::fromHex("0901e803c800"), QByteArray::fromHex("090201")}));
    }

    void heartbeatTimesOut()
    {
        CaptureDevice device;
        ZqModuleConnect module(&device);
        // With a period of 200 the heart timer runs 450 ms, far below the time-out of 5000, so the
        // heart is what reports the silence here and the connection timer does not get in first.
        module.setTimersConnect(5000, 200);
        module.setEnableHeart(true);
        QSignalSpy messages(&module, &ZqElement::sendMessage);
        QSignalSpy timeouts(&module, &ZqModuleConnect::timeoutHeart);
        module.restartHeart();
        QVERIFY(module.isConnect());
        QTRY_COMPARE(timeouts.count(), 1);
        // The text names the period of 200 and not the 450 ms the timer really waited.
        QCOMPARE(messages.at(0).at(1).toString(), QString("timeout heart 200"));
        QCOMPARE(messages.at(0).at(2).toInt(), 1);
        QVERIFY(!module.isConnect());
    }

    // The thread held up past the heart timer (the program stood still) is
    // no silence of the controller: the late timer waits again, and the next
    // request, answered long after the last, tells the lapse. A silence the
    // running program saw is the link's: it is reported and no lapse told.
    void heldUpOrSilent_data()
    {
        QTest::addColumn<bool>("heldUp");
        QTest::newRow("program held up") << true;
        QTest::newRow("controller silent") << false;
    }
    void heldUpOrSilent()
    {
        QFETCH(bool, heldUp);
        CaptureDevice device;
        ZqModuleConnect module(&device);
        module.setTimersConnect(5000, 200);
        module.setEnableHeart(true);
        QSignalSpy timeouts(&module, &ZqModuleConnect::timeoutHeart);
        QSignalSpy lapses(&module, &ZqModuleConnect::heartbeatUnanswered);
        module.restartHeart();
        QElapsedTimer sinceArmed;   // started after the module armed its timer
        sinceArmed.start();
        // The first request. The gap from here to the second one below is what the lapse has to
        // measure.
        module.readCommand(QByteArray::fromHex("64"));
        if (heldUp) {
            const QTimer *heart = nullptr;
            // The timer has no accessor, so it is found among the child objects by its interval:
            // the period of 200 plus 250 gives 450, while the connection timer stands at 5000. A
            // change of that margin in the module must be followed here, or the check for null
            // below fails.
            for (const QTimer *timer : module.findChildren<QTimer *>())
                if (timer->interval() == 450)
                    heart = timer;
            QVERIFY(heart);
            // The hold-up itself: none of this thread's events run until its
            // heart timer is due twice over, what the module reads as late.
            while (heart->remainingTime() > 0 || sinceArmed.elapsed() < 2 * heart->interval())
                QThread::yieldCurrentThread();
            // QTRY_VERIFY lets the events run again. remainingTime() is 0 for an overdue timer and
            // -1 for a stopped one, so a value above 0 proves that the timer was armed anew.
            QTRY_VERIFY(heart->remainingTime() > 0);   // fired late, and waits again
        } else {
            QTRY_COMPARE(timeouts.count(), 1);
        }
        // New data and a second request end the gap. After a hold-up this tells one lapse of at
        // least 2 * 450 = 900 ms; after a reported silence it tells none.
        module.restartHeart();
        module.readCommand(QByteArray::fromHex("64"));
        QCOMPARE(timeouts.count(), heldUp ? 0 : 1);
        QCOMPARE(lapses.count(), heldUp ? 1 : 0);
        if (heldUp)
            QVERIFY(lapses.at(0).at(0).toLongLong() >= 2 * 450);
        QCOMPARE(device.sent.count(QByteArray::fromHex("0964")), 2);   // both answered
    }

    // A silence is told when its timer fires, early or late as timers do
    // (a coarse one up to 5 % early); only one that fired twice its interval
    // late shows this program held up, and waits again.
    void silenceToldWhenTheTimerFires_data()
    {
        QTest::addColumn<QString>("timer");
        QTest::addColumn<double>("firedAt");   // of the interval
        QTest::addColumn<bool>("told");
        // Both timers go through the same four moments. In the row names %% prints one percent
        // sign, since addRow() takes a printf format.
        for (const char *timer : {"heart", "connect"}) {
            QTest::addRow("%s, 5 %% early", timer) << timer << 0.95 << true;
            QTest::addRow("%s, on time", timer) << timer << 1.0 << true;
            QTest::addRow("%s, half late", timer) << timer << 1.5 << true;
            QTest::addRow("%s, twice late", timer) << timer << 2.05 << false;
        }
    }
    void silenceToldWhenTheTimerFires()
    {
        QFETCH(QString, timer);
        QFETCH(double, firedAt);
        QFETCH(bool, told);
        CaptureDevice device;
        ZqModuleConnect module(&device);
        module.setTimersConnect(1000, 500);
        module.setEnableHeart(true);
        QSignalSpy silences(&module, timer == "heart" ? &ZqModuleConnect::timeoutHeart : &ZqModuleConnect::timeoutConnect);
        // The module's clock is the test's: the timers are held, and the
        // one of the row fires by hand when the clock says.
        static qint64 now;
        // The variable is static, so the lambda below can read it without a capture. It also keeps
        // its value from row to row, which is why it is set again here.
        now = 1000000;
        ZqModuleConnect::clockSource = [] { return now; };
        // The clock belongs to the class and not to this module. The guard puts it back on leaving
        // the function, also when a failed comparison returns early; otherwise later tests would
        // run on a clock that stands still.
        const auto realClock = qScopeGuard([] { ZqModuleConnect::clockSource = nullptr; });
        // Must follow the change of clock, so that the moment of arming is taken from the test's
        // clock and can be compared with the later one.
        module.restartHeart();
        // The heart waits its period plus 250, here 750 ms; the connection timer waits the
        // time-out itself, 1000 ms.
        const int interval = timer == "heart" ? 500 + 250 : 1000;
        for (QTimer *each : module.findChildren<QTimer *>())
            each->stop();
        // For the heart 0.95 gives 712 ms and 1.5 gives 1125 ms, both below twice the interval
        // (1500), so the silence is told; 2.05 gives 1537 ms and is taken for a hold-up. The cast
        // drops the fraction.
        now += qint64(firedAt * interval);
        // The slot is called by its name, so renaming it in the module breaks this at run time and
        // not when compiling. The direct connection runs it before the comparisons below.
        QMetaObject::invokeMethod(&module, timer == "heart" ? "setTimeoutHeart" : "setTimeoutConnect",
                                  Qt::DirectConnection);
        QCOMPARE(silences.count(), told ? 1 : 0);
        QCOMPARE(module.isConnect(), !told);
    }

    void silenceIsReportedOnce()
    {
        CaptureDevice device;
        ZqModuleConnect module(&device);
        // A period of 0 leaves the heart out, so the connection timer alone can report; 500 is the
        // shortest time-out the module takes.
        module.setTimersConnect(500, 0);
        QSignalSpy connects(&module, &ZqModuleConnect::changedConnect);
        QSignalSpy timeouts(&module, &ZqModuleConnect::timeoutConnect);
        QSignalSpy messages(&module, &ZqElement::sendMessage);
        for (int i = 0; i < 5; ++i)
            module.restartHeart();
        QCOMPARE(connects.count(), 1);   // one change for a stream of data
        QTRY_COMPARE(timeouts.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), QString("timeout connect 500"));
        // The second change is the loss of the link, told together with the time-out.
        QCOMPARE(connects.count(), 2);
        QCOMPARE(connects.at(1).at(0).toBool(), false);
        // Nothing is armed any more: no second report without new data.
        for (const QTimer *timer : module.findChildren<QTimer *>())
            QVERIFY(!timer->isActive());
        QCOMPARE(timeouts.count(), 1);
    }

    void replies()
    {
        CaptureDevice device;
        ZqModuleConnect module(&device);
        // A request from the controller is answered at once with 09 64, and it also counts as
        // data: the module is connected without a call of restartHeart().
        module.readCommand(QByteArray::fromHex("64"));
        QCOMPARE(device.sent.last(), QByteArray::fromHex("0964"));
        QVERIFY(module.isConnect());
        module.readCommand(QByteArray::fromHex("fe8813"));   // short: ignored
        QVERIFY(!module.isReady());
        module.readCommand(QByteArray::fromHex("fe88130000"));
        QVERIFY(module.isReady());
    }

    void returnOfTheLinkIsReported()
    {
        CaptureDevice device;
        ZqModuleConnect module(&device);
        QSignalSpy backups(&module, &ZqModuleConnect::backupConnect);
        QSignalSpy messages(&module, &ZqElement::sendMessage);
        // Sends its two frames at once but reports nothing yet: the return of the link is told by
        // the first data after it, and the second restartHeart() below must not tell it again.
        module.setBackupConnect();
        QCOMPARE(device.sent, (QList<QByteArray>{QByteArray::fromHex("0006"), QByteArray::fromHex("0964")}));
        QCOMPARE(backups.count(), 0);
        module.restartHeart();
        module.restartHeart();
        QCOMPARE(backups.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), QString("backup connect"));
    }

    void configuration_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("damaged");
        const char *const timers = "<M timeoutConnect_ms=\"%1\" timeHeart_ms=\"%2\"/>";
        QTest::newRow("both") << QString(timers).arg(10000).arg(0) << 10000 << 0 << 1 << false;
        // Damage: neither is taken, nothing is sent (an unread period is not
        // 0, a time-out beyond the controller's is not cut to it).
        QTest::newRow("time-out beyond 10 s") << QString(timers).arg(20000).arg(300) << 5000 << 0 << 0 << true;
        QTest::newRow("time-out below 500 ms") << QString(timers).arg(100).arg(0) << 5000 << 0 << 0 << true;
        QTest::newRow("period beyond 1 s") << QString(timers).arg(10000).arg(5000) << 5000 << 0 << 0 << true;
        QTest::newRow("time-out below the period") << QString(timers).arg(600).arg(800) << 5000 << 0 << 0 << true;
        QTest::newRow("beyond 16 bits") << QString(timers).arg(99999).arg(300) << 5000 << 0 << 0 << true;
        QTest::newRow("period no number") << QString(timers).arg(700).arg("abc") << 5000 << 0 << 0 << true;
        // A missing or empty value is not damage: the reader carries no error, yet the lone 700 is
        // not taken either, because the two values are set as a pair.
        QTest::newRow("only one") << "<M timeoutConnect_ms=\"700\"/>" << 5000 << 0 << 0 << false;
        QTest::newRow("one empty") << QString(timers).arg(700).arg("") << 5000 << 0 << 0 << false;
    }
    void configuration()
    {
        QFETCH(QString, xml);
        QFETCH(int, timeout);
        QFETCH(int, period);
        QFETCH(int, sent);
        QFETCH(bool, damaged);
        CaptureDevice device;
        ZqModuleConnect module(&device);
        QXmlStreamReader reader(xml);
        // Moves to the element whose attributes readXMLData() takes. Its name plays no part: the
        // rows use M, while the text written below is named ZqModuleConnect.
        reader.readNextStartElement();
        module.readXMLData(reader);
        // Damage is passed on as an error of the reader, so the caller that owns the reader learns
        // of it although readXMLData() leaves the module unchanged.
        QCOMPARE(reader.hasError(), damaged);
        QCOMPARE(int(module.getTimeoutConnect()), timeout);
        QCOMPARE(int(module.getTimeHeart()), period);
        QCOMPARE(device.sent.size(), sent);

        QString out;
        QXmlStreamWriter writer(&out);
        // The caller opens and closes the element; writeXMLData() adds just the two attributes,
        // from the values now in force. After damaged input these are 5000 and 0.
        writer.writeStartElement("ZqModuleConnect");
        module.writeXMLData(writer);
        writer.writeEndElement();
        QCOMPARE(out, QString("<ZqModuleConnect timeoutConnect_ms=\"%1\" timeHeart_ms=\"%2\"/>").arg(timeout).arg(period));
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleConnect)
#include "tst_zqmoduleconnect.moc"
