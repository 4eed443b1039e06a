// Runs on the host: the guard refuses, the parts check, the journal decoder, and the sandbox keeps
// the host clean.
#include "support/sandbox.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets an environment variable for the scope of a test and restores it after.
class EnvOverride
{
public:
    // A null value means the variable is unset for the scope. m_had tells an unset variable apart
    // from one set to an empty string, since qgetenv returns an empty array for both.
    EnvOverride(const char *name, const QByteArray *value) : m_name(name)
    {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Restores the earlier state exactly: the old value, even if empty, or no variable at all.
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is stored, so the name must outlive the object; a string literal does.
    const char *m_name;
    bool m_had = false;
    QByteArray m_old;
};

// Both sandbox cases check that this path exists first, so a wrong source folder fails with a
// message rather than a start error.
QString sandboxScript() { return vexatest::sourceDir() + QStringLiteral("/sandbox/vexa-sandbox"); }

// Runs `body` in a child process; true when it aborted. *err gets what it wrote to stderr.
bool abortsInChild(const std::function<void()> &body, QByteArray *err)
{
    // Returns false when pipe or fork fails, the same answer as a child that did not abort.
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    // The child sends its stderr into the pipe. If body returns, _exit(0) ends the forked copy
    // without atexit handlers or static destructors, and that exit counts as no abort.
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDERR_FILENO);
        body();
        _exit(0);
    }
    ::close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        err->append(buf, int(n));
    ::close(fds[0]);
    int status = 0;
    // Only death by SIGABRT counts; a normal exit, any other signal or a failed waitpid all give
    // false.
    return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}

} // namespace

