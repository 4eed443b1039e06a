// bash("true") against a bare posix_spawn of "/bin/sh -c true": the runner's own overhead.
// Prints both times per call (median of five repetitions), their ratio, and the resident memory
// over 10,000 runner calls.
//
//   bench_runner [--calls=N] [google benchmark options]     (N: calls per repetition, 2000)
#include "vexafunc/runner.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

int calls = 2000;

void BM_bash_true(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bash(QStringLiteral("true")));
}

void BM_posix_spawn_sh_true(benchmark::State &state)
{
    char sh[] = "/bin/sh";
    char c[] = "-c";
    char cmd[] = "true";
    char *argv[] = {sh, c, cmd, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

// Keeps the time per call of each benchmark besides printing as usual.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                perCall[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                              double(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    // Median of the repetitions, in seconds per call.
    double median(const std::string &name) const
    {
        const auto found = perCall.find(name);
        if (found == perCall.end() || found->second.empty())
            return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }
    std::map<std::string, std::vector<double>> perCall;
};

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--calls=", 8) == 0)
            calls = std::atoi(argv[i] + 8);
        else
            args.push_back(argv[i]);
    }
    // Alternate the two measurements so that the load of the machine hits both alike.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    benchmark::RegisterBenchmark("bash(\"true\")", BM_bash_true)
        ->Iterations(calls)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("posix_spawn /bin/sh -c true", BM_posix_spawn_sh_true)
        ->Iterations(calls)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMicrosecond);

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const double runner = collector.median("bash(\"true\")");
    const double spawn = collector.median("posix_spawn /bin/sh -c true");
    if (runner > 0 && spawn > 0)
        std::printf("\nper call: bash %.1f us, posix_spawn %.1f us, ratio %.3f (target < 1.1)\n",
                    runner * 1e6, spawn * 1e6, runner / spawn);

    // Memory over 10,000 calls, after a warm-up that fills the allocator's caches.
    for (int i = 0; i < 500; ++i)
        bash(QStringLiteral("true"));
    const long before = residentKiB();
    for (int i = 0; i < 10000; ++i)
        bash(QStringLiteral("true"));
    const long after = residentKiB();
    std::printf("resident memory: %ld KiB before, %ld KiB after 10000 calls (%+ld KiB)\n", before,
                after, after - before);
    return 0;
}
