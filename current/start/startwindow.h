#pragma once
// The start window: the user table with its buttons "+", "L", "E" and "I" and its context menu,
// the protected-directory field, the status panel "СТАТУСЫ" (closed software environment,
// updates, printers, Red-Book) and the options block with the next button and "Откатить".
// User and folder creation and rollback see it as an ActionWindow.
#include "frame/basewindowframe.h"

#include "vexadata/maindata.h"
#include "vexafunc/interfaces.h"
#include "vexafunc/steps/redbook/redbook.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ButtonNext;
class PrintersSubwindow;
class QFrame;
class QLabel;
class QLineEdit;
class QTableWidget;
class UpdateSubwindow;
class WarnSubwindow;

namespace Threads {
class Digsig_control;
class RedBook;
}

class StartWindow : public BaseWindowFrame, public ActionWindow {
    Q_OBJECT

public:
    // Builds the whole window, hidden.
    StartWindow();
    // Waits for its workers, then deletes its update and printers windows and routine objects.
    ~StartWindow() override;

    // Builds the whole window again on this object (its bookmark "Данные"): one empty table
    // row, the directory field from MainData::secretDocsPath, a new veil and panel.
    void reinit() override;

    QString secretDirText() const override;

    // Runs the frame's filter; a Show event of the window itself refreshes the closed software
    // environment's indicator. Never consumes an event.
    bool eventFilter(QObject *source, QEvent *event) override;

    // "ЗПС": "ВКЛЮЧЕНА" (green) for a non-zero state, else "НЕ ВКЛЮЧЕНА" (red).
    void Digsign_indication();
    // "Обновления": on 1.4 "НЕ НУЖНЫ", grey, disabled; otherwise "УСТАНОВЛЕНЫ" (green) when the
    // installed update is MainData::Updates::last_upd, else "ОТСУТСТВУЮТ" (red), and the tooltip
    // names the installed update.
    void Updates_check();
    // "Red-Book" from the number of Red-Book flags set: none red, some orange, all six green.
    // While a job holds the run gate (the flags are its results then) it waits until the gate is
    // free and shows them then.
    void RedBook_indication();

    // Starts a new switch of the closed software environment behind the wait panel; while the
    // run gate is held it starts nothing and says so, as it does when the switch cannot start.
    void Digsign_check_click();
    // The switch has ended: the panel (shown again) says whether it worked, with "Закрыть".
    void Finished(bool succeeded);
    // Shows the update or printers window centred over this window.
    void Updates_check_click();
    // The update window's checksum wait on this window's panel: shown while waiting, closed after.
    void Updates_checksum_wait(bool waiting);
    void Printers_check_click();
    // Starts a new Red-Book routine at the lowest priority behind the wait panel, on a copy of the
    // flags. While the run gate is held it starts nothing and says so, as it does when the
    // routine cannot start.
    void Redbook_click();
    // The Red-Book routine has ended with these flags: they are stored in MainData::RedBook, the
    // panel and veil go and the indicator shows them.
    void RedBook_finished(const vexafunc::redbook::Flags &flags);
    // An error broke the routine off: the flags the items set before it are stored, the panel
    // says so, with "Закрыть"; the indicator shows the flags once the gate is free.
    void RedBook_failed(const vexafunc::redbook::Flags &flags);

    // Copies every cell of User_table (a cell without an item as std::nullopt) with the maximal
    // level the last table check set, the stored root of the protected tree
    // (MainData::secretDocsPath) and the level names, keeps the copy for userTableSnapshot() and
    // returns it. GUI thread; called right before a run.
    UserTableSnapshot snapshotUserTable();
    // The copy kept by the last snapshotUserTable() (empty before). GUI thread.
    UserTableSnapshot userTableSnapshot() const override;
    // Forwards the end of a rollback to the window's panel.
    void StartWindow_Rollbacking(bool successfull) override;

