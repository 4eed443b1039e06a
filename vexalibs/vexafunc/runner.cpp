/*
 * Runs external commands through vexarelease::runProcess, with execute turning its ProcessError
 * into VexaError so every failure reaches callers as one exception type. bash runs a shell line
 * and judges the result by which stream has text, never by the exit status. run builds an argv
 * vector, copies the Qt options into ProcessOptions, logs any non-empty output and can throw on a
 * non-zero status. runShell and runInTerminal only choose a program, its arguments and the
 * options, then call run.
 */
#include "vexafunc/runner.h"

#include "vexafunc/errors.h"
#include "vexarelease/process.h"
#include "vexarelease/shell.h"
#include "vexarelease/vexalog.h"

#include <QFile>

#include <string>
#include <vector>

namespace {

// vexarelease::runProcess with its failures as VexaError.
vexarelease::ProcessResult execute(const std::vector<std::string> &argv,
                                   const vexarelease::ProcessOptions &options)
{
    // The ProcessError message text is carried over unchanged into the VexaError.
    try {
        return vexarelease::runProcess(argv, options);
    } catch (const vexarelease::ProcessError &error) {
        throw VexaError(error.what());
    }
}

} // namespace

std::optional<QString> bash(const QString &command, bool passexeption)
{
    vexarelease::ProcessOptions options;
    // The same text is used twice: as the command text in options.shown and as the third argv word
    // after "/bin/sh -c".
    options.shown = command.toStdString();
    const vexarelease::ProcessResult done = execute({"/bin/sh", "-c", options.shown}, options);
    // Any standard output wins: the error stream is then ignored even when it is not empty. For
    // example, "ls a b" that lists b and reports a as missing returns b's listing with no error.
    if (!done.output.empty()) {
        const QString output = QString::fromStdString(done.output);
        VLOG_DEBUG(QStringLiteral("bash: \"") + command +
                   QStringLiteral("\" executed with current output: ") + output);
        return output;
    }
    // Reached only with empty output; when both streams are empty the call returns nullopt without
    // logging.
    if (!done.errors.empty()) {
        const QString failure = QStringLiteral("ОШИБКА! bash: команда \"") + command +
                                QStringLiteral("\" вернула ошибку: ") +
                                QString::fromStdString(done.errors);
        // The default (passexeption false) throws; logging and returning nullopt happen only when
        // the caller asks for it.
        if (!passexeption)
            throw VexaError(failure);
        VLOG_ERROR(failure);
    }
    return std::nullopt;
}

namespace vexafunc {

QString shellQuote(const QString &value)
{
    return QString::fromStdString(vexarelease::shellQuote(value.toStdString()));
}

RunResult run(const QString &program, const QStringList &arguments, const RunOptions &options)
{
    std::vector<std::string> argv;
    // One slot per argument plus one for the program itself.
    argv.reserve(std::size_t(arguments.size()) + 1);
    // The program path goes through QFile::encodeName, the local file-name encoding, while the
    // arguments use toStdString, which is UTF-8.
    argv.push_back(QFile::encodeName(program).toStdString());
    for (const QString &argument : arguments)
        argv.push_back(argument.toStdString());
    vexarelease::ProcessOptions processOptions;
    processOptions.input = options.input.toStdString();
    processOptions.secret = options.secret.toStdString();
    processOptions.captureErrors = options.captureErrors;
    const vexarelease::ProcessResult done = execute(argv, processOptions);

    const std::string shown = vexarelease::commandText(argv);
    RunResult result;
    result.exitStatus = done.exitStatus;
    result.output = QString::fromStdString(done.output);
    result.errors = QString::fromStdString(done.errors);
    if (!result.output.isEmpty())
        VLOG_DEBUG(QStringLiteral("run: \"") + QString::fromStdString(shown) +
                   QStringLiteral("\" executed with current output: ") + result.output);
    // The status is checked after the output has been logged, so a failing command's output still
    // appears at debug level before the throw.
    if (options.checkExitStatus && result.exitStatus != 0)
        throw VexaError(QString::fromStdString(vexarelease::exitFailure(shown, done)));
    return result;
}

RunResult runShell(const QString &commandLine, const RunOptions &options)
{
    return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine}, options);
}

RunResult runInTerminal(const QString &script)
{
    RunOptions options;
    // With captureErrors false the error stream goes to the program's own, so result.errors stays
    // empty.
    options.captureErrors = false;
    options.checkExitStatus = false;
    return run(QStringLiteral("/usr/bin/fly-term"),
               {QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("-c"), script}, options);
}

} // namespace vexafunc
