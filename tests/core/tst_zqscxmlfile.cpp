#include <QtTest>

#include "gcodefixture.h"
#include "zqdamagedfile.h"
#include "zqscxmlfile.h"

#include <QBuffer>
#include <QTextCodec>

using namespace gcodefixture;

class tst_ZqSCXmlFile : public QObject
{
    Q_OBJECT

private:
    static int read(const QByteArray &text, ZqGCode &g)
    {
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        return ZqSCXmlFile::read(&buffer, g);
    }

    static QByteArray file(const QString &elements)
    {
        return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Veskar-SC>\n" + elements.toLatin1()
               + "\n</Veskar-SC>\n";
    }

private slots:
    // Offsets of every digit come back as they were saved, also those that
    // six significant digits would round.
    void roundTrip()
    {
        ZqGCode saved;
        for (int i = 1; i < ZqSCXmlFile::systemCount; ++i) {
            saved.setOffsetSC(i, pt(1234.5678 * i, -0.1 * i, 1e-7 * i, 12345.678 + i, 0, -90.25));
            saved.setRotPointSC(i, 0, pt(10.125 * i, -3.3, 0));
            saved.setRotPointSC(i, 1, pt(-7.0 / 3, 2.0 / 3 * i, 0));
        }
        const QByteArray bytes = ZqSCXmlFile::write(saved);
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
        QVERIFY(bytes.contains("\n    <SC i=\"0\" GPoint=\"X 0,Y 0,Z 0,A 0,B 0,C 0\""));
        QVERIFY(bytes.contains("<author "));

        ZqGCode read;
        QCOMPARE(tst_ZqSCXmlFile::read(bytes, read), ZqSCXmlFile::systemCount);
        for (int i = 1; i < ZqSCXmlFile::systemCount; ++i) {
            QCOMPARE(read.getOffsetSC(i), saved.getOffsetSC(i));
            QCOMPARE(read.getRotPointSC(i, 0), saved.getRotPointSC(i, 0));
            QCOMPARE(read.getRotPointSC(i, 1), saved.getRotPointSC(i, 1));
        }
    }

    // A point text of three numbers sets x, y and z; an attribute that is
    // missing keeps the point of the attribute read before it.
    void shortAndMissingPoints()
    {
        ZqGCode g;
        g.setOffsetSC(2, pt(9, 9, 9, 9, 9, 9));
        QCOMPARE(read(file("<SC i=\"2\" GPoint=\"X 1,Y 2,Z 3\" refPoint1=\"X 5,Y 6,Z 0\"/>"), g), 1);
        QCOMPARE(g.getOffsetSC(2), pt(1, 2, 3));
        QCOMPARE(g.getRotPointSC(2, 0), pt(1, 2, 0));
        QCOMPARE(g.getRotPointSC(2, 1), pt(5, 6, 0));
    }

    // The machine coordinates (system 0) are no offset a file can set;
    // elements the file does not know and their contents are passed over.
    void systemZeroAndOtherElements()
    {
        ZqGCode g;
        const QByteArray text = file("<Other><SC i=\"3\" GPoint=\"X 7,Y 7,Z 7\"/></Other>\n"
                                     "<SC i=\"0\" GPoint=\"X 5,Y 5,Z 5\"/>\n"
                                     "<SC i=\"x\" GPoint=\"X 6,Y 6,Z 6\"/>\n"
                                     "<SC i=\"4\" GPoint=\"X 4,Y 4,Z 4\"/>");
        QCOMPARE(read(text, g), 3);
        QCOMPARE(g.getOffsetSC(0), ZqGPoint());
        QCOMPARE(g.getOffsetSC(3), ZqGPoint());
        QCOMPARE(g.getOffsetSC(4), pt(4, 4, 4));
    }

    // A file cut short changes no system, not even those read before the
    // cut, and says where it broke off.
    void cutShort()
    {
        ZqGCode g;
        g.setOffsetSC(1, pt(5, 5, 5));
        QBuffer buffer;
        buffer.setData("<Veskar-SC>\n<SC i=\"1\" GPoint=\"X 1,Y 1,Z 1\"/>\n<SC i=\"2\" GPo");
        buffer.open(QIODevice::ReadOnly);
        ZqFileProblem problem;
        QCOMPARE(ZqSCXmlFile::read(&buffer, g, &problem), -1);
        QCOMPARE(g.getOffsetSC(1), pt(5, 5, 5));
        QCOMPARE(g.getOffsetSC(2), ZqGPoint());
        QCOMPARE(problem.line, 3);
        QVERIFY(problem.isDamaged());
    }
};

QTEST_MAIN(tst_ZqSCXmlFile)
#include "tst_zqscxmlfile.moc"
