// The start window's user table: its block and buttons, the live tint, filling, saving and
// loading, the context menu and the check before a run.
#include "start/startwindow.h"

#include "frame/slotguard.h"
#include "frame/waitcursor.h"
#include "panel/warnsubwindow.h"
#include "start/startwindow_p.h"
#include "workers/rungate.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/steps/users/tablechecks.h"
#include "vexafunc/steps/users/users.h"
#include "vexafunc/runner.h"
#include "vexafunc/steps/utility/utility.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

using vexaframe::guarded;

namespace {

// Tint for a cell judged valid: yellow at 10% opacity. fillTable, Cell_colorback and the table
// check all paint with it.
QBrush yellowTint()
{
    return QBrush(QColor::fromRgbF(1, 1, 0, 0.1));
}

// Tint for a cell judged invalid: red at 20% opacity. The live tint and a failed deletion paint
// with it.
QBrush pinkTint()
{
    return QBrush(QColor::fromRgbF(1, 0, 0, 0.2));
}

// The window sheet's rule for the table's items paints no item background: the tint of a cell
// goes under what the style draws.
class CellTintDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The item's BackgroundRole brush fills the whole cell rect first, and the base paint then
    // draws text and style on top. A cell with no brush gets no fill.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant tint = index.data(Qt::BackgroundRole);
        if (tint.canConvert<QBrush>())
            painter->fillRect(option.rect, tint.value<QBrush>());
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// The text of a cell; a cell without an item is an error.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    // Row and column in the message are 1-based: row index 2, column 0 reports row 3, cell 1.
    if (!item)
        throw VexaError(QStringLiteral("в строке %1 таблицы нет ячейки %2").arg(row + 1).arg(column + 1));
    return item->text();
}

WarnSubwindow *panelOf(BaseWindowFrame *window)
{
    // A null window and a Warn_subwindow that is not a WarnSubwindow end in the same error, so a
    // caller gets a usable panel or an exception.
    auto *warn = qobject_cast<WarnSubwindow *>(window ? window->Warn_subwindow : nullptr);
    if (!warn)
        throw VexaError("у окна нет панели сообщений");
    return warn;
}

// Writes one row per map entry in the map's iteration order. Column 0 gets the name. Column 1 gets
// levelText applied to the first element of the entry's value, tinted yellow. An entry with an
// empty value throws after the rows before it are written, so the table is left cut to those rows.
template <class Map, class LevelText>
std::optional<int> fillTable(QTableWidget *Table, const Map &Userbase, LevelText levelText)
{
    // An empty map returns -1 and leaves the existing rows as they are.
    if (Userbase.isEmpty())
        return -1;
    int row = 0;
    for (auto entry = Userbase.begin(); entry != Userbase.end(); ++entry, ++row) {
        if (entry.value().isEmpty())
            throw VexaError(QStringLiteral("у пользователя \"%1\" нет уровня").arg(entry.key()));
        auto *level = new QTableWidgetItem;
        auto *name = new QTableWidgetItem;
        name->setText(entry.key());
        level->setText(levelText(entry.value().first()));
        level->setBackground(yellowTint());
        // The count is set to row+1 on each entry, so the first entry cuts a longer table to one
        // row: a 5-row table filled from 2 users ends with 2 rows.
        Table->setRowCount(row + 1);
        Table->setItem(row, 0, name);
        Table->setItem(row, 1, level);
    }
    return std::nullopt;
}

} // namespace

