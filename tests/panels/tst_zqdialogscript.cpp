/*
 * Runs small scripts against a ZqDialogScript registered as DIALOG and checks what they print,
 * what the dialogs show and which values are left afterwards. A script call blocks in its modal
 * dialog, so run() arms a helper first; the helper reads and operates the dialog from inside that
 * loop, and its click or key lets the script go on. What the helper sees is mostly stored in
 * locals and compared once run() has returned. Engine, recorder and dialog object are new for each
 * test, but several run() calls in one test share them, so fields stay until clear().
 */
#include <QtTest>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>

#include "choosefile.h"
#include "scriptprobe.h"
#include "whenopen.h"
#include "zqdialogbuttonbox.h"
#include "zqdialogscript.h"
#include "zqdoublespinbox.h"
#include "zqenternum.h"
#include "zqenterstring.h"
#include "zqevscripttimer.h"

using Act = std::function<void(QDialog *)>;
// Lets a data column hold a function, so that a row can carry the way its dialog is answered.
Q_DECLARE_METATYPE(Act)

namespace {
// Finds a button by its visible text, without the & that marks its shortcut: Yes finds a button
// set as &Yes. The first match wins, and nullptr means that no button has the text.
QAbstractButton *buttonNamed(QWidget *dialog, const QString &text)
{
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

// Returns the action instead of doing it, because a data row is built before its dialog exists.
// The text is captured by value for the same reason: the argument may be a temporary that is gone
// by then. Inside a helper the result is called at once, as in click("OK")(d).
Act click(const QString &text)
{
    return [text](QDialog *d) {
        QAbstractButton *b = buttonNamed(d, text);
        QVERIFY2(b, qPrintable(text));
        b->click();
    };
}

Act escape()
{
    return [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); };
}

// Keeps the & marks, so the expected lists need them too, as in &Yes. The order is that of the
// child objects, which need not be the order on screen.
QStringList buttonTexts(QDialog *d)
{
    QStringList texts;
    for (QPushButton *b : d->findChildren<QPushButton *>())
        texts << b->text();
    return texts;
}
}

// DIALOG as the machine script calls it: each call runs its modal dialog,
// which a helper answers from inside its own event loop.
class tst_ZqDialogScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void question_data();
    void question();
    void closeEndsTheRunningDialog();
    void messageIsFramelessAndScaled();
    void enterNum_data();
    void enterNum();
    void enterNumRefusesOutOfRange();
    void formNumberIsWhatItShows();
    void enterString_data();
    void enterString();
    void fileChoosers();
    void duplicateKeys();
    void formButtons_data();
    void formButtons();
    void valuesAfterCancelAndEscape();
    void valuesBeforeTheFirstShow();
    void defaultsOutsideTheirRange();
    void showStartsFromTheDefaults();
    void radioLayout();
    void imagesAndToolTips();
    void completionStartsAtClose();

private:
    // Runs `script` on the engine; `act` answers the dialog of class D it
    // opens (a form by default).
    template<class D = QDialog>
    QStringList run(const QString &script, const Act &act = {});
    // Declared in the order they are built: the recorder is made from the engine and the dialog
    // object is registered in it, so both have to go before the engine does.
    std::unique_ptr<HostedScript> s;
    std::unique_ptr<ScriptRecorder> r;
    std::unique_ptr<ZqDialogScript> dialog;
};

