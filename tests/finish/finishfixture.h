#pragma once
// Test support of the finish window: the look, the log and the shared data for a release, a
// start window, and both windows registered as the process-wide ones.
#include "finish/finishwindow.h"
#include "start/startwindow.h"

#include "../func/funcsupport.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace finishtest {

// Sets the release, the shared data, the look and a fresh log (debug lines).
void setUp(double release);
functest::LogReader &log();

// The start window (shown at `startAt` with `size`) and the finish window, registered as
// Start_window and Finish_window; deleted and unregistered with the object.
struct Windows {
    explicit Windows(QPoint startAt = QPoint(37, 41), QSize size = QSize(750, 615));
    ~Windows();
    QPointer<StartWindow> start;
    QPointer<FinishWindow> finish;
};

WarnSubwindow *panelOf(BaseWindowFrame *window);

// Inside the sandbox: the files the steps work on, as a freshly installed system holds them.
// False when one cannot be written.
bool putSystemFixtures();

// Puts rows into the start window's table (name, level, name, level, ...) and the path into
// its directory field.
void fillStartWindow(StartWindow *start, const QStringList &namesAndLevels, const QString &path);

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
