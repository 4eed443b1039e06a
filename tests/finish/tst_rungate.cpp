// The run gate: of two threads that try to start at the same moment exactly one gets it, what the
// holder wrote is seen by the next one; a ticket gives the gate back however its job ends; a
// started worker holds it until the end handlers the window connected have run; a worker whose
// thread cannot be created leaves nothing held.
#include "workers/rungate.h"

#include "support/threadstart.h"
#include "vexafunc/errors.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

class TestRunGate : public QObject {
    Q_OBJECT

private slots:
    void oneOfTwoRacingStartsRuns();
    void heldUntilTheTicketGoes();
    void workerHoldsTheGateThroughItsEndHandlers();
    void workerThatCannotStartLeavesNothingHeld();
};

void TestRunGate::oneOfTwoRacingStartsRuns()
{
    const int rounds = 2000;
    std::atomic<int> ready{0};
    std::atomic<int> round{0};
    int wins[2] = {0, 0};
    int guarded = 0;   // written only by a holder of the gate; a race here is a fault
    std::atomic<int> bothWon{0};
    std::atomic<int> inside{0};

    auto racer = [&](int me) {
        for (int r = 0; r < rounds; ++r) {
            // Both wait for the same start signal, then try at once.
            ready.fetch_add(1);
            while (round.load() <= r)
                std::this_thread::yield();
            if (const Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take()) {
                if (inside.fetch_add(1) != 0)
                    bothWon.fetch_add(1);
                ++wins[me];
                ++guarded;
                inside.fetch_sub(1);
            }
        }
    };
    std::thread a(racer, 0);
    std::thread b(racer, 1);
    for (int r = 0; r < rounds; ++r) {
        while (ready.load() < 2 * (r + 1))
            std::this_thread::yield();
        round.store(r + 1);
    }
    a.join();
    b.join();

    QCOMPARE(bothWon.load(), 0);
    QCOMPARE(guarded, wins[0] + wins[1]);
    QVERIFY(guarded >= rounds);   // each round someone got through
    QVERIFY(!Threads::RunGate::isHeld());
}

void TestRunGate::heldUntilTheTicketGoes()
{
    {
        Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
        QVERIFY(ticket);
        int refused = 0;
        std::thread other([&] {
            for (int i = 0; i < 100; ++i)
                refused += Threads::RunGate::Ticket::take() ? 0 : 1;
        });
        other.join();
        QCOMPARE(refused, 100);

        // Moving hands the gate on; the emptied ticket gives nothing back.
        Threads::RunGate::Ticket moved = std::move(ticket);
        QVERIFY(moved && !ticket);
        ticket = Threads::RunGate::Ticket();
        QVERIFY(Threads::RunGate::isHeld());
    }
    QVERIFY(!Threads::RunGate::isHeld());

    // A job that throws between taking the gate and starting gives it back.
    try {
        const Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
        QVERIFY(ticket);
        throw std::runtime_error("before the start");
    } catch (const std::runtime_error &) {
    }
    QVERIFY(!Threads::RunGate::isHeld());
}

namespace {

class Sleeper : public QThread {
protected:
    void run() override { msleep(20); }
};

} // namespace

void TestRunGate::workerHoldsTheGateThroughItsEndHandlers()
{
    QObject window;
    bool heldInHandler = false;
    bool startRefusedInHandler = false;
    auto worker = std::make_unique<Sleeper>();
    QPointer<QThread> started = worker.get();
    connect(worker.get(), &QThread::finished, &window, [&] {
        heldInHandler = Threads::RunGate::isHeld();
        startRefusedInHandler = !Threads::RunGate::Ticket::take();
    });
    Threads::startWorker(std::move(worker), Threads::RunGate::Ticket::take());
    QVERIFY(Threads::RunGate::isHeld());
    QVERIFY(Threads::workersRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!started, 60000);
    QVERIFY(heldInHandler);
    QVERIFY(startRefusedInHandler);
    QVERIFY(!Threads::RunGate::isHeld());
    QVERIFY(!Threads::workersRunning());
}

void TestRunGate::workerThatCannotStartLeavesNothingHeld()
{
    QObject window;
    int endHandlers = 0;
    auto worker = std::make_unique<Sleeper>();
    QPointer<QThread> notStarted = worker.get();
    connect(worker.get(), &QThread::finished, &window, [&] { ++endHandlers; });
    QVERIFY(vexatest::failNextThreadStart());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^QThread::start: Thread creation error")));
    QVERIFY_EXCEPTION_THROWN(Threads::startWorker(std::move(worker), Threads::RunGate::Ticket::take()), VexaError);
    QVERIFY(!vexatest::threadStartFailurePending());
    QVERIFY(!notStarted);
    QVERIFY(!Threads::RunGate::isHeld());
    QVERIFY(!Threads::workersRunning());

    // The next worker starts and ends as usual; the one that did not start has no end.
    auto next = std::make_unique<Sleeper>();
    QPointer<QThread> started = next.get();
    Threads::startWorker(std::move(next), Threads::RunGate::Ticket::take());
    QVERIFY(Threads::RunGate::isHeld());
    QTRY_VERIFY_WITH_TIMEOUT(!started, 60000);
    QVERIFY(!Threads::RunGate::isHeld());
    QCOMPARE(endHandlers, 0);
}

QTEST_GUILESS_MAIN(TestRunGate)
#include "tst_rungate.moc"
