#pragma once

// A table tab on a machine of its own simulator, with its model, shown.

#include "machinefixture.h"
#include "whenopen.h"
#include "zqenternum.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

template<class Tab, class Model>
struct TabFixture
{
    bool start()
    {
        if (!m.start())
            return false;
        tab = std::make_unique<Tab>(m.machine.get());
        model = new Model(m.machine->getGCode(), tab.get());
        tab->setModel(model);
        tab->setHeadersTable(QString());
        tab->resize(600, 400);
        tab->show();
        return true;
    }
    void stop()
    {
        tab.reset();
        m.stop();
    }
    ZqGCode *gcode() { return m.machine->getGCode(); }
    // The texts of a row menu's entries, a disabled one in brackets.
    static QStringList entries(const QMenu *menu)
    {
        QStringList texts;
        for (const QAction *a : menu->actions())
            texts << (a->isEnabled() ? a->text() : "[" + a->text() + "]");
        return texts;
    }
    // Runs the entry of a row's menu.
    void run(int row, const QString &entry)
    {
        std::unique_ptr<QMenu> menu(tab->createRowMenu(row));
        for (QAction *a : menu->actions())
            if (a->text() == entry)
                a->trigger();
    }

    // What the next number question did with a key typed into it: Return
    // and OK were pressed, then it was cancelled if still open.
    struct Typed
    {
        bool stayedOpen = false;
        bool okGreyed = false;
    };
    void typeKey(QObject *context, const QString &typed, Typed *seen)
    {
        whenOpen<ZqEnterNum>(context, [typed, seen](ZqEnterNum *question) {
            ZqDoubleSpinBox *spin = question->ui.doubleSpinBox;
            spin->selectAll();
            QTest::keyClicks(spin, typed);
            QTest::keyClick(spin, Qt::Key_Return);
            QPushButton *ok = question->ui.buttonBox->button(QDialogButtonBox::Ok);
            seen->okGreyed = !ok->isEnabled();
            QTest::mouseClick(ok, Qt::LeftButton);
            seen->stayedOpen = question->isVisible();
            if (question->isVisible())
                question->reject();
        });
    }

    MachineFixture m;
    std::unique_ptr<Tab> tab;
    Model *model = nullptr;
};
