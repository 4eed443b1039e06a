// Guarded block, log helper, start-up hooks, and the registry entries of the toolkit members
// that are not wrapped.
#include "vexafunc/accessory.h"

#include "vexafunc/console.h"
#include "vexafunc/library.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

namespace {
using vexafunc::Action;

// Registry entries, built during static initialization, pairing a member name with its
// description.
const Action bash_action("bash", QStringLiteral("Выполнение команды оболочки"));
const Action vexawrapper_action("vexawrapper", QStringLiteral("Обертка действий конфигурирования"));
const Action configprocessing_action("AccessoryFunctions::ConfigProcessing",
                                     QStringLiteral("Редактирование конфигурационного файла"));
const Action justloging_action("AccessoryFunctions::justloging",
                               QStringLiteral("Запись в журнал и на консоль"));
const Action onnextclick_action("AccessoryFunctions::onNextClick",
                                QStringLiteral("Переход между окнами"));
const Action trying_action("AccessoryFunctions::trying", QStringLiteral("Охраняемый блок"));
// The start-up hooks are registered with an empty description.
const Action post_import_action("ReservedFunctions::main_post_import", QString());
const Action pre_windows_init_action("ReservedFunctions::main_pre_windows_init", QString());
const Action post_windows_init_action("ReservedFunctions::main_post_windows_init", QString());
const Action post_windows_defination_action("ReservedFunctions::main_post_windows_defination",
                                            QString());
const Action pre_qapp_action("ReservedFunctions::main_pre_QApp", QString());
} // namespace

namespace AccessoryFunctions {

bool trying(const QString &text, bool infolog, StepStatusLine *frameline, bool passcheck,
            const std::function<void()> &block)
{
    try {
        // A block that returns without throwing lands here; the status icon is set first, then the
        // info line, then the debug line.
        block();
        // passcheck holds back only the "fine" icon; the log lines still follow.
        if (frameline && !passcheck)
            frameline->Show_result_icon(QStringLiteral("fine"));
        if (infolog)
            VLOG_INFO(QStringLiteral("Выполнено!: ") + text);
        VLOG_DEBUG(text + QStringLiteral(". Выполненно!"));
        return true;
    } catch (...) {
        // This runs before any logging, so whatever vexarelease::rethrowForcedUnwind rethrows
        // leaves without being logged or turned into false.
        vexarelease::rethrowForcedUnwind();
        // The message is read while the caught exception is still active inside this handler.
        const QString message = vexafunc::detail::currentErrorMessage();
        vexafunc::consoleItems({QStringLiteral("ОШИБКА!: "), text, message});
        VLOG_ERROR(QStringLiteral("ОШИБКА!: ") + text + QStringLiteral(": ") + message);
        // An empty status name marks the line as failed.
        if (frameline)
            frameline->Show_result_icon(QString());
        return false;
    }
}

// The shorter forms forward with defaults: no passcheck, and in the forms below also no status
// line and infolog true.
bool trying(const QString &text, bool infolog, StepStatusLine *frameline,
            const std::function<void()> &block)
{
    return trying(text, infolog, frameline, false, block);
}

bool trying(const QString &text, bool infolog, const std::function<void()> &block)
{
    return trying(text, infolog, nullptr, false, block);
}

bool trying(const QString &text, const std::function<void()> &block)
{
    return trying(text, true, nullptr, false, block);
}

bool trying(const std::function<void()> &block)
{
    // With an empty title, the success line reads just "Выполнено!: ".
    return trying(QString(), true, nullptr, false, block);
}

namespace {
// Shared by both justloging forms: an engaged error means the failure line, nullopt the success
// line.
void logLine(const QString &text, const std::optional<QString> &error)
{
    if (error) {
        // The error is appended straight after the text with no separator, so ("Копирование", ":
        // нет места") gives "ОШИБКА!: Копирование: нет места".
        const QString line = QStringLiteral("ОШИБКА!: ") + text + *error;
        VLOG_ERROR(line);
        vexafunc::consoleLine(line);
    } else {
        const QString line = text + QStringLiteral("... Успешно.");
        VLOG_INFO(line);
        vexafunc::consoleLine(line);
    }
}
} // namespace

void justloging(const QString &text, const QString &error)
{
    // An empty error string counts as success here, unlike the exception form.
    logLine(text, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
}

// An error object counts as an error even when its text is empty.
void justloging(const QString &text, const std::exception &error)
{
    logLine(text, vexafunc::errorMessage(error));
}

} // namespace AccessoryFunctions

namespace ReservedFunctions {
void main_post_import() {}
void main_pre_windows_init() {}
void main_post_windows_init() {}
void main_post_windows_defination() {}
void main_pre_QApp() {}
} // namespace ReservedFunctions
