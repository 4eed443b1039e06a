// The Red-Book workers as a window starts them: the routine works on the flags it was given, and
// its flags or an error's text with the flags set before it come back by value in the GUI thread
// while the gate is still held; the process-wide flags stay as they were, and the gate is free
// after.
#include "framefixture.h"

#include "workers/redbook.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexafunc/errors.h"

#include <QtTest>

#include <memory>

using vexafunc::redbook::Flags;

namespace {

// Picks the routine the worker gets: one that sets flags, one that sets flags[0] and then throws
// VexaError, or one that throws an int, which is not an exception class.
enum class Outcome { Flags, Error, Unknown };

// The flags a worker is given, and what the routines below leave of them.
const Flags kGiven{false, true, false, false, false, false};
// The Flags routine sets indices 0, 2 and 5 on kGiven, so {false,true,false,false,false,false}
// becomes {true,true,true,false,false,true}.
const Flags kSome{true, true, true, false, false, true};
// The Error routine sets flags[0] before it throws, so the failed signal is expected to carry
// kGiven with only index 0 changed.
const Flags kBeforeTheError{true, true, false, false, false, false};

Threads::RedBookWorker::Routine routine(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Flags:
        // The routine changes the flags through a reference, so it works on the worker's own copy
        // of kGiven, not on MainData::RedBook.
        return [](Flags &flags) { flags[0] = flags[2] = flags[5] = true; };
    case Outcome::Error:
        return [](Flags &flags) {
            flags[0] = true;
            throw VexaError(QStringLiteral("нет места на диске"));
        };
    case Outcome::Unknown:
        break;
    }
    // Only Unknown reaches this line: the routine leaves the flags alone and throws a plain int,
    // so the row expects kGiven back with "неизвестная ошибка".
    return [](Flags &) { throw 7; };
}

// Both worker classes get the same kGiven and routine; only the thread name in the expected
// critical log line differs between them.
std::unique_ptr<Threads::RedBookWorker> worker(bool checking, Outcome outcome)
{
    if (checking)
        return std::make_unique<Threads::RedBookCheking>(kGiven, routine(outcome));
    return std::make_unique<Threads::RedBook>(kGiven, routine(outcome));
}

} // namespace

// Lets addColumn and QFETCH carry Outcome as a test-data column.
Q_DECLARE_METATYPE(Outcome)

class TestWorkers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { frametest::setUp(1.6); }

    void redbookEnd_data();
    void redbookEnd();
};

void TestWorkers::redbookEnd_data()
{
    QTest::addColumn<bool>("checking");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("failure");   // empty: the flags come back
    QTest::addColumn<Flags>("left");

    QTest::newRow("routine: flags") << false << Outcome::Flags << "" << kSome;
    QTest::newRow("routine: error") << false << Outcome::Error << "нет места на диске" << kBeforeTheError;
    QTest::newRow("routine: not an exception class") << false << Outcome::Unknown << "неизвестная ошибка" << kGiven;
    QTest::newRow("checks: flags") << true << Outcome::Flags << "" << kSome;
    QTest::newRow("checks: error") << true << Outcome::Error << "нет места на диске" << kBeforeTheError;
}

void TestWorkers::redbookEnd()
{
    QFETCH(bool, checking);
    QFETCH(Outcome, outcome);
    QFETCH(QString, failure);
    QFETCH(Flags, left);

    // Clears the process-wide flags so that the compare with Flags{} at the end shows the worker
    // wrote nothing there.
    MainData::RedBook::setFlags({});
    // Counts the existing log lines so that only the lines this row adds are searched later.
    const int logged = frametest::logLines().size();
    std::unique_ptr<Threads::RedBookWorker> started = worker(checking, outcome);
    // A plain QObject in the test thread: as the connection context it makes both lambdas run in
    // that thread, which their QCOMPARE on currentThread checks.
    QObject window;
    QList<Flags> flags;
    QStringList failures;
    bool heldWhileHandled = false;
    connect(started.get(), &Threads::RedBookWorker::flagsSet, &window, [&](const Flags &value) {
        QCOMPARE(QThread::currentThread(), window.thread());
        heldWhileHandled = Threads::RunGate::isHeld();
        flags << value;
    });
    connect(started.get(), &Threads::RedBookWorker::failed, &window, [&](const QString &error, const Flags &value) {
        QCOMPARE(QThread::currentThread(), window.thread());
        heldWhileHandled = Threads::RunGate::isHeld();
        failures << error;
        flags << value;
    });
    // The gate is taken here and handed to startWorker with the worker, so the test can watch for
    // its release.
    Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    QVERIFY(ticket);
    Threads::startWorker(std::move(started), std::move(ticket));
    // The wait runs the event loop, so the worker's queued signals are delivered before the gate
    // is seen free (60 s at most).
    QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld(), 60000);

    QVERIFY(heldWhileHandled);
    // Exactly one signal must arrive, flagsSet or failed, and carry the flags the row expects.
    QCOMPARE(flags, QList<Flags>{left});
    QCOMPARE(MainData::RedBook::flags(), Flags{});
    const QStringList log = frametest::logLines().mid(logged);
    // An empty failure column is the flags path: no failed signal may have arrived.
    if (failure.isEmpty()) {
        QVERIFY(failures.isEmpty());
        return;
    }
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(failure), qPrintable(failures.first()));
    // Expected line: "СБОЙ! " + thread name + ": " + the text the failed signal carried, e.g.
    // "СБОЙ! Red-Book Thread: …нет места на диске…".
    const QString critical = QStringLiteral("СБОЙ! ") +
                             (checking ? QStringLiteral("Red-Book cheking Thread") : QStringLiteral("Red-Book Thread")) +
                             QStringLiteral(": ") + failures.first();
    QVERIFY2(log.join('\n').contains(critical), qPrintable(log.join('\n')));
}

QTEST_MAIN(TestWorkers)
#include "tst_workers.moc"
