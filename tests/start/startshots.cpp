#include "startshots.h"

#include "start/startwindow.h"

#include "uishots.h"

#include <QLineEdit>
#include <QTableWidget>

namespace startshots {

namespace {

// Types a text into a cell as the administrator does: the cell becomes current first, so the
// live tint colours it by its text.
void type(QTableWidget *table, int row, int column, const QString &text)
{
    table->setCurrentCell(row, column);
    if (QTableWidgetItem *item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

QWidget *filledStartWindow()
{
    auto *window = new StartWindow;
    const QStringList rows[] = {
        {QStringLiteral("ivanov"), QStringLiteral("2")},
        {QStringLiteral("петров_1"), QStringLiteral("3")},
        {QStringLiteral("sidorov"), QStringLiteral("0")},
        {QStringLiteral("иван ivanov"), QStringLiteral("4")},
        {QStringLiteral("kuznetsova"), QStringLiteral("1")},
    };
    window->User_table->setRowCount(int(std::size(rows)));
    for (int row = 0; row < int(std::size(rows)); ++row)
        for (int column = 0; column < 2; ++column)
            type(window->User_table, row, column, rows[row].at(column));
    window->User_table->setCurrentItem(nullptr);
    window->User_table->clearSelection();
    window->LineEdit_secretdir->setText(QStringLiteral("/home/документы/"));
    return window;
}

} // namespace

void addScenes()
{
    uishots::addScene(QStringLiteral("start"), filledStartWindow);
}

} // namespace startshots