void tst_ZqDialogScript::initTestCase()
{
    // The toolkit's own file dialog, whatever the desktop offers, so a test can answer it.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

// QtTest calls this before each test function and each data row, so the fields one row adds are
// gone for the next.
void tst_ZqDialogScript::init()
{
    s = std::make_unique<HostedScript>();
    r = std::make_unique<ScriptRecorder>(s->get());
    dialog = std::make_unique<ZqDialogScript>(nullptr);
    (*s)->addObject(dialog.get(), "DIALOG");
    // The loaded script has only an empty init(); the tests bring their own code through run().
    QVERIFY(s->load("function init() {}"));
}

void tst_ZqDialogScript::cleanup()
{
    dialog.reset();
    r.reset();
    s.reset();
}

// Arms the helper before the script starts, as the script's call returns only after its dialog has
// closed. Without act nothing is armed, and the script is expected to open no dialog.
template<class D>
QStringList tst_ZqDialogScript::run(const QString &script, const Act &act)
{
    QObject context;
    bool acted = false;
    if (act)
        whenOpen<D>(&context, [&](D *d) { acted = true; act(d); });
    const QStringList out = r->run(*s, script);
    // The marker matches no expected output, so a test fails when no dialog of class D came, even
    // if the script printed the right thing.
    if (act && !acted)
        return {"<no dialog>"};
    return out;
}

void tst_ZqDialogScript::question_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<Act>("act");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("answer"); // result/isOk
    const QStringList yesNo{"&Yes", "&No"};
    // The plain question answers 1 for Yes and 0 for No or Escape, and isOk() follows. With a list
    // of its own buttons the answer is the index in that list and isOk() is 1 also for index 0:
    // Left gives 0/1, a choice and not a refusal.
    QTest::newRow("Yes") << "DIALOG.question('Go?')" << click("Yes") << yesNo << "1/1";
    QTest::newRow("No") << "DIALOG.question('Go?')" << click("No") << yesNo << "0/0";
    QTest::newRow("Escape") << "DIALOG.question('Go?')" << escape() << yesNo << "0/0";
    const QStringList lcr{"Left", "Centre", "Right"};
    QTest::newRow("third") << "DIALOG.question('Side?', 'Left,Centre,Right')" << click("Right") << lcr << "2/1";
    QTest::newRow("first") << "DIALOG.question('Side?', 'Left,Centre,Right')" << click("Left") << lcr << "0/1";
    // Split at the semicolon, the list has the parts a,b and c, so c has index 1. In the next row
    // setSplit() without an argument brings the comma back, and the same list becomes a and b;c.
    QTest::newRow("other split") << "DIALOG.setSplit(';'), DIALOG.question('?', 'a,b;c')" << click("c")
                                 << QStringList{"a,b", "c"} << "1/1";
    QTest::newRow("split restored") << "DIALOG.setSplit(';'), DIALOG.setSplit(), DIALOG.question('?', 'a,b;c')"
                                    << click("b;c") << QStringList{"a", "b;c"} << "1/1";
    // An empty part still makes a button and takes an index, which is why B answers 2 and not 1.
    QTest::newRow("empty part") << "DIALOG.question('?', 'A,,B')" << click("B") << QStringList{"A", "", "B"}
                                << "2/1";
}

void tst_ZqDialogScript::question()
{
    QFETCH(QString, call);
    QFETCH(Act, act);
    QFETCH(QStringList, buttons);
    QFETCH(QString, answer);
    QStringList shown;
    // The parentheses make a row such as setSplit(...), question(...) one expression with the
    // value of its last call. Without them the comma would begin another variable of the var
    // statement, and the script would not parse. isOk() is read in a second statement, after the
    // question has ended.
    const QStringList out = run<QMessageBox>("var a = (" + call + "); SCRIPT.console(a + '/' + DIALOG.isOk())", [&](QDialog *d) {
        shown = buttonTexts(d);
        act(d);
    });
    QCOMPARE(out, QStringList(answer));
    // Sorted on both sides because a message box may arrange its buttons as the platform does;
    // only the set of buttons is checked.
    std::sort(shown.begin(), shown.end());
    std::sort(buttons.begin(), buttons.end());
    QCOMPARE(shown, buttons);
}

// close() ends a running question or entry as a close request would, also a
// question whose own buttons have none that a close request presses; an
// empty separator is ignored, so that question keeps its two buttons.
void tst_ZqDialogScript::closeEndsTheRunningDialog()
{
    QStringList shown;
    QCOMPARE(run<QMessageBox>("DIALOG.setSplit(''); SCRIPT.console(DIALOG.question('?', 'a,b'))",
                 [&](QDialog *d) { shown = buttonTexts(d); dialog->close(); }),
             QStringList("0"));
    QCOMPARE(shown.size(), 2);
    // An answer of 0 could also mean the first button, so isOk() is what tells closing apart from
    // a click on a.
    QCOMPARE(dialog->isOk(), 0);
    QCOMPARE(run<QMessageBox>("SCRIPT.console(DIALOG.question('?') + '/' + DIALOG.isOk())", [&](QDialog *) { dialog->close(); }),
             QStringList("0/0"));
    // A closed entry counts as cancelled and hands back its default, kept.
    QCOMPARE(run<ZqEnterString>("SCRIPT.console(DIALOG.enterString('?', 'kept') + '/' + DIALOG.isCancel())",
                 [&](QDialog *) { dialog->close(); }),
             QStringList("kept/1"));
    dialog->close(); // nothing runs: nothing happens
}

