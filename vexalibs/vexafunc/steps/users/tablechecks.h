#pragma once
// The start window's checks of its user table and of the protected directory's root, on values:
// the window copies its cells or its field's text in and maps the answer to its widgets.
#include "vexafunc/interfaces.h"

#include <QString>
#include <QVector>

namespace vexafunc {
namespace users {

// The name pattern alone ("^[a-zA-Z0-9_-]{2,32}$|^[А-яа-я0-9_-]{2,32}$"), as the live tint of a
// name cell applies it.
bool matchesUserName(const QString &text);
// One of the texts "0" to "3".
bool matchesLevel(const QString &text);

// A cell of the table: row from 0, column 0 (name) or 1 (level).
struct TableCell {
    int row = 0;
    int column = 0;
    bool operator==(const TableCell &other) const { return row == other.row && column == other.column; }
};

struct TableCheck {
    enum class Fault { None, Name, Level };
    // The first fault found; the check stops there.
    Fault fault = Fault::None;
    // The cells that passed before the check stopped, in the order they were checked.
    QVector<TableCell> passed;
    // Without a fault: the highest level in the table, 3 for a table without rows.
    int maxLevel = 3;
};

// Every name first, row by row (present, of the name pattern, not "None", not beginning with
// "-": the account tools would take it for an option); then every row must have a level cell;
// then every level, row by row. Blanks are not trimmed, duplicates are not looked for.
TableCheck checkUserTable(const UserTableSnapshot &table);

// The live check of the directory field: "/", the path characters or "/", then a closing "/".
bool matchesDirectoryPath(const QString &text);
// The check before a run: exactly one directory directly under /home, with its closing "/".
bool matchesHomeDirectory(const QString &text);

} // namespace users
} // namespace vexafunc
