#pragma once

#include <QModelIndex>
#include <QWidget>

class ZqGProgram;
class ZqGProgramListModel;
namespace Ui {
class ZqGProgramWidget;
}

// The program dock: a program of up to maxTextLines lines as editable,
// highlighted text, a larger one as a read-only list read on demand. It
// selects lines together with the 3D view, goes to a typed line and, while a
// program runs, follows the line of the last executed movement.
class ZqGProgramWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxTextLines = 19999;

    explicit ZqGProgramWidget(ZqGProgram *program, QWidget *parent = nullptr);
    ~ZqGProgramWidget() override;

    bool settleEditsForRun();
    bool settleEditsBeforeLeaving(const QString &question);

public slots:
    void setEditDisabled(bool disabled);
    void setEditElement(int iElement);
    void loadTextProgram();

signals:
    void changed(bool edited);
    void changedEditElement(int index);
    void pressOpenFile();

private slots:
    void showContextMenuListProgram(const QPoint &pos);
    void copyTextListProgram();
    void updateTrack();
    void setTrack(bool en);
    bool saveTextProgram();
    void onUpdate();
    void onAccept();
    void onBackup();
    void onReload();
    void onOpenFile();
    void onChangedTextProgram();
    void onChangedPositionTextProgram();
    void onChangedPositionListProgram(const QModelIndex &current, const QModelIndex &previous);

private:
    enum Page { listPage = 0, textPage = 1 };
    enum class Settle { Accept, Discard, Cancel };

    Settle askAboutEdits(const QString &question, const QString &acceptText, const QString &discardText);

    bool onTextPage() const;
    int lineStart(int line) const;
    void setEdited(bool on);
    void goToTypedLine();

    Ui::ZqGProgramWidget *ui;
    ZqGProgram *program;
    ZqGProgramListModel *listModel;
    bool edited = false;
    bool showing = false; // the editor's text is being replaced by the program's
    bool track = true;
    int lastTrackedLine = 0;
    QString shownFileName;
};
