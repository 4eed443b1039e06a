// Mandatory integrity control switch.
#include "vexafunc/steps/protection/security.h"

#include "vexafunc/library.h"
#include "vexafunc/runner.h"

namespace {

// Turns mandatory integrity control off or on by running shell commands inside vexawrapper under
// each Action. Disabling clears filesystem integrity levels first and then turns the control off.
// Enabling does the reverse: it turns control on first and then sets the levels. Only the
// disabling action has a callable, which passes along the step's status line.
const vexafunc::Action mic_disabling_action(
    "SecurityFunctions::MacInt::MIC_disabling",
    QStringLiteral("Выключение механизма мандатного контроля целостности"),
    [](const vexafunc::StepCall &call) {
        SecurityFunctions::MacInt::MIC_disabling(call.frameline);
    });
const vexafunc::Action mic_enabling_action(
    "SecurityFunctions::MacInt::MIC_enabling",
    QStringLiteral("Включение механизма мандатного контроля целостности"));

} // namespace

namespace SecurityFunctions {
namespace MacInt {

void MIC_disabling(StepStatusLine *frameline)
{
    vexafunc::vexawrapper(mic_disabling_action, frameline, [&] {
        bash(QStringLiteral("unset-fs-ilev"));
        bash(QStringLiteral("astra-mic-control disable"));
    });
}

void MIC_enabling()
{
    vexafunc::vexawrapper(mic_enabling_action, nullptr, [&] {
        bash(QStringLiteral("astra-mic-control enable"));
        bash(QStringLiteral("set-fs-ilev"));
    });
}

} // namespace MacInt
} // namespace SecurityFunctions
