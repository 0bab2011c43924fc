#include <QtTest>

#include <QMessageBox>

#include "showntext.h"
#include "whenopen.h"
#include "zqrefusedwrites.h"

#include <functional>

namespace {

struct Shown
{
    QString title;
    Qt::TextFormat format = Qt::AutoText;
    // What the operator reads: rich text as the box's label draws it.
    QString read;
};

// The warning that `show` raises, closed with OK.
Shown shown(const std::function<void()> &show)
{
    QObject scope;
    Shown box;
    whenOpen<QMessageBox>(&scope, [&box](QMessageBox *m) {
        box.title = m->windowTitle();
        box.format = m->textFormat();
        box.read = shownText(m->text(), m->textFormat());
        m->accept();
    });
    show();
    return box;
}

} // namespace

// A refusal shows the operator's entry as it was typed: quotes, ampersands,
// angle brackets and entities in it are never taken for markup.
class tst_ZqRefusedWrites : public QObject
{
    Q_OBJECT
private slots:
    void tellShowsTheTextAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a tag") << "Axis <b>3</b> is moved by the drive Y.";
        QTest::newRow("an entity and quotes") << "\"a&lt;b\" is not an axis index.\nNothing was written.";
    }
    void tellShowsTheTextAsWritten()
    {
        QFETCH(QString, text);
        const Shown box = shown([&text] { ZqRefusedWrites::tell(nullptr, "Drive", text); });
        QCOMPARE(box.title, QString("Drive"));
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.read, text);
    }

    // The list of refused settings is rich text; what it names is not.
    void warnListsTheEntriesAsWritten_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("tags") << "Drive <X>" << QStringList{"Limits <b>0</b>", "Find 1"};
        QTest::newRow("an entity and an ampersand") << "Spindle" << QStringList{"table a&lt;b", "M3 & M4"};
    }
    void warnListsTheEntriesAsWritten()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, refused);
        const Shown box = shown([&] { ZqRefusedWrites::warn(nullptr, what, refused); });
        QCOMPARE(box.title, QString("Settings refused"));
        QCOMPARE(box.read, what + ": these settings were refused and not written:\n" + refused.join('\n'));
    }

    void nothingRefusedShowsNothing()
    {
        const Shown box = shown([] { ZqRefusedWrites::warn(nullptr, "Drive", {}); });
        QCOMPARE(box.title, QString());
    }
};

QTEST_MAIN(tst_ZqRefusedWrites)
#include "tst_zqrefusedwrites.moc"
