// The launcher: sets up vexarelease, then loads the windows module, which needs Qt. Linked
// without Qt, so that a missing Qt runtime can still be installed from here.
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <cstdio>
#include <exception>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const moduleName = "libvexagui.so";
const char* const entryName = "vexa_gui_main";
using Entry = int (*)(int, char**);

std::string executableFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    const std::string exe(buf, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
}

// Beside the executable, else in the lib/ folder next to its folder.
std::string modulePath()
{
    const std::string folder = executableFolder();
    const std::string beside = folder + "/" + moduleName;
    struct stat st{};
    if (::stat(beside.c_str(), &st) == 0)
        return beside;
    return folder + "/../lib/" + moduleName;
}

// "libQt5Widgets.so.5: cannot open shared object file: ..." means Qt is absent; the same
// error about any other file (our own module or libraries) is another kind of failure.
bool qtMissing(const std::string& error)
{
    const std::size_t pos = error.find(": cannot open shared object file");
    if (pos == std::string::npos)
        return false;
    const std::string file = error.substr(0, pos);
    const std::size_t slash = file.rfind('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    return base.compare(0, 5, "libQt") == 0;
}

std::string lastDlError()
{
    const char* err = ::dlerror();
    return err ? err : "unknown error";
}

void printLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int run(int argc, char** argv)
{
    vexarelease::initialise(argc, argv);

    const std::string path = modulePath();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const std::string reason = lastDlError();
        if (!qtMissing(reason)) {
            const std::string prefix = "ОШИБКА! Импорт компонентов QT не удался: ";
            const std::string suffix = ". Аварийный выход из приложения";
            VLOG_ERROR(prefix + reason + suffix);
            printLine(prefix + " " + reason + " " + suffix);
            return 0;
        }
        OSRelease::Installing_Qt(OSRelease::release, OSRelease::qt_path);
        module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "%s\n", lastDlError().c_str());
            return 1;
        }
    }

    const auto entry = reinterpret_cast<Entry>(::dlsym(module, entryName));
    if (!entry) {
        std::fprintf(stderr, "%s\n", lastDlError().c_str());
        return 1;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const vexarelease::ProgramExit& request) {
        return request.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
