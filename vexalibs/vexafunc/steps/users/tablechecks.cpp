/*
 * Checks the start window's user table and directory-field texts on copied values, so the window
 * only fills a snapshot and maps the returned TableCheck or bool to its widgets. checkUserTable
 * makes three passes over the same rows (names, presence of level cells, level texts) and stops at
 * the first fault, returning the cells that passed before it.
 */
#include "vexafunc/steps/users/tablechecks.h"

#include "vexafunc/wholetext.h"

#include <QRegularExpression>

#include <algorithm>

namespace vexafunc {
namespace users {

bool matchesUserName(const QString &text)
{
    // Built once, on the first call; each alternative must cover the whole text, so a name mixing
    // both alphabets, such as "abБ", matches neither.
    static const QRegularExpression pattern =
        vexafunc::wholeText(QStringLiteral("[a-zA-Z0-9_-]{2,32}|[А-яа-я0-9_-]{2,32}"));
    return pattern.match(text).hasMatch();
}

bool matchesLevel(const QString &text)
{
    static const QRegularExpression pattern = vexafunc::wholeText(QStringLiteral("[0-3]"));
    return pattern.match(text).hasMatch();
}

TableCheck checkUserTable(const UserTableSnapshot &table)
{
    TableCheck check;
    // Records the fault and returns a copy of the check, so the cells appended so far go back with
    // it.
    const auto fail = [&check](TableCheck::Fault fault) {
        check.fault = fault;
        return check;
    };
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        const std::optional<QString> name = table.item(row, 0);
        if (!name || !matchesUserName(*name) || *name == QLatin1String("None") ||
            name->startsWith(QLatin1Char('-')))
            return fail(TableCheck::Fault::Name);
        check.passed.append({row, 0});
    }
    // No level is read before every row is known to have one.
    for (int row = 0; row < rows; ++row)
        if (!table.item(row, 1))
            return fail(TableCheck::Fault::Level);
    int maxLevel = -1;
    for (int row = 0; row < rows; ++row) {
        const QString level = table.text(row, 1);
        if (!matchesLevel(level))
            return fail(TableCheck::Fault::Level);
        check.passed.append({row, 1});
        maxLevel = std::max(maxLevel, level.toInt());
    }
    // With no rows the loop leaves -1, so 3 is reported instead.
    check.maxLevel = rows == 0 ? 3 : maxLevel;
    return check;
}

bool matchesDirectoryPath(const QString &text)
{
    static const QRegularExpression pattern = vexafunc::wholeText(QStringLiteral("/[A-zA-Zа-яА-Я0-9/]{1,}/"));
    return pattern.match(text).hasMatch();
}

bool matchesHomeDirectory(const QString &text)
{
    static const QRegularExpression pattern = vexafunc::wholeText(QStringLiteral("/home/[A-zA-Zа-яА-Я0-9]{1,}/"));
    return pattern.match(text).hasMatch();
}

} // namespace users
} // namespace vexafunc
