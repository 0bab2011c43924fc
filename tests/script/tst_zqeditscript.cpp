#include <QtTest>

#include <QMessageBox>
#include <QTemporaryDir>

#include "choosefile.h"
#include "modalanswer.h"
#include "rawfile.h"
#include "scriptprobe.h"
#include "shcolours.h"
#include "showntext.h"
#include "whenopen.h"
#include "zqcomleterscriptmodel.h"
#include "zqeditscript.h"
#include "zqevscripttimer.h"
#include "zqtexteditscript.h"

namespace {
QStringList captions(const ZqEditScript &e)
{
    QStringList list;
    for (int i = 0; i < e.ui.cbFile->count(); ++i)
        list << e.ui.cbFile->itemText(i);
    return list;
}

void type(ZqTextEditScript *page, const QString &text)
{
    page->moveCursor(QTextCursor::End);
    QTest::keyClicks(page, text);
}

// Answers the next message box with the button of that text; notes its text.
// A box without that button is rejected, so the test fails on what it noted
// instead of hanging in the box.
struct Answer
{
    Answer(const QString &button) : button(button)
    {
        whenOpen<QMessageBox>(&context, [this](QMessageBox *box) {
            text = box->text();
            title = box->windowTitle();
            for (QAbstractButton *b : box->buttons()) {
                if (b->text().remove('&') == this->button) {
                    b->click();
                    return;
                }
            }
            qWarning("Answer: no button %s", qPrintable(this->button));
            box->reject();
        });
    }
    QObject context;
    QString button;
    QString text = "<none>";
    QString title;
};
}

// The editor of one engine's scripts over a temporary folder: its pages,
// marks, saves and refused saves, closing, the function index, find and the
// colouring of the names the pages and the engine know.
class tst_ZqEditScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pagesOfBaseAndIncludes();
    void marksAndSaves();
    void busyEngineKeepsTheMark();
    void unwritableBaseKeepsTheMark();
    void textTheCodePageCannotHold();
    void scriptThatCannotRun_data();
    void scriptThatCannotRun();
    void closingAsks_data();
    void closingAsks();
    void closingNamesAFileAsWritten();
    void saveAllNamesWhatFailed();
    void functionIndexAndJump();
    void rememberedFunction();
    void findAndF3();
    void enterDoesNotClose();
    void loadingFiles();
    void saveAsRefusedOverAnOpenFile();
    void reloadAndSaveAs();
    void knownNamesColoured();
    void pagesNeverChangeWhatTheEngineRuns();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<HostedScript> s;
    std::unique_ptr<ZqEditScript> editor;
};

