#pragma once
// What the actions see of the main program's windows. The windows implement these; the library
// holds no widgets.
#include <QString>
#include <QVector>

#include <array>
#include <optional>

// The status line of one step. Actions send only "fine", "failure" and the empty text.
// Implementations deliver a call made from a worker thread to the GUI thread, in call order.
class StepStatusLine {
public:
    virtual ~StepStatusLine();
    virtual void Show_result_icon(const QString &status = QString()) = 0;
};

// Copy of the start window's user table (column 0 the user name, column 1 the level "0".."3")
// with the settings of the protected tree built for it, taken in the GUI thread. A cell that was
// never filled is std::nullopt, which is not the same as a cell holding the empty text.
class UserTableSnapshot {
public:
    using Row = std::array<std::optional<QString>, 2>;
    using LevelNames = std::array<QString, 4>;

    UserTableSnapshot() = default;
    // maxLevel: the highest level the table's check found (3 for a table without rows);
    // treeRoot: the root folder of the protected tree; levelNames: the names of levels 0..3.
    explicit UserTableSnapshot(QVector<Row> rows, int maxLevel = 3, QString treeRoot = QString(),
                               LevelNames levelNames = LevelNames());

    int rowCount() const;
    // The cell at (row, column), or std::nullopt when it was never filled or is out of range.
    std::optional<QString> item(int row, int column) const;
    // The text of the cell; throws VexaError when there is no cell there.
    QString text(int row, int column) const;

    const QVector<Row> &rows() const;
    // The highest mandatory level of the protected tree built for this table.
    int maxLevel() const;
    const QString &treeRoot() const;
    const LevelNames &levelNames() const;

private:
    QVector<Row> m_rows;
    int m_maxLevel = 3;
    QString m_treeRoot;
    LevelNames m_levelNames;
};

// The start window as user creation, folder creation, the report snapshot and rollback see it.
class ActionWindow {
public:
    virtual ~ActionWindow();

    // The user table as it stood when the run started. May be called from a worker thread: the
    // implementation returns the copy it took in the GUI thread and touches no widget here.
    virtual UserTableSnapshot userTableSnapshot() const = 0;

    // Reports the end of a rollback on the window's confirmation panel (Warn_subwindow):
    // "Откат конфигурации выполнен успешно" or "ОШИБКА! Откат конфигурации не завершен!".
    // Rollback runs in the GUI thread, so this is called there.
    virtual void StartWindow_Rollbacking(bool successfull) = 0;
};
