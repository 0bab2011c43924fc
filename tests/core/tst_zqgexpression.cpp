#include <QtTest>

#include "zqgexpression.h"

#include <QThread>

class tst_ZqGExpression : public QObject
{
    Q_OBJECT
private slots:
    void evaluate_data();
    void evaluate();
    void scopeNotShared();
    void runawayStopped();
    void otherThread();
};

void tst_ZqGExpression::evaluate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("arithmetic") << "1+2*3" << true << 7.0;
    QTest::newRow("full precision") << "0.1+0.2" << true << 0.1 + 0.2;
    QTest::newRow("Math") << "Math.pow(2, 10) + Math.PI - Math.PI" << true << 1024.0;
    QTest::newRow("statements") << "var r = 5; r * r" << true << 25.0;
    QTest::newRow("numeric text is not a number") << "'12'" << false << 0.0;
    QTest::newRow("boolean") << "true" << false << 0.0;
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

void tst_ZqGExpression::scopeNotShared()
{
    ZqGExpression e;
    double v = 0;
    QVERIFY(e.evaluate("k = 4; var j = 2; k + j", &v));
    QCOMPARE(v, 6.0);
    QVERIFY(!e.evaluate("k", &v));
    QVERIFY(!e.evaluate("j", &v));
    QVERIFY(e.evaluate("Math = 0; 1", &v));
    QVERIFY(e.evaluate("Math.abs(-3)", &v));
    QCOMPARE(v, 3.0);
}

void tst_ZqGExpression::runawayStopped()
{
    ZqGExpression e;
    double v = 0;
    QVERIFY(!e.evaluate("while (true) {}", &v));
    QVERIFY(!e.evaluate("var i = 0; for (;;) { i++ }", &v));
    QVERIFY(e.evaluate("2 + 2", &v));
    QCOMPARE(v, 4.0);
}

// An interpreter may read lines in another thread than the one that made it.
void tst_ZqGExpression::otherThread()
{
    ZqGExpression e;
    double v = 0;
    QVERIFY(e.evaluate("1", &v));
    bool ok = false;
    QThread *t = QThread::create([&] { ok = e.evaluate("6 * 7", &v); });
    t->start();
    QVERIFY(t->wait(5000));
    delete t;
    QVERIFY(ok);
    QCOMPARE(v, 42.0);
}

QTEST_GUILESS_MAIN(tst_ZqGExpression)
#include "tst_zqgexpression.moc"