// The block is placed 35 px from the left and 40 px under the header. Its height is the window's
// minus the header minus 76: a 60-px header in a 700-px window gives 564. The title takes 50 px
// from y 3, and the 425-px table sits right under it at the same width.
void StartWindow::buildTableBlock()
{
    Frame_Table = new Frameblock(this);
    const int header = Frame_Header_B->height();
    Frame_Table->setGeometry(35, header + 40, 323, height() - header - 76);
    Frame_Table->setObjectName(QStringLiteral("frameBlock_alter_green"));
    Frame_Table->installEventFilter(this);
    Frame_Table->show();

    auto *Label_Table_title = new QLabel(Frame_Table);
    Label_Table_title->setGeometry(0, 3, Frame_Table->width(), 50);
    Label_Table_title->setText(QStringLiteral("ПОЛЬЗОВАТЕЛИ"));
    Label_Table_title->setIndent(2);
    Label_Table_title->setObjectName(QStringLiteral("header"));
    Label_Table_title->setStyleSheet(QStringLiteral("background: #f0e9e9;"));
    Label_Table_title->show();

    User_table = new QTableWidget(Frame_Table);
    User_table->setGeometry(Label_Table_title->x(), Label_Table_title->y() + Label_Table_title->height(),
                            Label_Table_title->width(), 425);
    User_table->setItemDelegate(new CellTintDelegate(User_table));
    // The first row starts with no items, so cellText throws on it until its cells are filled or
    // edited.
    User_table->setRowCount(1);
    User_table->setColumnCount(2);
    User_table->setFocusPolicy(Qt::NoFocus);
    User_table->setShowGrid(false);
    User_table->verticalHeader()->hide();
    User_table->verticalHeader()->setDefaultSectionSize(40);
    User_table->show();

    auto *Lheader = new QTableWidgetItem(QStringLiteral("ИМЯ"));
    Lheader->setToolTip(QStringLiteral("Введите ия (логин) пользователя"));
    User_table->setHorizontalHeaderItem(0, Lheader);
    auto *Rheader = new QTableWidgetItem(QStringLiteral("УРОВЕНЬ"));
    Rheader->setToolTip(QStringLiteral("Введите максимальный мандатный уровень допуска пользователя"));
    User_table->setHorizontalHeaderItem(1, Rheader);

    // The signal's position argument is dropped; ContextMenu_Table reads the cursor itself.
    User_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(User_table, &QWidget::customContextMenuRequested, this,
            guarded(QStringLiteral("Стартовое окно, ContextMenu_Table"), [this] { ContextMenu_Table(); }));

    QHeaderView *header_view = User_table->horizontalHeader();
    header_view->setHighlightSections(false);
    header_view->setSectionResizeMode(QHeaderView::Fixed);
    header_view->resizeSection(0, 200);
    // Column 1 takes what column 0's 200 px leave of the table width: 323 gives 123. Fixed mode
    // keeps the split.
    header_view->resizeSection(1, User_table->width() - header_view->sectionSize(0));
    header_view->setMinimumHeight(30);
    header_view->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Any item change, whether typed or set in code, re-judges the table's current cell through
    // Cell_colorback.
    connect(User_table, &QTableWidget::itemChanged, this, guarded(QStringLiteral("Стартовое окно, Cell_colorback"), [this] { Cell_colorback(); }));
}

