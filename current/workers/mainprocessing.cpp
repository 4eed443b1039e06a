/*
 * Runs the finish window's ticked steps once, in a worker thread, on a snapshot taken in the GUI
 * thread. run() splits the step indexes into unticked and ticked and orders the ticked ones: fixed
 * head steps first, window order next, special steps last. It reports the statuses and the taken
 * steps, then runs each ticked action with a table object, a per-step status line and a working
 * copy of the run values. Progress, statuses and the final values leave through the signals, and
 * no exception leaves run().
 */
#include "workers/mainprocessing.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/library.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <optional>
#include <utility>

namespace Threads {
namespace {

// Looked up on the first call and kept in a function-local static. The pointer is only compared,
// to keep these steps out of the progress count.
const vexafunc::Action *usersCreation()
{
    static const vexafunc::Action *action =
        vexafunc::findAction(QStringLiteral("ProcessingFunctions::users_creation"));
    return action;
}

const vexafunc::Action *directoriesCreation()
{
    static const vexafunc::Action *action =
        vexafunc::findAction(QStringLiteral("ProcessingFunctions::directories_creation"));
    return action;
}

// A step's status line: each status becomes the runner's signal, queued to the window.
class StepLine : public StepStatusLine {
public:
    StepLine(MainProcessing *runner, int step)
        : m_runner(runner)
        , m_step(step)
    {
    }
    // The line lives only for one step inside run(), so the runner pointer it holds stays valid
    // for the whole of its use.
    void Show_result_icon(const QString &status) override { emit m_runner->stepStatus(m_step, status); }

private:
    MainProcessing *const m_runner;
    const int m_step;
};

// The user table of the run, for the steps that read it; a run never rolls back.
class TableOfTheRun : public ActionWindow {
public:
    explicit TableOfTheRun(UserTableSnapshot table)
        : m_table(std::move(table))
    {
    }
    UserTableSnapshot userTableSnapshot() const override { return m_table; }
    // Empty: a run never rolls back, so a rollback request from a step does nothing.
    void StartWindow_Rollbacking(bool) override {}

private:
    const UserTableSnapshot m_table;
};

// Gives the position of step in places, or -1 when step is absent. Example: places {4, 7} and step
// 7 give 1.
template <std::size_t N>
int placeOf(const std::array<int, N> &places, int step)
{
    for (std::size_t i = 0; i < N; ++i)
        if (places[i] == step)
            return int(i);
    return -1;
}

// Appends only the filled slots, in slot order, so a fixed-place step that was not ticked leaves
// no gap.
template <std::size_t N>
void appendPlaced(QVector<int> &to, const std::array<std::optional<int>, N> &from)
{
    for (const auto &step : from)
        if (step)
            to.append(*step);
}

} // namespace

MainProcessing::MainProcessing(Snapshot snapshot)
    : QThread(nullptr)
    , m_snapshot(std::move(snapshot))
{
    qRegisterMetaType<vexafunc::RunValues>();
}

void MainProcessing::run()
{
    // A working copy: the steps change it, and it is emitted at the end even after an error.
    vexafunc::RunValues values = m_snapshot.values;
    try {
        VLOG_INFO("MainProcessing Thread started:");
        // Starts at 10, so the first counted step reports 10, the second 20, and so on.
        int progress_counter = 10;
        QVector<int> unchecked_boxes;
        std::array<std::optional<int>, 2> headBoxes;
        QVector<int> unsortedBoxes;
        std::array<std::optional<int>, 4> special_boxes;
        QVector<int> checked_boxes;

        AccessoryFunctions::trying(QStringLiteral("Разделение чекбоксов"), [&] {
            for (int i = 0; i < m_snapshot.steps.size(); ++i) {
                const Step &step = m_snapshot.steps.at(i);
                if (!step.ticked) {
                    unchecked_boxes.append(i);
                    continue;
                }
                // A ticked step without an action stops the sorting before any step has run, and
                // valuesLeft then carries the unchanged values.
                if (!step.action)
                    throw VexaError(QStringLiteral("у строки %1 нет действия").arg(i + 1));
                // When an index is in both lists, the head place wins. Example: head {0, 3},
                // special {5, -1, -1, -1} and ticked steps 0, 2, 3, 5 give the run order 0, 3, 2,
                // 5.
                const int head = placeOf(m_snapshot.head, i);
                const int special = placeOf(m_snapshot.special, i);
                if (head >= 0)
                    headBoxes[std::size_t(head)] = i;
                else if (special >= 0)
                    special_boxes[std::size_t(special)] = i;
                else
                    unsortedBoxes.append(i);
            }
            appendPlaced(checked_boxes, headBoxes);
            checked_boxes.append(unsortedBoxes);
            appendPlaced(checked_boxes, special_boxes);
        });

        // Every status and taken mark is sent before the first action runs.
        for (int step : qAsConst(unchecked_boxes))
            emit stepStatus(step, QStringLiteral("pass"));
        for (int step : qAsConst(checked_boxes))
            emit stepTaken(step);

        TableOfTheRun table(m_snapshot.table);
        for (int step : qAsConst(checked_boxes)) {
            const vexafunc::Action *action = m_snapshot.steps.at(step).action;
            StepLine line(this, step);
            // Priority view only prints each title in run order. It runs nothing and emits no
            // per-step progress.
            if (PARAMS::viewSubsysPriority) {
                vexafunc::consoleLine(QStringLiteral("#priority#:  ") + action->stepTitle().value_or(QString()) +
                                      QStringLiteral("\n"));
                continue;
            }
            action->runStep({&table, &line, &values});
            // User and folder creation do not count.
            if (action != usersCreation() && action != directoriesCreation()) {
                emit progress(progress_counter);
                progress_counter += 10;
            }
        }
        // Sent however far the counter got.
        emit progress(100);
        VLOG_INFO("MainProcessing Tread finished!");
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        VLOG_CRITICAL("СБОЙ! MainProcessing");
    }
    // Placed after the try, so the values go out exactly once on both paths.
    emit valuesLeft(values);
}

} // namespace Threads
