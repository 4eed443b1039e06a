// The Red-Book workers as a window starts them: the routine's flags or an error's text come back
// by value in the GUI thread while the gate is still held, and the gate is free after.
#include "framefixture.h"

#include "workers/redbook.h"
#include "workers/rungate.h"

#include "vexafunc/errors.h"

#include <QtTest>

#include <memory>

using vexafunc::redbook::Flags;

namespace {

enum class Outcome { Flags, Error, Unknown };

const Flags kSome{true, false, true, false, false, true};

Threads::RedBookWorker::Routine routine(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Flags:
        return [] { return kSome; };
    case Outcome::Error:
        return []() -> Flags { throw VexaError(QStringLiteral("нет места на диске")); };
    case Outcome::Unknown:
        break;
    }
    return []() -> Flags { throw 7; };
}

std::unique_ptr<Threads::RedBookWorker> worker(bool checking, Outcome outcome)
{
    if (checking)
        return std::make_unique<Threads::RedBookCheking>(routine(outcome));
    return std::make_unique<Threads::RedBook>(routine(outcome));
}

} // namespace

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

    QTest::newRow("routine: flags") << false << Outcome::Flags << "";
    QTest::newRow("routine: error") << false << Outcome::Error << "нет места на диске";
    QTest::newRow("routine: not an exception class") << false << Outcome::Unknown << "неизвестная ошибка";
    QTest::newRow("checks: flags") << true << Outcome::Flags << "";
    QTest::newRow("checks: error") << true << Outcome::Error << "нет места на диске";
}

void TestWorkers::redbookEnd()
{
    QFETCH(bool, checking);
    QFETCH(Outcome, outcome);
    QFETCH(QString, failure);

    const int logged = frametest::logLines().size();
    std::unique_ptr<Threads::RedBookWorker> started = worker(checking, outcome);
    QObject window;
    QList<Flags> flags;
    QStringList failures;
    bool heldWhileHandled = false;
    connect(started.get(), &Threads::RedBookWorker::flagsSet, &window, [&](const Flags &value) {
        QCOMPARE(QThread::currentThread(), window.thread());
        heldWhileHandled = Threads::RunGate::isHeld();
        flags << value;
    });
    connect(started.get(), &Threads::RedBookWorker::failed, &window, [&](const QString &error) {
        QCOMPARE(QThread::currentThread(), window.thread());
        heldWhileHandled = Threads::RunGate::isHeld();
        failures << error;
    });
    Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    QVERIFY(ticket);
    Threads::startWorker(std::move(started), std::move(ticket));
    QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld(), 10000);

    QVERIFY(heldWhileHandled);
    const QStringList log = frametest::logLines().mid(logged);
    if (failure.isEmpty()) {
        QCOMPARE(flags, QList<Flags>{kSome});
        QVERIFY(failures.isEmpty());
        return;
    }
    QVERIFY(flags.isEmpty());
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(failure), qPrintable(failures.first()));
    const QString critical = QStringLiteral("СБОЙ! ") +
                             (checking ? QStringLiteral("Red-Book cheking Thread") : QStringLiteral("Red-Book Thread")) +
                             QStringLiteral(": ") + failures.first();
    QVERIFY2(log.join('\n').contains(critical), qPrintable(log.join('\n')));
}

QTEST_MAIN(TestWorkers)
#include "tst_workers.moc"
