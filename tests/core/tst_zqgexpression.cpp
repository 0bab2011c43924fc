/*
 * Checks ZqGExpression, which turns the text of an arithmetic expression into a finite number or
 * refuses it. The table fixes the accepted language: decimal numbers, arithmetic, brackets and
 * listed Math members, with refusal for the rest of what JavaScript would allow. The later tests
 * cover what lies between calls: nothing carries over from one expression to the next, calls may
 * come from another thread, and a worker thread that does not answer in time is replaced.
 */
#include <QtTest>

#include "tracespy.h"
#include "waitfor.h"
#include "zqgexpression.h"

#include <QSemaphore>
#include <QThread>

class tst_ZqGExpression : public QObject
{
    Q_OBJECT
private slots:
    void evaluate_data();
    void evaluate();
    void lineCannotChangeTheNext();
    void otherThread();
    void heldThreadIsLeftBehind();
};

void tst_ZqGExpression::evaluate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("arithmetic") << "1+2*3" << true << 7.0;
    QTest::newRow("full precision") << "0.1+0.2" << true << 0.1 + 0.2;
    QTest::newRow("Math") << "Math.pow(2, 10) + Math.PI - Math.PI" << true << 1024.0;
    QTest::newRow("Math with blanks") << "Math . max (2, 3) * 1e1" << true << 30.0;
    // Comparisons, choices and logical operators are refused even where JavaScript would give a
    // usable number, as -0.5 here or 6 in the next row.
    QTest::newRow("comparison and choice") << "1 <= 2 && 3 !== 4 ? -.5 : 0" << false << 0.0;
    QTest::newRow("conditional") << "1 ? 6 : 0" << false << 0.0;
    QTest::newRow("logical or") << "0 || 6" << false << 0.0;
    QTest::newRow("logical and") << "1 && 6" << false << 0.0;
    QTest::newRow("logical not") << "!0 * 6" << false << 0.0;
    QTest::newRow("comparison as a number") << "(1 > 0) * 6" << false << 0.0;
    QTest::newRow("equality as a number") << "(2 == 2) + (1 != 2)" << false << 0.0;
    // 11 + 0.5 + 7.25 + 0 gives 18.75. JavaScript would take 011 as octal 9, so the zeros must be
    // dealt with before it sees the text.
    QTest::newRow("leading zeros are decimal") << "011 + 0.5 + 007.25 + 00" << true << 18.75;
    QTest::newRow("commas between arguments") << "Math.max(1, Math.min(4, (2)), 3)" << true << 3.0;
    QTest::newRow("bitwise and") << "6 & 3" << false << 0.0;
    QTest::newRow("bitwise or") << "8 | 1" << false << 0.0;
    QTest::newRow("bitwise exclusive or") << "8 ^ 1" << false << 0.0;
    QTest::newRow("bitwise not") << "~1" << false << 0.0;
    // JavaScript shifts 32-bit integers and takes the count modulo 32, so this would quietly give
    // 256.
    QTest::newRow("shift left") << "1 << 40" << false << 0.0;
    QTest::newRow("shift right") << "256 >> 1" << false << 0.0;
    QTest::newRow("unsigned shift") << "-1 >>> 0" << false << 0.0;
    // A comma is accepted only directly between the arguments of a call. As an operator it would
    // drop the 1 and give 9, and a bracketed group inside a call is refused for the same reason.
    QTest::newRow("comma operator") << "(1, 9)" << false << 0.0;
    QTest::newRow("comma at the top") << "1, 9" << false << 0.0;
    QTest::newRow("comma after a call") << "Math.abs(1), 9" << false << 0.0;
    QTest::newRow("comma in a group inside a call") << "Math.abs((1, 9))" << false << 0.0;
    QTest::newRow("numeric text is not a number") << "'12'" << false << 0.0;
    QTest::newRow("boolean") << "true" << false << 0.0;
    QTest::newRow("statements") << "var r = 5; r * r" << false << 0.0;
    QTest::newRow("assignment") << "k = 4" << false << 0.0;
    QTest::newRow("compound assignment") << "Math.PI += 1" << false << 0.0;
    QTest::newRow("shift assignment") << "Math.E >>>= 1" << false << 0.0;
    QTest::newRow("increment") << "Math.PI++" << false << 0.0;
    QTest::newRow("endless loop") << "while (true) {}" << false << 0.0;
    QTest::newRow("for loop") << "for (;;) {}" << false << 0.0;
    // The text is short but would build a string of about 1e8 characters, so a limit on length
    // alone is not enough.
    QTest::newRow("huge built-in") << "Array(1e8).join('x').length" << false << 0.0;
    QTest::newRow("member of a number") << "(1).constructor" << false << 0.0;
    QTest::newRow("Math member not listed") << "Math.random()" << false << 0.0;
    QTest::newRow("Math member of a member") << "Math.max.apply(0, 1)" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    // The row holds while maxLength is at most 309: that many ones are about 1.1e308, and one more
    // digit would overflow to infinity, which is refused.
    const QString longest(ZqGExpression::maxLength, QLatin1Char('1'));
    QTest::newRow("longest") << longest << true << longest.toDouble();
    QTest::newRow("too long") << QString(ZqGExpression::maxLength + 1, QLatin1Char('1')) << false << 0.0;
    // This and the next row are valid arithmetic; they fail because the result is not finite.
    QTest::newRow("infinite") << "-1/0" << false << 0.0;
    QTest::newRow("NaN") << "Math.sqrt(-1)" << false << 0.0;
    QTest::newRow("syntax") << "1+" << false << 0.0;
    QTest::newRow("thrown") << "throw 5" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void tst_ZqGExpression::evaluate()
{
    QFETCH(QString, expression);
    QFETCH(bool, ok);
    QFETCH(double, value);

    ZqGExpression e;
    double v = -99;
    QCOMPARE(e.evaluate(expression, &v), ok);
    QCOMPARE(v, ok ? value : -99.0); // untouched on failure
}

