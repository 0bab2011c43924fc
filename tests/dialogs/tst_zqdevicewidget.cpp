/*
 * Tests a device selection dialog whose discovery is a function passed to the constructor, so no
 * hardware is needed. The dialog runs the function, lists the records it returns in a combo box
 * and hands back the record of the chosen entry; the update button runs it again. An entry reads
 * name, firmware type, port or address, and UID, as in "TQR71B.FW (ttyACM0) id:00AA".
 */
#include <QtTest>

#include "zqdevicewidget.h"

#include <QPushButton>

namespace {

ZqDeviceInfo serial(const QString &name, const QString &port, const QString &uid)
{
    ZqDeviceInfo info;
    info.name = name;
    info.typeFW = QStringLiteral("FW");
    info.portName = port;
    info.uid = uid;
    return info;
}

// Starts from serial() with an empty port, so the entry has the address in the brackets where a
// serial device has its port.
ZqDeviceInfo network(const QString &name, const QString &address, const QString &uid)
{
    ZqDeviceInfo info = serial(name, QString(), uid);
    info.address = QHostAddress(address);
    return info;
}

QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// The device selection dialog with an injected discovery: its entries, the
// configured controller, the selected record, and a discovery that cannot
// start again inside itself.
class tst_ZqDeviceWidget : public QObject
{
    Q_OBJECT
private slots:
    void entries_data()
    {
        QTest::addColumn<QList<ZqDeviceInfo>>("found");
        QTest::addColumn<ZqDeviceInfo>("current");
        QTest::addColumn<QStringList>("texts");
        const ZqDeviceInfo usb = serial("TQR71B", "ttyACM0", "00AA");
        const ZqDeviceInfo udp = network("TQR71B", "192.168.0.7", "00BB");
        // The list is never left blank: with no record to offer, it holds the single text "no
        // device".
        QTest::newRow("nothing found, nothing configured") << QList<ZqDeviceInfo>() << ZqDeviceInfo()
                                                           << QStringList{"no device"};
        QTest::newRow("serial and network") << QList<ZqDeviceInfo>{usb, udp} << ZqDeviceInfo()
                                            << QStringList{"TQR71B.FW (ttyACM0) id:00AA",
                                                           "TQR71B.FW (192.168.0.7) id:00BB"};
        QTest::newRow("configured, not found, listed last") << QList<ZqDeviceInfo>{usb} << udp
                                                            << QStringList{"TQR71B.FW (ttyACM0) id:00AA",
                                                                           "TQR71B.FW (192.168.0.7) id:00BB"};
        // The configured record is added without a comparison with those found, so the same UID
        // may appear twice.
        QTest::newRow("configured and found: twice") << QList<ZqDeviceInfo>{udp} << udp
                                                     << QStringList{"TQR71B.FW (192.168.0.7) id:00BB",
                                                                    "TQR71B.FW (192.168.0.7) id:00BB"};
        // A name and a port are not enough for the configured record to be listed; without a UID
        // it is left out.
        QTest::newRow("current without UID never listed") << QList<ZqDeviceInfo>() << serial("TQR71B", "ttyS0", "")
                                                          << QStringList{"no device"};
    }
    void entries()
    {
        QFETCH(QList<ZqDeviceInfo>, found);
        QFETCH(ZqDeviceInfo, current);
        QFETCH(QStringList, texts);
        ZqDeviceWidget dialog(current, nullptr, [found] { return found; });
        // The leading :: is needed because inside the class the plain name means the test slot,
        // not the helper above.
        QCOMPARE(::entries(dialog.ui.cbDevice), texts);
        QCOMPARE(dialog.ui.cbDevice->currentIndex(), 0);
        QVERIFY(!dialog.ui.labelDriver->isVisible());
        dialog.show();
        // The check is repeated after show() because a child of a hidden dialog always reports
        // that it is not visible; only this second one tells something about the label itself.
        QVERIFY(!dialog.ui.labelDriver->isVisible());
    }

