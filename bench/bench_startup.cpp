// Start-up of the program against a minimal Qt 5 program that shows one frameless 750 x 615
// window: time from process start to the first painted window, and the peak resident memory
// (VmHWM) at that moment. Both programs run as fresh processes, interleaved, with the probe
// library preloaded (it reports the moment and ends the process); medians are printed with
// their ratios. Runs inside the sandbox (it starts itself there), since the program writes its
// data folder.
//
//   bench_startup [--runs=N]     (N fresh processes of each program, 10 by default)
#include "support/sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Sample {
    double ms = 0;
    long kb = 0;
};

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One fresh process of `program` with the probe preloaded; false when it did not report.
bool measure(const std::string &program, const std::string &report, Sample *sample)
{
    std::remove(report.c_str());
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "VEXA_PROBE_OUT=", 15) != 0)
            env.emplace_back(*e);
    env.push_back(std::string("LD_PRELOAD=") + VEXA_PROBE);
    env.push_back("VEXA_PROBE_OUT=" + report);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program;
    char *argv[] = {name.data(), nullptr};

    // The programs' own console lines would bury the results.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);

    const long long start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s: %s\n", program.c_str(),
                     std::strerror(spawned));
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::FILE *in = std::fopen(report.c_str(), "r");
    long long at = 0;
    long kb = 0;
    const bool ok = in && std::fscanf(in, "%lld %ld", &at, &kb) == 2;
    if (in)
        std::fclose(in);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startup: %s showed no window (wait status %d)\n",
                     program.c_str(), status);
        return false;
    }
    sample->ms = double(at - start) / 1e6;
    sample->kb = kb;
    return true;
}

template <class T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0 && std::atoi(argv[i] + 7) > 0) {
            runs = std::atoi(argv[i] + 7);
        } else {
            std::fprintf(stderr, "usage: bench_startup [--runs=N]\n");
            return 2;
        }
    }
    if (!vexatest::insideSandbox()) {
        std::vector<char *> args{const_cast<char *>(VEXA_SANDBOX), const_cast<char *>("--"),
                                 argv[0]};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(VEXA_SANDBOX, args.data());
        std::fprintf(stderr, "bench_startup: cannot start the sandbox %s: %s\n", VEXA_SANDBOX,
                     std::strerror(errno));
        return 1;
    }

    const std::string report = "/tmp/vexa-bench-startup." + std::to_string(getpid());
    const std::string programs[2] = {VEXA_CURRENT, VEXA_MINIMAL};
    std::vector<Sample> samples[2];
    // One unmeasured start of each fills the file cache and makes the data folder.
    Sample warm;
    for (const std::string &program : programs)
        if (!measure(program, report, &warm))
            return 1;
    for (int run = 0; run < runs; ++run)
        for (int p = 0; p < 2; ++p) {
            Sample s;
            if (!measure(programs[p], report, &s))
                return 1;
            samples[p].push_back(s);
        }
    std::remove(report.c_str());

    double ms[2];
    long kb[2];
    for (int p = 0; p < 2; ++p) {
        std::vector<double> times;
        std::vector<long> peaks;
        for (const Sample &s : samples[p]) {
            times.push_back(s.ms);
            peaks.push_back(s.kb);
        }
        ms[p] = median(times);
        kb[p] = median(peaks);
    }
    std::printf("Start to first painted window, median of %d fresh processes each:\n", runs);
    std::printf("  %-28s %8.1f ms  %8ld kB peak resident\n", "current", ms[0], kb[0]);
    std::printf("  %-28s %8.1f ms  %8ld kB peak resident\n", "minimal Qt 5 window", ms[1], kb[1]);
    std::printf("  ratio (target <= 1.5)        %8.2f     %8.2f\n", ms[0] / ms[1],
                double(kb[0]) / double(kb[1]));
    return 0;
}