void tst_ZqEditScript::initTestCase()
{
    // The toolkit's own file dialog, whatever the desktop offers, so a test can answer it.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void tst_ZqEditScript::init()
{
    dir = std::make_unique<QTemporaryDir>();
    writeRaw(*dir, "inc/tools.js", "function toolLength(t) {\n\treturn 1;\n}\n");
    s = std::make_unique<HostedScript>();
    (*s)->setBaseFile(path("mscript.js"));
    (*s)->addWeakFunction("M3", "", "", "");
    QVERIFY(s->load("function init() {}\nfunction M8() { toolLength(1); }\n"));
    ZqScriptData data = (*s)->getData();
    data.includeFiles = QStringList{path("inc/tools.js"), path("inc/missing.js")};
    (*s)->setData(data);
    editor = std::make_unique<ZqEditScript>(s->get());
    editor->show();
}

void tst_ZqEditScript::cleanup()
{
    editor.reset();
    s.reset();
    dir.reset();
}

void tst_ZqEditScript::pagesOfBaseAndIncludes()
{
    QCOMPARE(captions(*editor), (QStringList{"Script.js", "tools.js"}));
    QCOMPARE(editor->ui.cbFile->itemData(0).toString(), path("mscript.js"));
    QCOMPARE(editor->page(0)->toPlainText(), QStringLiteral("function init() {}\nfunction M8() { toolLength(1); }\n"));
    QVERIFY(editor->page(1)->toPlainText().startsWith("function toolLength"));
    QVERIFY(!editor->page(0)->edited() && !editor->page(1)->edited());
}

void tst_ZqEditScript::marksAndSaves()
{
    type(editor->page(0), "// note");
    QCOMPARE(captions(*editor), (QStringList{"Script.js*", "tools.js"}));
    editor->ui.tbSave->click();
    QCOMPARE(captions(*editor), (QStringList{"Script.js", "tools.js"}));
    QVERIFY(readRaw(path("mscript.js")).endsWith("// note"));

    emit editor->ui.cbFile->activated(1);
    editor->ui.cbFile->setCurrentIndex(1);
    type(editor->page(1), "// more");
    QCOMPARE(captions(*editor), (QStringList{"Script.js", "tools.js*"}));
    editor->ui.tbSave->click();
    QCOMPARE(captions(*editor), (QStringList{"Script.js", "tools.js"}));
    QVERIFY(readRaw(path("inc/tools.js")).endsWith("// more"));
}

// A task waits: the engine refuses the base text, which stays marked.
void tst_ZqEditScript::busyEngineKeepsTheMark()
{
    const QByteArray before = readRaw(path("mscript.js"));
    type(editor->page(0), "// late");
    QVERIFY((*s)->runScript("1"));
    QVERIFY((*s)->isBusy());
    Answer ok("OK");
    editor->ui.tbSave->click();
    QCOMPARE(ok.text, QStringLiteral("Not written: Script.js\nThe script is busy."));
    QCOMPARE(captions(*editor).first(), QStringLiteral("Script.js*"));
    QCOMPARE(readRaw(path("mscript.js")), before);
}

void tst_ZqEditScript::unwritableBaseKeepsTheMark()
{
    (*s)->setBaseFile(path("gone/mscript.js"));
    type(editor->page(0), "// x");
    Answer ok("OK");
    editor->ui.tbSave->click();
    QVERIFY(ok.text.startsWith("Not written: Script.js"));
    QCOMPARE(captions(*editor).first(), QStringLiteral("Script.js*"));
}

void tst_ZqEditScript::textTheCodePageCannotHold()
{
    emit editor->ui.cbFile->activated(1);
    const QByteArray before = readRaw(path("inc/tools.js"));
    editor->page(1)->appendPlainText(QStringLiteral("// 中"));
    Answer ok("OK");
    editor->ui.tbSave->click();
    QVERIFY(ok.text.contains(QStringLiteral("中")));
    QCOMPARE(captions(*editor).last(), QStringLiteral("tools.js*"));
    QCOMPARE(readRaw(path("inc/tools.js")), before);
}

void tst_ZqEditScript::scriptThatCannotRun_data()
{
    QTest::addColumn<QString>("save"); // "save", "save as" or "close"
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("save, cancelled") << "save" << "Cancel" << false;
    QTest::newRow("save anyway") << "save" << "Save anyway" << true;
    QTest::newRow("save as, cancelled") << "save as" << "Cancel" << false;
    QTest::newRow("save as anyway") << "save as" << "Save anyway" << true;
    QTest::newRow("save all at close, cancelled") << "close" << "Cancel" << false;
    QTest::newRow("save all at close, anyway") << "close" << "Save anyway" << true;
}

// Every save of a text the engine cannot run says where it fails and keeps
// the file as it was unless the operator saves anyway; cancelled, the page
// stays edited and shows the failing line.
void tst_ZqEditScript::scriptThatCannotRun()
{
    QFETCH(QString, save);
    QFETCH(QString, answer);
    QFETCH(bool, written);
    const QString broken = QStringLiteral("function init() {\n}\n}\nfunction M8() {}\n");
    editor->page(0)->setPlainText(broken);
    const QString file = path(save == "save as" ? "copy.js" : "mscript.js");
    const QByteArray before = readRaw(file);
    QString told;
    ModalAnswer<QMessageBox> boxes([&](QMessageBox *box) {
        if (box->windowTitle() == "Script error")
            told = box->text();
        const QString button = box->windowTitle() == "Save file?" ? QStringLiteral("Save all") : answer;
        for (QAbstractButton *b : box->buttons()) {
            if (b->text().remove('&') == button)
                b->click();
        }
    });
    QObject context;
    whenOpen<QFileDialog>(&context, [&](QFileDialog *d) { chooseFile(d, file); });
    if (save == "save") {
        editor->ui.tbSave->click();
    } else if (save == "save as") {
        editor->ui.tbSaveAs->click();
    } else {
        emit editor->ui.cbFile->activated(1); // the failing page is not the one shown
        editor->reject();
    }
    QCOMPARE(told.section('\n', 0, 0), QStringLiteral("Script.js, line 3: Expected `end of file'"));
    QCOMPARE(readRaw(file), written ? broken.toLatin1() : before);
    QCOMPARE(editor->isVisible(), save != "close" || !written);
    if (!written) {
        QVERIFY(editor->page(0)->edited());
        QCOMPARE(editor->currentPage(), editor->page(0));
        QCOMPARE(editor->page(0)->textCursor().blockNumber(), 2);
    } else if (save == "save") {
        QVERIFY(!editor->page(0)->edited());
    }
}

void tst_ZqEditScript::closingAsks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("written");
    QTest::newRow("Cancel") << "Cancel" << true << false;
    QTest::newRow("No") << "No" << false << false;
    QTest::newRow("Save all") << "Save all" << false << true;
}

