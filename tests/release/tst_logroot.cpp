// The log of a run as root whose environment still names another user's home (sudo -E): what
// that user planted there is never written through.
#include "capture.h"
#include "support/sandbox.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>

using releasetest::FdCapture;
using releasetest::isNormalLine;
using releasetest::lines;

namespace {

// The account made by initTestCase; useradd -m gives it a home of its own.
const QString kUser = QStringLiteral("vexalogother");

// QProcess::execute returns the exit code, -2 when the program cannot be started and -1 when it
// crashes.
int run(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments);
}

// lstat describes a link itself, not what it points at; a failed call leaves the zero-filled
// struct, so a missing target gives the same zeros before and after.
struct stat statOf(const QString& path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

class TestLogRoot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        vexatest::requireSandbox();
        // useradd needs root; a nonzero exit fails the whole test case.
        QCOMPARE(run("useradd", {"-m", "--", kUser}), 0);
    }

    void cleanup() { vexalog::reset(); }

    void homeOfAnotherUserNotFollowed_data()
    {
        QTest::addColumn<QString>("target"); // what the user's VeXA.log points at
        QTest::newRow("link to /etc/passwd") << "/etc/passwd";
        QTest::newRow("link to a missing file in /etc") << "/etc/vexa-planted";
    }

    void homeOfAnotherUserNotFollowed()
    {
        QFETCH(QString, target);
        const struct passwd* other = ::getpwnam(kUser.toUtf8().constData());
        QVERIFY(other);
        const QString home = QString::fromUtf8(other->pw_dir);
        // The other user plants the link in their own home.
        QCOMPARE(run("setpriv", {"--reuid=" + QString::number(other->pw_uid),
                                 "--regid=" + QString::number(other->pw_gid), "--init-groups", "--",
                                 "sh", "-c", "mkdir -p \"$1/VeXA\" && ln -sfn \"$2\" \"$1/VeXA/VeXA.log\"",
                                 "sh", home, target}),
                 0);
        QVERIFY(QFileInfo(home + "/VeXA/VeXA.log").isSymLink());
        // Existence, contents and modification time of the target are taken now, to show
        // afterwards that nothing wrote to it.
        const bool existed = QFileInfo::exists(target);
        const QByteArray before = vexatest::readFile(target);
        const struct stat beforeStat = statOf(target);

        // The data folder cannot be made: the log falls back, as under "sudo -E".
        QVERIFY(vexatest::writeFile(QStringLiteral("/opt/vexa-log-test"), QByteArray()));
        // Removes any fallback folder left by an earlier row, so the line count below starts from
        // nothing.
        QDir(QStringLiteral("/root/VeXA")).removeRecursively();
        ::setenv("HOME", home.toUtf8().constData(), 1);
        FdCapture out(1);
        // The default path lies under a regular file, so the set-up has to fall back while HOME
        // names the other user's home.
        OSRelease::Logging_and_env("/opt/vexa-log-test/VexaData/");
        VLOG_INFO("as root");
        const QByteArray console = out.finish();

        QCOMPARE(QFileInfo::exists(target), existed);
        QCOMPARE(vexatest::readFile(target), before);
        // Compared to the nanosecond, so a write that left the contents unchanged would still
        // show.
        QCOMPARE(statOf(target).st_mtim.tv_sec, beforeStat.st_mtim.tv_sec);
        QCOMPARE(statOf(target).st_mtim.tv_nsec, beforeStat.st_mtim.tv_nsec);
        QVERIFY(QFileInfo(home + "/VeXA/VeXA.log").isSymLink());

        // The fallback is expected in root's home from the password database, not in the folder
        // HOME names.
        const QString rootHome = QString::fromUtf8(::getpwuid(0)->pw_dir);
        const QString fallback = rootHome + "/VeXA/";
        QVERIFY2(console.endsWith("Файлы программы размещены по пути: " + fallback.toUtf8() + "\n"),
                 console.constData());
        const QStringList got = lines(fallback + "VeXA.log");
        // Path notice, start line and "as root": 3.
        QCOMPARE(got.size(), 3);
        QVERIFY(isNormalLine(got[2], "INFO", "as root"));
        QCOMPARE(int(statOf(fallback + "VeXA.log").st_mode & 07777), 0600);
        QCOMPARE(statOf(fallback + "VeXA.log").st_uid, uid_t(0));
    }
};

QTEST_GUILESS_MAIN(TestLogRoot)
#include "tst_logroot.moc"
