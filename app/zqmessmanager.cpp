#include "zqmessmanager.h"

#include "zqlogapp.h"

#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

ZqMessManager::ZqMessManager(QWidget *parent) : QToolButton(parent)
{
    Q_INIT_RESOURCE(app);
    setIconSize(QSize(32, 32));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setIconState(Icon::Neutral);

    auto *dropDown = new QWidget(this);
    auto *column = new QVBoxLayout(dropDown);
    column->setContentsMargins(2, 2, 2, 2);
    listView = new QListWidget(dropDown);
    listView->setMaximumHeight(600);
    listView->setMinimumWidth(700);
    clearButton = new QPushButton(tr("clear"), dropDown);
    column->addWidget(listView);
    column->addWidget(clearButton);

    auto *menu = new QMenu(this);
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(dropDown);
    menu->addAction(action);
    setMenu(menu);

    connect(clearButton, &QPushButton::clicked, this, &ZqMessManager::clear);
    connect(clearButton, &QPushButton::clicked, menu, &QMenu::close);
    connect(menu, &QMenu::aboutToShow, this, [this] {
        missed = false;
        setIconState(Icon::Neutral);
    });
    updateList();
}

QString ZqMessManager::lineText(const errData &e)
{
    return e.time.toString(QStringLiteral("hh:mm:ss:zzz")) + (e.code < 0 ? QStringLiteral(" >ERR ") : QStringLiteral(" >MSG "))
        + e.getFullName() + QStringLiteral(" >>> ") + e.text + QStringLiteral("(%1)...x%2").arg(e.code).arg(e.count);
}

void ZqMessManager::setScaleFont(double scale)
{
    fontScale = qBound(0.5, scale, 5.0);
}

void ZqMessManager::setMessage(QObject *sender, QString text, int code)
{
    errData e;
    e.source = sender;
    e.time = QTime::currentTime();
    e.text = text;
    e.code = code;
    int found = -1;
    for (int i = 0; i < list.size() && found < 0; ++i) {
        const errData &old = list.at(i);
        if (old.source.data() == sender && old.text == text && old.code == code)
            found = i;
    }
    if (found >= 0) {
        e.count = qMin(list.at(found).count + 1, maxCount);
        list.removeAt(found);
        list.prepend(e);
    } else {
        list.prepend(e);
        emit saveLog(QStringLiteral("ZqMessageManager"),
                     e.getFullName() + QLatin1Char(';') + text + QLatin1Char(';') + QString::number(code));
    }
    if (code < 1)
        blinkCount = 10;
    updateList();
    if (code < 1) {
        // A modal box lets queued messages in: they are listed, not boxed.
        if (boxOpen || e.count >= maxCount)
            missed = true;
        else
            showBox(e);
    }
    setIconState(missed ? Icon::Missed : Icon::AllShown);
}

void ZqMessManager::showBox(const errData &e)
{
    boxOpen = true;
    QMessageBox box(this);
    QFont f = box.font();
    f.setPointSizeF(f.pointSizeF() * fontScale);
    box.setFont(f);
    box.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box.setIcon(e.code < 0 ? QMessageBox::Critical : QMessageBox::Warning);
    box.setText(e.getName() + QStringLiteral(" >>> ") + e.text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    boxOpen = false;
}

void ZqMessManager::updateList()
{
    listView->clear();
    listView->setEnabled(!list.isEmpty());
    clearButton->setEnabled(!list.isEmpty());
    for (const errData &e : qAsConst(list))
        listView->addItem(lineText(e));
    setText(QString::number(list.size()));
}

void ZqMessManager::clear()
{
    blinkCount = 0;
    list.clear();
    updateList();
}

void ZqMessManager::updateFlash()
{
    if (blinkCount > 0) {
        notify.fill(blinkPhase ? QColor(255, 0, 0) : QColor(155, 0, 0));
        blinkPhase = !blinkPhase;
        --blinkCount;
    } else {
        notify.fill(list.isEmpty() ? QColor(0, 155, 0) : QColor(155, 0, 0));
    }
}

void ZqMessManager::setIconState(Icon state)
{
    icon = state;
    static const char *const files[] = {":/data/icons/notify.png", ":/data/icons/notify_red.png",
                                        ":/data/icons/notify_green.png"};
    setIcon(QIcon(QLatin1String(files[int(state)])));
}
