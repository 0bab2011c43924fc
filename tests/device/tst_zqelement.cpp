/*
 * Checks comment lists, index and label texts, error messages, full names, command refusal and
 * list resizing of elements and modules. Two small subclasses supply a module with a reachable
 * element list and an element with a fixed type. Names and messages are built along the chain
 * element, module, device, so those tests create all three, while the text tests manage with a
 * null module. The last test runs a writer thread against a reader.
 */
#include <QtTest>

#include <atomic>

#include "zqdevice.h"
#include "zqelement.h"

// A module with one element list, as every controller module has.
class TestModule : public ZqModule
{
public:
    explicit TestModule(ZqDevice *device) : ZqModule(device) { setTypeModule(typeMAxis); }
    ZqElement *element(int i) { return m_elements.at(i); }
    bool Init(int count) { return resizeElements(m_elements, count); }
    QList<ZqElement *> m_elements;
};

class TestElement : public ZqElement
{
public:
    explicit TestElement(ZqModule *module) : ZqElement(module) { setTypeElement(typeEAxis); }
};

class tst_ZqElement : public QObject
{
    Q_OBJECT
private slots:
    void comments_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // addComment does not merge duplicates, so the joined text holds both copies; one
        // removeComment call takes out both and leaves no stray comma.
        QTest::newRow("twice, then removed") << QStringList{"inProbe", "inProbe"} << "inProbe"
                                             << "inProbe,inProbe" << "";
        QTest::newRow("every copy goes") << QStringList{"a", "b", "a"} << "a" << "a,b,a" << "b";
        QTest::newRow("other note stays") << QStringList{"a"} << "x" << "a" << "a";
    }
    void comments()
    {
        QFETCH(QStringList, added);
        QFETCH(QString, removed);
        QFETCH(QString, before);
        QFETCH(QString, after);
        ZqElement element(nullptr);
        for (const QString &note : added)
            element.addComment(note);
        QCOMPARE(element.getComments(), before);
        element.removeComment(removed);
        QCOMPARE(element.getComments(), after);
    }

    void indexText()
    {
        ZqElement element(nullptr);
        element.setIndex(3);
        // The argument asks for the label as well; while no label is set, no empty parentheses
        // appear.
        QCOMPARE(element.getIndexStr(true), QString("3"));
        element.setLabel("Spindle");
        QCOMPARE(element.getIndexStr(true), QString("3(Spindle)"));
        QCOMPARE(element.getIndexStr(false), QString("3"));
    }

    void fullNameAndError()
    {
        ZqDevice device;
        TestModule module(&device);
        TestElement element(&module);
        element.setIndex(1);
        QCOMPARE(element.getTypeElementStr(), QString("typeEAxis"));
        QSignalSpy spy(&element, &ZqElement::sendMessage);
        element.setError(-3, "(x)");
        QCOMPARE(spy.count(), 1);
        // The path starts with a dot because this device has no name: an empty name, then module
        // type, element type and index. Argument 1 of the signal carries the text, argument 2 the
        // code.
        QCOMPARE(spy.at(0).at(1).toString(), QString(".typeMAxis.typeEAxis[1]>>(x) code:-3"));
        QCOMPARE(spy.at(0).at(2).toInt(), -3);
        QCOMPARE(element.getHideMethodCount(), 17);
        QCOMPARE(element.property("hideMethodCount").toInt(), 17);
    }

    void namedDeviceInFullName()
    {
        ZqDevice device;
        QXmlStreamReader reader("<D/>");
        reader.readNextStartElement();
        device.readXMLData(reader);
        QCOMPARE(device.getName(), QString("D"));
        TestModule module(&device);
        TestElement element(&module);
        element.setIndex(1);
        QCOMPARE(element.getFullName(), QString("D.typeMAxis.typeEAxis[1]"));
        // A module's own name ends in typeDevice and has no index; its type typeMAxis shows up in
        // the names of its elements.
        QCOMPARE(module.getFullName(), QString("D.typeDevice"));
    }

    void commandWithoutModuleIsDropped()
    {
        ZqElement element(nullptr);
        QVERIFY(!element.sendCommand(QByteArray("\x01\x02", 2)));
    }

    void resizeList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("size");
        // Zero and -1 are refused and leave the six elements in place, so neither empties the
        // list.
        QTest::newRow("zero") << 0 << false << 6;
        QTest::newRow("negative") << -1 << false << 6;
        QTest::newRow("same") << 6 << false << 6;
        QTest::newRow("shrink") << 4 << true << 4;
        QTest::newRow("grow") << 8 << true << 8;
    }
    void resizeList()
    {
        QFETCH(int, count);
        QFETCH(bool, changed);
        QFETCH(int, size);
        ZqDevice device;
        TestModule module(&device);
        QVERIFY(module.Init(6));
        // QPointer turns null when its object is destroyed. Shrinking 6 to 4 must delete element 5
        // at once, since no event loop runs before the check; growing to 8 must keep the same
        // object.
        QPointer<ZqElement> last = module.element(5);
        QCOMPARE(module.Init(count), changed);
        QCOMPARE(module.m_elements.size(), size);
        for (int i = 0; i < size; ++i) {
            QCOMPARE(int(module.element(i)->getIndex()), i);
            QCOMPARE(module.element(i)->parent(), &module);
        }
        QCOMPARE(last.isNull(), size < 6);
    }

    void shrinkThenGrowMakesNewElements()
    {
        ZqDevice device;
        TestModule module(&device);
        module.Init(6);
        module.Init(4);
        // The shrink deleted elements 4 and 5, so these are new objects that need their index and
        // their signal connection to the module set up again.
        QVERIFY(module.Init(6));
        QCOMPARE(int(module.element(4)->getIndex()), 4);
        QCOMPARE(int(module.element(5)->getIndex()), 5);
        QSignalSpy spy(&module, &ZqElement::sendMessage);
        module.element(5)->setError(-1, "(e)");
        QCOMPARE(spy.count(), 1);   // element messages travel on through the module
    }

    void readyModuleKeepsItsElements()
    {
        ZqDevice device;
        TestModule module(&device);
        module.Init(2);
        module.setReady(true);
        QVERIFY(!module.Init(5));
        QCOMPARE(module.m_elements.size(), 2);
    }

    // The machine thread rebinds roles and relabels while the GUI reads the
    // texts: each read is a whole copy, never a torn one.
    void textsReadWhileWritten()
    {
        ZqDevice device;
        TestModule module(&device);
        TestElement element(&module);
        const QString labels[] = {QStringLiteral("door"), QStringLiteral("guard door switch, left side")};
        std::atomic<bool> done{false};
        QThread *writer = QThread::create([&] {
            for (int i = 0; i < 20000; ++i) {
                element.setLabel(labels[i % 2]);
                element.addComment(QStringLiteral("inORG0"));
                element.removeComment(QStringLiteral("inORG0"));
            }
            done = true;
        });
        writer->start();
        int torn = 0;
        while (!done) {
            const QString label = element.getLabel();
            // Empty is a valid reading: the label has no text before the writer's first pass, and
            // the comments are empty between a remove and the next add.
            if (!label.isEmpty() && label != labels[0] && label != labels[1])
                ++torn;
            const QString notes = element.getComments();
            if (!notes.isEmpty() && notes != QLatin1String("inORG0"))
                ++torn;
        }
        // The lambda refers to locals of this function, and a running QThread must not be deleted,
        // so the thread has to end first. For the same reason the loop counts mismatches: a
        // QCOMPARE there would return with the writer still running.
        writer->wait();
        delete writer;
        QCOMPARE(torn, 0);
    }
};

QTEST_GUILESS_MAIN(tst_ZqElement)
#include "tst_zqelement.moc"
