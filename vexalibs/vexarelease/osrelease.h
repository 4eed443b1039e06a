#pragma once
// Run flags, the detected OS release and the program's folders.
#include <stdexcept>
#include <string>

struct PARAMS {
    static bool debug;
    static bool release;
    static std::string vexa_build;
    static int userTableRowCount; // GUI thread: the table check, and a run's values (vexafunc::RunValues)
    static bool viewSubsysPriority;
    static bool skip_user_audit_16;
};

struct OSRelease {
    struct Hash;     // reference checksums, see hash.h
    struct SyState {
        static std::string installedSecurityUpdate;
    };

    static void Installing_Qt(double release, const std::string& qt_path);
    static void Hash_reading();
    static void Logging_and_env(const std::string& vexadata_path);
    static double Release_defining();

    static double release;   // exactly 1.4, 1.5 or 1.6
    static std::string appName;
    static std::string thisRunningAppDataPath;
    static std::string localAppDistribPath;
    static std::string localAppDataPath;
    static std::string vexaroot_path;
    static std::string apache_path;
    static std::string printCtl_path;
    static std::string qt_path;

    // "1.4", "1.5" or "1.6": the shortest decimal form, the same in every locale
    static std::string releaseText(double release = OSRelease::release);
};

namespace vexarelease {
// One-time set-up from the command-line words; the launcher calls it before anything else.
void initialise(int argc, char** argv);

// The set-up itself, run every time it is called (tests): `lsbRelease` is the release file.
// Writes the process-wide PARAMS and OSRelease values; start-up calls it before any thread runs.
void setUp(int argc, char** argv, const std::string& lsbRelease = "/etc/lsb-release");

// The program ends now with `status` (the GUI runtime installer giving up); the launcher
// catches it and exits with that status. Let it pass: nothing of the start may run after it.
class ProgramExit : public std::runtime_error {
public:
    explicit ProgramExit(int status)
        : std::runtime_error("program exit " + std::to_string(status)), status(status) {}
    int status;
};
}
