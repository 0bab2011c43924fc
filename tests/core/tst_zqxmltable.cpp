/*
 * Takes a small record through one attribute table in both directions. The helper writes the
 * record as an R element and hands back the writer's complaint, which the test compares with the
 * expected text. If no complaint is expected, the same element is read through the same table into
 * a fresh record and the fields are compared.
 */
#include "zqxmltable.h"

#include <QtTest>

#include <cfloat>

// One table reads and writes an element: what the writer writes, the
// reader takes; what the reader would refuse, or the stream writer would
// change without a word (it drops a control character, and writes a text
// its code page cannot hold as nothing at all), the writer tells.
class tst_ZqXmlTable : public QObject
{
    Q_OBJECT

    struct Record
    {
        double rate = 0;
        QString label;
        bool on = false;
    };
    using Attr = ZqXmlAttr<Record>;
    using Text = std::optional<QString>;
    static const Attr attrs[3];

    static QString written(const Record &r, QString *why)
    {
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement("R");
        *why = ZqXmlTable::write(writer, attrs, r);
        // The element is closed even after a complaint, so the caller gets a complete string
        // either way.
        writer.writeEndElement();
        return xml;
    }

private slots:
    void writerTellsWhatItsReaderRefuses_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("why");
        QTest::newRow("sound") << 0.125 << QString::fromUtf8("Фреза") << "";
        QTest::newRow("infinite rate") << double(INFINITY) << "" << "the value \"inf\" of rate is not a finite number";
        QTest::newRow("rate out of range") << -2.0 << "" << "the value \"-2\" of rate is out of range (0 to 1000)";
        QTest::newRow("control character") << 1.0 << "a\x02" << "the value \"a\x02\" of label is a text holding the control character U+0002";
        // This expected text starts in the middle of the message, which is enough because the test
        // searches for it with contains().
        QTest::newRow("outside the code page") << 1.0 << QString::fromUtf8("Kühlung")
                                               << QString::fromUtf8("of label is a text holding the character \"ü\" (U+00FC)");
    }
    void writerTellsWhatItsReaderRefuses()
    {
        QFETCH(double, rate);
        QFETCH(QString, label);
        QFETCH(QString, why);
        QString told;
        const QString xml = written({rate, label, true}, &told);
        // An empty expectation needs its own branch: contains() with an empty string is true for
        // every message, so an unwanted complaint would pass.
        QVERIFY2(why.isEmpty() ? told.isEmpty() : told.contains(why), qPrintable(told));
        if (!why.isEmpty())
            return;
        QXmlStreamReader reader(xml);
        // The reader has to stand on the R start element before its attributes can be read.
        reader.readNextStartElement();
        Record back;
        QVERIFY(ZqXmlTable::read(reader, attrs, back));
        QCOMPARE(back.rate, rate);
        QCOMPARE(back.label, label);
        QVERIFY(back.on);
    }
};

// Seventeen significant digits are enough to restore a finite double exactly. The flag is written
// as 0 or 1.
const tst_ZqXmlTable::Attr tst_ZqXmlTable::attrs[3] = {
    {"rate", ZqValueKind::Real, 0, 1000, [](Record &r, const ZqXmlTaken &v) { r.rate = v.number(); },
     [](const Record &r) -> Text { return QString::number(r.rate, 'g', 17); }},
    {"label", ZqValueKind::Text, 0, 0, [](Record &r, const ZqXmlTaken &v) { r.label = v.text; },
     [](const Record &r) -> Text { return r.label; }, true},
    {"on", ZqValueKind::Flag, 0, 1, [](Record &r, const ZqXmlTaken &v) { r.on = v.flag(); },
     [](const Record &r) -> Text { return QString::number(int(r.on)); }},
};

QTEST_GUILESS_MAIN(tst_ZqXmlTable)
#include "tst_zqxmltable.moc"
