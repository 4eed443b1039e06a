// The slot guard: what a failing slot leaves in the log, the arguments it passes on, and a
// cancelled thread's unwind, which it must let through.
#include "frame/slotguard.h"

#include "vexafunc/errors.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QTemporaryDir>
#include <QtTest>

#include <pthread.h>

#include <functional>
#include <stdexcept>

namespace {

// Its signal carries two arguments, so guarded slots can be connected that take both of them or
// none.
class Emitter : public QObject {
    Q_OBJECT

signals:
    void fired(int value, const QString &text);
};

// Thread body that calls pthread_exit inside a guarded call; a null result at join shows the exit
// went through, and a 1 shows the call returned normally.
void *exitThroughGuard(void *)
{
    // guarded returns a callable, which is invoked at once here.
    vexaframe::guarded(QStringLiteral("Поток"), [] { ::pthread_exit(nullptr); })();
    return reinterpret_cast<void *>(1);
}

} // namespace

using Thrower = std::function<void()>;
// Registers the std::function type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Thrower)

class TestSlotGuard : public QObject {
    Q_OBJECT

private slots:
    void init();

    void failureIsLogged_data();
    void failureIsLogged();
    void argumentsReachTheSlot();
    void forcedUnwindPassesThrough();

private:
    QString log() const;
    std::unique_ptr<QTemporaryDir> m_logFolder;
};

// Runs before each test: a new log folder and a reset log, so each test reads only its own lines.
void TestSlotGuard::init()
{
    m_logFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_logFolder->isValid());
    vexalog::reset();
    OSRelease::Logging_and_env((m_logFolder->path() + QStringLiteral("/")).toStdString());
}

QString TestSlotGuard::log() const
{
    QFile file(m_logFolder->path() + QStringLiteral("/VeXA.log"));
    // An empty string when the log file is missing, so the contains checks simply fail.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Three kinds of thrown value; each row gives the expected line, built as "СБОЙ! " plus the label
// plus ": " plus the message, with "неизвестная ошибка" for a thrown int.
void TestSlotGuard::failureIsLogged_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("line");
    QTest::newRow("program error") << Thrower([] { throw VexaError(QStringLiteral("нет панели")); })
                                   << QStringLiteral("СБОЙ! Окно, слот: нет панели");
    QTest::newRow("standard error") << Thrower([] { throw std::runtime_error("bad"); })
                                    << QStringLiteral("СБОЙ! Окно, слот: bad");
    QTest::newRow("anything else") << Thrower([] { throw 7; })
                                   << QStringLiteral("СБОЙ! Окно, слот: неизвестная ошибка");
}

void TestSlotGuard::failureIsLogged()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, line);

    Emitter emitter;
    int after = 0;
    QObject::connect(&emitter, &Emitter::fired, &emitter, vexaframe::guarded(QStringLiteral("Окно, слот"), thrower));
    QObject::connect(&emitter, &Emitter::fired, &emitter, [&after] { ++after; });
    // Sender and receiver share this thread, so both slots run within the emit, in connection
    // order.
    emit emitter.fired(1, QString());
    // The signal's later handlers still run.
    QCOMPARE(after, 1);
    QVERIFY2(log().contains(line), qPrintable(log()));
    QVERIFY(log().contains(QStringLiteral("CRITICAL")));
}

void TestSlotGuard::argumentsReachTheSlot()
{
    Emitter emitter;
    int value = 0;
    QString text;
    bool bare = false;
    QObject::connect(&emitter, &Emitter::fired, &emitter,
                     vexaframe::guarded(QStringLiteral("оба"), [&](int v, const QString &t) {
                         value = v;
                         text = t;
                     }));
    // The second slot takes no arguments; the same emit must still call it.
    QObject::connect(&emitter, &Emitter::fired, &emitter,
                     vexaframe::guarded(QStringLiteral("без"), [&] { bare = true; }));
    emit emitter.fired(5, QStringLiteral("пять"));
    QCOMPARE(value, 5);
    QCOMPARE(text, QStringLiteral("пять"));
    QVERIFY(bare);
    QVERIFY(!log().contains(QStringLiteral("СБОЙ!")));
}

void TestSlotGuard::forcedUnwindPassesThrough()
{
    // Swallowed, the unwind of pthread_exit would abort the whole test.
    pthread_t thread;
    QCOMPARE(::pthread_create(&thread, nullptr, exitThroughGuard, nullptr), 0);
    // Seeded with 2, so a null result shows that pthread_exit's value really arrived.
    void *result = reinterpret_cast<void *>(2);
    QCOMPARE(::pthread_join(thread, &result), 0);
    QCOMPARE(result, nullptr);
    QVERIFY(!log().contains(QStringLiteral("СБОЙ!")));
}

QTEST_GUILESS_MAIN(TestSlotGuard)
#include "tst_slotguard.moc"