void tst_ZqEditScript::closingAsks()
{
    QFETCH(QString, button);
    QFETCH(bool, open);
    QFETCH(bool, written);
    const QByteArray base = readRaw(path("mscript.js"));
    const QByteArray tools = readRaw(path("inc/tools.js"));
    editor->page(0)->appendPlainText("// a");
    editor->page(1)->appendPlainText("// b");
    Answer answer(button);
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    QCOMPARE(answer.title, QStringLiteral("Save file?"));
    // The text asks on its own: a window without a frame shows no title.
    QCOMPARE(answer.text, QStringLiteral("Changes not saved: Script.js, tools.js\n\nSave them before the editor closes? "
                                         "\"No\" closes it without saving them, \"Cancel\" goes back to editing."));
    QCOMPARE(editor->isVisible(), open);
    QCOMPARE(readRaw(path("mscript.js")) != base, written);
    QCOMPARE(readRaw(path("inc/tools.js")) != tools, written);
    if (open)
        QCOMPARE(captions(*editor), (QStringList{"Script.js*", "tools.js*"}));
}

// A file named with tags and quotes is named as written, not as markup.
void tst_ZqEditScript::closingNamesAFileAsWritten()
{
    const QString name = QStringLiteral("<b>x<b> \"q\".js");
    writeRaw(*dir, name, "var x = 1;\n");
    ZqScriptData data = (*s)->getData();
    data.includeFiles = QStringList{path(name)};
    (*s)->setData(data);
    editor = std::make_unique<ZqEditScript>(s->get());
    editor->show();
    const int index = editor->ui.cbFile->findData(path(name));
    QVERIFY(index > 0);
    emit editor->ui.cbFile->activated(index);
    editor->page(index)->appendPlainText("// edited");
    QString read;
    whenOpen<QMessageBox>(this, [&read](QMessageBox *box) {
        read = shownText(box->text(), box->textFormat());
        box->reject();
    });
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    QVERIFY2(read.startsWith("Changes not saved: " + name + "\n"), qPrintable(read));
    QVERIFY(editor->isVisible());
}