void tst_ZqDialogScript::messageIsFramelessAndScaled()
{
    // The scale applies to the size of a plain message box and is 1.5 unless set, so 10 points
    // become 15. The scaled size is read as a real number, since 9 points give 13.5.
    const qreal base = QMessageBox().font().pointSize();
    qreal size = 0;
    bool frameless = false;
    QCOMPARE(run<QMessageBox>("SCRIPT.console(DIALOG.message('Done.') + '/' + DIALOG.isOk())",
                 [&](QDialog *d) {
                     size = d->font().pointSizeF();
                     frameless = d->windowFlags() & Qt::FramelessWindowHint;
                     click("OK")(d);
                 }),
             QStringList("1/1"));
    QVERIFY(frameless);
    QCOMPARE(size, base * 1.5);
    // The last setting counts and starts again from the plain size: the result is half of base,
    // with no trace of the 10 or the 0 set before.
    QCOMPARE(run<QMessageBox>("DIALOG.setScaleFont(10); DIALOG.setScaleFont(0); DIALOG.setScaleFont(0.5);"
                 "SCRIPT.console(DIALOG.message('Half.'))",
                 [&](QDialog *d) {
                     size = d->font().pointSizeF();
                     click("OK")(d);
                 }),
             QStringList("1"));
    QCOMPARE(size, base * 0.5);
    QCOMPARE(dialog->isShow(), 0);
}

void tst_ZqDialogScript::enterNum_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("typed"); // empty: Ok on the shown value; "-": Cancel
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("answer"); // result/getNum/isCancel
    // The third argument is the number of decimals shown. The field holds at most 100000, yet
    // cancelling returns the script's own default, 250000, untouched by that limit.
    QTest::newRow("clamped, cancelled") << "DIALOG.enterNum('Feed', 250000, 1)" << "-" << "100000.0"
                                        << "250000/250000/1";
    // The value is kept to three decimals even if five are shown: 1.23456 becomes 1.235 and is
    // displayed as 1.23500.
    QTest::newRow("rounded to three, shown with five") << "DIALOG.enterNum('Depth', 1.23456, 5)" << ""
                                                       << "1.23500" << "1.235/1.235/0";
    QTest::newRow("whole number") << "DIALOG.enterNum('Count', 2.6)" << "" << "3" << "3/3/0";
    QTest::newRow("typed") << "DIALOG.enterNum('Feed', 0, 1)" << "42.5" << "0.0" << "42.5/42.5/0";
    QTest::newRow("typed, more decimals") << "DIALOG.enterNum('Feed', 0, 2)" << "2.726" << "0.00" << "2.73/2.73/0";
    // OK takes the value as shown, so the script gets the bound -100000, unlike the cancelled row
    // above, which gets its default.
    QTest::newRow("below the range") << "DIALOG.enterNum('Z', -3e6, 0)" << "" << "-100000"
                                     << "-100000/-100000/0";
}

void tst_ZqDialogScript::enterNum()
{
    QFETCH(QString, call);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, answer);
    QString text;
    QCOMPARE(run<ZqEnterNum>("var n = " + call + "; SCRIPT.console(n + '/' + DIALOG.getNum() + '/' + DIALOG.isCancel())",
                 [&](QDialog *d) {
                     auto *entry = qobject_cast<ZqEnterNum *>(d);
                     QVERIFY(entry);
                     // Read before anything is typed, so this is how the default itself is
                     // displayed.
                     text = entry->ui.doubleSpinBox->text();
                     if (typed == "-") {
                         click("Cancel")(d);
                         // Cancel has already ended the dialog, so the OK click below must not
                         // follow.
                         return;
                     }
                     if (!typed.isEmpty()) {
                         // Selected so that the first key replaces the shown value; otherwise the
                         // digits would be inserted into it.
                         entry->ui.doubleSpinBox->selectAll();
                         QTest::keyClicks(entry->ui.doubleSpinBox, typed);
                     }
                     click("OK")(d);
                 }),
             QStringList(answer));
    QCOMPARE(text, shown);
}

