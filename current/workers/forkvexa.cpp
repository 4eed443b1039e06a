/*
 * Runs one program without arguments in a worker thread and waits for it. A failure to start is
 * handled and logged through AccessoryFunctions::trying.
 */
#include "workers/forkvexa.h"

#include "vexafunc/accessory.h"
#include "vexafunc/runner.h"

namespace Threads {

ForkVexa::ForkVexa(const QString &program)
    : QThread(nullptr)
    , m_program(program)
{
}

void ForkVexa::run()
{
    AccessoryFunctions::trying(QStringLiteral("ForkVexa: ") + m_program, false, [this] {
        vexafunc::RunOptions options;
        // Errors are not captured, and a nonzero exit status is not treated as an error.
        options.captureErrors = false;
        options.checkExitStatus = false;
        vexafunc::run(m_program, {}, options);
    });
}

} // namespace Threads
