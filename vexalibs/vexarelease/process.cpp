// Child processes of the installer: one program, its streams drained, waited for without limit.
#include "vexarelease/files.h"
#include "vexarelease/internal.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vexarelease::detail {

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    void close()
    {
        for (int& f : fd)
            if (f >= 0) {
                ::close(f);
                f = -1;
            }
    }
};

ProcessResult run(const std::vector<std::string>& argv, bool searchPath, bool captureOut,
                  bool captureErr)
{
    Pipe out, err;
    if ((captureOut && ::pipe2(out.fd, O_CLOEXEC) != 0)
        || (captureErr && ::pipe2(err.fd, O_CLOEXEC) != 0)) {
        const int e = errno;
        out.close();
        err.close();
        throw std::runtime_error(vexarelease::systemError(e, "Cannot run " + argv.front()));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOut)
        posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    if (captureErr)
        posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = searchPath
        ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
        : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out.fd[1] >= 0) {
        ::close(out.fd[1]);
        out.fd[1] = -1;
    }
    if (err.fd[1] >= 0) {
        ::close(err.fd[1]);
        err.fd[1] = -1;
    }
    if (rc != 0) {
        out.close();
        err.close();
        throw std::runtime_error(vexarelease::systemError(rc, "Cannot run " + argv.front()));
    }

    // Drain both streams together so that a full pipe never blocks the child.
    ProcessResult result;
    struct pollfd fds[2];
    std::string* sinks[2];
    nfds_t n = 0;
    if (out.fd[0] >= 0) {
        fds[n] = {out.fd[0], POLLIN, 0};
        sinks[n++] = &result.out;
    }
    if (err.fd[0] >= 0) {
        fds[n] = {err.fd[0], POLLIN, 0};
        sinks[n++] = &result.err;
    }
    nfds_t open = n;
    char buf[8192];
    while (open > 0) {
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;   // poll ignores negative descriptors
                --open;
            }
        }
    }
    for (nfds_t i = 0; i < n; ++i)
        if (fds[i].fd >= 0)
            ::close(fds[i].fd);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(vexarelease::systemError(errno, "Cannot wait for " + argv.front()));
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = -WTERMSIG(status);
    return result;
}

} // namespace

ProcessResult runArgv(const std::vector<std::string>& argv, bool captureOut, bool captureErr)
{
    return run(argv, true, captureOut, captureErr);
}

ProcessResult runShell(const std::string& command, bool captureOut, bool captureErr)
{
    return run({"/bin/sh", "-c", command}, false, captureOut, captureErr);
}

} // namespace vexarelease::detail