// A number beyond the range stays in the entry: Return and OK do not take
// it, and the script gets its default, never the nearest bound.
void tst_ZqDialogScript::enterNumRefusesOutOfRange()
{
    bool stayed = false;
    QCOMPARE(run<ZqEnterNum>("var n = DIALOG.enterNum('Z', 5, 0); SCRIPT.console(n + '/' + DIALOG.getNum() + '/' + DIALOG.isCancel())",
                 [&](QDialog *d) {
                     auto *entry = qobject_cast<ZqEnterNum *>(d);
                     QVERIFY(entry);
                     entry->ui.doubleSpinBox->selectAll();
                     QTest::keyClicks(entry->ui.doubleSpinBox, "200000");
                     QTest::keyClick(entry->ui.doubleSpinBox, Qt::Key_Return);
                     click("OK")(d);
                     // Read after both attempts to accept 200000 and before Cancel, which is
                     // needed to end the modal loop so that run() can return.
                     stayed = d->isVisible();
                     click("Cancel")(d);
                 }),
             QStringList("5/5/1"));
    QVERIFY(stayed);
}

// A form's number field gives the script what it shows: its decimals, and
// never a typed number beyond its range clamped to the bound.
void tst_ZqDialogScript::formNumberIsWhatItShows()
{
    QString shown;
    // Depth rounds 2.726 to 2.73. Count refuses 20, as its maximum is 10, and reports its default
    // 4; typing 20 passes through 2, which is in range, and that must not stick either.
    QCOMPARE(run("DIALOG.addEnterNum('d', 'Depth', 0, 2, 0, 10); DIALOG.addEnterNum('n', 'Count', 4, 0, 0, 10);"
                 "DIALOG.show(); SCRIPT.console(DIALOG.getData('d') + '|' + DIALOG.getData('n'))",
                 [&](QDialog *d) {
                     QList<ZqDoubleSpinBox *> spins = d->findChildren<ZqDoubleSpinBox *>();
                     QCOMPARE(spins.size(), 2);
                     for (ZqDoubleSpinBox *spin : spins) {
                         spin->selectAll();
                         // The fields are told apart by their decimals, two for Depth and none for
                         // Count, so the order in which findChildren returns them does not matter.
                         QTest::keyClicks(spin, spin->decimals() == 2 ? "2.726" : "20");
                     }
                     ZqDoubleSpinBox *depth = spins.at(0)->decimals() == 2 ? spins.at(0) : spins.at(1);
                     // Makes the box rewrite its text from the value; until then the line still
                     // holds the typed 2.726.
                     depth->interpretText();
                     shown = depth->text();
                     click("OK")(d);
                 }),
             QStringList("2.73|4"));
    QCOMPARE(shown, QString("2.73"));
}

void tst_ZqDialogScript::enterString_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancelled") << click("Cancel") << "spindle/spindle/0";
    QTest::newRow("escaped") << escape() << "spindle/spindle/0";
    // Wrapped in Act because a value streamed into a row must have exactly the type of its column,
    // and a bare lambda has a type of its own.
    QTest::newRow("edited") << Act([](QDialog *d) {
        qobject_cast<ZqEnterString *>(d)->ui.lineEdit->setText("coolant");
        click("OK")(d);
    }) << "coolant/coolant/1";
}

void tst_ZqDialogScript::enterString()
{
    QFETCH(Act, act);
    QFETCH(QString, answer);
    QCOMPARE(run<ZqEnterString>("var t = DIALOG.enterString('Name', 'spindle');"
                 "SCRIPT.console(t + '/' + DIALOG.getString() + '/' + DIALOG.isOk())",
                 act),
             QStringList(answer));
}