class SandboxGuard : public QObject
{
    Q_OBJECT

private slots:
    void guardRefuses_data()
    {
        QTest::addColumn<bool>("setToken");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("reason");
        // reason is text the refusal must contain: without a token it names the variable, and with
        // a token that does not match it names the marker file inside the sandbox.
        QTest::newRow("no token") << false << QByteArray() << "VEXA_SANDBOX_TOKEN";
        QTest::newRow("foreign token") << true << QByteArray("0123456789abcdef") << "/run/vexa-sandbox/inside";
    }
    void guardRefuses()
    {
        QFETCH(bool, setToken);
        QFETCH(QByteArray, token);
        QFETCH(QString, reason);
        // The override ends with the case, so a real token present inside the sandbox is back for
        // the cases that follow.
        EnvOverride env("VEXA_SANDBOX_TOKEN", setToken ? &token : nullptr);
        QString why;
        QVERIFY(!vexatest::insideSandbox(&why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    void requireSandboxAbortsOutside()
    {
        QByteArray err;
        // requireSandbox aborts the process, so it runs in a child; the token is removed only
        // there and this process keeps its environment.
        QVERIFY2(abortsInChild([] {
                     ::unsetenv("VEXA_SANDBOX_TOKEN");
                     vexatest::requireSandbox();
                 }, &err), err.constData());
        QVERIFY2(err.contains("refusing to run"), err.constData());
    }

    // A test split into ctest entries runs only when the entries are exactly its parts: a part
    // without an entry would leave its rows unrun.
    void requireTestParts_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QByteArray>("registered");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<bool>("aborts");
        const QStringList ab = {QStringLiteral("a"), QStringLiteral("b")};
        // An empty part leaves both variables unset, which means the test is not split and runs
        // whole.
        QTest::newRow("whole test") << QByteArray() << QByteArray() << ab << false;
        // VEXA_TEST_PART names this entry and VEXA_TEST_PARTS lists the registered entries, comma
        // separated. The list must hold each of parts exactly once, in any order, and include this
        // entry.
        QTest::newRow("every part, in another order") << QByteArray("b") << QByteArray("b,a") << ab << false;
        QTest::newRow("a part without an entry") << QByteArray("a") << QByteArray("a") << ab << true;
        QTest::newRow("an entry the test does not know") << QByteArray("a") << QByteArray("a,b,c") << ab << true;
        QTest::newRow("a part twice, one missing") << QByteArray("a") << QByteArray("a,a") << ab << true;
        QTest::newRow("this entry not registered") << QByteArray("c") << QByteArray("a,b") << ab << true;
    }
    void requireTestParts()
    {
        QFETCH(QByteArray, part);
        QFETCH(QByteArray, registered);
        QFETCH(QStringList, parts);
        QFETCH(bool, aborts);
        QByteArray err;
        // The lambda captures by reference, but it runs after fork in the child's own memory, so
        // its setenv and unsetenv calls leave this process unchanged.
        const bool aborted = abortsInChild([&] {
            if (part.isEmpty()) {
                ::unsetenv("VEXA_TEST_PART");
                ::unsetenv("VEXA_TEST_PARTS");
            } else {
                ::setenv("VEXA_TEST_PART", part.constData(), 1);
                ::setenv("VEXA_TEST_PARTS", registered.constData(), 1);
            }
            vexatest::requireTestParts(parts);
        }, &err);
        QVERIFY2(aborted == aborts, err.constData());
        // Only aborting rows check the message; otherwise err is just whatever the child wrote,
        // shown if the verdict is wrong.
        if (aborts)
            QVERIFY2(err.contains("divides its rows among"), err.constData());
    }

    // The decoder reads back what bash's printf '%q ' wrote, in either locale.
    void journalDecoding_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("words");
        // The words include an empty argument, a quote, control characters, Cyrillic, shell
        // metacharacters and an escape sequence, each of which %q writes in escaped or quoted
        // form.
        const QStringList tricky = {QStringLiteral("plain"), QString(), QStringLiteral("a b"),
                                    QStringLiteral("it's"), QStringLiteral("line\nbreak\ttab"),
                                    QStringLiteral("Пакет ПО"), QStringLiteral("~x $y `z` \"q\" \\"),
                                    QStringLiteral("*?[]{}|&;<>()#!"),
                                    QString::fromUtf8("\x1b[1m\x7f")};
        // Both rows use the same words, since how printf %q writes non-ASCII bytes depends on the
        // locale.
        QTest::newRow("utf-8") << "C.UTF-8" << tricky;
        QTest::newRow("C") << "C" << tricky;
    }
    void journalDecoding()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, words);
        QProcess bash;
        // LC_ALL applies to the printf command only. The literal bash becomes $0, so the words
        // arrive as $1 onward, and "$@" passes each one, empty ones included, as a separate
        // argument.
        bash.start(QStringLiteral("/bin/bash"),
                   QStringList{QStringLiteral("-c"), QStringLiteral("LC_ALL=%1 printf '%q ' \"$@\"").arg(locale),
                               QStringLiteral("bash")} + words);
        QVERIFY(bash.waitForFinished(-1));
        const QString line = QString::fromUtf8(bash.readAllStandardOutput());
        // %q escapes line breaks, so the output must be one line, the unit parseJournalLine reads.
        QVERIFY(!line.contains(QLatin1Char('\n')));
        QCOMPARE(vexatest::parseJournalLine(line), words);
    }

    void fixtureHelpers()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("a/b/файл.conf"));
        // writeFile is expected to create the missing a/b folders and apply mode 0640.
        QVERIFY(vexatest::writeFile(path, QStringLiteral("строка\n"), 0640));
        QVERIFY(vexatest::writeFile(dir.filePath(QStringLiteral("plain")), "literal"));
        QCOMPARE(vexatest::readFile(dir.filePath(QStringLiteral("plain"))), QByteArray("literal"));
        QCOMPARE(vexatest::readTextFile(path), QStringLiteral("строка\n"));
        // The 0x0777 mask keeps the user, group and other flags of QFileDevice and drops the owner
        // ones, so 0640 must read as ReadUser, WriteUser and ReadGroup.
        QCOMPARE(QFileInfo(path).permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
        QVERIFY(vexatest::fileExists(path));
        // Reading a missing file gives an empty array rather than failing the case.
        QVERIFY(vexatest::readFile(dir.filePath(QStringLiteral("none"))).isEmpty());
        QCOMPARE(vexatest::standinDigest("abc"),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    // The sandbox itself: exit status, environment, and no trace on the host.
    void sandboxLeavesTheHostAlone()
    {
        if (geteuid() != 0)
            QSKIP("the sandbox needs root");
        QVERIFY2(vexatest::fileExists(sandboxScript()), "VEXA_SOURCE_DIR must name the checkout");
        // The build tree is visible inside at the same path (the overlay's lower layer is /).
        QTemporaryDir probe(QCoreApplication::applicationDirPath() + QStringLiteral("/sandbox-probe-XXXXXX"));
        QTemporaryDir keep(QCoreApplication::applicationDirPath() + QStringLiteral("/sandbox-keep-XXXXXX"));
        QVERIFY(probe.isValid() && keep.isValid());

        // set -e ends the script at the first failing check with that check's status, so an exit
        // code of 7 shows that both writes and every test on the environment, token file, release
        // file and host name passed.
        const QString script = QStringLiteral(
            "set -e\n"
            "echo changed > \"$1/probe\"\n"
            "echo changed > /etc/vexa-sandbox-probe\n"
            "test \"$VEXA_PROBE\" = 'a b'\n"
            "test -z \"${OTHER_PROBE-}\"\n"
            "test \"$(cat /run/vexa-sandbox/inside)\" = \"$VEXA_SANDBOX_TOKEN\"\n"
            "grep -qx DISTRIB_RELEASE=1.4 /etc/lsb-release\n"
            "test \"$(hostname)\" = probe-host\n"
            "exit 7\n");
        // OTHER_PROBE is set here but must be unset inside, while VEXA_PROBE must arrive with its
        // blank intact, so the case expects the sandbox to pass on only chosen variables.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXA_PROBE"), QStringLiteral("a b"));
        env.insert(QStringLiteral("OTHER_PROBE"), QStringLiteral("x"));
        QProcess p;
        p.setProcessEnvironment(env);
        // The sandbox's stderr goes to the test's own, so the output of a failing check shows in
        // the log.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The words after -- form the inner command: sh is its $0 and probe.path() its $1, the
        // folder the script writes into.
        p.start(sandboxScript(), {QStringLiteral("--release"), QStringLiteral("1.4"),
                                  QStringLiteral("--hostname"), QStringLiteral("probe-host"),
                                  QStringLiteral("--keep"), keep.path(), QStringLiteral("--"),
                                  QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                                  QStringLiteral("sh"), probe.path()});
        QVERIFY(p.waitForFinished(-1));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 7);

        // Neither write made inside is present on the host afterwards, the probe in the build tree
        // or the file in /etc.
        QVERIFY(!QFile::exists(probe.filePath(QStringLiteral("probe"))));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/vexa-sandbox-probe")));
        // --keep copied the changes out.
        QCOMPARE(vexatest::readFile(keep.path() + QStringLiteral("/etc/vexa-sandbox-probe")),
                 QByteArray("changed\n"));
    }

    void sandboxRejectsBadUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{QStringLiteral("--")};
        // 1.7 is outside the releases the sandbox accepts; each row is wrong in a different way.
        QTest::newRow("unknown release") << QStringList{QStringLiteral("--release"), QStringLiteral("1.7"),
                                                       QStringLiteral("--"), QStringLiteral("/bin/true")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), QStringLiteral("--"),
                                                      QStringLiteral("/bin/true")};
    }
    void sandboxRejectsBadUsage()
    {
        QFETCH(QStringList, args);
        QVERIFY2(vexatest::fileExists(sandboxScript()), "VEXA_SOURCE_DIR must name the checkout");
        QProcess p;
        p.start(sandboxScript(), args);
        QVERIFY(p.waitForFinished(-1));
        // 125 is the status expected for misuse, distinct from a status like 7 passed through from
        // a command, and some error text must be printed as well.
        QCOMPARE(p.exitCode(), 125);
        QVERIFY(!p.readAllStandardError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SandboxGuard)
#include "sandbox_guard.moc"
