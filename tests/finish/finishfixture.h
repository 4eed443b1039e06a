#pragma once
// Test support of the finish window: the look, the log and the shared data for a release, a
// small start window whose checks and table the test sets, and both windows registered as the
// process-wide ones.
#include "finish/finishwindow.h"

#include "../func/funcsupport.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace finishtest {

// Sets the release, the shared data, the look and a fresh log (debug lines).
void setUp(double release);
functest::LogReader &log();

// The start window as the finish window's run sees it: a veil and a panel, the two checks
// (each can report a fault on the given window's panel) and a table copy.
class StartWindow : public BaseWindowFrame, public ActionWindow, public RunInputWindow {
    Q_OBJECT

public:
    StartWindow();

    std::optional<int> User_Table_datacheck(BaseWindowFrame *window) override;
    void SecDir_datacheck(BaseWindowFrame *window) override;
    UserTableSnapshot snapshotUserTable() override;
    UserTableSnapshot userTableSnapshot() const override;
    void StartWindow_Rollbacking(bool successfull) override;

    // What the checks find: the table check's result (0 raises the name dialog, nothing is a
    // failed check without a dialog) and whether the path is refused.
    std::optional<int> tableResult = 1;
    bool pathRefused = false;
    UserTableSnapshot table;
    QStringList calls;   // "table", "dir", "snapshot" in call order

private:
    UserTableSnapshot m_taken;
};

// The start window (shown at `startAt` with `size`) and the finish window, registered as
// Start_window and Finish_window; deleted and unregistered with the object.
struct Windows {
    explicit Windows(QPoint startAt = QPoint(37, 41), QSize size = QSize(750, 615));
    ~Windows();
    QPointer<StartWindow> start;
    QPointer<FinishWindow> finish;
};

WarnSubwindow *panelOf(BaseWindowFrame *window);

// Clicks "Запустить" and waits until the panel says "Завершено" (false after 60 s).
bool runToCompletion(FinishWindow *finish);

// The lines whose boxes are ticked, by member name, in window order.
QStringList tickedLines(const FinishWindow *finish);
// Ticks the named lines' boxes.
void tick(FinishWindow *finish, const QStringList &names);
Frameline *lineNamed(const FinishWindow *finish, const QString &name);

// The fourteen member names in window order.
QStringList lineNames();

} // namespace finishtest