    // Tints the table's current item: yellow for a valid name (column 0) or level (column 1),
    // pink otherwise. Connected to User_table's itemChanged.
    void Cell_colorback();
    // "+": appends a row with an empty item in both cells.
    void Button_add_row_slot();
    // Fills Table with one row per entry, in the map's order: the name untinted, the first
    // value of the entry as the level, yellow. An empty map gives -1 and leaves Table alone; an
    // entry without a value throws VexaError (the rows before it stay).
    std::optional<int> User_Table_init(QTableWidget *Table, const MainData::DataBase::UserTable &Userbase);
    // The same for the OS users: a level as its digits, no level as "None".
    std::optional<int> User_Table_init(QTableWidget *Table, const MainData::DataBase::UserLevels &Userbase);
    // "L": reads the OS users again and fills the table with them.
    void Button_load_users_slot();
    // "E": saves the table to the data folder's "database" (guarded block "Модуль экспорта");
    // any failure is shown on the panel and the file keeps what it held.
    void Button_export_slot();
    // "I": fills the table from "database" when it exists (guarded block "Модуль импорта"); a
    // file that cannot be loaded is shown on the panel and changes nothing.
    void Button_import_slot();

    // Live check of the directory field: pink unless the text matches
    // "^/[A-zA-Zа-яА-Я0-9/]{1,}/$".
    void Secretdir_textcheck();
    // Checks every row of User_table, tinting the cells that pass; the first fault raises the
    // name or level dialog on window's panel and gives 0. 1 when every row is valid, which also
    // sets MainData::settedMaxMacLvl (the highest level, 3 for no rows). Nothing when the check
    // itself failed. PARAMS::userTableRowCount gets the row count.
    std::optional<int> User_Table_datacheck(BaseWindowFrame *window);
    // The directory must be one folder directly under /home: otherwise the directory dialog on
    // window's panel and a pink field.
    void SecDir_datacheck(BaseWindowFrame *window);

    // User_table's context menu, opened only over a cell that holds an item.
    void ContextMenu_Table();
    // "Удалить строку": removes the current cell's row.
    void Remove_row();
    // "Удалить пользователя": asks before deleting an OS user named by the current cell; a name
    // that is no OS user only loses its row.
    void Delete_user();
    // Deletes the OS user with its home folder; success removes the current cell's row, failure
    // tints the cell pink and says so on the panel.
    void Deleteuser(const QString &user);
    // "Разблокировать пользователей": the table's names, when the table passes its check.
    void Users_unlock();
    // The table as name -> {level, "", ""} when window's table passes its check, else empty.
    static MainData::DataBase::UserTable Get_table_data(StartWindow *window);

    // The next button: stores the directory field, then asks about an existing directory or
    // hands over to the finish window.
    void Button_Next_click();
    // "Откатить": restores the backed-up system files at once.
    void Button_Rollback_click();

    WarnSubwindow *panel() const;

    Frameblock *Frame_Table = nullptr;
    QTableWidget *User_table = nullptr;
    vexaui::QPushButton *Button_add_row = nullptr;
    Frameblock *Frame_secretdir = nullptr;
    QLineEdit *LineEdit_secretdir = nullptr;
    Frameblock *Frame_statuses = nullptr;
    QFrame *Frame_digsign_check = nullptr;
    vexaui::QPushButton *Button_digsign_check = nullptr;
    QFrame *Frame_updates_check = nullptr;
    vexaui::QPushButton *Button_updates_check = nullptr;
    UpdateSubwindow *Update_subwindow = nullptr;
    QFrame *Frame_printers_check = nullptr;
    vexaui::QPushButton *Button_printers_check = nullptr;
    PrintersSubwindow *Printers_subwindow = nullptr;
    QFrame *Frame_redbook = nullptr;
    vexaui::QPushButton *Button_redbook = nullptr;
    Frameblock *Frame_options = nullptr;
    ButtonNext *Button_Next = nullptr;
    vexaui::QPushButton *Button_Rollback = nullptr;

    // The switch and the Red-Book routine of the last click, until their end handlers have run.
    QPointer<Threads::Digsig_control> thread;
    QPointer<Threads::RedBook> Test_Book;

    // Vertical places of every status button and row label (fraction dropped when applied).
    double y_align_button = 0;
    double y_align_label = 0;

private:
    void buildContent();
    void buildStatusPanel();
    void buildStatusRows();
    QFrame *statusRow(int y);
    vexaui::QPushButton *statusButton(QFrame *row, const QString &tooltip);
    QLabel *statusLabel(QFrame *row, const QString &text, const QString &tooltip, int width);
    void showRedBookCount(int applied);
    void retireStatusObjects();
    void buildTableBlock();
    void buildTableButtons();
    void buildDirectoryBlock();
    void buildOptionsBlock();

    UserTableSnapshot m_snapshot;
};
