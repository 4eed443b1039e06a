// A whole run of the finish window inside the sandbox on 1.6: every step that can be ticked
// (report line shown), started with "Запустить" on the real windows, offscreen. Prints the run's
// wall time, the program's own CPU time against that of the commands it ran (targets: own time
// at most 10 % of the children's) and the longest gap of a 10 ms timer in the GUI thread during
// the run (target: at most 50 ms). Exit status 1 when a target is missed.
//
//   sandbox/vexa-sandbox --release 1.6 -- build/bin/bench_finish [--shots DIR]
//
// --shots DIR writes finish-before.png (ticked, before "Запустить") and finish-after.png ("Завершено"
// over the marked lines) to DIR (inside the sandbox: run it with --keep to take them out).
#include "finishfixture.h"

#include "panel/warnsubwindow.h"
#include "workers/mainprocessing.h"

#include "vexarelease/osrelease.h"
#include "vexaui/buttonnext.h"
#include "vexaui/pushbutton.h"

#include "support/sandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

#include <sys/resource.h>

namespace {

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs the event loop until `done` holds, looking every 5 ms.
void waitUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    if (!done())
        loop.exec();
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char **argv)
{
    vexatest::requireSandbox();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int shotsAt = arguments.indexOf(QStringLiteral("--shots"));
    const QString shots = shotsAt > 0 ? arguments.value(shotsAt + 1) : QString();
    finishtest::setUp(1.6);
    const QString data = finishtest::log().dataPath();
    OSRelease::localAppDataPath = data.toStdString();
    OSRelease::localAppDistribPath = (data + "install/").toStdString();
    if (!QDir().mkpath(data + "install") || !finishtest::putSystemFixtures()) {
        std::fprintf(stderr, "bench_finish: the fixture files cannot be written\n");
        return 2;
    }

    finishtest::Windows windows;
    FinishWindow *finish = windows.finish;
    finishtest::fillStartWindow(windows.start, {"ivan", "1", "petr", "2", "Анна", "3"}, "/home/secret/");
    finish->show();
    QTest::mouseClick(finish->Button_Previous, Qt::RightButton);
    QTest::mouseClick(finish->Button_Full_set, Qt::LeftButton);
    const int ticked = finishtest::tickedLines(finish).size();
    // The window painted once, as the administrator has seen it before pressing: fonts and
    // glyph caches are loaded before the measurement.
    const QPixmap before = finish->grab();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, sinceTick.restart());
    });

    const double ownBefore = cpuSeconds(RUSAGE_SELF);
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    probe.start(10);
    QTest::mouseClick(finish->Button_Finish, Qt::LeftButton);
    waitUntil([&] { return !finish->thread; });   // the runner has ended and its end handlers ran
    const qint64 runMs = wall.elapsed();
    const double own = cpuSeconds(RUSAGE_SELF) - ownBefore;
    const double children = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
    waitUntil([&] { return finishtest::panelOf(finish)->Lable_warn->text() == QStringLiteral("Завершено"); });
    probe.stop();
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        before.save(shots + QStringLiteral("/finish-before.png"));
        finish->grab().save(shots + QStringLiteral("/finish-after.png"));
    }

    const double share = children > 0 ? 100.0 * own / children : 100.0;
    std::printf("steps ticked: %d\n", ticked);
    std::printf("run wall time: %lld ms\n", static_cast<long long>(runMs));
    std::printf("CPU time: program %.3f s, commands %.3f s, program/commands %.1f %% (target <= 10 %%)\n",
                own, children, share);
    std::printf("longest gap of the 10 ms GUI timer: %lld ms (target <= 50 ms)\n",
                static_cast<long long>(longestGap));
    return share <= 10.0 && longestGap <= 50 ? 0 : 1;
}