    void emptyListGivesAnEmptyRecord()
    {
        ZqDeviceWidget dialog(ZqDeviceInfo(), nullptr, [] { return QList<ZqDeviceInfo>(); });
        // exec() blocks in its own event loop, so the click is queued beforehand and fires once
        // that loop runs.
        QTimer::singleShot(0, dialog.ui.buttonBox->button(QDialogButtonBox::Ok), &QPushButton::click);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // OK is accepted even with nothing to choose, so an empty name is how a caller recognises
        // that no device was selected.
        QVERIFY(dialog.getDeviceInfo().name.isEmpty());
    }

    // The selection is the chosen entry; "update" starts again at the first.
    void selectionAndUpdate()
    {
        QList<ZqDeviceInfo> found{serial("A", "ttyACM0", "01"), serial("B", "ttyACM1", "02")};
        // The list is captured by reference so that the device added later is seen by the next
        // discovery.
        ZqDeviceWidget dialog(ZqDeviceInfo(), nullptr, [&found] { return found; });
        dialog.ui.cbDevice->setCurrentIndex(1);
        QCOMPARE(dialog.getDeviceInfo().name, QStringLiteral("B"));
        // The new order is C, A, B. With index 1 selected before, a kept index would give A and a
        // kept device would give B; only a return to the first entry gives C.
        found.prepend(serial("C", "ttyACM2", "03"));
        dialog.ui.pbUpdate->click();
        QCOMPARE(dialog.ui.cbDevice->count(), 3);
        QCOMPARE(dialog.getDeviceInfo().name, QStringLiteral("C"));
        QTimer::singleShot(0, dialog.ui.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::click);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }

    // Discovery processes events for seconds: a click on "update" or OK in
    // that time must neither start a second discovery inside the first nor
    // close the dialog on a list that is not there yet.
    void discoveryDoesNotNest()
    {
        int runs = 0;
        int depth = 0;
        int deepest = 0;
        bool usable = false;
        ZqDeviceWidget *seen = nullptr;
        const auto discovery = [&]() {
            ++runs;
            // A nested run would raise the depth to 2, and the maximum keeps that value after the
            // depth has dropped again.
            deepest = qMax(deepest, ++depth);
            // The pointer is null while the dialog is constructed and first shown, so those runs
            // pass undisturbed. The depth test stops endless recursion should a nested run start
            // after all.
            if (seen && depth == 1) {
                usable = seen->ui.pbUpdate->isEnabled() || seen->ui.buttonBox->button(QDialogButtonBox::Ok)->isEnabled();
                QTest::mouseClick(seen->ui.pbUpdate, Qt::LeftButton);
                seen->ui.pbUpdate->click();
                // Calls the slot by name, past the button. Disabling the button stops the two
                // clicks above, but not this call, so updateList must itself refuse to run twice.
                QMetaObject::invokeMethod(seen, "updateList");
            }
            --depth;
            return QList<ZqDeviceInfo>{serial("A", "ttyACM0", "01")};
        };
        ZqDeviceWidget dialog(ZqDeviceInfo(), nullptr, discovery);
        dialog.show();
        seen = &dialog;
        // Discards the discovery made by the constructor, so that exactly one run is expected from
        // the click.
        runs = 0;
        dialog.ui.pbUpdate->click();
        QCOMPARE(runs, 1);
        QCOMPARE(deepest, 1);
        QVERIFY(!usable);
        // Both buttons must work again once discovery has ended, or the dialog could be neither
        // refreshed nor accepted.
        QVERIFY(dialog.ui.pbUpdate->isEnabled());
        QVERIFY(dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
        QCOMPARE(dialog.ui.cbDevice->count(), 1);
    }
};

QTEST_MAIN(tst_ZqDeviceWidget)
#include "tst_zqdevicewidget.moc"
