#pragma once
// The step runner: one run of the finish window's ticked steps in a worker thread, in the fixed
// order (password policy and users first, the closed software environment, integrity control,
// OS operation settings and the executable-bit ban last, the rest in window order).
#include "frame/frameline.h"

#include <QList>
#include <QPointer>
#include <QThread>

#include <array>
#include <memory>

class ActionWindow;

namespace vexafunc {
class Action;
}

namespace Threads {

class MainProcessing : public QThread {
    Q_OBJECT

public:
    // One step line as the finish window hands it over, taken in the GUI thread.
    struct Line {
        Frameline *identity = nullptr;   // compared only, never used from the worker
        QPointer<Frameline> line;        // for the changes queued to the GUI thread
        std::shared_ptr<FramelineRelay> relay;   // the status line the action reports to
        bool ticked = false;
        const vexafunc::Action *action = nullptr;
    };

    // What one run works on: the fourteen lines in window order, the lines with a fixed place
    // at the head (password policy, users) and at the end (closed software environment,
    // integrity control, OS operation settings, executable-bit ban), and the start window that
    // user and folder creation read their table from.
    struct Snapshot {
        QList<Line> lines;
        std::array<Frameline *, 2> head{};
        std::array<Frameline *, 4> special{};
        ActionWindow *startWindow = nullptr;
    };

    explicit MainProcessing(Snapshot snapshot);

signals:
    // 10 after the first counted step, 10 more after each further one, 100 at the end.
    void progress(int value);

protected:
    // Logs "MainProcessing Thread started:", sorts the lines in the guarded block "Разделение
    // чекбоксов", queues "pass" to the unticked lines and disables the ticked boxes, runs the
    // ticked steps (or, with PARAMS::viewSubsysPriority, prints their titles), emits 100 and
    // logs "MainProcessing Tread finished!". No exception leaves it.
    void run() override;

private:
    const Snapshot m_snapshot;
};

} // namespace Threads
