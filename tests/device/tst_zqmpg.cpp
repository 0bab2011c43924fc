/*
 * Checks one ZqMPG, the wheel at index 0 of a ZqModuleMPG, against a device that records the
 * commands sent to it. Setters send a command and mostly store the value at once, while the
 * selected axis, the multiplier and the state bit of the flag byte change through setData, which
 * stands for a controller report. The device is shared by the tests, so init builds a new module
 * before each one. Expected commands are hex strings, and take() empties the record between
 * preparation and check.
 */
#include <QtTest>

#include "capturedevice.h"
#include "zqmodulempg.h"

class tst_ZqMPG : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    // Points into the current module and dangles after removeModules, so init must fetch it again.
    ZqMPG *wheel = nullptr;

    // Reads every selector position, so that a stale value behind a short list is seen as well.
    QList<int> axisInputs() const
    {
        QList<int> in;
        for (int i = 0; i < ZqMPG::axisInputs; ++i)
            in << wheel->getInAxis(i);
        return in;
    }

private slots:
    // QtTest calls this before each test and each data row, which also undoes a version set by an
    // earlier row. The version has one number per byte: 02 03 0B is 2.3.11.
    void init()
    {
        device.removeModules();
        device.setVersion(0x02030B00);
        wheel = device.module<ZqModuleMPG>(ZqModule::typeMMPG)->getMPG(0);
    }

    void freshWheel()
    {
        // 255 is the encoder value before one has been chosen; the tests that set it use 1 and 2.
        QCOMPARE(wheel->getEncoder(), quint8(255));
        QCOMPARE(wheel->getPulses(), quint16(200));
        QCOMPARE(wheel->getTypeElement(), ZqElement::typeEMPG);
    }

    void commands()
    {
        QVERIFY(wheel->setEnable(true));
        QVERIFY(wheel->setInVmode(9));
        QVERIFY(wheel->setOutENB(5));
        QVERIFY(wheel->setIndexAxis(3));
        QVERIFY(wheel->setIndexX(2));
        QVERIFY(wheel->setVmode(1));
        QVERIFY(wheel->setEncoder(1));
        QVERIFY(wheel->sendGetData());
        // The tag "X" stays on this side. After 02 06 00 the command holds slot 2, axis 1 and the
        // factor 0.25 as a float with its low byte first, 00 00 80 3e.
        QVERIFY(wheel->setDataAxis(2, 1, 0.25f, "X"));
        QCOMPARE(device.take(), (QStringList{"02 01 00 01", "02 04 00 09", "02 07 00 05", "02 08 00 03",
                                             "02 09 00 02", "02 0a 00 01", "02 0b 00 01", "02 0c 00",
                                             "02 06 00 02 01 00 00 80 3e"}));
        // The selection is stored only when the controller reports it.
        QCOMPARE(wheel->getCurIndexAxis(), quint8(0));
        // Unlike the selection, these settings are readable as soon as they have been sent.
        QCOMPARE(wheel->getInVmode(), quint8(9));
        QCOMPARE(wheel->getOutENB(), quint8(5));
        QCOMPARE(wheel->getEncoder(), quint8(1));
        QCOMPARE(wheel->getDataAxis(2).axis, quint8(1));
        QCOMPARE(wheel->getDataAxis(2).factor, 0.25f);
        QCOMPARE(wheel->getDataAxis(2).tag.toString(), QString("X"));
    }

    void selectorInputs_data()
    {
        QTest::addColumn<QByteArray>("inputs");
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QString>("sent");
        QTest::newRow("two") << QByteArray("\x05\x06", 2) << QList<int>{5, 6, 0, 0, 0, 0, 0, 0}
                             << "02 02 00 05 06";
        QTest::newRow("eight") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)
                               << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << "02 02 00 01 02 03 04 05 06 07 08";
        // A list longer than the switch is cut to its eight positions.
        QTest::newRow("ten") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10)
                             << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << "02 02 00 01 02 03 04 05 06 07 08";
    }
    void selectorInputs()
    {
        QFETCH(QByteArray, inputs);
        QFETCH(QList<int>, stored);
        QFETCH(QString, sent);
        // Fills the eight positions with 9, so that a short list has to clear the rest: after 5, 6
        // the other six must read 0. The command itself carries just the inputs given, not the
        // cleared ones.
        const QByteArray before("\x09\x09\x09\x09\x09\x09\x09\x09", 8);
        wheel->setInAxis(reinterpret_cast<const uchar *>(before.constData()), 8);
        device.take();
        QVERIFY(wheel->setInAxis(reinterpret_cast<const uchar *>(inputs.constData()), uchar(inputs.size())));
        QCOMPARE(axisInputs(), stored);
        QCOMPARE(device.take(), QStringList{sent});
    }

    void multiplierInputsClamped()
    {
        const uchar six[6] = {1, 2, 3, 4, 5, 6};
        // The multiplier switch has four positions, so six inputs are cut to 1, 2, 3, 4. The
        // single 7 that follows replaces the whole list, which is why position 3 reads 0 and no
        // longer 4. Position 4 lies outside and reads 0 too.
        wheel->setInX(six, 6);
        const uchar one[1] = {7};
        wheel->setInX(one, 1);
        QCOMPARE(device.take(), (QStringList{"02 03 00 01 02 03 04", "02 03 00 07"}));
        QCOMPARE(wheel->getInX(0), quint8(7));
        QCOMPARE(wheel->getInX(3), quint8(0));
        QCOMPARE(wheel->getInX(4), quint8(0));
    }

    void slotAboveSevenRefused()
    {
        // The slots are 0 to 7; 8 is the first refused and 255 the largest a byte can hold. A
        // refusal sends nothing, and reading slot 8 gives an empty entry.
        QVERIFY(!wheel->setDataAxis(8, 1, 1.0f, "A"));
        QVERIFY(!wheel->setDataAxis(255, 1, 1.0f, "A"));
        QVERIFY(device.take().isEmpty());
        QCOMPARE(wheel->getDataAxis(8).axis, quint8(0));
    }

    void flagKeepsStateBit_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("state set") << 0x01 << 0x25;
        QTest::newRow("state clear") << 0x00 << 0x24;
    }
    void flagKeepsStateBit()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        // Plays the controller's report, the source of bit 0. setFlag must send 24 as given but
        // keep that bit in the stored byte: 0x24 with bit 0 set is 0x25.
        wheel->setData(quint8(before), 0, 0, false);
        wheel->setFlag(0x24);
        QCOMPARE(device.take(), QStringList{"02 05 00 24"});
        QCOMPARE(int(wheel->getFlag()), after);
    }

    void clearDataAxis_data()
    {
        QTest::addColumn<quint32>("version");
        QTest::addColumn<int>("commands");
        QTest::newRow("2.3.11 one command") << quint32(0x02030B00) << 1;
        QTest::newRow("2.2.18 every slot") << quint32(0x02021200) << 8;
    }
    void clearDataAxis()
    {
        QFETCH(quint32, version);
        QFETCH(int, commands);
        device.setVersion(version);
        // Gives slot 3 an axis and a tag, so that the clearing has something to remove on this
        // side whichever command the version calls for.
        wheel->setDataAxis(3, 2, 0.5f, "Y");
        device.take();
        QVERIFY(wheel->clearDataAxis());
        const QStringList sent = device.take();
        QCOMPARE(sent.size(), commands);
        // The 2.3.11 controller gets the single command 0d. For 2.2.18 each of the eight slots is
        // overwritten with axis 0 and factor 0, and the first of those commands is for slot 0.
        QCOMPARE(sent.first(), commands == 1 ? QString("02 0d 00") : QString("02 06 00 00 00 00 00 00 00"));
        QCOMPARE(wheel->getDataAxis(3).axis, quint8(0));
        QVERIFY(wheel->getDataAxis(3).tag.isNull());
    }

    void reportsSignalChanges()
    {
        QSignalSpy axis(wheel, &ZqMPG::changedCurIndexAxis);
        QSignalSpy x(wheel, &ZqMPG::changedCurIndexX);
        QSignalSpy vmode(wheel, &ZqMPG::changedCurVmode);
        // Axis 0 to 2, multiplier 0 to 3 and mode false to true: three signals. The same report
        // again adds none, and axis 4 alone then raises the axis count to 2 and the total to 4.
        wheel->setData(0x01, 2, 3, true);
        QCOMPARE(wheel->getCurIndexAxis(), quint8(2));
        QCOMPARE(wheel->getCurIndexX(), quint8(3));
        QCOMPARE(wheel->getCurVmode(), true);
        QCOMPARE(axis.count() + x.count() + vmode.count(), 3);
        wheel->setData(0x01, 2, 3, true);
        QCOMPARE(axis.count() + x.count() + vmode.count(), 3);
        wheel->setData(0x01, 4, 3, true);
        QCOMPARE(axis.count(), 2);
        QCOMPARE(x.count(), 1);
        wheel->setData(0x00, 4, 3, true);   // the state bit announces all again
        QCOMPARE(axis.count() + x.count() + vmode.count(), 7);
        // The configuration bits stay the operator's: a reset controller
        // reports its power-on ones until the restore reaches it.
        wheel->setFlag(0x24);
        // Just bit 0 comes from the report: the stored 0x24 becomes 0x25 and is not replaced by
        // 0x01.
        wheel->setData(0x01, 4, 3, true);
        QCOMPARE(int(wheel->getFlag()), 0x25);
    }

    // After the inputs and the encoder: the enable output, the flag byte
    // without the controller's state bit, and every slot.
    void backupSendsTheConfiguration()
    {
        const uchar in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        wheel->setInAxis(in, 8);
        wheel->setEncoder(2);
        wheel->setOutENB(5);
        wheel->setFlag(0x24);
        wheel->setData(0x01, 0, 0, false);   // the wheel is on
        wheel->setDataAxis(2, 1, 0.25f, "X");
        device.take();
        wheel->backup();
        // Settings never made are sent as well: the multiplier inputs and the input mode go out as
        // zeros, and unused slots with axis 0 and factor 0. That way the controller ends with this
        // configuration whatever it held before. The flag goes out as 24 although 0x25 is stored.
        // The number of pulses has no command here.
        QCOMPARE(device.take(), (QStringList{"02 03 00 00 00 00 00", "02 02 00 01 02 03 04 05 06 07 08",
                                             "02 04 00 00", "02 0b 00 02", "02 07 00 05", "02 05 00 24",
                                             "02 06 00 00 00 00 00 00 00", "02 06 00 01 00 00 00 00 00",
                                             "02 06 00 02 01 00 00 80 3e", "02 06 00 03 00 00 00 00 00",
                                             "02 06 00 04 00 00 00 00 00", "02 06 00 05 00 00 00 00 00",
                                             "02 06 00 06 00 00 00 00 00", "02 06 00 07 00 00 00 00 00"}));
        // Sending must not alter the stored copy, including the state bit and the tag, neither of
        // which was in the commands.
        QCOMPARE(wheel->getInAxis(7), quint8(8));
        QCOMPARE(wheel->getFlag(), quint8(0x25));
        QCOMPARE(wheel->getDataAxis(2).tag, QVariant("X"));
    }

    void errors_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("code");
        QTest::newRow("wrong enable is information") << -2 << 2;
        QTest::newRow("set data is an error") << -1 << -1;
    }
    void errors()
    {
        QFETCH(int, given);
        QFETCH(int, code);
        QSignalSpy messages(wheel, &ZqElement::sendMessage);
        // -2 is turned into the positive code 2, while -1 keeps its sign. The text handed in does
        // not appear in the message.
        wheel->setError(given, "(ignored)");
        QCOMPARE(messages.at(0).at(1).toString(),
                 QString(".typeMMPG.typeEMPG[0]>>error code:%1").arg(code));
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void configuration()
    {
        const uchar in[3] = {2, 3, 4};
        wheel->setInAxis(in, 3);
        wheel->setInX(in, 2);
        wheel->setInVmode(6);
        wheel->setOutENB(7);
        wheel->setFlag(0x28);
        wheel->setPulses(100);
        wheel->setEncoder(1);
        QString text;
        QXmlStreamWriter writer(&text);
        writer.writeStartElement("MPG");
        wheel->writeXMLData(writer);
        writer.writeEndElement();
        // Lists are written at full length with zeros for unused positions, and the flag in
        // decimal: 0x28 is 40.
        QCOMPARE(text, QString("<MPG inAxis=\"2,3,4,0,0,0,0,0\" inX=\"2,3,0,0\" inVmode=\"6\" outENB=\"7\" "
                               "flag=\"40\" pulses=\"100\" encoder=\"1\"/>"));
        // Starts over with a fresh wheel, so the values checked below can come from nowhere but
        // the text.
        init();
        QXmlStreamReader reader(text);
        reader.readNextStartElement();
        wheel->readXMLData(reader);
        QCOMPARE(wheel->getInAxis(2), quint8(4));
        QCOMPARE(wheel->getInX(1), quint8(3));
        QCOMPARE(wheel->getPulses(), quint16(100));
        QCOMPARE(int(wheel->getFlag()), 0x28);
        // Reading sends each setting in the order of the attributes. The pulses are restored
        // without a command, so seven attributes give six commands.
        QCOMPARE(device.take(), (QStringList{"02 02 00 02 03 04 00 00 00 00 00", "02 03 00 02 03 00 00",
                                             "02 04 00 06", "02 07 00 07", "02 05 00 28", "02 0b 00 01"}));
    }
};

QTEST_GUILESS_MAIN(tst_ZqMPG)
#include "tst_zqmpg.moc"