void tst_ZqDialogScript::fileChoosers()
{
    QStringList filters;
    // A rejected chooser gives an empty name, so only the slash and isOk() are left in the output.
    QCOMPARE(run<QFileDialog>("SCRIPT.console(DIALOG.enterLoadFile('Open') + '/' + DIALOG.isOk())",
                 [](QDialog *d) { d->reject(); }),
             QStringList("/0"));
    QCOMPARE(run<QFileDialog>("SCRIPT.console(DIALOG.enterSaveFile('Save') + '/' + DIALOG.isOk())",
                 [&](QDialog *d) {
                     filters = qobject_cast<QFileDialog *>(d)->nameFilters();
                     d->reject();
                 }),
             QStringList("/0"));
    QCOMPARE(filters, QStringList("(*.*)"));
    QTemporaryDir dir;
    const QString chosen = dir.filePath("part.ncc");
    // The two console calls give two lines: the result of the call itself, then what getString()
    // still holds, which must be the same path.
    QCOMPARE(run<QFileDialog>(QStringLiteral("SCRIPT.console(DIALOG.enterSaveFile('Save', '%1', 'g-code (*.ncc)'));"
                                "SCRIPT.console(DIALOG.getString() + '/' + DIALOG.isOk())")
                     .arg(dir.path()),
                 [&](QDialog *d) { chooseFile(qobject_cast<QFileDialog *>(d), chosen); }),
             (QStringList{chosen, chosen + "/1"}));
}

// Number, check, radio and combo fields refuse a key any field has; a text
// field does not look.
void tst_ZqDialogScript::duplicateKeys()
{
    // In order: number n is added and the second n refused; text t is added; check box t, radio
    // box n and combo box t are refused; text n is added although n is taken. That leaves three
    // fields, the size checked below.
    QCOMPARE(run("var a = [DIALOG.addEnterNum('n', 'N', 1), DIALOG.addEnterNum('n', 'N', 2),"
                 " DIALOG.addEnterStr('t', 'T', 'x'), DIALOG.addCheckBox('t', 'C'),"
                 " DIALOG.addRadioBox('n', 'R', 'a,b'), DIALOG.addComboBox('t', 'C', 'a'),"
                 " DIALOG.addEnterStr('n', 'T2', 'y'), DIALOG.containsData('t'), DIALOG.containsData('x'),"
                 " DIALOG.setToolTip('x', 'tip')];"
                 "SCRIPT.console(a.join())"),
             QStringList("true,false,true,false,false,false,true,true,false,false"));
    QCOMPARE(dialog->getInputList().size(), 3);
    // The fields outlive the script that added them, so this second script still finds n. Two
    // fields have that key now, and getData() answers 1, the value of the number field, which was
    // added first.
    QCOMPARE(run("DIALOG.addLabelBox('note'); SCRIPT.console(DIALOG.containsData('') + ',' + DIALOG.getData('n'));"
                 "DIALOG.clear(); SCRIPT.console(DIALOG.containsData('n'))"),
             (QStringList{"true,1", "false"}));
}

void tst_ZqDialogScript::formButtons_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("answer");
    // The standard buttons give 1 for OK and 0 for Cancel, while Escape gives -1, which cannot be
    // the index of a button.
    QTest::newRow("Ok") << "DIALOG.show()" << click("OK") << "1/1";
    QTest::newRow("Cancel") << "DIALOG.show()" << click("Cancel") << "0/0";
    QTest::newRow("Escape") << "DIALOG.show()" << escape() << "-1/0";
    // Own buttons answer with their index, but isOk() differs from the one after question(): B at
    // index 1 gives 1, C at index 2 gives 0. In the next row the 2 picks the button that has the
    // focus, and true puts the buttons in a column.
    QTest::newRow("second own") << "DIALOG.show('A,B,C')" << click("B") << "1/1";
    QTest::newRow("third own") << "DIALOG.show('A,B,C', 2, true)" << click("C") << "2/0";
    QTest::newRow("own, escaped") << "DIALOG.show('A,B,C')" << escape() << "-1/0";
}

void tst_ZqDialogScript::formButtons()
{
    QFETCH(QString, call);
    QFETCH(Act, act);
    QFETCH(QString, answer);
    QString focused;
    QStringList order;
    Qt::Orientation orientation = Qt::Horizontal;
    const QStringList out = run("DIALOG.addCheckBox('c', 'Check'); var b = " + call
                                    + "; SCRIPT.console(b + '/' + DIALOG.isOk())",
                                [&](QDialog *d) {
                                    auto *box = d->findChild<ZqDialogButtonBox *>();
                                    // The form has a check box that could take the focus as well.
                                    // If no push button has it, focused stays empty and the
                                    // comparison below fails.
                                    if (auto *b = qobject_cast<QPushButton *>(d->focusWidget()))
                                        focused = b->text().remove('&');
                                    for (QPushButton *p : box->buttonList)
                                        order << p->text().remove('&');
                                    orientation = box->orientation();
                                    act(d);
                                });
    QCOMPARE(out, QStringList(answer));
    if (call == "DIALOG.show()") {
        QCOMPARE(order, (QStringList{"Cancel", "OK"}));
        QCOMPARE(focused, QStringLiteral("Cancel"));
    } else {
        QCOMPARE(order, (QStringList{"A", "B", "C"}));
        // The expectation is read from the text of the call, so a new row has to write its
        // arguments the same way: a comma, a blank and 2 for the focus on C, and true for a
        // column.
        const int focus = call.contains(", 2") ? 2 : 0;
        QCOMPARE(focused, order.at(focus));
        QCOMPARE(orientation, call.contains("true") ? Qt::Vertical : Qt::Horizontal);
    }
}

