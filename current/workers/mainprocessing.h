#pragma once
// The step runner: one run of the finish window's ticked steps in a worker thread, in the fixed
// order (password policy and users first, the closed software environment, integrity control,
// OS operation settings and the executable-bit ban last, the rest in window order). It works on
// values taken in the GUI thread and reports through its signals; the window maps a step's index
// to its line and stores the values the steps produced.
#include "vexafunc/interfaces.h"
#include "vexafunc/runvalues.h"

#include <QString>
#include <QThread>
#include <QVector>

#include <array>

namespace vexafunc {
class Action;
}

namespace Threads {

class MainProcessing : public QThread {
    Q_OBJECT

public:
    // One step line as the finish window hands it over.
    struct Step {
        bool ticked = false;
        const vexafunc::Action *action = nullptr;
    };

    // What one run works on: the fourteen steps in window order, the indexes of the steps with a
    // fixed place at the head (password policy, users) and at the end (closed software
    // environment, integrity control, OS operation settings, executable-bit ban), the user table
    // with the protected tree's settings that user and folder creation and the report snapshot
    // read, and the process-wide values the steps start from.
    struct Snapshot {
        QVector<Step> steps;
        std::array<int, 2> head{{-1, -1}};
        std::array<int, 4> special{{-1, -1, -1, -1}};
        UserTableSnapshot table;
        vexafunc::RunValues values;
    };

    explicit MainProcessing(Snapshot snapshot);

signals:
    // A status for the step's line ("pass", "fine", "failure" or the empty text).
    void stepStatus(int step, const QString &status);
    // A ticked step, before the first step runs: its box no longer changes.
    void stepTaken(int step);
    // 10 after the first counted step, 10 more after each further one, 100 at the end.
    void progress(int value);
    // Once, last: the values as the steps left them, also when an error ended the run.
    void valuesLeft(const vexafunc::RunValues &values);

protected:
    // Logs "MainProcessing Thread started:", sorts the steps in the guarded block "Разделение
    // чекбоксов", reports "pass" for the unticked steps and the ticked ones as taken, runs the
    // ticked steps (or, with PARAMS::viewSubsysPriority, prints their titles), emits 100 and
    // logs "MainProcessing Tread finished!", then emits valuesLeft. No exception leaves it.
    void run() override;

private:
    const Snapshot m_snapshot;
};

} // namespace Threads
