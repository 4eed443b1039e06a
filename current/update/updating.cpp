/*
 * Runs the update procedure once in a worker thread. run() builds a Reporter whose three callbacks
 * turn the procedure's step marks, checksum waits and failure texts into this object's signals,
 * then emits the Result the procedure returns as ranThrough. An error that leaves the procedure
 * becomes a failed() text and an error log line instead of ranThrough. The closing log lines
 * follow on both paths, and each part is guarded so no exception leaves run().
 */
#include "update/updating.h"

#include "vexafunc/console.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <utility>

namespace Threads {

Updating::Updating(vexafunc::update::Request request)
    : m_request(std::move(request))
{
    // Registered so the queued signals can carry Step and Result from the worker thread to the GUI
    // thread.
    qRegisterMetaType<vexafunc::update::Step>();
    qRegisterMetaType<vexafunc::update::Result>();
}

void Updating::run()
{
    // The console echo appears only in debug or non-release builds; the log lines are written in
    // every build.
    const bool console = PARAMS::debug || !PARAMS::release;
    try {
        if (console)
            vexafunc::consoleLine(QStringLiteral("Updating Thread start:"));
        VLOG_INFO("Updating Thread start:");
        vexafunc::update::Reporter reporter;
        reporter.stepStatus = [this](vexafunc::update::Step step, const QString &status) {
            emit stepMarked(step, status);
        };
        reporter.checksumWait = [this](bool waiting) { emit checksumWait(waiting); };
        reporter.failure = [this](const QString &text) { emit failed(text); };
        emit ranThrough(vexafunc::update::Updating(m_request, reporter));
    } catch (...) {
        // A forced unwind is passed on before anything else handles the exception.
        vexarelease::rethrowForcedUnwind();
        const QString text = QStringLiteral("ОШИБКА! Обновление прервано: ") + vexafunc::detail::currentErrorMessage();
        emit failed(text);
        // The logging is guarded separately, so a failing log call cannot let an exception out of
        // run().
        try {
            VLOG_ERROR(text);
        } catch (...) {
            vexarelease::rethrowForcedUnwind();
        }
    }
    try {
        if (console)
            vexafunc::consoleLine(QStringLiteral("Updating Tread finished!"));
        VLOG_INFO("*** Вывод установки обновлений: Конец ***");
        VLOG_INFO("Updating Tread finished!");
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
    }
}

} // namespace Threads