// The operator's entries are kept also when the form was cancelled or escaped.
void tst_ZqDialogScript::valuesAfterCancelAndEscape()
{
    for (const Act &end : {click("Cancel"), escape()}) {
        // Without this the second pass would meet the keys of the first: four of the fields would
        // be refused and note would be there twice.
        dialog->clear();
        const QStringList out =
            run("DIALOG.addEnterNum('feed', 'Feed', 100, 1, 0, 1000); DIALOG.addCheckBox('mist', 'Mist');"
                "DIALOG.addRadioBox('side', 'Side', 'left,right'); DIALOG.addComboBox('tool', 'Tool', 'T1,T2,T3');"
                "DIALOG.addEnterStr('note', 'Note', '');"
                "DIALOG.show();"
                "SCRIPT.console([DIALOG.getData('feed'), DIALOG.getData('mist'), DIALOG.getData('side')[0],"
                " DIALOG.getData('tool'), DIALOG.getData('note'), DIALOG.isOk()].join('|'))",
                [&](QDialog *d) {
                    d->findChild<ZqDoubleSpinBox *>()->setValue(250.5);
                    d->findChild<QCheckBox *>()->setChecked(true);
                    d->findChildren<QRadioButton *>().at(1)->setChecked(true);
                    d->findChild<QComboBox *>()->setCurrentIndex(2);
                    // The spin box has a QLineEdit inside it too, so this lookup counts on meeting
                    // the one of the note first; otherwise slow would be missing from the answer.
                    d->findChild<QLineEdit *>()->setText("slow");
                    end(d);
                });
        // Radio and combo fields report positions, not texts: 1 stands for right and 2 for T3.
        QCOMPARE(out, QStringList("250.5|true|1|2|slow|0"));
    }
}

void tst_ZqDialogScript::valuesBeforeTheFirstShow()
{
    // Number, check, radio and combo fields answer with their defaults before they have been
    // shown; the radio answer is an array whose one element is the index. A text field gives
    // undefined until then, just like the unknown key none.
    QCOMPARE(run("DIALOG.addEnterNum('n', 'N', 2.5); DIALOG.addCheckBox('c', 'C', true);"
                 "DIALOG.addRadioBox('r', 'R', 'a,b', 1); DIALOG.addComboBox('k', 'K', 'x,y', 1);"
                 "DIALOG.addEnterStr('t', 'T', 'text');"
                 "var r = DIALOG.getData('r');"
                 "SCRIPT.console([DIALOG.getData('n'), DIALOG.getData('c'), r.length, r[0], DIALOG.getData('k'),"
                 " typeof DIALOG.getData('t'), typeof DIALOG.getData('none')].join('|'))"),
             QStringList("2.5|true|1|1|1|undefined|undefined"));
}

// Defaults that no widget can show: the widget shows what it can, the value
// is read from the widget after show.
void tst_ZqDialogScript::defaultsOutsideTheirRange()
{
    int checked = -2;
    QString comboText = "unset";
    double spin = 0;
    // Radio 5 and combo 4 point past the ends of their lists, so nothing is selected and both read
    // -1 after the show. The number reads 500 while only its default exists, and 100 once the
    // widget has held it to its maximum.
    QCOMPARE(run("DIALOG.addRadioBox('r', 'R', 'a,,b', 5); DIALOG.addComboBox('k', 'K', 'x,y', 4);"
                 "DIALOG.addEnterNum('n', 'N', 500, 0, 0, 100);"
                 "SCRIPT.console(DIALOG.getData('n'));"
                 "DIALOG.show();"
                 "SCRIPT.console([DIALOG.getData('r')[0], DIALOG.getData('k'), DIALOG.getData('n')].join('|'))",
                 [&](QDialog *d) {
                     QList<QRadioButton *> radios = d->findChildren<QRadioButton *>();
                     checked = radios.size() == 3 && radios.at(1)->text().isEmpty() ? 0 : -1;
                     for (QRadioButton *b : radios)
                         checked += b->isChecked();
                     comboText = d->findChild<QComboBox *>()->currentText();
                     spin = d->findChild<ZqDoubleSpinBox *>()->value();
                     click("OK")(d);
                 }),
             (QStringList{"500", "-1|-1|100"}));
    QCOMPARE(checked, 0);
    QCOMPARE(comboText, QString());
    QCOMPARE(spin, 100.0);
}

