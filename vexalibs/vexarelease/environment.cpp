// The data folder, its start files and the set-up of the log.
#include "vexarelease/files.h"
#include "vexarelease/internal.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using vexarelease::systemError;

namespace {

constexpr mode_t folderMode = 0755;

bool isDirectory(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One folder with mode 0755 whatever the umask; an existing folder is accepted.
void makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), folderMode) == 0) {
        if (::chmod(path.c_str(), folderMode) != 0)
            throw std::runtime_error(systemError(errno, path));
        return;
    }
    const int err = errno;
    if (err == EEXIST && isDirectory(path))
        return;
    throw std::runtime_error(systemError(err, path));
}

// The folder with every missing parent.
void makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && prefix.back() != '/' && !vexarelease::pathExists(prefix))
            makeFolder(prefix);
    }
    if (!isDirectory(path))
        makeFolder(path);
}

// Opened for reading and appending (created empty with `mode` when missing, never truncated,
// never through a link), then closed.
void touch(const std::string& path, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error(systemError(errno, path));
    ::close(fd);
}

// HOME, else the account entry's home. Root takes its own entry only: HOME may be another
// user's (sudo -E), whose files must not steer root's writes.
std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home && ::geteuid() != 0)
        return home;
    if (const struct passwd* pw = ::getpwuid(::geteuid()))
        return pw->pw_dir;
    return std::string();
}

} // namespace

void OSRelease::Logging_and_env(const std::string& vexadata_path)
{
    std::string logFolder = vexadata_path;
    std::optional<std::runtime_error> fallbackError;
    try {
        if (!isDirectory(vexadata_path))
            makeFolders(vexadata_path);
        touch(vexadata_path + "VeXA.log", vexalog::detail::fileMode);
        touch(vexadata_path + "systate", 0666);
    } catch (const std::exception& e) {
        const std::string reason = e.what();
        logFolder = homeDirectory() + "/VeXA/";
        try {
            if (!isDirectory(logFolder))
                makeFolder(logFolder);
            vexarelease::detail::console({"ВНИМАНИЕ! Пути по умолчанию не созданы :", reason});
        } catch (const std::runtime_error& fallback) {
            fallbackError = fallback;
        }
    }

    const std::string startMessage = "Файлы программы размещены по пути: " + logFolder;
    vexalog::detail::open(logFolder + "VeXA.log", PARAMS::debug);
    VLOG_INFO(startMessage);
    VLOG_INFO("APPLICATION STARTED!");
    vexarelease::detail::console({startMessage});

    if (fallbackError)
        throw *fallbackError;
}
