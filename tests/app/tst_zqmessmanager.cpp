#include "modalguard.h"
#include "zqmessmanager.h"

#include <QtTest>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <utility>

// Answers every message box the manager opens, counting them; `whileOpen`
// runs once, in the next box while it is still open.
class BoxAnswerer : public QObject
{
public:
    QStringList texts;
    std::function<void()> whileOpen;

    BoxAnswerer()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            if (whileOpen)
                std::exchange(whileOpen, nullptr)();
            box->accept();
        });
        timer.start(0);
    }

private:
    ModalGuard::Expect expect{ModalGuard::ofType<QMessageBox>()};
    QTimer timer;
};

// The message list: merging by sender, text and code with a counter that
// stops at 101, only new entries logged, and modal boxes that never nest.
class tst_ZqMessManager : public QObject
{
    Q_OBJECT

private slots:
    void merge_data()
    {
        QTest::addColumn<bool>("sameSender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("entries");
        QTest::newRow("identical: merged") << true << "limit X" << 1 << 1;
        QTest::newRow("another code") << true << "limit X" << 2 << 2;
        QTest::newRow("another sender") << false << "limit X" << 1 << 2;
        QTest::newRow("another text") << true << "limit Y" << 1 << 2;
    }

    void merge()
    {
        QFETCH(bool, sameSender);
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(int, entries);
        QObject a, b, c;
        a.setObjectName("drive");
        ZqMessManager m;
        QSignalSpy logged(&m, &ZqMessManager::saveLog);
        m.setMessage(&a, QStringLiteral("limit X"), 1);
        m.setMessage(&c, QStringLiteral("between"), 1);
        m.setMessage(sameSender ? &a : &b, text, code);
        QCOMPARE(m.getList().size(), entries + 1);
        QCOMPARE(logged.size(), entries + 1);
        const errData top = m.getList().first();
        QCOMPARE(top.text, text);
        QCOMPARE(top.count, entries == 1 ? 2 : 1);
        QCOMPARE(m.text(), QString::number(entries + 1));
        QCOMPARE(logged.first().at(0).toString(), QStringLiteral("ZqMessageManager"));
        QCOMPARE(logged.first().at(1).toString(), QStringLiteral("QObject::drive;limit X;1"));
    }

    void lineText()
    {
        errData e;
        e.time = QTime(9, 4, 3, 7);
        e.text = QStringLiteral("no link");
        e.code = -5;
        QCOMPARE(ZqMessManager::lineText(e), QStringLiteral("09:04:03:007 >ERR ?::? >>> no link(-5)...x1"));
        e.code = 0;
        e.count = 3;
        QVERIFY(ZqMessManager::lineText(e).contains(QStringLiteral(" >MSG ?::? >>> no link(0)...x3")));
    }

    // Whatever a sender put in a message, its box and its list line stay
    // within the screen; the log keeps the text whole.
    void longMessageShownCut()
    {
        ZqMessManager m;
        QSignalSpy logged(&m, &ZqMessManager::saveLog);
        BoxAnswerer answer;
        const QString wide(1 << 20, 'x');
        QString tall;
        for (int i = 0; i < 1000; ++i)
            tall += QStringLiteral("line %1\n").arg(i);
        m.setMessage(nullptr, wide, -1);
        m.setMessage(nullptr, tall, 0);
        QCOMPARE(answer.texts.size(), 2);
        QCOMPARE(answer.texts.at(0), "? >>> " + wide.left(ZqMessManager::maxShownChars) + "...");
        QCOMPARE(answer.texts.at(1).count('\n'), ZqMessManager::maxShownLines - 1);
        QVERIFY(answer.texts.at(1).endsWith("line 29..."));
        for (const errData &e : m.getList())
            QVERIFY(ZqMessManager::lineText(e).size() < ZqMessManager::maxShownChars + 100);
        QVERIFY(logged.at(0).at(1).toString().contains(wide));
    }

    void emptyListShowsZero()
    {
        ZqMessManager m;
        m.setMessage(nullptr, QStringLiteral("info"), 1);
        m.clear();
        QCOMPARE(m.text(), QStringLiteral("0"));
        QVERIFY(m.getList().isEmpty());
    }

    void counterStopsAt101AndBoxesStop()
    {
        QObject drive;
        drive.setObjectName("X");
        ZqMessManager m;
        QSignalSpy logged(&m, &ZqMessManager::saveLog);
        BoxAnswerer answer;
        for (int i = 0; i < 102; ++i)
            m.setMessage(&drive, QStringLiteral("alarm"), -1);
        QCOMPARE(m.getList().size(), 1);
        QCOMPARE(m.getList().first().count, ZqMessManager::maxCount);
        QCOMPARE(answer.texts.size(), 100);
        QCOMPARE(answer.texts.first(), QStringLiteral("X >>> alarm"));
        QCOMPARE(logged.size(), 1);
        QVERIFY(m.isMissed());
        QCOMPARE(m.iconState(), ZqMessManager::Icon::Missed);
    }

    void boxesNeverNest()
    {
        QObject machine;
        ZqMessManager m;
        BoxAnswerer answer;
        bool nested = true;
        answer.whileOpen = [&] {
            m.setMessage(&machine, QStringLiteral("second"), 0);
            nested = m.getList().size() == 2 && m.isBoxOpen();
        };
        m.setMessage(&machine, QStringLiteral("first"), -1);
        QVERIFY(nested);
        // A sender without a name: the text alone.
        QCOMPARE(answer.texts, QStringList{QStringLiteral("first")});
        QCOMPARE(m.getList().first().text, QStringLiteral("second"));
        QVERIFY(m.isMissed());
        QCOMPARE(m.iconState(), ZqMessManager::Icon::Missed);
        QVERIFY(!m.isBoxOpen());

        emit m.menu()->aboutToShow();   // the operator opens the list
        QVERIFY(!m.isMissed());
        QCOMPARE(m.iconState(), ZqMessManager::Icon::Neutral);
        m.setMessage(&machine, QStringLiteral("third"), 0);
        QCOMPARE(answer.texts.size(), 2);
        QCOMPARE(m.iconState(), ZqMessManager::Icon::AllShown);
    }

    // A notice that comes while a box is open is not only listed: its box
    // follows once the open one is closed, once however often it came;
    // other messages in that time stay missed.
    void noticeWaitsForTheOpenBox()
    {
        QObject machine;
        machine.setObjectName("machine");
        ZqMessManager m;
        BoxAnswerer answer;
        answer.whileOpen = [&] {
            m.setNotice(&machine, QStringLiteral("restarted"), -1);
            m.setMessage(&machine, QStringLiteral("reset"), -1);
            m.setNotice(&machine, QStringLiteral("restarted"), -1);
        };
        m.setMessage(&machine, QStringLiteral("does not answer"), -1);
        QCOMPARE(m.getList().size(), 3);
        QTRY_COMPARE(answer.texts, (QStringList{"machine >>> does not answer", "machine >>> restarted"}));
        QCOMPARE(m.getList().first().text, QStringLiteral("restarted"));
        QCOMPARE(m.getList().first().count, 2);
        QVERIFY(m.isMissed());

        // Held at start-up, then shown; a second box of "restarted" would
        // have come before it.
        m.holdBoxes(true);
        m.setNotice(&machine, QStringLiteral("restarted again"), -1);
        QCOMPARE(answer.texts.size(), 2);
        m.holdBoxes(false);
        QTRY_COMPARE(answer.texts, (QStringList{"machine >>> does not answer", "machine >>> restarted",
                                                "machine >>> restarted again"}));
    }

    // The view is updated, not rebuilt: row for row the list, newest first,
    // a repeat moved up from wherever it stood with its new count.
    void viewFollowsTheList()
    {
        QObject a, b;
        a.setObjectName("a");
        ZqMessManager m;
        auto *view = m.findChild<QListWidget *>();
        QVERIFY(view);
        const auto shown = [view] {
            QStringList rows;
            for (int i = 0; i < view->count(); ++i)
                rows << view->item(i)->text();
            return rows;
        };
        const auto listed = [&m] {
            QStringList lines;
            for (const errData &e : m.getList())
                lines << ZqMessManager::lineText(e);
            return lines;
        };
        m.setMessage(&a, "one", 1);
        m.setMessage(&b, "two", 1);
        m.setMessage(&a, "three", 1);
        m.setMessage(&b, "two", 1);   // from the middle
        m.setMessage(&a, "one", 2);   // another code: its own entry
        QCOMPARE(shown(), listed());
        m.setMessage(&a, "one", 1);   // from the bottom
        QCOMPARE(shown(), listed());
        QStringList texts;
        for (const errData &e : m.getList())
            texts << e.text + QString::number(e.count);
        QCOMPARE(texts, (QStringList{"one2", "one1", "two2", "three1"}));
        QCOMPARE(m.text(), QStringLiteral("4"));

        m.clear();
        QCOMPARE(view->count(), 0);
        m.setMessage(&a, "one", 1);
        QCOMPARE(shown(), listed());
        QCOMPARE(m.getList().first().count, 1);
    }

    // Held (the window's start-up), errors and warnings are listed at once
    // and boxed only after the release, from the event loop.
    void heldBoxesShowAfterRelease()
    {
        QObject machine;
        machine.setObjectName("machine");
        ZqMessManager m;
        BoxAnswerer answer;
        m.holdBoxes(true);
        m.setMessage(&machine, QStringLiteral("first"), -1);
        m.setMessage(&machine, QStringLiteral("second"), 0);
        m.setMessage(&machine, QStringLiteral("info"), 1);
        QCOMPARE(m.getList().size(), 3);
        QVERIFY(answer.texts.isEmpty());
        m.holdBoxes(false);
        QVERIFY(answer.texts.isEmpty());
        QTRY_COMPARE(answer.texts, (QStringList{"machine >>> first", "machine >>> second"}));
        QCOMPARE(m.iconState(), ZqMessManager::Icon::AllShown);
    }

    void informationShowsNoBox()
    {
        ZqMessManager m;
        BoxAnswerer answer;
        m.setMessage(nullptr, QStringLiteral("program loaded"), 1);
        m.setMessage(nullptr, -2);
        QCOMPARE(answer.texts, QStringList{QStringLiteral("? >>> ")});
        QCOMPARE(m.iconState(), ZqMessManager::Icon::AllShown);
    }
};

QTEST_MAIN(tst_ZqMessManager)
#include "tst_zqmessmanager.moc"
