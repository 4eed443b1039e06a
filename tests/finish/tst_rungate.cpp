// The run gate under racing starts: of two threads that try to start at the same moment exactly
// one gets the gate, and what the holder wrote is seen by the next one that takes it.
#include "workers/rungate.h"

#include <QtTest>

#include <atomic>
#include <thread>

class TestRunGate : public QObject {
    Q_OBJECT

private slots:
    void oneOfTwoRacingStartsRuns();
    void heldUntilGivenBack();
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
            if (Threads::RunGate::tryHold()) {
                if (inside.fetch_add(1) != 0)
                    bothWon.fetch_add(1);
                ++wins[me];
                ++guarded;
                inside.fetch_sub(1);
                Threads::RunGate::release();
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

void TestRunGate::heldUntilGivenBack()
{
    QVERIFY(Threads::RunGate::tryHold());
    int refused = 0;
    std::thread other([&] {
        for (int i = 0; i < 100; ++i)
            refused += Threads::RunGate::tryHold() ? 0 : 1;
    });
    other.join();
    QCOMPARE(refused, 100);
    QVERIFY(Threads::RunGate::isHeld());
    Threads::RunGate::release();
    QVERIFY(!Threads::RunGate::isHeld());
    QVERIFY(Threads::RunGate::tryHold());
    Threads::RunGate::release();
}

QTEST_GUILESS_MAIN(TestRunGate)
#include "tst_rungate.moc"
