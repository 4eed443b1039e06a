// Every step run twice on a freshly installed system: the first run edits the configuration, the
// second finds it done and writes no file (no new inode, no new modification time) under the
// folders the steps write. Changes the system: sandbox only.
#include "protectsupport.h"

#include "support/sandbox.h"
#include "vexadata/maindata.h"
#include "vexafunc/library.h"
#include "vexarelease/osrelease.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace protecttest;

namespace {

// The folders the steps write; /parsecfs is the kernel's switch, set by a write on every run.
const QStringList kWritten{QStringLiteral("/etc"), QStringLiteral("/var/www"),
                           QStringLiteral("/home/secret")};

struct Stamp {
    ino_t inode;
    struct timespec mtime;
};

// Every entry under the written folders (links not followed), by path.
QMap<QString, Stamp> stamps()
{
    QMap<QString, Stamp> result;
    for (const QString &root : kWritten) {
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st = {};
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
                result.insert(path, {st.st_ino, st.st_mtim});
        }
    }
    return result;
}

// What a freshly installed system holds of the files the steps edit.
bool putFixtures()
{
    const QString site = QStringLiteral("<VirtualHost *:80>\n"
                                        "\tDocumentRoot /var/www\n"
                                        "\t<Directory /var/www/>\n"
                                        "\t\tOptions Indexes FollowSymLinks MultiViews\n"
                                        "\t\tAllowOverride None\n"
                                        "\t</Directory>\n"
                                        "</VirtualHost>\n");
    const QByteArray phpIni = "[PHP]\nengine = On\n\n[Date]\n;date.timezone =\n";
    // As installed: longer than the 188 lines below which release 1.5 appends its entries on
    // every run.
    QByteArray afick;
    for (int i = 0; i < 200; ++i)
        afick += "/usr/lib/x" + QByteArray::number(i) + " GOST\n";
    const QList<QPair<QString, QByteArray>> files = {
        {"/etc/default/grub", "# grub settings\nGRUB_DEFAULT=0\nGRUB_TIMEOUT=5\nGRUB_CMDLINE_LINUX=\"\"\n"},
        {"/etc/digsig/digsig_initramfs.conf",
         release() == 1.6 ? "DIGSIG_LOAD_KEYS=0\nDIGSIG_ENFORCE=0\n" : "DIGSIG_ELF_MODE=0\nDIGSIG_ENFORCE=0\n"},
        {"/etc/afick.conf", afick},
        {"/etc/fstab", "UUID=0a1b2c3d-1111-2222-3333-444455556666 / ext4 errors=remount-ro 0 1\n"},
        {"/etc/parsec/swap_wiper.conf", "# swap wiper\nENABLED=N\nZERO_PAGES=N\n"},
        {"/etc/pam.d/common-password", "password [success=1 default=ignore] pam_unix.so obscure sha512\n"},
        {"/etc/pam.d/common-auth", "# here are the per-package modules (the \"Primary\" block)\n"
                                   "auth [success=1 default=ignore] pam_unix.so nullok_secure\n"},
        {"/etc/pam.d/login", "auth optional pam_faildelay.so delay=3000000\n"},
        {"/etc/login.defs", "PASS_MAX_DAYS\t99999\nPASS_MIN_DAYS\t0\nPASS_WARN_AGE\t7\n"},
        {"/etc/parsec/privsock.conf", "/usr/sbin/sshd\n"},
        {"/etc/default/cups", "# cups\n"},
        {"/etc/apache2/sites-available/default", site.toUtf8()},
        {"/etc/pam.d/apache2", "@include common-auth\n"},
        {"/etc/timezone", "Asia/Omsk\n"},
        {"/etc/php5/apache2/php.ini", phpIni},
        {"/etc/php5/cli/php.ini", phpIni},
        {"/var/www/printcontrol/index.php", "<?php\n"},
        {"/etc/apache2/mods-available/php5.load", "LoadModule php5_module /usr/lib/apache2/modules/libphp5.so\n"},
        {"/etc/parsec/macdb/users/1000", "0:0:0:0\n"},
        {"/var/log/faillog", ""},
        // The installation disc: the web step installs its packages from it.
        {vexatest::standinStateFile(QStringLiteral("blkid"), QStringLiteral("devices")),
         "/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"\n"},
    };
    for (const auto &file : files) {
        removeFile(file.first + QStringLiteral(".VeXAbackup"));
        if (!putFile(file.first, file.second))
            return false;
    }
    removeFile(QStringLiteral("/etc/parsec/nochmodx"));
    return vexatest::emptyGrubDropIns() && QDir().mkpath(QStringLiteral("/parsecfs"));
}

// Runs every registered step as the step runner does; the step titles of those that failed.
QStringList runAllSteps(functest::FakeWindow &window)
{
    QStringList failed;
    vexafunc::RunValues values;
    captureConsole([&] {
        for (const vexafunc::Action *action : vexafunc::stepActions()) {
            RecordingStatusLine line;
            action->runStep({&window, &line, &values});
            if (line.statuses.value(line.statuses.size() - 1) == QStringLiteral("failure"))
                failed << action->name();
        }
    });
    return failed;
}

} // namespace

class TestSecondRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpSystem();
        // The data folder holds the default password that user creation reads.
        QVERIFY(m_data.isValid());
        OSRelease::localAppDataPath = (m_data.path() + QLatin1Char('/')).toStdString();
        OSRelease::localAppDistribPath = (m_data.path() + QStringLiteral("/install/")).toStdString();
        QVERIFY(QDir().mkpath(m_data.path() + QStringLiteral("/install")));
        vexadata::initialise();
        resetPlatform();
        QVERIFY(putFixtures());
    }

    void secondRunWritesNothing();

private:
    QTemporaryDir m_data;
};

void TestSecondRun::secondRunWritesNothing()
{
    functest::FakeWindow window;
    window.table = UserTableSnapshot({{QStringLiteral("ivan"), QStringLiteral("1")},
                                      {QStringLiteral("petr"), QStringLiteral("2")}},
                                     3, QStringLiteral("/home/secret/"), MainData::Parsec::levelNames());
    const QMap<QString, Stamp> before = stamps();
    markLog();
    const QStringList firstFailed = runAllSteps(window);
    QVERIFY2(firstFailed.isEmpty(), qPrintable(logStartingWith(QStringLiteral("ERROR")).join(QLatin1Char('\n'))));
    const QMap<QString, Stamp> afterFirst = stamps();
    // The first run did edit: each of these was rewritten.
    for (const char *path : {"/etc/default/grub", "/etc/login.defs", "/etc/pam.d/common-password",
                             "/etc/pam.d/common-auth", "/etc/apache2/sites-available/default",
                             "/etc/php5/cli/php.ini", "/etc/parsec/nochmodx"})
        QVERIFY2(afterFirst.value(path).inode != before.value(path).inode, path);

    const QStringList secondFailed = runAllSteps(window);
    QVERIFY2(secondFailed.isEmpty(), qPrintable(secondFailed.join(QLatin1Char(' '))));
    const QMap<QString, Stamp> afterSecond = stamps();
    QStringList written;
    for (auto it = afterSecond.constBegin(); it != afterSecond.constEnd(); ++it) {
        const Stamp was = afterFirst.value(it.key(), {0, {0, 0}});
        if (was.inode != it->inode || was.mtime.tv_sec != it->mtime.tv_sec ||
            was.mtime.tv_nsec != it->mtime.tv_nsec)
            written << it.key();
    }
    for (auto it = afterFirst.constBegin(); it != afterFirst.constEnd(); ++it)
        if (!afterSecond.contains(it.key()))
            written << it.key() + QStringLiteral(" (removed)");
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestSecondRun)
#include "tst_secondrun.moc"