void StartWindow::buildTableButtons()
{
    const int R = User_table->x() + User_table->width();
    const int T = User_table->y();
    const auto tableButton = [this](const QString &text, int x, int y, const char *objectName,
                                    const QString &tip) {
        auto *button = new vexaui::QPushButton(text, Frame_Table);
        button->setGeometry(x, y, 30, 30);
        button->setObjectName(QLatin1String(objectName));
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(tip);
        button->installEventFilter(this);
        button->show();
        return button;
    };

    Button_add_row = tableButton(QStringLiteral("+"), R - 33, T - 40, "rowButtons",
                                 QStringLiteral("Добавить строку в таблицу"));
    connect(Button_add_row, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Button_add_row_slot"), [this] { Button_add_row_slot(); }));

    const int A = Button_add_row->y();
    auto *Button_export_users = tableButton(QStringLiteral("E"), R - 120, A, "exp_imp",
                                            QStringLiteral("Экспортировать данные таблицы"));
    auto *Button_import_users = tableButton(QStringLiteral("I"), R - 83, A, "exp_imp_alter",
                                            QStringLiteral("Импортировать данные в таблицу"));
    auto *Button_load_users = tableButton(QStringLiteral("L"), R - 170, A, "exp_imp_alter",
                                          QStringLiteral("Выгрузить имеющихся в системе пользователей"));
    connect(Button_export_users, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Button_export_slot"), [this] { Button_export_slot(); }));
    connect(Button_import_users, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Button_import_slot"), [this] { Button_import_slot(); }));
    connect(Button_load_users, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Button_load_users_slot"), [this] { Button_load_users_slot(); }));
}

// Reads the table's current item, not the item passed with the signal. Column 0 is judged by
// matchesUserName and column 1 by matchesLevel; any other column counts as invalid. With no
// current item it does nothing.
void StartWindow::Cell_colorback()
{
    QTableWidgetItem *item = User_table->currentItem();
    if (!item)
        return;
    const bool valid = (item->column() == 0 && vexafunc::users::matchesUserName(item->text())) ||
                       (item->column() == 1 && vexafunc::users::matchesLevel(item->text()));
    item->setBackground(valid ? yellowTint() : pinkTint());
}

// Both cells get empty items, so cellText finds items in the new row and the check judges it.
void StartWindow::Button_add_row_slot()
{
    const int row = User_table->rowCount();
    User_table->setRowCount(row + 1);
    User_table->setItem(row, 0, new QTableWidgetItem);
    User_table->setItem(row, 1, new QTableWidgetItem);
}

std::optional<int> StartWindow::User_Table_init(QTableWidget *Table, const MainData::DataBase::UserTable &Userbase)
{
    // The level text is the first stored string as it stands.
    return fillTable(Table, Userbase, [](const QString &level) { return level; });
}

std::optional<int> StartWindow::User_Table_init(QTableWidget *Table, const MainData::DataBase::UserLevels &Userbase)
{
    return fillTable(Table, Userbase, [](const std::optional<int> &level) {
        // A missing level shows as "None"; otherwise the number is shown in decimal.
        return level ? QString::number(*level) : QStringLiteral("None");
    });
}

void StartWindow::Button_load_users_slot()
{
    // The ticket is held for the whole slot. When another job holds the gate, the panel says busy
    // and the table stays as it is.
    const Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    if (!ticket) {
        panel()->showBusy();
        return;
    }
    const vexaframe::WaitCursor wait;
    // The system users replace the rows under the wait cursor. The fill result (-1 for no users)
    // is dropped.
    User_Table_init(User_table, ProcessingFunctions::system_users_init());
}

void StartWindow::Button_export_slot()
{
    const bool saved = AccessoryFunctions::trying(QStringLiteral("Модуль экспорта"), [this] {
        // Nothing is written when cell (0,0) has no item, e.g. the untouched first row of a fresh
        // table.
        if (!User_table->item(0, 0))
            return;
        // userBase is cleared before the loop, so a missing cell part way through leaves it
        // holding only the earlier rows. A repeated name keeps the last row's level.
        MainData::DataBase::userBase.clear();
        for (int row = 0; row < User_table->rowCount(); ++row) {
            const QString level = cellText(User_table, row, 1);
            MainData::DataBase::userBase[cellText(User_table, row, 0)] = QStringList{level};
        }
        MainData::DataBase::base[QStringLiteral("User_base")] = MainData::DataBase::userBase;
        // The base is stored under "User_base" before the write. A failed write throws inside
        // trying, and a false result from trying puts the error on the panel.
        if (!AccessoryFunctions::Database_exporting())
            throw VexaError("таблица не записана в файл");
    });
    if (!saved)
        panel()->StartWindow_message(QStringLiteral("ОШИБКА! Таблица пользователей не сохранена"));
}

void StartWindow::Button_import_slot()
{
    const bool loaded = AccessoryFunctions::trying(QStringLiteral("Модуль импорта"), [this] {
        const QFileInfo file(QString::fromStdString(OSRelease::localAppDataPath) + QStringLiteral("database"));
        // With no file and no link at the path, nothing changes. A dangling link passes this test
        // and is then reported by isFile as not a file.
        if (!file.exists() && !file.isSymLink())
            return;
        if (!file.isFile())
            throw VexaError(file.filePath() + QStringLiteral(" не является файлом"));
        const std::optional<QMap<QString, MainData::DataBase::UserTable>> base =
            AccessoryFunctions::Database_importing();
        if (!base)
            throw VexaError("сохраненная таблица не прочитана");
        const auto saved = base->constFind(QStringLiteral("User_base"));
        if (saved == base->constEnd())
            throw VexaError("в файле нет записи \"User_base\"");
        MainData::DataBase::userBase = saved.value();
        // An empty saved table leaves the rows as they were, because fillTable returns -1 for it.
        User_Table_init(User_table, MainData::DataBase::userBase);
    });
    if (!loaded)
        panel()->StartWindow_message(QStringLiteral("ОШИБКА! Таблица пользователей не загружена"));
}

UserTableSnapshot startwindow::tableCells(const QTableWidget *table)
{
    QVector<UserTableSnapshot::Row> rows;
    // Copies both columns' text for every row. A cell without an item stays at the Row element's
    // default value.
    for (int row = 0; row < table->rowCount(); ++row) {
        UserTableSnapshot::Row cells;
        for (int column = 0; column < 2; ++column)
            if (const QTableWidgetItem *item = table->item(row, column))
                cells[std::size_t(column)] = item->text();
        rows.append(cells);
    }
    return UserTableSnapshot(rows);
}

// Yields 1 when the check passes, after maxLevel goes into MainData::settedMaxMacLvl. Yields 0
// when a name or level fault has been shown on the window's panel. If neither assignment is
// reached, the result stays empty.
std::optional<int> StartWindow::User_Table_datacheck(BaseWindowFrame *window)
{
    const QString title = QStringLiteral("Проверка данных таблицы");
    std::optional<int> result;
    AccessoryFunctions::trying(title, false, [&] {
        // The row count is stored before the check, so it is set even when the check fails.
        PARAMS::userTableRowCount = User_table->rowCount();
        AccessoryFunctions::trying(title, [&] {
            using vexafunc::users::TableCheck;
            const TableCheck check = vexafunc::users::checkUserTable(startwindow::tableCells(User_table));
            // Only the cells the check lists as passed turn yellow, and this happens before any
            // fault is reported; the rest keep their tint.
            for (const vexafunc::users::TableCell &cell : check.passed)
                User_table->item(cell.row, cell.column)->setBackground(yellowTint());
            switch (check.fault) {
            case TableCheck::Fault::Name:
                panelOf(window)->StartWindow_table_usercheck();
                result = 0;
                return;
            case TableCheck::Fault::Level:
                panelOf(window)->StartWindow_table_levelcheck();
                result = 0;
                return;
            case TableCheck::Fault::None:
                break;
            }
            MainData::settedMaxMacLvl = check.maxLevel;
            result = 1;
        });
    });
    return result;
}

void StartWindow::ContextMenu_Table()
{
    // The actions are owned by the menu on the stack and go with it once exec returns. The menu
    // order is remove row, unlock, delete user.
    QMenu menu;
    auto *remove_row = new QAction(QStringLiteral("Удалить строку"), &menu);
    auto *delete_user = new QAction(QStringLiteral("Удалить пользователя"), &menu);
    auto *unlock_users = new QAction(QStringLiteral("Разблокировать пользователей"), &menu);
    connect(remove_row, &QAction::triggered, this, guarded(QStringLiteral("Стартовое окно, Remove_row"), [this] { Remove_row(); }));
    connect(delete_user, &QAction::triggered, this, guarded(QStringLiteral("Стартовое окно, Delete_user"), [this] { Delete_user(); }));
    connect(unlock_users, &QAction::triggered, this, guarded(QStringLiteral("Стартовое окно, Users_unlock"), [this] { Users_unlock(); }));
    menu.addAction(remove_row);
    menu.addAction(unlock_users);
    menu.addAction(delete_user);

    // The cursor is mapped into viewport coordinates, which itemAt expects. Empty space, or a cell
    // without an item, opens no menu.
    const QTableWidgetItem *tablecell = User_table->itemAt(User_table->viewport()->mapFromGlobal(QCursor::pos()));
    if (tablecell)
        menu.exec(QCursor::pos());
}

void StartWindow::Remove_row()
{
    // With no current row (-1), nothing is removed.
    if (User_table->rowCount() > 0 && User_table->currentRow() >= 0)
        User_table->removeRow(User_table->currentRow());
}

void StartWindow::Delete_user()
{
    // Takes the current cell's text whatever its column.
    const QTableWidgetItem *cell = User_table->currentItem();
    if (!cell)
        return;
    const QString user = cell->text();
    // Empty text, or a name not in currentUsers, only removes the row. Any other name goes to the
    // panel's question with a callback that runs Deleteuser on a copy of the name.
    if (user.isEmpty() || !MainData::DataBase::currentUsers.contains(user)) {
        Remove_row();
        return;
    }
    panel()->StartWindow_user_deletion(user, [this, user] { Deleteuser(user); });
}

void StartWindow::Deleteuser(const QString &user)
{
    // Busy case: the message is posted so it appears after the calling question's panel has
    // closed.
    const Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    if (!ticket) {
        // After the question that called this has closed its panel.
        QTimer::singleShot(0, this, guarded(QStringLiteral("Стартовое окно, Deleteuser"), [this] {
            panel()->showBusy();
        }));
        return;
    }
    bool deleted = false;
    {
        // The block ends the wait cursor before the table and the panel are touched.
        const vexaframe::WaitCursor wait;
        deleted = AccessoryFunctions::trying(QStringLiteral("Удаление пользователя ") + user + QStringLiteral(":"), [&] {
            // checkNotSystemAccount throws first for an account it refuses. The "--" stops deluser
            // from reading a name that starts with "-" as an option.
            vexafunc::checkNotSystemAccount(user);
            vexafunc::run(QStringLiteral("deluser"), {QStringLiteral("--remove-home"), QStringLiteral("--"), user});
        });
    }
    if (deleted) {
        Remove_row();
        return;
    }
    if (QTableWidgetItem *cell = User_table->currentItem()) {
        // Quietly: the live tint would paint a valid name yellow again.
        const QSignalBlocker quiet(User_table);
        cell->setBackground(pinkTint());
    }
    // The question that called this closes its panel once this returns: the message comes after.
    QTimer::singleShot(0, this, guarded(QStringLiteral("Стартовое окно, Deleteuser"), [this, user] {
        panel()->StartWindow_message(QStringLiteral("ОШИБКА! Пользователь \"") + user +
                                           QStringLiteral("\" не удален"));
    }));
}

MainData::DataBase::UserTable StartWindow::Get_table_data(StartWindow *window)
{
    // Any result but 1, including an empty one, gives an empty table and a console line.
    if (window->User_Table_datacheck(window) != 1) {
        vexafunc::consoleLine(QStringLiteral("!!# Содержимое таблицы некорректно #!!"));
        return {};
    }
    MainData::DataBase::UserTable table;
    for (int row = 0; row < window->User_table->rowCount(); ++row)
        table[cellText(window->User_table, row, 0)] = QStringList{cellText(window->User_table, row, 1), QString(), QString()};
    return table;
}

void StartWindow::Users_unlock()
{
    const Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    if (!ticket) {
        panel()->showBusy();
        return;
    }
    const vexaframe::WaitCursor wait;
    // Users_unlocking gets an empty table when the check fails.
    UtilityFunctions::Users_unlocking(Get_table_data(this));
}
