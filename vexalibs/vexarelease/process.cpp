// The process runner: posix_spawn, poll on the pipes and on a process descriptor.
#include "vexarelease/process.h"

#include "vexarelease/files.h"

#include "vexarelease/internal.h"
#include "vexarelease/shell.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vexarelease {

namespace {

// The mask has eight characters; mask() resumes its search right after it.
const char* const secretMask = "********";

class Pipe {
public:
    // With wanted false both ends stay -1, so closeEnd and the destructor do nothing and the
    // runner's fd >= 0 checks skip this pipe. O_CLOEXEC keeps the ends out of programs that other
    // threads start; the child's dup2 copies are not close-on-exec.
    explicit Pipe(bool wanted)
    {
        if (wanted && ::pipe2(fds, O_CLOEXEC) != 0)
            throw ProcessError(systemError(errno, "ОШИБКА! не удалось создать канал"));
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    // Setting the end to -1 makes a later closeEnd or the destructor a no-op, so no end is closed
    // twice.
    void closeEnd(int end)
    {
        if (fds[end] >= 0)
            ::close(fds[end]);
        fds[end] = -1;
    }
    int fds[2] = {-1, -1};
};

// posix_spawn file actions and attributes, released on every path.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // The child starts with default signal handling and nothing blocked, whatever this
        // process or thread has set.
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what the pipe holds now; false at end of file.
bool drain(int fd, std::string& into)
{
    // Reads until the pipe is empty (true, still open) or at end of file (false). Any other read
    // error also returns false, so the caller closes that end.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Writes to the child's standard input without dying of SIGPIPE when it stopped reading.
ssize_t writeInput(int fd, const char* data, std::size_t size)
{
    // SIGPIPE is blocked for this thread only, so writing to a pipe whose reader has gone fails
    // with EPIPE instead of ending the program. The SIGPIPE this raises stays pending and is taken
    // with a zero-timeout sigtimedwait, unless one was already pending before, which is left
    // alone.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    ssize_t written;
    do
        written = ::write(fd, data, size);
    while (written < 0 && errno == EINTR);
    const int error = errno;
    if (written < 0 && error == EPIPE && !wasPending) {
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Restored last, because pthread_sigmask and sigtimedwait may change errno and the caller
    // tests it after an incomplete write.
    errno = error;
    return written;
}

// -1 when the call is unknown at build time or fails; the runner then falls back to polling
// waitpid every 50 ms.
int openProcessFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The one rule for the end of a program: its exit code, or minus the signal that ended it.
int exitStatusOf(int status)
{
    // Exit code 3 gives 3, SIGKILL gives -9, and a status that is neither gives -1.
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// UTF-8 check, then every CR LF and lone CR become LF.
bool toText(std::string& bytes)
{
    if (!detail::isValidUtf8(bytes))
        return false;
    if (bytes.find('\r') != std::string::npos)
        bytes = withLfLineEnds(bytes);
    return true;
}

void mask(std::string& text, const std::string& secret)
{
    if (secret.empty())
        return;
    // The search resumes after the inserted mask, so the replacement is never searched again: with
    // secret "ab", "abab" becomes sixteen asterisks in two steps.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + std::strlen(secretMask)))
        text.replace(at, secret.size(), secretMask);
}

bool plainWord(const std::string& word)
{
    if (word.empty())
        return false;
    for (const char c : word) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up stay unquoted, so UTF-8 letters are shown as they are. The NUL test
        // is needed because strchr also finds the string's terminating NUL.
        const bool plain = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || (c != '\0' && std::strchr("_@%+=:,./-", c));
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

std::string commandText(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& word : argv) {
        if (!line.empty())
            line += ' ';
        // {"ls", "a b"} gives "ls 'a b'"; an empty word is not plain and becomes ''.
        line += plainWord(word) ? word : shellQuote(word);
    }
    return line;
}

std::string exitFailure(const std::string& shown, const ProcessResult& result)
{
    // A negative status is a signal: -9 reads "завершилась по сигналу 9".
    const std::string how = result.exitStatus < 0
        ? "\" завершилась по сигналу " + std::to_string(-result.exitStatus)
        : "\" завершилась с кодом " + std::to_string(result.exitStatus);
    return "ОШИБКА! команда \"" + shown + how + ": " + result.errors;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    const std::string shown = options.shown.empty() ? commandText(argv) : options.shown;
    // A NUL would cut the word short and run something else than was asked.
    for (const std::string& word : argv)
        if (word.find('\0') != std::string::npos) {
            std::string visible;
            for (const char c : shown)
                visible += c == '\0' ? std::string("\\0") : std::string(1, c);
            throw ProcessError("ОШИБКА! команда \"" + visible
                               + "\" содержит нулевой символ и не запущена");
        }
    // The pointers point into argv's strings, which outlive the spawn; posix_spawn takes char* but
    // does not change them.
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);

    // Standard output is always captured; the error pipe exists only with captureErrors, the input
    // pipe only when there is input.
    Pipe out(true);
    Pipe err(options.captureErrors);
    Pipe in(!options.input.empty());
    SpawnSetup setup;
    // Without input the child reads /dev/null, so it never waits on the terminal.
    if (options.input.empty())
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&setup.actions, in.fds[0], 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.fds[1], 1);
    if (options.captureErrors)
        posix_spawn_file_actions_adddup2(&setup.actions, err.fds[1], 2);

    pid_t pid = 0;
    // argv must not be empty, as front() is read. A word with "/" is run as that path; otherwise
    // PATH is searched.
    const int spawned = argv.front().find('/') != std::string::npos
        ? posix_spawn(&pid, words[0], &setup.actions, &setup.attributes, words.data(), environ)
        : posix_spawnp(&pid, words[0], &setup.actions, &setup.attributes, words.data(), environ);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0)
        throw ProcessError(systemError(spawned, "ОШИБКА! команда \"" + shown + "\" не запущена"));

    // The parent's copies of the child's ends must go: while out's write end stays open here, its
    // read end never reaches end of file.
    out.closeEnd(1);
    err.closeEnd(1);
    in.closeEnd(0);
    // Non-blocking ends let drain and writeInput return at once, so one stream cannot stall the
    // others.
    setNonBlocking(out.fds[0]);
    if (err.fds[0] >= 0)
        setNonBlocking(err.fds[0]);
    if (in.fds[1] >= 0)
        setNonBlocking(in.fds[1]);

    ProcessResult result;
    const std::string& input = options.input;
    const int processFd = openProcessFd(pid);
    std::size_t sent = 0;
    bool reaped = false;
    int status = 0;
    for (;;) {
        // At most four: output, errors, input and the process descriptor.
        struct pollfd watched[4];
        nfds_t count = 0;
        const auto watch = [&](int fd, short events) {
            if (fd >= 0)
                watched[count++] = {fd, events, 0};
        };
        watch(out.fds[0], POLLIN);
        watch(err.fds[0], POLLIN);
        watch(in.fds[1], POLLOUT);
        watch(processFd, POLLIN);
        // Once every pipe is closed, the loop ends and the blocking waitpid below waits for the
        // program.
        if (out.fds[0] < 0 && err.fds[0] < 0 && in.fds[1] < 0)
            break;   // every pipe closed: only the end of the program is left to wait for
        // Without a process descriptor (old kernels), look at the program now and then.
        if (::poll(watched, count, processFd >= 0 ? -1 : 50) < 0 && errno != EINTR)
            break;
        // drain false means end of file or an error; the closed end is then left out of later
        // polls.
        if (out.fds[0] >= 0 && !drain(out.fds[0], result.output))
            out.closeEnd(0);
        if (err.fds[0] >= 0 && !drain(err.fds[0], result.errors))
            err.closeEnd(0);
        if (in.fds[1] >= 0) {
            // Writes until the pipe is full; the rest goes out on a later round when poll reports
            // POLLOUT.
            while (sent < input.size()) {
                const ssize_t written =
                    writeInput(in.fds[1], input.data() + sent, input.size() - sent);
                if (written <= 0)
                    break;
                sent += static_cast<std::size_t>(written);
            }
            // Closing once everything is sent gives the child end of file on its input; an EPIPE
            // or other error also closes the end, and the unsent rest is dropped.
            if (sent == input.size() || (errno != EAGAIN && errno != EWOULDBLOCK))
                in.closeEnd(1);
        }
        bool exited = false;
        if (processFd >= 0) {
            struct pollfd probe = {processFd, POLLIN, 0};
            exited = ::poll(&probe, 1, 0) > 0;
        } else {
            // Without a process descriptor, waitpid with WNOHANG both detects and reaps the child,
            // so reaped stops the second wait below.
            exited = reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        }
        if (exited) {
            // Whatever the program wrote is in the pipes now; descendants may keep them open.
            if (out.fds[0] >= 0)
                drain(out.fds[0], result.output);
            if (err.fds[0] >= 0)
                drain(err.fds[0], result.errors);
            break;
        }
    }
    if (processFd >= 0)
        ::close(processFd);
    // With a process descriptor the ended child is still unreaped here, and this wait collects its
    // status.
    if (!reaped)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    result.exitStatus = exitStatusOf(status);

    // An output that is not UTF-8 throws here; the captured texts are then lost.
    if (!toText(result.output) || !toText(result.errors))
        throw ProcessError("ОШИБКА! команда \"" + shown
                           + "\" вывела данные, которые не являются текстом UTF-8");
    // Masking comes after the line-end conversion, on the text as the caller receives it.
    mask(result.output, options.secret);
    mask(result.errors, options.secret);
    return result;
}

} // namespace vexarelease
