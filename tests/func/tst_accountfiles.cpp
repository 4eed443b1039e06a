// Edits of the account files beside the shadow tools: the lock groupadd and useradd take
// (lckpwdf) is held from the read to the replace, so a groupadd meanwhile waits and keeps its
// group in /etc/group and /etc/gshadow; the threads of the process take turns; a lock that another
// program holds too long is an error and nothing is written. Changes /etc: sandbox only.
#include "support/sandbox.h"
#include "vexafunc/accessory.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexadata/maindata.h"
#include "vexarelease/files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <shadow.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kGroup = QStringLiteral("/etc/group");
const QString kGshadow = QStringLiteral("/etc/gshadow");

enum class Scope { ReadOnly, ChangesAnotherLine, AfterNestedScope };
enum class Holder { OtherProgram, OtherOperation };

// The entry of `name` in an account file ("name:..." line), empty when there is none.
QString entryOf(const QString &file, const QString &name)
{
    for (const QString &line : vexatest::readTextFile(file).split(QLatin1Char('\n')))
        if (line.startsWith(name + QLatin1Char(':')))
            return line;
    return QString();
}

// True once `pid` waits for a POSIX lock ("->" lines of /proc/locks); false when the process
// ended first or did not wait within the time.
bool waitsForLock(const QProcess &process)
{
    const QString pid = QString::number(process.processId());
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (locks.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : locks.readAll().split('\n')) {
                const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
                if (fields.size() > 5 && fields[1] == QLatin1String("->") && fields[5] == pid)
                    return true;
            }
        }
        QThread::msleep(10);
    }
    return false;
}

bool groupadd(const QString &name)
{
    return QProcess::execute(QStringLiteral("groupadd"), {QStringLiteral("--"), name}) == 0;
}

} // namespace

Q_DECLARE_METATYPE(Scope)
Q_DECLARE_METATYPE(Holder)

class TestAccountFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        vexatest::requireSandbox();
        QVERIFY(groupadd(QStringLiteral("vexaedited")));
    }
    void init() { MainData::DataCollections::bkup_files_collection.clear(); }

    void groupaddInsideScope_data();
    void groupaddInsideScope();
    void threadsTakeTurns();
    void lockHeldTooLong_data();
    void lockHeldTooLong();
    void lockFileNotRegular_data();
    void lockFileNotRegular();
};

void TestAccountFiles::groupaddInsideScope_data()
{
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<QString>("group"); // the one groupadd adds inside the scope's block
    QTest::newRow("read-only scope") << Scope::ReadOnly << QStringLiteral("vexaread");
    QTest::newRow("scope that changes another line") << Scope::ChangesAnotherLine << QStringLiteral("vexachange");
    QTest::newRow("after a nested scope of /etc/gshadow ended") << Scope::AfterNestedScope
                                                               << QStringLiteral("vexanested");
}

// groupadd started inside the block waits for the scope's end, then adds its group to both files.
void TestAccountFiles::groupaddInsideScope()
{
    QFETCH(Scope, scope);
    QFETCH(QString, group);
    const QString edited = entryOf(kGroup, QStringLiteral("vexaedited"));
    QVERIFY(!edited.isEmpty());

    QProcess process;
    bool waited = false;
    AccessoryFunctions::ConfigProcessing(kGroup).run([&](AccessoryFunctions::ConfigProcessing &c) {
        if (scope == Scope::AfterNestedScope)
            AccessoryFunctions::ConfigProcessing(kGshadow).run([](AccessoryFunctions::ConfigProcessing &) {});
        process.start(QStringLiteral("groupadd"), {QStringLiteral("--"), group});
        QVERIFY(process.waitForStarted());
        waited = waitsForLock(process);
        if (scope == Scope::ChangesAnotherLine)
            c.finaltext = QString(c.sourcetext).replace(edited + QLatin1Char('\n'), edited + QStringLiteral("root\n"));
    });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    QVERIFY(!entryOf(kGshadow, group).isEmpty());
    QVERIFY(!entryOf(kGroup, group).isEmpty());
    QCOMPARE(entryOf(kGroup, QStringLiteral("vexaedited")),
             scope == Scope::ChangesAnotherLine ? edited + QStringLiteral("root") : edited);
    QVERIFY2(waited, "groupadd did not wait for the scope");
}

// Two threads edit /etc/group while groupadd runs: every line of each stays.
void TestAccountFiles::threadsTakeTurns()
{
    constexpr int kEdits = 25;
    std::atomic<int> failures{0};
    const auto edits = [&](const QString &prefix, int gid) {
        for (int i = 0; i < kEdits; ++i) {
            try {
                vexafunc::editTextFile(kGroup, [&](const QString &text) {
                    QThread::usleep(2000); // a wide gap between the read and the replace
                    return vexafunc::withLinesAppended(
                        text, QStringLiteral("%1%2:x:%3:\n").arg(prefix).arg(i).arg(gid + i));
                });
            } catch (const VexaError &) {
                ++failures;
            }
        }
    };
    std::thread first(edits, QStringLiteral("vexafirst"), 41000);
    std::thread second(edits, QStringLiteral("vexasecond"), 42000);
    QStringList added;
    for (int i = 0; i < 5; ++i) {
        added << QStringLiteral("vexatool%1").arg(i);
        QVERIFY(groupadd(added.last()));
    }
    first.join();
    second.join();

    QCOMPARE(failures.load(), 0);
    for (int i = 0; i < kEdits; ++i) {
        QVERIFY(!entryOf(kGroup, QStringLiteral("vexafirst%1").arg(i)).isEmpty());
        QVERIFY(!entryOf(kGroup, QStringLiteral("vexasecond%1").arg(i)).isEmpty());
    }
    for (const QString &name : added) {
        QVERIFY(!entryOf(kGroup, name).isEmpty());
        QVERIFY(!entryOf(kGshadow, name).isEmpty());
    }
}

