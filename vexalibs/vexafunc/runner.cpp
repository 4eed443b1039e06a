#include "vexafunc/runner.h"

#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexarelease/shell.h"
#include "vexarelease/vexalog.h"

#include <QFile>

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

#include <vector>

extern char **environ;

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
    int exitStatus = 0;
};

class Pipe {
public:
    explicit Pipe(bool wanted)
    {
        if (wanted && ::pipe2(fds, O_CLOEXEC) != 0)
            throw VexaError(vexafunc::systemError(QStringLiteral("ОШИБКА! не удалось создать"),
                                                  QStringLiteral("канал"), errno));
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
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
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what the pipe holds now; false at end of file.
bool drain(int fd, QByteArray &into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, int(got));
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? true : false;
    }
}

// Writes to the child's standard input without dying of SIGPIPE when it stopped reading.
ssize_t writeInput(int fd, const char *data, std::size_t size)
{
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
    errno = error;
    return written;
}

int openProcessFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int exitStatusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program (PATH lookup when it has no slash), feeds `input` or /dev/null, reads both
// pipes while it runs and waits for it without a time limit. Once the program has ended, what its
// pipes hold is read and the call returns, even if something it left running keeps them open.
Finished execute(const QString &program, const QStringList &arguments, const QByteArray &input,
                 bool captureErrors, const QString &shown)
{
    // A NUL would cut the word short and run something else than was asked.
    for (const QString &word : QStringList(program) + arguments)
        if (word.contains(QChar(0)))
            throw VexaError(QStringLiteral("ОШИБКА! команда \"%1\" содержит нулевой символ и не запущена")
                                .arg(QString(shown).replace(QChar(0), QStringLiteral("\\0"))));
    const QByteArray programName = QFile::encodeName(program);
    std::vector<QByteArray> words;
    words.reserve(std::size_t(arguments.size()) + 1);
    words.push_back(programName);
    for (const QString &argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    Pipe out(true);
    Pipe err(captureErrors);
    Pipe in(!input.isEmpty());
    SpawnSetup setup;
    if (input.isEmpty())
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&setup.actions, in.fds[0], 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.fds[1], 1);
    if (captureErrors)
        posix_spawn_file_actions_adddup2(&setup.actions, err.fds[1], 2);

    pid_t pid = 0;
    const int spawned = programName.contains('/')
        ? posix_spawn(&pid, programName.constData(), &setup.actions, &setup.attributes, argv.data(), environ)
        : posix_spawnp(&pid, programName.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (spawned != 0)
        throw VexaError(vexafunc::systemError(QString(), QStringLiteral("ОШИБКА! команда \"%1\" не запущена").arg(shown),
                                              spawned));

    out.closeEnd(1);
    err.closeEnd(1);
    in.closeEnd(0);
    setNonBlocking(out.fds[0]);
    if (err.fds[0] >= 0)
        setNonBlocking(err.fds[0]);
    if (in.fds[1] >= 0)
        setNonBlocking(in.fds[1]);

    Finished done;
    const int processFd = openProcessFd(pid);
    std::size_t sent = 0;
    bool ended = false;
    int status = 0;
    for (;;) {
        struct pollfd watched[4];
        int count = 0;
        const auto watch = [&](int fd, short events) {
            if (fd >= 0)
                watched[count++] = {fd, events, 0};
        };
        watch(out.fds[0], POLLIN);
        watch(err.fds[0], POLLIN);
        watch(in.fds[1], POLLOUT);
        if (processFd >= 0)
            watch(processFd, POLLIN);
        if (out.fds[0] < 0 && err.fds[0] < 0 && in.fds[1] < 0)
            break; // every pipe closed: only the end of the program is left to wait for
        // Without a process descriptor (old kernels), look at the program now and then.
        const int ready = ::poll(watched, nfds_t(count), processFd >= 0 ? -1 : 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (out.fds[0] >= 0 && !drain(out.fds[0], done.output))
            out.closeEnd(0);
        if (err.fds[0] >= 0 && !drain(err.fds[0], done.errors))
            err.closeEnd(0);
        if (in.fds[1] >= 0) {
            while (sent < std::size_t(input.size())) {
                const ssize_t written = writeInput(in.fds[1], input.constData() + sent,
                                                   std::size_t(input.size()) - sent);
                if (written <= 0)
                    break;
                sent += std::size_t(written);
            }
            if (sent == std::size_t(input.size()) || (errno != EAGAIN && errno != EWOULDBLOCK))
                in.closeEnd(1);
        }
        bool exited = false;
        if (processFd >= 0) {
            struct pollfd probe = {processFd, POLLIN, 0};
            exited = ::poll(&probe, 1, 0) > 0;
        } else {
            exited = ::waitpid(pid, &status, WNOHANG) == pid;
            ended = exited;
        }
        if (exited) {
            // Whatever the program wrote is in the pipes now; descendants may keep them open.
            if (out.fds[0] >= 0)
                drain(out.fds[0], done.output);
            if (err.fds[0] >= 0)
                drain(err.fds[0], done.errors);
            break;
        }
    }
    if (processFd >= 0)
        ::close(processFd);
    if (!ended)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    done.exitStatus = exitStatusOf(status);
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
    return QString::fromStdString(vexarelease::shellQuote(value.toStdString()));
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
