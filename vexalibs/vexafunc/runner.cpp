#include "vexafunc/runner.h"

#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexarelease/vexalog.h"

#include <QProcess>

namespace {

// UTF-8 decoding with CR LF and lone CR turned into LF; invalid bytes are an error.
QString decodeOutput(const QByteArray &bytes, const QString &command)
{
    const std::optional<QString> text = vexafunc::decodeText(bytes);
    if (!text)
        throw VexaError(QStringLiteral("ОШИБКА! команда \"%1\" вывела данные, которые не являются "
                                       "текстом UTF-8")
                            .arg(command));
    return *text;
}

bool safeShellChar(QChar c)
{
    if (c.isLetterOrNumber())
        return true;
    switch (c.unicode()) {
    case '_': case '@': case '%': case '+': case '=': case ':': case ',': case '.': case '/': case '-':
        return true;
    default:
        return false;
    }
}

// Program and arguments as one readable line, quoting only what needs it.
QString displayCommand(const QString &program, const QStringList &arguments)
{
    QStringList words;
    words.reserve(arguments.size() + 1);
    for (const QString &word : QStringList(program) + arguments) {
        bool plain = !word.isEmpty();
        for (QChar c : word)
            plain = plain && safeShellChar(c);
        words << (plain ? word : vexafunc::shellQuote(word));
    }
    return words.join(QLatin1Char(' '));
}

struct Finished {
    QByteArray output;
    QByteArray errors;
    int exitStatus;
};

// Starts the program, feeds `input` (or /dev/null), drains both pipes and waits without a limit.
Finished execute(const QString &program, const QStringList &arguments, const QByteArray &input,
                 bool captureErrors, const QString &shown)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!captureErrors)
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    process.start(input.isEmpty() ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        throw VexaError(QStringLiteral("ОШИБКА! команда \"%1\" не запущена: %2")
                            .arg(shown, process.errorString()));
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    // waitForFinished reads both pipes into the process's buffers while it waits.
    process.waitForFinished(-1);
    Finished done;
    done.output = process.readAllStandardOutput();
    done.errors = captureErrors ? process.readAllStandardError() : QByteArray();
    done.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return done;
}

} // namespace

std::optional<QString> bash(const QString &command, bool passexeption)
{
    const Finished done = execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                                  QByteArray(), true, command);
    const QString output = decodeOutput(done.output, command);
    if (!output.isEmpty()) {
        VLOG_DEBUG(QStringLiteral("bash: \"") + command +
                   QStringLiteral("\" executed with current output: ") + output);
        return output;
    }
    const QString errors = decodeOutput(done.errors, command);
    if (!errors.isEmpty()) {
        const QString failure = QStringLiteral("ОШИБКА! bash: команда \"") + command +
                                QStringLiteral("\" вернула ошибку: ") + errors;
        if (!passexeption)
            throw VexaError(failure);
        VLOG_ERROR(failure);
    }
    return std::nullopt;
}

namespace vexafunc {

QString shellQuote(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

RunResult run(const QString &program, const QStringList &arguments, const RunOptions &options)
{
    const QString shown = displayCommand(program, arguments);
    const Finished done = execute(program, arguments, options.input, options.captureErrors, shown);
    RunResult result;
    result.exitStatus = done.exitStatus;
    result.output = decodeOutput(done.output, shown);
    result.errors = decodeOutput(done.errors, shown);
    if (!result.output.isEmpty())
        VLOG_DEBUG(QStringLiteral("run: \"") + shown +
                   QStringLiteral("\" executed with current output: ") + result.output);
    if (options.checkExitStatus && result.exitStatus != 0)
        throw VexaError(QStringLiteral("ОШИБКА! команда \"%1\" завершилась с кодом %2: %3")
                            .arg(shown, QString::number(result.exitStatus), result.errors));
    return result;
}

RunResult runShell(const QString &commandLine, const RunOptions &options)
{
    return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine}, options);
}

} // namespace vexafunc