void tst_ZqDialogScript::showStartsFromTheDefaults()
{
    QList<bool> states;
    const QString script = "DIALOG.show(); SCRIPT.console(DIALOG.getData('c'))";
    const Act flip = [&](QDialog *d) {
        auto *check = d->findChild<QCheckBox *>();
        states << check->isChecked();
        check->setChecked(!check->isChecked());
        click("OK")(d);
    };
    // Added once from here and not in the script, which runs twice.
    dialog->addCheckBox("c", "C", false);
    // Each run flips the box from false to true. Had the second show kept the entry of the first,
    // it would have started at true and printed false.
    QCOMPARE(run(script, flip), QStringList("true"));
    QCOMPARE(run(script, flip), QStringList("true"));
    QCOMPARE(states, (QList<bool>{false, false}));
}

// vertical: the label and the buttons in one row; otherwise the buttons in a column.
void tst_ZqDialogScript::radioLayout()
{
    for (bool vertical : {true, false}) {
        // The key r would be refused on the second pass if the first field were still there.
        dialog->clear();
        dialog->addRadioBox("r", "Side", "a,b,c", 0, vertical);
        QList<int> ys;
        QCOMPARE(run("SCRIPT.console(DIALOG.show())",
                     [&](QDialog *d) {
                         // Measured relative to the dialog, as a button may sit in a container
                         // with coordinates of its own.
                         for (QRadioButton *b : d->findChildren<QRadioButton *>())
                             ys << b->mapTo(d, QPoint()).y();
                         escape()(d);
                     }),
                 QStringList("-1"));
        QCOMPARE(ys.size(), 3);
        QCOMPARE(ys.at(0) == ys.at(2), vertical);
    }
}

void tst_ZqDialogScript::imagesAndToolTips()
{
    QTemporaryDir dir;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(dir.filePath("tool.png")));
    dialog->setImageFolder(dir.path() + "/");
    QSize shown;
    QString tip;
    QCOMPARE(run("DIALOG.addImageBox('tool.png'); DIALOG.addEnterNum('n', 'N', 1);"
                 "SCRIPT.console(DIALOG.setToolTip('n', 'in mm')); DIALOG.show()",
                 [&](QDialog *d) {
                     // Labels without a picture are passed over, so that a text label cannot
                     // overwrite the size found.
                     for (QLabel *l : d->findChildren<QLabel *>())
                         if (!l->pixmap(Qt::ReturnByValue).isNull())
                             shown = l->pixmap(Qt::ReturnByValue).size();
                     tip = d->findChild<ZqDoubleSpinBox *>()->toolTip();
                     escape()(d);
                 }),
             QStringList("true"));
    QCOMPARE(dialog->getInputList().first().data.value("file").toString(), dir.filePath("tool.png"));
    QCOMPARE(shown, QSize(20, 10));
    QCOMPARE(tip, QStringLiteral("in mm"));
}

void tst_ZqDialogScript::completionStartsAtClose()
{
    // Method indexes begin with those inherited, so the 5 hidden ones come before close(), the
    // first to be offered. A new signal in the class would push close() back, since moc lists
    // signals ahead of slots, and a default argument adds an entry of its own to the 45.
    QCOMPARE(dialog->property("hideMethodCount").toInt(), 5);
    QCOMPARE(dialog->metaObject()->method(5).name(), QByteArray("close"));
    QCOMPARE(dialog->metaObject()->methodCount(), 5 + 45);
}

QTEST_MAIN(tst_ZqDialogScript)
#include "tst_zqdialogscript.moc"
