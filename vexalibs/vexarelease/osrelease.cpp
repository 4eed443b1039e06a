// Run flags, release detection and the program's folders, fixed once at start.
#include "vexarelease/osrelease.h"
#include "vexarelease/hash.h"
#include "vexarelease/internal.h"

#include <cerrno>
#include <charconv>
#include <vector>

#include <unistd.h>

// These defaults are the same values setUp writes at each start, apart from the flags taken from
// the command line.
bool PARAMS::debug = false;
bool PARAMS::release = false;
std::string PARAMS::vexa_build = "201105.17m+";
int PARAMS::userTableRowCount = 2;
bool PARAMS::viewSubsysPriority = false;
bool PARAMS::skip_user_audit_16 = false;

std::string OSRelease::SyState::installedSecurityUpdate = "ОС БЕЗ ОБНОВЛЕНИЙ";
// 1.5 is the fallback release in two places: here, before setUp runs, and in releaseFromFile on
// any read error.
double OSRelease::release = 1.5;
std::string OSRelease::appName = "VeXA";
std::string OSRelease::thisRunningAppDataPath;
std::string OSRelease::localAppDistribPath;
std::string OSRelease::localAppDataPath;
std::string OSRelease::vexaroot_path;
std::string OSRelease::apache_path;
std::string OSRelease::printCtl_path;
std::string OSRelease::qt_path;

std::string OSRelease::releaseText(double release)
{
    // Shortest form, with a dot whatever the C library's locale says ("%g" gives "1,6" in
    // ru_RU once the application object has set the locale from the environment).
    char buf[32];
    // Without a format, to_chars gives the shortest text that reads back to the same double, so
    // 1.4 gives "1.4". 32 bytes hold any such form.
    const std::to_chars_result end = std::to_chars(buf, buf + sizeof buf, release);
    return std::string(buf, end.ptr);
}

double OSRelease::Release_defining()
{
    return vexarelease::detail::releaseFromFile("/etc/lsb-release");
}

namespace vexarelease {

namespace detail {

double releaseFromFile(const std::string& path)
{
    double release = 1.5;
    try {
        const std::string text = readExistingFileRw(path);
        if (hasReleaseLine(text, '5'))
            release = 1.5;
        if (hasReleaseLine(text, '4'))
            release = 1.4;
        if (hasReleaseLine(text, '6'))
            release = 1.6;
    } catch (const std::exception& e) {
        console({"Ошибка определения Версии ОС.", e.what(),
                 " По умолчанию выбрана конфигурация для версии 1.5"});
        release = 1.5;
    }
    return release;
}

std::string folderOfProgram(const std::string& argv0)
{
    // Examples: "./bin/vexa" gives "./bin", "/vexa" gives "/", "a//b" gives "a", and "vexa" (no
    // slash) gives "".
    const std::size_t slash = argv0.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    std::string head = argv0.substr(0, slash + 1);
    if (head.find_first_not_of('/') == std::string::npos)
        return head;   // only slashes: kept as they are
    while (!head.empty() && head.back() == '/')
        head.pop_back();
    return head;
}

std::string programRoot(const std::string& folder, const std::string& cwd)
{
    // Example: folder "" with cwd "/opt/V/bin" makes "/opt/V/bin/..", which normalises to
    // "/opt/V/". Folder "/usr/bin" gives "/usr/".
    std::string path;
    if (folder.empty())
        path = "..";
    else if (folder.back() == '/')
        path = folder + "..";
    else
        path = folder + "/..";
    // path is never empty here, because every branch above appends "..".
    if (path.front() != '/')
        path = cwd + "/" + path;

    std::vector<std::string> segments;
    std::size_t start = 0;
    // Using <= handles the last segment after the final slash. Empty and "." segments are dropped,
    // and ".." at the top is dropped. The work is on text only, so symbolic links are not
    // resolved.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string root = "/";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            root += '/';
        root += segments[i];
    }
    return root + "/";
}

namespace {

std::string currentDirectory()
{
    // Starts at 4096 bytes and doubles while getcwd reports ERANGE. Any other failure, such as a
    // removed working folder, gives "/".
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()))
            return buf.data();
        if (errno != ERANGE)
            return "/";
        buf.resize(buf.size() * 2);
    }
}

} // namespace

} // namespace detail

void setUp(int argc, char** argv, const std::string& lsbRelease)
{
    std::vector<std::string> words;
    // Stops at argc or at the first null entry, whichever comes first; a null argv gives no words.
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        words.emplace_back(argv[i]);
    // Matches whole words anywhere in the command line, argv[0] included.
    const auto hasWord = [&](const char* word) {
        for (const std::string& w : words)
            if (w == word)
                return true;
        return false;
    };

    // Every global is written again, so a repeated setUp with the same arguments and file gives
    // the same state.
    PARAMS::debug = false;
    PARAMS::release = false;
    PARAMS::vexa_build = "201105.17m+";
    if (hasWord("debug")) {
        PARAMS::debug = true;
        detail::console({"VeXA запущен в режиме : debug"});
    }
    PARAMS::userTableRowCount = 2;
    PARAMS::viewSubsysPriority = hasWord("priority");
    PARAMS::skip_user_audit_16 = false;

    // Runs before the release is read; Hash_reading later chooses updISO for that release.
    detail::resetHashGroup();
    OSRelease::SyState::installedSecurityUpdate = "ОС БЕЗ ОБНОВЛЕНИЙ";

    OSRelease::release = detail::releaseFromFile(lsbRelease);
    OSRelease::appName = "VeXA";
    OSRelease::thisRunningAppDataPath = detail::folderOfProgram(words.empty() ? "" : words[0]);
    OSRelease::localAppDistribPath = "/opt/" + OSRelease::appName + "/";
    OSRelease::localAppDataPath = OSRelease::localAppDistribPath + "resources/VexaData/";
    OSRelease::vexaroot_path =
        detail::programRoot(OSRelease::thisRunningAppDataPath, detail::currentDirectory());
    // Release folders use releaseText, so release 1.4 gives "/opt/VeXA/1.4/packages/apache/".
    const std::string releaseFolder =
        OSRelease::localAppDistribPath + OSRelease::releaseText(OSRelease::release);
    OSRelease::apache_path = releaseFolder + "/packages/apache/";
    OSRelease::printCtl_path = releaseFolder + "/packages/printcontrol/";
    // Lies under the program root and always uses the 1.5 folder, whatever the release.
    OSRelease::qt_path = OSRelease::vexaroot_path + "1.5/packages/qt/";
}

void initialise(int argc, char** argv)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Only the first call runs setUp; later calls ignore their arguments.
    setUp(argc, argv);
}

} // namespace vexarelease
