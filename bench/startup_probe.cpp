// Loaded with LD_PRELOAD into a program under measurement. At the first paint of a window it
// writes "<CLOCK_MONOTONIC in ns> <VmHWM in kB>" to the file named by VEXA_PROBE_OUT and ends the
// process at once. It hooks in through qAddPreRoutine, so the program itself is not changed.
// It takes itself out of the environment at once: the commands the program runs at start-up
// would each load it, and Qt with it, and count that time against the program.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace {

long peakResidentKb()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    std::fclose(status);
    return kb;
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow())
            report();
        return false;
    }

private:
    static void report()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long kb = peakResidentKb();
        const char *path = std::getenv("VEXA_PROBE_OUT");
        int status = 2;
        if (path) {
            if (std::FILE *out = std::fopen(path, "w")) {
                std::fprintf(out, "%lld %ld\n",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, kb);
                status = std::fclose(out) == 0 ? 0 : 2;
            }
        }
        std::fflush(nullptr);
        _exit(status);
    }
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

void registerProbe()
{
    unsetenv("LD_PRELOAD");
    qAddPreRoutine(installProbe);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerProbe)
