#pragma once
// Running commands: the shell runner `bash`, the argument-list runner for commands whose exit
// status counts, and the one quoting helper for outside values put into a shell line. All of
// them run through vexarelease::runProcess (vexarelease/process.h), the program's one runner.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Runs `command` through "/bin/sh -c", waits for it without a time limit and returns its standard
// output when it printed anything there. Standard input is /dev/null (a command that reads it gets
// end of file instead of waiting for a terminal). Both pipes are read while it runs; once it has
// ended the call returns, even when a process it started in the background keeps the pipes open.
// Output is UTF-8; every CR LF and lone CR become LF.
// The verdict comes from the two streams, never from the exit status: when the standard output is
// empty and the error stream is not, it throws VexaError("ОШИБКА! bash: команда \"<command>\"
// вернула ошибку: <error output>"), or with `passexeption` only logs that text at error level
// and returns nothing. Output that is not valid UTF-8, a command line holding a NUL (nothing is
// started), or a shell that cannot be started, throws VexaError whatever `passexeption` says.
std::optional<QString> bash(const QString &command, bool passexeption = false);

namespace vexafunc {

// Single-quotes a value for a shell line: abc -> 'abc', it's -> 'it'\''s', empty -> ''.
// The Qt face of vexarelease::shellQuote, the quoting helper that the Qt-free code uses too.
// Every outside value (table cell, path field, file content, printer name, ...) put into a
// command line goes through this, with "--" before it where the tool accepts it.
QString shellQuote(const QString &value);

struct RunOptions {
    // Written to the command's standard input, which is then closed; this is how secrets are
    // passed (never on the command line). Empty: standard input is /dev/null.
    QByteArray input;
    // The secret inside `input` (a password): "********" stands in its place in the output and
    // errors returned, logged or put into an error, whatever the command repeats of its input.
    QString secret;
    // false: the error stream is not captured and goes to the program's own error stream.
    bool captureErrors = true;
    // true: a non-zero exit status (or death by a signal) throws VexaError.
    bool checkExitStatus = true;
};

struct RunResult {
    int exitStatus = 0;   // minus the signal number when a signal ended the command
    QString output;       // standard output, UTF-8, CR LF / CR turned into LF
    QString errors;       // error stream, same decoding; empty when not captured
};

// Runs `program` with `arguments` directly, without a shell, and waits without a time limit.
// Logging as bash: a non-empty output is logged at debug level as "run: \"<command>\" executed
// with current output: <output>" (<command> is the program and its arguments, quoted where
// needed, vexarelease::commandText; `input` is never logged). Throws VexaError when the program
// cannot be started (a NUL in the program or an argument included), its output is not valid
// UTF-8, or (with checkExitStatus) it ends with a non-zero status or a signal: "ОШИБКА! команда
// \"<command>\" завершилась с кодом <N>: <error output>", for a signal "… завершилась по
// сигналу <N>: …" (vexarelease::exitFailure).
RunResult run(const QString &program, const QStringList &arguments,
              const RunOptions &options = RunOptions());

// The same for a shell line: run("/bin/sh", {"-c", commandLine}, options). For the few commands
// that need a pipe; outside values in `commandLine` go through shellQuote().
RunResult runShell(const QString &commandLine, const RunOptions &options = RunOptions());

// Runs `script` with bash in a window of the desktop's terminal, "/usr/bin/fly-term -e bash -c
// <script>" (no shell in between: the script reaches bash as one word), and waits until the window
// has closed. Standard input is /dev/null, the standard output is returned, the error stream is
// the program's own. The exit status is not examined; a terminal that cannot be started throws
// VexaError.
RunResult runInTerminal(const QString &script);

} // namespace vexafunc
