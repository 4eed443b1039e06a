// Runs inside vexa-sandbox: the guard, the simulated release and the stand-in machinery.
#include "support/sandbox.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <grp.h>
#include <pwd.h>

#include <stdexcept>

namespace {

// Outcome of one child process. status keeps -1 when the process never started or did not exit
// normally, so a crash or a failed start never reads as exit code 0.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Starts the program directly, without a shell, and writes `input` to its standard input. It
// closes that channel, waits with no time limit, then collects both output streams. When the start
// fails, err holds Qt's error text, out stays empty and status stays -1.
Run run(const QString &program, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(-1)) {
        r.err = p.errorString();
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    // Closed even when there is no input, so a child that reads standard input gets end of file at
    // once instead of blocking the endless wait below.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    // A crash is mapped to -1 so it cannot be mistaken for a normal exit with code 0.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are read only after the process has ended and are decoded as UTF-8, so Cyrillic
    // output compares as text.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Goes through /bin/sh -c so that pipes, redirections and the shell's own command lookup apply; no
// input is fed.
Run sh(const QString &line) { return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line}); }

// Package file that the dpkg tests create with dummy contents before calling dpkg -i.
// dpkgListingAndInstall shows its three underscore-separated name fields coming back as the listed
// package name, version and architecture.
const char kDeb[] = "/opt/vexa-selfcheck/libqt5test5_5.3.0+dfsg-2astra6_amd64.deb";

} // namespace

