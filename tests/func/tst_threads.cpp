// The libraries in worker threads: a cancelled thread's unwinding passes through every catch-all,
// commands run from several threads at once, and the editing scope used by several workers one
// after another, as the run gate lets them.
#include "funcsupport.h"

#include "vexafunc/accessory.h"
#include "vexafunc/runner.h"
#include "vexafunc/wrapper.h"
#include "vexadata/maindata.h"
#include "vexarelease/vexalog.h"

#include "support/sandbox.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

using functest::LogReader;

namespace {

// A body that a test thread runs until it is cancelled.
using Body = std::function<void()>;

// Entry point for pthread_create: casts the pointer back to the caller's Body and runs it. The
// Body belongs to the caller's stack, so the caller must join before that Body goes out of scope.
// A thread that finishes normally joins with nullptr; a cancelled one joins with PTHREAD_CANCELED
// instead.
void *runBody(void *body)
{
    (*static_cast<const Body *>(body))();
    return nullptr;
}

// Polls every 10 ms for up to 60 seconds. On timeout it returns false instead of failing the test,
// so the caller can still cancel and join the thread first.
bool waitForFile(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path)) {
        if (timer.elapsed() > 60000)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

// Lets QTest::addColumn<Body> and QFETCH carry the std::function through the data rows.
Q_DECLARE_METATYPE(Body)

class TestThreads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_log = std::make_unique<LogReader>(); }
    // Runs before every test function and every data row, so m_log->lines() holds only what that
    // row wrote.
    void init() { m_log->mark(); }

    void cancelledThreadEnds_data();
    void cancelledThreadEnds();
    void everyCatchAllLetsCancellationThrough();
    void commandsFromSeveralThreadsAtOnce();
    void editingScopeFromWorkersOneAtATime();

private:
    std::unique_ptr<LogReader> m_log;
    // One temporary directory for the whole object; it holds the "started" marker and the config
    // files of the editing test.
    QTemporaryDir m_dir;
};

void TestThreads::cancelledThreadEnds_data()
{
    QTest::addColumn<Body>("body");
    QTest::addColumn<bool>("waitForCommand"); // cancelled from outside once the command runs

    // Started commands touch this file before they block.
    const QString started = m_dir.filePath(QStringLiteral("started"));
    // The marker path is shell-quoted because the temporary path may hold characters the shell
    // would split. The command touches the marker and then sleeps, so the thread is still blocked
    // inside the command when it is cancelled.
    const QString command = QStringLiteral("touch ") + vexafunc::shellQuote(started) +
                            QStringLiteral("; sleep 5");

    QTest::newRow("action wrapper around a command")
        << Body([command] { vexafunc::vexawrapper(QStringLiteral("sleeper"), nullptr, [&] { bash(command); }); })
        << true;
    QTest::newRow("guarded block around a command")
        << Body([command] { AccessoryFunctions::trying(QStringLiteral("sleeper"), [&] { bash(command); }); })
        << true;
    // A cancel here must get through the inner guarded block's catch and then through the
    // wrapper's catch.
    QTest::newRow("guarded block inside the action wrapper")
        << Body([command] {
               vexafunc::vexawrapper(QStringLiteral("sleeper"), nullptr, [&] {
                   AccessoryFunctions::trying(QStringLiteral("sleeper"), [&] { bash(command); });
               });
           })
        << true;
    // The cancel takes effect at the log file's write.
    QTest::newRow("log line")
        << Body([] {
               ::pthread_cancel(::pthread_self());
               // With the default deferred cancel type, the self-cancel above only marks the
               // cancel as pending. This row needs no outside cancel, hence false.
               VLOG_INFO("cancelled while logging");
           })
        << false;
}

void TestThreads::cancelledThreadEnds()
{
    QFETCH(Body, body);
    QFETCH(bool, waitForCommand);

    const QString started = m_dir.filePath(QStringLiteral("started"));
    // A marker left by the previous row would make waitForFile return before this row's command
    // has started.
    QFile::remove(started);
    pthread_t thread;
    // The thread gets the address of the local `body`, which is why the join below must come
    // before any check.
    QCOMPARE(::pthread_create(&thread, nullptr, runBody, &body), 0);
    // The thread is joined before any check can end this function: it uses `body`.
    const bool commandStarted = !waitForCommand || waitForFile(started);
    if (waitForCommand)
        ::pthread_cancel(thread);
    void *result = nullptr;
    QCOMPARE(::pthread_join(thread, &result), 0);
    QVERIFY(commandStarted);
    // PTHREAD_CANCELED shows the thread ended through the cancel. If some catch had swallowed the
    // forced unwind, the body would have returned and the result would be nullptr.
    QCOMPARE(result, PTHREAD_CANCELED);
    // A cancel is no failure of the action: nothing reported.
    QCOMPARE(m_log->lines().filter(QStringLiteral("ERROR ")), QStringList());
}

