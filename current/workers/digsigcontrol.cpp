/*
 * Switches the closed software environment to the opposite of the running state. run() reads the
 * state, calls the switching action with a status line that only records a "failure" report, and
 * emits switched once with the outcome. An error is logged at critical level and counts as a
 * failed switch.
 */
#include "workers/digsigcontrol.h"

#include "vexafunc/interfaces.h"
#include "vexafunc/steps/protection/security.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

namespace {

// The status line the worker hands to the switching action: it only remembers whether the
// action's wrapper reported "failure".
class FailureRecorder : public StepStatusLine {
public:
    void Show_result_icon(const QString &status) override
    {
        if (status == QLatin1String("failure"))
            failed = true;
    }
    bool failed = false;
};

} // namespace

namespace Threads {

Digsig_control::Digsig_control() = default;

void Digsig_control::run()
{
    bool succeeded = false;
    try {
        VLOG_INFO(QStringLiteral("DigSign Tread start:"));
        const std::optional<int> state = SecurityFunctions::Digsig_check_state();
        // A missing state or state 0 gives key 1, and any other state gives key 0. Example: a
        // state of 2 gives controlkey 0.
        const int controlkey = (!state || *state == 0) ? 1 : 0;
        FailureRecorder line;
        SecurityFunctions::Digsig_control(controlkey, &line);
        // Success means only that the wrapper never reported "failure" through the line.
        succeeded = !line.failed;
        VLOG_INFO(QStringLiteral("DigSign Tread finished!"));
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        VLOG_CRITICAL(QStringLiteral("СБОЙ! DigSign Tread: ") + vexafunc::detail::currentErrorMessage());
        succeeded = false;
    }
    // Placed after the try, so switched is emitted on both the normal and the error path.
    emit switched(succeeded);
}

} // namespace Threads
