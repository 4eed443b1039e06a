#pragma once
// The one process runner of the program (plain POSIX, usable before Qt is loaded). vexafunc's
// bash, run and runShell are its Qt face.
#include <stdexcept>
#include <string>
#include <vector>

namespace vexarelease {

struct ProcessOptions {
    // Written to the standard input, which is then closed; this is how secrets are passed (never
    // on the command line). Empty: standard input is /dev/null.
    std::string input;
    // The secret inside `input` (a password). Every occurrence in the output and the error
    // output is replaced by "********" before the runner hands them on, so a tool that repeats
    // its input can never bring it into a log line, an error message or the console.
    std::string secret;
    // false: the error stream is not captured and goes to the program's own error stream.
    bool captureErrors = true;
    // The command as the messages show it; empty: commandText(argv).
    std::string shown;
};

struct ProcessResult {
    // The exit code; minus the signal number when a signal ended the program (-9 for SIGKILL).
    int exitStatus = 0;
    std::string output;   // standard output, UTF-8, every CR LF and lone CR turned into LF
    std::string errors;   // error stream, same decoding; empty when not captured
};

// The program cannot be run, or printed what is not UTF-8 text. what() is the whole message.
class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs argv[0] (looked up in PATH when it holds no "/"; argv is never empty) with the other
// words as arguments, no shell. Both pipes are read while it runs; there is no time limit. Once
// the program has ended, what its pipes hold is read and the call returns, even when a process
// it left in the background keeps them open. The child starts with default signal handling and
// no signal blocked. Throws ProcessError, with nothing started, when a word holds a NUL
// ("ОШИБКА! команда \"<shown>\" содержит нулевой символ и не запущена", each NUL shown as \0)
// or the program cannot be started ("ОШИБКА! команда \"<shown>\" не запущена: <reason>"); and,
// after it ended, when an output is not UTF-8 ("ОШИБКА! команда \"<shown>\" вывела данные,
// которые не являются текстом UTF-8"). Safe from several threads at once.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const ProcessOptions& options = ProcessOptions());

// The words as one readable line, single-quoted (shellQuote) only where needed:
// {"printf", "%s|", "a b"} -> "printf '%s|' 'a b'".
std::string commandText(const std::vector<std::string>& argv);

// The failure text of a command whose exit status counts: "ОШИБКА! команда \"<shown>\"
// завершилась с кодом <N>: <errors>", or "… завершилась по сигналу <N>: <errors>" when signal N
// ended it.
std::string exitFailure(const std::string& shown, const ProcessResult& result);

} // namespace vexarelease