// Checks that the sandbox behaves as the other tests rely on: the host marker and release files,
// the tools found first on the lookup path, the call journal, the failure switches, the dpkg,
// apt-get, blkid and gostsum behaviour, and the real account tools.
class SandboxSelfCheck : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any slot. Every slot below writes to system paths such as /etc, so the
    // sandbox requirement is checked first.
    void initTestCase()
    {
        vexatest::requireSandbox();
    }

    // QtTest calls this before every slot and every data row, so each row starts from
    // resetStandins rather than from what the previous row left behind.
    void init() { vexatest::resetStandins(); }

    void guardAndMarker()
    {
        QString why;
        // When insideSandbox returns false, the reason it wrote to `why` becomes the failure
        // message.
        QVERIFY2(vexatest::insideSandbox(&why), qPrintable(why));
        QCOMPARE(vexatest::sandboxRelease(), qEnvironmentVariable("VEXA_SANDBOX_RELEASE"));
        QCOMPARE(QSysInfo::machineHostName(), QStringLiteral("vexa-test-host"));
        QVERIFY(QFileInfo(QStringLiteral("/sys/digsig")).isDir());
        QVERIFY(!vexatest::sourceDir().isEmpty());
        QVERIFY(vexatest::fileExists(vexatest::sourceDir() + QStringLiteral("/sandbox/vexa-sandbox")));
    }

    void lsbReleaseNamesTheRelease()
    {
        const QString release = qEnvironmentVariable("VEXA_TEST_RELEASE");
        QVERIFY(!release.isEmpty());
        const QString text = vexatest::readTextFile(QStringLiteral("/etc/lsb-release"));
        // The release is matched with a newline on both sides. It therefore cannot sit on the
        // first line, and a longer value does not pass for a shorter one: "1.7" does not match a
        // line reading DISTRIB_RELEASE=1.7.5.
        QVERIFY2(text.contains(QStringLiteral("\nDISTRIB_RELEASE=%1\n").arg(release)), qPrintable(text));
        QVERIFY(text.startsWith(QStringLiteral("DISTRIB_ID=")));
        // The program opens it for reading and writing.
        QFile f(QStringLiteral("/etc/lsb-release"));
        // ExistingOnly makes the open fail instead of creating the file, and ReadWrite needs write
        // permission on it.
        QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
    }

    void standInsShadowRealTools_data()
    {
        QTest::addColumn<QString>("tool");
        // One data row per tool, and the row title is the tool's name.
        for (const char *t : {"blkid", "dpkg", "apt-get", "gostsum"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void standInsShadowRealTools()
    {
        QFETCH(QString, tool);
        // findExecutable walks PATH, so this holds only when /usr/local/sbin comes before the
        // folders holding the system's own copies.
        QCOMPARE(QStandardPaths::findExecutable(tool), QStringLiteral("/usr/local/sbin/") + tool);
        // Also through the shell's own lookup.
        QCOMPARE(sh(QStringLiteral("command -v ") + tool).out.trimmed(),
                 QStringLiteral("/usr/local/sbin/") + tool);
    }

    // The arguments cover spaces, Cyrillic, quotes, a newline, a tab, an empty string, shell
    // wildcards and a backslash. Each must come back from the journal unchanged, with one entry
    // per call in call order.
    void journalKeepsExactArguments()
    {
        const QStringList args = {QStringLiteral("/dev/x y"), QStringLiteral("Диск Astra"),
                                  QStringLiteral("it's"), QStringLiteral("a\nb\tc"), QString(),
                                  QStringLiteral("$HOME*"), QStringLiteral("back\\slash\"q")};
        // Started without a shell, so "$HOME*" and the quotes reach blkid untouched.
        run(QStringLiteral("blkid"), args);
        // Only dpkg adds an entry here: grep leaves none, as the count of two below requires.
        sh(QStringLiteral("dpkg -l | grep 'x'"));
        const QList<QStringList> calls = vexatest::journalCalls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0), QStringList{QStringLiteral("blkid")} + args);
        QCOMPARE(calls.at(1), (QStringList{QStringLiteral("dpkg"), QStringLiteral("-l")}));
        // With a tool name, journalCalls keeps only that tool's entries.
        QCOMPARE(vexatest::journalCalls(QStringLiteral("dpkg")).size(), 1);
        QCOMPARE(vexatest::journalLines().size(), 2);
        vexatest::clearJournal();
        QVERIFY(vexatest::journalLines().isEmpty());
    }

    void failureSwitch_data()
    {
        QTest::addColumn<QString>("mode");
        // Each row gives the failure mode written for dpkg, its scope, then the expected exit
        // status of dpkg -i, whether the package is listed afterwards, whether standard output is
        // empty and the exact standard error text.
        QTest::addColumn<QString>("firstArg"); // switch scope; empty = every call
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("installed"); // did the call take effect
        QTest::addColumn<bool>("stdoutEmpty");
        QTest::addColumn<QString>("stderrText");

        // The rows show the mode forms. "stderr[:text]" prints and exits 0 but installs nothing.
        // "exit:N[:text]" exits with N and installs nothing. "warn:text" prints but still
        // installs. Without a text, a default message is printed.
        QTest::newRow("none") << QString() << QString() << 0 << true << false << QString();
        QTest::newRow("stderr text") << "stderr:dpkg: error: broken" << QString() << 0 << false
                                     << true << "dpkg: error: broken\n";
        QTest::newRow("stderr default") << "stderr" << QString() << 0 << false << true
                                        << "dpkg: simulated error output\n";
        QTest::newRow("exit") << "exit:2" << QString() << 2 << false << true
                              << "dpkg: simulated failure\n";
        QTest::newRow("exit text") << "exit:100:E: nope: x" << QString() << 100 << false << true
                                   << "E: nope: x\n";
        QTest::newRow("warn") << "warn:dpkg: warning: odd" << QString() << 0 << true << false
                              << "dpkg: warning: odd\n";
        // A scoped switch applies only when the first argument matches. "-i" fails this call,
        // while "-l" leaves the install to succeed as in the "none" row.
        QTest::newRow("scoped to -i") << "exit:1" << "-i" << 1 << false << true
                                      << "dpkg: simulated failure\n";
        QTest::newRow("scoped to -l") << "exit:1" << "-l" << 0 << true << false << QString();
    }
    void failureSwitch()
    {
        QFETCH(QString, mode);
        QFETCH(QString, firstArg);
        QFETCH(int, status);
        QFETCH(bool, installed);
        QFETCH(bool, stdoutEmpty);
        QFETCH(QString, stderrText);

        // Empties the dpkg status state so that the package is absent before the call; this write
        // is not checked.
        vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status")),
                            QByteArray());
        // dpkg -i fails for a missing file, as the call to none_1_amd64.deb in
        // dpkgListingAndInstall shows, so the file must exist.
        QVERIFY(vexatest::writeFile(QLatin1String(kDeb), QByteArray("deb")));
        if (!mode.isEmpty())
            vexatest::setFailure(QStringLiteral("dpkg"), mode, firstArg);

        const Run r = run(QStringLiteral("dpkg"), {QStringLiteral("-i"), QLatin1String(kDeb)});
        QCOMPARE(r.status, status);
        QCOMPARE(r.out.isEmpty(), stdoutEmpty);
        QCOMPARE(r.err, stderrText);
        // Cleared before the listing check, because an unscoped switch would also fail the dpkg -l
        // that the check runs.
        vexatest::clearFailure(QStringLiteral("dpkg"), firstArg);
        QCOMPARE(!sh(QStringLiteral("dpkg -l | grep 'libqt5test5'")).out.isEmpty(), installed);
        // The journal records the call even when the switch made it fail.
        QCOMPARE(vexatest::journalCalls(QStringLiteral("dpkg")).first(),
                 (QStringList{QStringLiteral("dpkg"), QStringLiteral("-i"), QLatin1String(kDeb)}));
    }

    // setFailure must throw std::runtime_error when its switch file cannot be written.
    void failureSwitchThatCannotBeWritten()
    {
        // Unnoticed, the stand-in would succeed and a test of the failure path would check nothing.
        const QString blocked = QStringLiteral("/etc/vexa-sandbox/fail/dpkg@-i");
        // A directory at the switch file's path, named tool@firstArg, makes that write fail.
        QVERIFY(QDir().mkpath(blocked));
        // The guard runs on every exit from the slot, including an early return from a failed
        // check, so later tests can still set this switch.
        const auto removeBlock = qScopeGuard([&] { QDir(blocked).removeRecursively(); });
        QVERIFY_EXCEPTION_THROWN(vexatest::setFailure(QStringLiteral("dpkg"), QStringLiteral("exit:1"),
                                                      QStringLiteral("-i")),
                                 std::runtime_error);
    }

    void dpkgListingAndInstall()
    {
        const QString status = vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status"));
        QVERIFY(vexatest::writeFile(status, QByteArray("ii libqt5core5a 5.15.8 amd64 Qt 5 core module\n"
                                                       "rc libqt5test5-dev 5.3.0 amd64 removed one\n")));
        Run r = sh(QStringLiteral("dpkg -l"));
        QCOMPARE(r.status, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Seven lines: five header lines, then one line per status entry. The "rc" entry is listed
        // just like the "ii" one.
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines.at(3).startsWith(QStringLiteral("||/ Name")));
        QVERIFY(lines.at(4).startsWith(QStringLiteral("+++-===")));
        QVERIFY(lines.at(5).startsWith(QStringLiteral("ii  libqt5core5a ")));
        QVERIFY(lines.at(6).startsWith(QStringLiteral("rc  libqt5test5-dev ")));
        // A removed package whose name merely contains the searched one is still listed.
        QVERIFY(!sh(QStringLiteral("dpkg -l | grep 'libqt5test5'")).out.isEmpty());
        // Neither status entry contains libqt5gui5, so grep prints nothing.
        QVERIFY(sh(QStringLiteral("dpkg -l | grep 'libqt5gui5'")).out.isEmpty());

        QVERIFY(vexatest::writeFile(QLatin1String(kDeb), QByteArray("deb")));
        r = run(QStringLiteral("dpkg"), {QStringLiteral("-i"), QLatin1String(kDeb)});
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.isEmpty());
        // The install appends an "ii" entry built from the file name's fields. The leading newline
        // in the match shows it lands on a line after the existing entries.
        QVERIFY(vexatest::readTextFile(status).contains(
            QStringLiteral("\nii libqt5test5 5.3.0+dfsg-2astra6 amd64 ")));

        // A file that does not exist gives a non-zero status and an error message, and adds
        // nothing to the status file.
        r = run(QStringLiteral("dpkg"), {QStringLiteral("-i"), QStringLiteral("/opt/none_1_amd64.deb")});
        QVERIFY(r.status != 0);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(!vexatest::readTextFile(status).contains(QStringLiteral(" none ")));
    }

    // apt-get installs into the same dpkg status file that dpkg -l reads. A name listed in its
    // "unavailable" state is refused with status 100 and apt's locate error, and nothing is added.
    void aptGetInstallsIntoTheListing()
    {
        vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status")), QByteArray());
        vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("apt-get"), QStringLiteral("unavailable")),
                            QByteArray("printcontrol-web\n"));
        // The </dev/null redirection gives apt-get no input to read.
        Run r = sh(QStringLiteral("apt-get install -qq apache2 </dev/null"));
        QCOMPARE(r.status, 0);
        QVERIFY(!r.out.isEmpty());
        QVERIFY(r.err.isEmpty());
        QVERIFY(!sh(QStringLiteral("dpkg -l | grep 'apache2'")).out.isEmpty());

        r = sh(QStringLiteral("apt-get install -qq printcontrol-web </dev/null"));
        QCOMPARE(r.status, 100);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err, QStringLiteral("E: Unable to locate package printcontrol-web\n"));
        QVERIFY(sh(QStringLiteral("dpkg -l | grep 'printcontrol'")).out.isEmpty());
    }

    void blkidReportsTheDisc_data()
    {
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        // blkid looks the requested device up in its "devices" state and prints that device's line
        // whatever its label. An unknown device, or no state file at all, gives status 2 and no
        // output.
        const QByteArray disc = "/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"\n";
        QTest::newRow("no disc") << QByteArray() << 2 << QString();
        QTest::newRow("the disc") << QByteArray("/dev/sda1: TYPE=\"ext4\"\n" + disc) << 0
                                  << QString::fromUtf8(disc);
        QTest::newRow("other label") << QByteArray("/dev/cdrom: LABEL=\"Other\" TYPE=\"iso9660\"\n")
                                     << 0 << "/dev/cdrom: LABEL=\"Other\" TYPE=\"iso9660\"\n";
        // /dev/cdrom1 begins with /dev/cdrom, yet it does not answer for it: the lookup matches
        // the whole device name.
        QTest::newRow("other device only") << QByteArray("/dev/cdrom1: LABEL=\"x\"\n") << 2 << QString();
    }
    void blkidReportsTheDisc()
    {
        QFETCH(QByteArray, devices);
        QFETCH(int, status);
        QFETCH(QString, out);
        const QString state = vexatest::standinStateFile(QStringLiteral("blkid"), QStringLiteral("devices"));
        // Removed so that the "no disc" row runs with no devices state at all; a missing file
        // makes this a no-op.
        QFile::remove(state);
        if (!devices.isEmpty())
            QVERIFY(vexatest::writeFile(state, devices));
        const Run r = sh(QStringLiteral("blkid /dev/cdrom"));
        QCOMPARE(r.status, status);
        // Only the /dev/cdrom line is printed; the /dev/sda1 line in the same state is left out.
        QCOMPARE(r.out, out);
    }

    void gostsumMatchesTheSupportDigest()
    {
        const QString path = QStringLiteral("/opt/vexa-selfcheck/пакет_1.0_amd64.deb");
        // The explicit length of 10 keeps the leading zero byte, which a plain char* constructor
        // would stop at.
        const QByteArray content("\x00\x01payload\n", 10);
        QVERIFY(vexatest::writeFile(path, content));
        // The Cyrillic file name checks that paths are passed and printed unchanged.
        const Run r = run(QStringLiteral("gostsum"), {path});
        QCOMPARE(r.status, 0);
        const QString digest = vexatest::standinDigest(content);
        QCOMPARE(digest.size(), 64);
        // The tool, standinDigest and standinDigestOfFile must all agree, because other tests
        // compare against these helpers.
        QCOMPARE(vexatest::standinDigestOfFile(path), digest);
        // The output line is the digest, one space, the path exactly as given, then a newline.
        QCOMPARE(r.out, digest + QLatin1Char(' ') + path + QLatin1Char('\n'));

        // A file that does not exist gives a non-zero status and prints no digest line.
        const Run missing = run(QStringLiteral("gostsum"), {QStringLiteral("/opt/vexa-selfcheck/none")});
        QVERIFY(missing.status != 0);
        QVERIFY(missing.out.isEmpty());
    }

    // Runs the real account tools against the sandbox's /etc, then reads the result back through
    // the C library's passwd and group lookups and straight from /etc/shadow.
    void accountToolsWorkOnTheOverlay()
    {
        const QString user = QStringLiteral("vexaselfcheck");
        QCOMPARE(run(QStringLiteral("useradd"), {QStringLiteral("-m"), QStringLiteral("-s"),
                                                 QStringLiteral("/bin/bash"), QStringLiteral("--"), user}).status, 0);
        QCOMPARE(run(QStringLiteral("groupadd"), {QStringLiteral("vexaselfgrp")}).status, 0);
        QCOMPARE(run(QStringLiteral("usermod"), {QStringLiteral("-aG"), QStringLiteral("vexaselfgrp,users"), user}).status, 0);
        // The password goes on standard input.
        const Run pw = run(QStringLiteral("chpasswd"), {}, (user + QStringLiteral(":Pa55-word\n")).toUtf8());
        QCOMPARE(pw.status, 0);
        QCOMPARE(run(QStringLiteral("chage"), {QStringLiteral("-M"), QStringLiteral("30"), user}).status, 0);

        const passwd *pwent = getpwnam(user.toUtf8().constData());
        QVERIFY(pwent);
        QVERIFY(QFileInfo(QStringLiteral("/home/") + user).isDir());
        const group *gr = getgrnam("vexaselfgrp");
        // gr_mem is a null-terminated list; usermod -aG must have made the user its first member.
        QVERIFY(gr && gr->gr_mem && gr->gr_mem[0]);
        QCOMPARE(QString::fromUtf8(gr->gr_mem[0]), user);
        const QString shadow = vexatest::readTextFile(QStringLiteral("/etc/shadow"));
        // Searching for a newline followed by "name:" matches the user's own line only, not a line
        // for a longer name that ends the same way.
        const int at = shadow.indexOf(QLatin1Char('\n') + user + QLatin1Char(':'));
        QVERIFY(at >= 0);
        // In the line cut out of /etc/shadow, field 1 is the password hash and field 4 is the
        // maximum age that chage -M set to 30.
        const QStringList fields = shadow.mid(at + 1).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(':'));
        // A crypt hash starts with '$', so this shows chpasswd stored a hashed password.
        QVERIFY(fields.at(1).startsWith(QLatin1Char('$')));
        QCOMPARE(fields.at(4), QStringLiteral("30"));
        // No lock file is left behind once the tools finish.
        QVERIFY(!QFile::exists(QStringLiteral("/etc/passwd.lock")));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/shadow.lock")));
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication only; none of these checks needs widgets.
QTEST_GUILESS_MAIN(SandboxSelfCheck)
#include "sandbox_selfcheck.moc"