// Nothing an expression can write survives it: the built-ins stay whole.
void tst_ZqGExpression::lineCannotChangeTheNext()
{
    ZqGExpression e;
    double v = 0;
    QVERIFY(!e.evaluate("Math.abs = Math.max", &v));
    QVERIFY(!e.evaluate("Math = 0", &v));
    QVERIFY(e.evaluate("Math.abs(-3)", &v));
    QCOMPARE(v, 3.0);
}

// An interpreter may read lines in another thread than the one that made it.
void tst_ZqGExpression::otherThread()
{
    ZqGExpression e;
    double v = 0;
    // The first call comes from the test's own thread, so the evaluator is already in use when the
    // second thread calls it.
    QVERIFY(e.evaluate("1", &v));
    bool ok = false;
    QThread *t = QThread::create([&] { ok = e.evaluate("6 * 7", &v); });
    t->start();
    // ok and v are written in the other thread, so they may be read only after this wait has
    // succeeded.
    QVERIFY(t->wait(eventWaitMs));
    delete t;
    QVERIFY(ok);
    QCOMPARE(v, 42.0);
}

// The evaluation thread is held (as one stuck would be): the expression
// fails at the bound with a warning instead of waiting on, and the next one
// is evaluated in a new thread while the held one is still held.
void tst_ZqGExpression::heldThreadIsLeftBehind()
{
    ZqGExpression e;
    double v = 0;
    // There is no worker to hold until something has been evaluated, so this call comes before
    // workerThread().
    QVERIFY(e.evaluate("1", &v));
    QThread *held = e.workerThread();
    QVERIFY(held);
    QSemaphore holding;
    QSemaphore release;
    // An object with a parent cannot be moved to another thread, so this one has none and deletes
    // itself in the held thread.
    auto *blocker = new QObject;
    blocker->moveToThread(held);
    QMetaObject::invokeMethod(blocker, [&holding, &release, blocker] {
        holding.release();
        release.tryAcquire(1, eventWaitMs);
        blocker->deleteLater();
    }, Qt::QueuedConnection);
    // Waiting here makes sure the worker is really occupied; otherwise the expression below could
    // be answered before the blocker runs.
    QVERIFY(holding.tryAcquire(1, eventWaitMs));

    TraceSpy traces("veskar.core");
    // The bound is static and so shared by all evaluators. It is put back before the checks,
    // because a failing QVERIFY leaves the function at once and would keep 200 ms for later code.
    const int bound = ZqGExpression::workerWaitMs;
    ZqGExpression::workerWaitMs = 200;
    v = -1;
    const bool heldAnswered = e.evaluate("2 + 3", &v);
    ZqGExpression::workerWaitMs = bound;
    QVERIFY(!heldAnswered);
    QCOMPARE(v, -1.0);
    QVERIFY(traces.contains("expression thread did not evaluate in 200 ms"));

    QVERIFY(e.evaluate("6 * 7", &v));
    QCOMPARE(v, 42.0);
    // The held thread is still blocked at this point, so the answer of 42 must have come from
    // another one.
    QVERIFY(e.workerThread() != held);
    release.release();
    QVERIFY(held->wait(eventWaitMs)); // once back, the one left behind ends
}

QTEST_GUILESS_MAIN(tst_ZqGExpression)
#include "tst_zqgexpression.moc"