void TestThreads::everyCatchAllLetsCancellationThrough()
{
    // A `catch (...)` either starts with the rethrow of a forced unwind or ends in `throw;`; the
    // rethrow helper itself is the one exception.
    const QRegularExpression catchAll(QStringLiteral(R"(catch\s*\(\s*\.\.\.\s*\)\s*\{)"));
    // \A and \z anchor at the body's start and end, so the rethrow helper must be the first
    // statement, or `throw;` the last.
    const QRegularExpression passes(QStringLiteral(
        R"(\A\s*vexarelease::rethrowForcedUnwind\(\);|\bthrow;\s*\z)"));
    QStringList offenders;
    int seen = 0;
    for (const char *folder : {"vexalibs", "current", "tests", "bench"}) {
        QDirIterator files(vexatest::sourceDir() + QLatin1Char('/') + QLatin1String(folder),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // This header holds the rethrow helper itself, whose own catch-all cannot follow the
            // rule.
            if (path.endsWith(QLatin1String("/vexarelease/unwind.h")))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it = catchAll.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch found = it.next();
                // Brace counting starts at depth 1, just past the matched opening brace.
                int depth = 1;
                int end = found.capturedEnd();
                for (; end < text.size() && depth > 0; ++end)
                    depth += text.at(end) == QLatin1Char('{') ? 1 : text.at(end) == QLatin1Char('}') ? -1 : 0;
                // Example: if the match ends at index 10 and the closing brace is at 18, the loop
                // leaves `end` at 19. mid(10, 8) then takes indices 10 to 17, without either
                // brace.
                const QString body = text.mid(found.capturedEnd(), end - 1 - found.capturedEnd());
                ++seen;
                if (!passes.match(body).hasMatch())
                    offenders << QStringLiteral("%1:%2").arg(path).arg(text.left(found.capturedStart()).count(QLatin1Char('\n')) + 1);
            }
        }
    }
    // Without this check, a wrong source dir or pattern would find nothing and pass.
    QVERIFY(seen > 0);
    QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char(' '))));
}

void TestThreads::commandsFromSeveralThreadsAtOnce()
{
    // The runners share nothing but the log: no gate needed.
    constexpr int workers = 6;
    constexpr int rounds = 5;
    // Sized before the threads start, so no reallocation happens while they run. Each thread
    // touches only its own slot.
    std::vector<QStringList> outputs(workers);
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([&outputs, i] {
            for (int round = 0; round < rounds; ++round) {
                // value_or turns a failed command into an empty entry, which the comparison below
                // then reports. The newline echo adds appears as "%1\n" in `expected`.
                outputs[i] << bash(QStringLiteral("echo %1").arg(i)).value_or(QString());
                vexafunc::RunOptions options;
                // The input is fed to cat's stdin. It has no newline, so cat's output is the bare
                // digit.
                options.input = QByteArray::number(i);
                outputs[i] << vexafunc::run(QStringLiteral("cat"), {}, options).output;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < workers; ++i) {
        QStringList expected;
        for (int round = 0; round < rounds; ++round)
            expected << QStringLiteral("%1\n").arg(i) << QString::number(i);
        QCOMPARE(outputs[i], expected);
    }
    // The test expects one such line for each bash and each run call: 2 * 6 * 5 = 60.
    QCOMPARE(m_log->lines().filter(QStringLiteral("executed with current output")).size(), 2 * workers * rounds);
}

void TestThreads::editingScopeFromWorkersOneAtATime()
{
    // Each worker appends its own lines to its own file and to a shared one; the mutex stands in
    // for the run gate, which lets one worker edit at a time.
    constexpr int workers = 4;
    constexpr int rounds = 10;
    const QString shared = m_dir.filePath(QStringLiteral("shared.conf"));
    QStringList files;
    for (int i = 0; i < workers; ++i)
        files << m_dir.filePath(QStringLiteral("own%1.conf").arg(i));
    for (const QString &path : files + QStringList(shared)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each file starts as "first\n", six bytes. The backup checks below expect exactly those
        // bytes.
        QVERIFY(file.write("first\n") == 6);
    }
    // Clears the backup registry, so the final comparison sees only this test's files.
    MainData::DataCollections::bkup_files_collection.clear();

    std::mutex gate;
    // Each call opens its own scope on the path. The callback keeps the source lines and adds one
    // line to them, and the test then expects the file to hold the result.
    const auto append = [](const QString &path, const QString &line) {
        AccessoryFunctions::ConfigProcessing scope(path, true);
        scope.run([&](AccessoryFunctions::ConfigProcessing &s) {
            s.finallines = s.sourcelines;
            s.finallines << line + QLatin1Char('\n');
        });
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < rounds; ++round) {
                // Held across both appends of a round. Without it, two workers could read the same
                // shared lines and one worker's line would be lost.
                const std::lock_guard<std::mutex> hold(gate);
                const QString line = QStringLiteral("worker %1 round %2").arg(i).arg(round);
                append(files.at(i), line);
                append(shared, line);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    QStringList sharedLines;
    for (int i = 0; i < workers; ++i) {
        QFile own(files.at(i));
        QVERIFY(own.open(QIODevice::ReadOnly));
        QStringList expected{QStringLiteral("first")};
        for (int round = 0; round < rounds; ++round)
            expected << QStringLiteral("worker %1 round %2").arg(i).arg(round);
        QCOMPARE(QString::fromUtf8(own.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        // The backup still holds only the first six bytes. The test expects it to be taken at the
        // first edit and not replaced in the later nine rounds.
        QCOMPARE(QFile(files.at(i) + QStringLiteral(".VeXAbackup")).size(), qint64(6));
        // mid(1) drops "first", which appears only once in the shared file.
        sharedLines += expected.mid(1);
    }
    QFile both(shared);
    QVERIFY(both.open(QIODevice::ReadOnly));
    QStringList got = QString::fromUtf8(both.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(got.takeFirst(), QStringLiteral("first"));
    // Workers interleave in any order, so the 40 shared lines are compared sorted, after "first"
    // is taken off the front.
    got.sort();
    sharedLines.sort();
    QCOMPARE(got, sharedLines);
    // Expects one entry per edited file, five in all, even though the shared file was edited 40
    // times.
    QStringList registered = MainData::DataCollections::bkup_files_collection;
    registered.sort();
    QStringList all = files + QStringList(shared);
    all.sort();
    QCOMPARE(registered, all);
}

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
