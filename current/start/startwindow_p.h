#pragma once
// Helpers shared by the start window's sources.
#include <QString>

class QTableWidget;
class UserTableSnapshot;

namespace startwindow {

// Copies every cell of the user table, a cell without an item as std::nullopt.
UserTableSnapshot tableCells(const QTableWidget *table);

} // namespace startwindow
