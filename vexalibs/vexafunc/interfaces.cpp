/*
 * Out-of-line destructors for the two window interfaces, plus UserTableSnapshot, an immutable
 * copy: the constructor moves the rows and settings in, and every accessor only reads them.
 */
#include "vexafunc/interfaces.h"

#include "vexafunc/errors.h"

#include <utility>

StepStatusLine::~StepStatusLine() = default;

ActionWindow::~ActionWindow() = default;

UserTableSnapshot::UserTableSnapshot(QVector<Row> rows, int maxLevel, QString treeRoot, LevelNames levelNames)
    : m_rows(std::move(rows))
    , m_maxLevel(maxLevel)
    , m_treeRoot(std::move(treeRoot))
    , m_levelNames(std::move(levelNames))
{
}

int UserTableSnapshot::maxLevel() const
{
    return m_maxLevel;
}

const QString &UserTableSnapshot::treeRoot() const
{
    return m_treeRoot;
}

const UserTableSnapshot::LevelNames &UserTableSnapshot::levelNames() const
{
    return m_levelNames;
}

int UserTableSnapshot::rowCount() const
{
    return m_rows.size();
}

std::optional<QString> UserTableSnapshot::item(int row, int column) const
{
    // Row holds two cells, so only columns 0 and 1 exist; for example item(0, 2) is nullopt, just
    // like a cell that was never filled.
    if (row < 0 || row >= m_rows.size() || column < 0 || column > 1)
        return std::nullopt;
    return m_rows.at(row)[std::size_t(column)];
}

// Out of range and never filled both throw here, while a filled empty cell returns the empty text.
QString UserTableSnapshot::text(int row, int column) const
{
    const std::optional<QString> cell = item(row, column);
    if (!cell)
        throw VexaError(QStringLiteral("нет ячейки в строке %1, столбце %2 таблицы пользователей")
                            .arg(row)
                            .arg(column));
    return *cell;
}

const QVector<UserTableSnapshot::Row> &UserTableSnapshot::rows() const
{
    return m_rows;
}