void TestAccountFiles::lockHeldTooLong_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<QString>("named"); // who the error says holds the lock
    QTest::newRow("another program (lckpwdf)") << Holder::OtherProgram << QStringLiteral("другая программа");
    QTest::newRow("another operation of this program")
        << Holder::OtherOperation << QStringLiteral("другая операция этой программы");
}

// The lock is held longer than the 15 s an edit waits: the edit, run outside the main thread,
// ends with an error that names the holder and writes nothing; afterwards edits go on.
void TestAccountFiles::lockHeldTooLong()
{
    QFETCH(Holder, holder);
    QFETCH(QString, named);
    int ready[2];
    int release[2];
    QCOMPARE(::pipe(ready), 0);
    QCOMPARE(::pipe(release), 0);
    // Says '1' once the lock is taken ('0' when it could not be), holds it until `release` closes.
    const auto holdTaken = [&](bool taken) {
        const char locked = taken ? '1' : '0';
        (void)!::write(ready[1], &locked, 1);
        char end;
        (void)!::read(release[0], &end, 1);
    };
    pid_t process = -1;
    std::thread operation;
    if (holder == Holder::OtherProgram) {
        process = ::fork();
        if (process == 0) {
            ::close(release[1]);
            holdTaken(::lckpwdf() == 0);
            ::_exit(0);
        }
        QVERIFY(process > 0);
    } else {
        operation = std::thread([&] {
            const vexarelease::AccountFilesLock lock("/etc/passwd");
            holdTaken(true);
        });
    }
    char locked = 0;
    QCOMPARE(::read(ready[0], &locked, 1), ssize_t(1));
    QCOMPARE(locked, '1');

    const QByteArray before = vexatest::readFile(kGroup);
    bool transformed = false;
    QString error;
    QElapsedTimer timer;
    timer.start();
    std::thread editor([&] {
        try {
            vexafunc::editTextFile(kGroup, [&](const QString &text) {
                transformed = true;
                return text + QStringLiteral("vexalate:x:43000:\n");
            });
        } catch (const VexaError &e) {
            error = e.message();
        }
    });
    editor.join();
    const qint64 waited = timer.elapsed();
    ::close(release[1]);
    if (process > 0) {
        int status = -1;
        QCOMPARE(::waitpid(process, &status, 0), process);
    } else {
        operation.join();
    }
    for (const int fd : {ready[0], ready[1], release[0]})
        ::close(fd);

    QCOMPARE(error, QStringLiteral("не удалось заблокировать файл учетных записей /etc/group: блокировку "
                                   "/etc/.pwd.lock держит %1 дольше 15 с; файл не изменен").arg(named));
    QVERIFY2(waited >= 15000 && waited < 75000, qPrintable(QString::number(waited)));
    QVERIFY(!transformed);
    QCOMPARE(vexatest::readFile(kGroup), before);

    const QString late = QStringLiteral("vexalate%1").arg(int(holder));
    vexafunc::editTextFile(kGroup, [&](const QString &text) { return text + late + QStringLiteral(":x:4300%1:\n").arg(int(holder)); });
    QVERIFY(!entryOf(kGroup, late).isEmpty());
    QVERIFY(groupadd(QStringLiteral("vexaafter%1").arg(int(holder))));
}

void TestAccountFiles::lockFileNotRegular_data()
{
    QTest::addColumn<bool>("reader"); // the FIFO is open for reading elsewhere
    QTest::newRow("FIFO") << false;
    QTest::newRow("FIFO open for reading") << true;
}

// A FIFO at the lock's name: the edit ends with an error within the 15 s it may wait, instead of
// blocking in the open, and writes nothing.
void TestAccountFiles::lockFileNotRegular()
{
    QFETCH(bool, reader);
    const QByteArray lockFile = "/etc/.pwd.lock";
    const QByteArray away = lockFile + ".vexa-away";
    const bool existed = ::rename(lockFile.constData(), away.constData()) == 0;
    QCOMPARE(::mkfifo(lockFile.constData(), 0600), 0);
    const int readEnd = reader ? ::open(lockFile.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    QCOMPARE(readEnd >= 0, reader);

    const QByteArray before = vexatest::readFile(kGroup);
    std::atomic<bool> done{false};
    QString error;
    std::thread editor([&] {
        try {
            vexafunc::editTextFile(kGroup, [](const QString &text) { return text + QStringLiteral("vexafifo:x:44000:\n"); });
        } catch (const VexaError &e) {
            error = e.message();
        }
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 15000)
        QThread::msleep(10);
    const bool endedInTime = done;
    // An open blocked on the FIFO ends once a reader comes.
    const int unblock = ::open(lockFile.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    editor.join();
    for (const int fd : {readEnd, unblock})
        if (fd >= 0)
            ::close(fd);
    ::unlink(lockFile.constData());
    if (existed)
        QCOMPARE(::rename(away.constData(), lockFile.constData()), 0);

    QVERIFY2(endedInTime, "the edit was still waiting after 15 s");
    QCOMPARE(error, QStringLiteral("не удалось заблокировать файл учетных записей /etc/group: /etc/.pwd.lock не "
                                   "обычный файл; файл не изменен"));
    QCOMPARE(vexatest::readFile(kGroup), before);
    QVERIFY(groupadd(QStringLiteral("vexaafterfifo%1").arg(int(reader))));
}

QTEST_GUILESS_MAIN(TestAccountFiles)
#include "tst_accountfiles.moc"