// What could not be written keeps the editor open and is named; what was
// written loses its mark.
void tst_ZqEditScript::saveAllNamesWhatFailed()
{
    editor->page(0)->appendPlainText("// a");
    editor->page(1)->appendPlainText("// b");
    QVERIFY(QDir(path("inc")).removeRecursively());
    Answer save("Save all");
    QObject context;
    QString warning;
    QTimer later; // the warning follows the question
    later.setSingleShot(true);
    connect(&later, &QTimer::timeout, &context, [&] {
        whenOpen<QMessageBox>(&context, [&](QMessageBox *box) {
            warning = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    });
    whenOpen<QMessageBox>(&context, [&](QMessageBox *) { later.start(0); });
    editor->reject();
    QVERIFY(editor->isVisible());
    QVERIFY2(warning.startsWith("Not written: tools.js"), qPrintable(warning));
    QCOMPARE(captions(*editor), (QStringList{"Script.js", "tools.js*"}));
    QVERIFY(readRaw(path("mscript.js")).endsWith("// a"));
}

void tst_ZqEditScript::functionIndexAndJump()
{
    ZqTextEditScript *page = editor->page(0);
    page->setPlainText("// see  myfunctionList(x) below\nfunction a() {}\n/* function b() {} */\n"
                       "function myfunctionList(x) {\n\treturn x;\n}\n");
    editor->ui.cbFunction->showPopup();
    editor->ui.cbFunction->hidePopup();
    QStringList entries;
    for (int i = 0; i < editor->ui.cbFunction->count(); ++i)
        entries << editor->ui.cbFunction->itemText(i);
    QCOMPARE(entries, (QStringList{" a()", " myfunctionList(x)"}));
    emit editor->ui.cbFunction->textActivated(" myfunctionList(x)");
    QCOMPARE(page->textCursor().selectedText(), QStringLiteral("function myfunctionList(x) {"));
    emit editor->ui.cbFunction->textActivated(" nowhere()");
    QCOMPARE(page->textCursor().selectedText(), QStringLiteral("function myfunctionList(x) {"));
}

// After a jump on page 1, page 1 shows that entry alone when shown again;
// opening the index lists them all, that one chosen.
void tst_ZqEditScript::rememberedFunction()
{
    editor->page(1)->setPlainText("function one() {}\nfunction two() {}\n");
    emit editor->ui.cbFile->activated(1);
    emit editor->ui.cbFunction->textActivated(" two()");
    emit editor->ui.cbFile->activated(0);
    emit editor->ui.cbFile->activated(1);
    QCOMPARE(editor->ui.cbFunction->count(), 1);
    QCOMPARE(editor->ui.cbFunction->currentText(), QStringLiteral(" two()"));
    editor->ui.cbFunction->showPopup();
    editor->ui.cbFunction->hidePopup();
    QCOMPARE(editor->ui.cbFunction->count(), 2);
    QCOMPARE(editor->ui.cbFunction->currentText(), QStringLiteral(" two()"));
}

void tst_ZqEditScript::findAndF3()
{
    ZqTextEditScript *page = editor->page(0);
    page->setPlainText("feed a\nFEED b\nfeed c\n");
    page->moveCursor(QTextCursor::Start);
    editor->ui.findLine->setEditText("feed");
    QCOMPARE(page->textCursor().selectionStart(), 0);
    QTest::keyClick(editor.get(), Qt::Key_F3);
    QCOMPARE(page->textCursor().selectionStart(), 7);
    QTest::keyClick(editor.get(), Qt::Key_F3);
    QCOMPARE(page->textCursor().selectionStart(), 14);
    editor->ui.cbBackFind->setChecked(true);
    QTest::keyClick(editor.get(), Qt::Key_F3);
    QCOMPARE(page->textCursor().selectionStart(), 7);
    // Ctrl+F takes the selection as the find text.
    QTest::keyClick(editor.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(editor->ui.findLine->currentText(), QStringLiteral("FEED"));
}

void tst_ZqEditScript::enterDoesNotClose()
{
    QTest::keyClick(editor->ui.findLine, Qt::Key_Return);
    QTest::keyClick(editor.get(), Qt::Key_Enter);
    QVERIFY(editor->isVisible());
    QTest::keyClick(editor.get(), Qt::Key_Escape); // nothing edited: closes at once
    QVERIFY(!editor->isVisible());
}

// A file is open on one page only: loading the base script's file, or an
// include file, again shows its page; another file gets a page of its own.
// Both edits of the base script then reach its file, one after the other.
void tst_ZqEditScript::loadingFiles()
{
    type(editor->page(0), "// first");
    writeRaw(*dir, "other.js", "var other = 1;\n");
    const QList<std::pair<QString, int>> loads = {
        {path("mscript.js"), 0}, {path("inc/../inc/tools.js"), 1}, {path("other.js"), 2}};
    for (const auto &[file, shown] : loads) {
        QObject context;
        bool chosen = false; // a cancelled dialog adds no page either
        whenOpen<QFileDialog>(&context, [&, file = file](QFileDialog *d) { chosen = chooseFile(d, file); });
        editor->ui.tbLoad->click();
        QVERIFY2(chosen, qPrintable(file));
        QCOMPARE(editor->ui.stackedWidget->currentIndex(), shown);
        QCOMPARE(editor->ui.cbFile->currentIndex(), shown);
    }
    QCOMPARE(captions(*editor), (QStringList{"Script.js*", "tools.js", "other.js"}));
    QVERIFY(!editor->page(2)->edited());
    type(editor->page(0), "// second");
    QString why;
    QCOMPARE(editor->saveAll(&why), QStringList());
    QVERIFY(readRaw(path("mscript.js")).endsWith("// first// second"));
}

// A copy is not saved over a file open on another page: that page's next
// save would drop it. The operator is told.
void tst_ZqEditScript::saveAsRefusedOverAnOpenFile()
{
    const QByteArray base = readRaw(path("mscript.js"));
    emit editor->ui.cbFile->activated(1);
    editor->ui.cbFile->setCurrentIndex(1);
    QObject context;
    bool chosen = false;
    whenOpen<QFileDialog>(&context, [&](QFileDialog *d) { chosen = chooseFile(d, path("mscript.js")); });
    // The file dialog's own question (the file exists), then the warning.
    QStringList texts;
    ModalAnswer<QMessageBox> answer([&texts](QMessageBox *box) {
        texts << box->text();
        QAbstractButton *yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->button(QMessageBox::Ok))->click();
    });
    editor->ui.tbSaveAs->click();
    QVERIFY(chosen);
    QVERIFY2(texts.filter("open on the page Script.js").size() == 1, qPrintable(texts.join('|')));
    QCOMPARE(readRaw(path("mscript.js")), base);
}

void tst_ZqEditScript::reloadAndSaveAs()
{
    ZqTextEditScript *page = editor->page(0);
    page->appendPlainText("// dropped");
    QObject context;
    bool chosen = false;
    whenOpen<QFileDialog>(&context, [&](QFileDialog *d) { chosen = chooseFile(d, path("copy.js")); });
    editor->ui.tbSaveAs->click();
    QVERIFY(chosen);
    QVERIFY(readRaw(path("copy.js")).endsWith("// dropped"));
    QVERIFY(page->edited());
    editor->ui.tbReload->click();
    QVERIFY(!page->edited());
    QCOMPARE(page->toPlainText().toUtf8(), readRaw(path("mscript.js")));
}

// A function of page 1 called on page 0 in dark magenta, a default function
// in dark red, a name with characters of expressions taken as it stands.
void tst_ZqEditScript::knownNamesColoured()
{
    editor->page(1)->setPlainText("function toolLength(t) {}\nfunction f$(a) {}\nvar feed = 1;\n");
    editor->page(0)->setPlainText("x = toolLength(1);\nM3();\ny = f$(2) + feed;\nSCRIPT.console(x);");
    editor->page(0)->setEdited(false);
    QMetaObject::invokeMethod(editor.get(), "updateSHScriptText");
    emit editor->ui.cbFile->activated(0);
    QTextBlock line = editor->page(0)->document()->firstBlock();
    QCOMPARE(shColours(line), QStringLiteral("....MMMMMMMMMM...."));
    line = line.next();
    QCOMPARE(shColours(line), QStringLiteral("DD..."));
    line = line.next();
    QCOMPARE(shColours(line), QStringLiteral("....MM......BBBB."));
    line = line.next();
    QCOMPARE(shColours(line).left(6), QStringLiteral("NNNNNN"));
    QVERIFY(!editor->page(0)->edited()); // colouring is no edit
}

// Unsaved text in the pages feeds the completion, never the engine's list
// of what it loaded: the machine calls M8() only as the engine has it.
void tst_ZqEditScript::pagesNeverChangeWhatTheEngineRuns()
{
    const QStringList loaded = (*s)->getData().functions;
    editor->page(0)->setPlainText("function init() {}\nfunction draft() {}\n");
    QMetaObject::invokeMethod(editor.get(), "updateSHScriptText");
    QCOMPARE((*s)->getData().functions, loaded);
    QVERIFY((*s)->isFuncDefined("M8()"));
    QVERIFY(!(*s)->isFuncDefined("draft()"));
    ZqComleterScriptModel *model = editor->page(0)->getCompletionModel();
    model->setBaseName(QString());
    QVERIFY(model->getEntries().contains("fun;draft;(); -> ?"));
    QVERIFY(!model->getEntries().contains("fun;M8;(); -> ?"));
}

QTEST_MAIN(tst_ZqEditScript)
#include "tst_zqeditscript.moc"
