// The hover worker's steps and pauses, and the worker that runs another program.
#include "framefixture.h"

#include "workers/buttonanimation.h"
#include "workers/forkvexa.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Writes `body` after a /bin/sh shebang line and marks the file executable (0755); false when the
// file cannot be opened for writing or chmod fails.
bool writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n" + body);
    f.close();
    // encodeName turns the path into the local 8-bit form, so names with non-ASCII letters reach
    // chmod intact.
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

} // namespace

class TestFrameWorkers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void buttonAnimationSteps();
    void forkVexaRunsAndWaits();
    void forkVexaMissingProgram();
};

void TestFrameWorkers::initTestCase()
{
    frametest::setUp(1.6);
}

void TestFrameWorkers::buttonAnimationSteps()
{
    Threads::ButtonAnimation worker;
    QVERIFY(!worker.parent());
    QMutex mutex;
    QList<int> steps;
    QList<qint64> times;
    QElapsedTimer clock;
    // A direct connection runs the lambda in the worker's thread at each emit, so the mutex guards
    // the shared lists and each time is taken when the step is sent, not when an event loop
    // delivers it.
    connect(&worker, &Threads::ButtonAnimation::movebutton, &worker, [&](int step) {
        QMutexLocker lock(&mutex);
        steps << step;
        times << clock.nsecsElapsed();
    }, Qt::DirectConnection);
    // The second run starts the same finished thread object again and must repeat the whole
    // sequence.
    for (int run = 0; run < 2; ++run) {
        steps.clear();
        times.clear();
        clock.start();
        worker.start(QThread::LowestPriority);
        QVERIFY(worker.wait(60000));
        QCOMPARE(steps, QList<int>({0, -1, 1, -1, 1, 0}));
        // Each gap between consecutive steps must be at least 45 ms; six steps give five gaps, so
        // one run lasts at least 225 ms.
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times.at(i) - times.at(i - 1) >= 45 * 1000 * 1000, qPrintable(QString::number(i)));
    }
}

void TestFrameWorkers::forkVexaRunsAndWaits()
{
    QTemporaryDir dir;
    // No shell reads the path: blanks and quotes in it are part of the name.
    const QString program = dir.filePath(QStringLiteral("vexa 'копия'.sh"));
    const QString marker = dir.filePath(QStringLiteral("done"));
    // The script sleeps 0.3 s, then writes its argument count into "done" beside itself, so "0\n"
    // means it ran with no arguments.
    QVERIFY(writeScript(program, "sleep 0.3\necho \"$#\" > \"$(dirname \"$0\")/done\"\n"));

    Threads::ForkVexa worker(program);
    QElapsedTimer clock;
    clock.start();
    worker.start();
    QVERIFY(worker.wait(60000));
    QVERIFY(clock.elapsed() >= 300);
    QFile done(marker);
    QVERIFY(done.open(QIODevice::ReadOnly));
    QCOMPARE(done.readAll(), QByteArray("0\n"));
}

void TestFrameWorkers::forkVexaMissingProgram()
{
    const QString program = QStringLiteral("/nonexistent/vexa");
    Threads::ForkVexa worker(program);
    worker.start();
    QVERIFY(worker.wait(60000));
    const QStringList errors = frametest::logLines().filter(QStringLiteral("# ERROR"));
    QCOMPARE(errors.filter(QStringLiteral("ОШИБКА!: ForkVexa: /nonexistent/vexa: ")).size(), 1);
}

QTEST_MAIN(TestFrameWorkers)
#include "tst_frameworkers.moc"
