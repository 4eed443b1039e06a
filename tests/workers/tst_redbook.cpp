// The Red-Book routine and the check routine, run in the test's thread on fixture files inside
// the sandbox: each item byte for byte, a second run, failures, the flags, and the checks.
#include "protectsupport.h"
#include "support/sandbox.h"

#include "vexafunc/steps/protection/security.h"
#include "vexafunc/steps/redbook/redbook.h"

#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// These are the files the routine edits. Tests compare them, their ".VeXAbackup" copies and, for
// grub, limits and sysctl, a "new…" sibling written next to them.
const QString kGrub = QStringLiteral("/etc/default/grub");
const QString kLimits = QStringLiteral("/etc/security/limits.conf");
const QString kSysctl = QStringLiteral("/etc/sysctl.conf");
const QString kRc = QStringLiteral("/etc/rc.local");
const QString kAccess = QStringLiteral("/etc/security/access.conf");
const QString kLogin = QStringLiteral("/etc/pam.d/login");

// rc.local must have exactly this text after the console-access item, whatever it held before.
const QByteArray kRcText = "#!/bin/sh -e\n"
                           "chown root:astra-console /dev/pts /dev/pts/* /dev/ptmx /dev/tty*\n"
                           "chmod g+rx /dev/pts /dev/pts/* /dev/ptmx /dev/tty*\n"
                           "chmod o-rx /dev/pts /dev/pts/* /dev/ptmx /dev/tty*\n"
                           "exit 0\n";
// These lines are appended to limits.conf when absent. entryFiles builds its expected texts from
// them.
const QByteArray kLimitsAdded = "* hard core 0\n* hard fsize 50000000\n* hard nproc 1000\n";
// These settings are appended to sysctl.conf. The "kernel.sysrq=1" row expects only the part from
// "fs." on, because a key already present is not appended again.
const QByteArray kSysctlAdded = "kernel.sysrq = 0\nfs.suid_dumpable = 0\nkernel.randomize_va_space = 2\n"
                                "net.ipv4.ip_forward = 0\nnet.ipv4.conf.all.send_redirects = 0\n"
                                "net.ipv4.conf.default.send_redirects = 0\n";
const QByteArray kAccessRule = "-:ALL EXCEPT astra-console :LOCAL\n";
// This pam.d/login fixture holds the commented pam_access line that the routine is expected to
// turn into an active one.
const QByteArray kLoginText = "# The PAM configuration file for the Shadow `login' service\n"
                              "auth       optional   pam_faildelay.so  delay=3000000\n"
                              "# (Replaces /etc/login.access file)\n"
                              "# account  required       pam_access.so\n"
                              "@include common-auth\n";

// Runs a program to the end with no timeout. The result is true only for a normal exit with code
// 0. Output, stdout followed by stderr, is handed back only when out is given. A program that
// cannot start makes waitForFinished return false.
bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1))
        return false;
    if (out)
        *out = process.readAllStandardOutput() + process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void clearFlags()
{
    // Sets every Red-Book flag to false, so whatever a later run or check sets shows up on its
    // own.
    MainData::RedBook::grub = MainData::RedBook::quota = MainData::RedBook::ulimits = false;
    MainData::RedBook::syscontrol = MainData::RedBook::python_ctype = MainData::RedBook::console_access = false;
}

// The log lines written since the last run of a routine.
QString newLog()
{
    // The lines are joined with '\n' so a test can search across them with contains.
    return protecttest::logLines().join('\n');
}

// Each routine works on a copy of the flags and leaves the process-wide ones alone; the copy is
// stored as the start window's end handler stores it.
void runOn(void (*routine)(vexafunc::redbook::Flags &))
{
    // Marking the log here is what lets newLog return only this run's messages.
    protecttest::markLog();
    const vexafunc::redbook::Flags before = MainData::RedBook::flags();
    vexafunc::redbook::Flags flags = before;
    routine(flags);
    // The shared flags are compared before setFlags. A routine that wrote MainData directly
    // instead of its copy would fail here.
    QCOMPARE(MainData::RedBook::flags(), before);
    MainData::RedBook::setFlags(flags);
}

void runRoutine()
{
    runOn(vexafunc::redbook::apply);
}

void runChecks()
{
    runOn(vexafunc::redbook::check);
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    // Keeps only the permission bits. A path that stat cannot read gives 0, and no expected mode
    // is 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QStringList groupMembers(const QString &group)
{
    // /etc/group lines are name:password:gid:members with comma-separated members. Empty parts are
    // skipped, so "g:x:1:" gives an empty list, and so does a group that is missing.
    for (const QString &line : vexatest::readTextFile(QStringLiteral("/etc/group")).split('\n')) {
        const QStringList fields = line.split(':');
        if (fields.size() >= 4 && fields[0] == group)
            return fields[3].split(',', Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

// Each *_data slot supplies the rows for the slot of the same name. init runs before every row, so
// every row starts from the same fixtures.
class TestRedBook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void grub_data();
    void grub();
    void grubCheck_data();
    void grubCheck();
    void grubDropIns_data();
    void grubDropIns();
    void grubUpdateExitStatus_data();
    void grubUpdateExitStatus();
    void entryFiles_data();
    void entryFiles();
    void missingFilesChangeNothing();
    void quota_data();
    void quota();
    void permissions();
    void permissionsWithEnglishMessages();
    void consoleAccess();
    void consoleAccessWithoutAdminMembers_data();
    void consoleAccessWithoutAdminMembers();
    void consoleAccessOddGroupFile();
    void rcLocal_data();
    void rcLocal();
    void writtenRcLocalRunsUnderDash();
    void loginVariants_data();
    void loginVariants();
    void secondRunKeepsBackups();
    void checkRoutine();

private:
    void writeFixtures();
    // This is the quota .deb path that dpkg -i is expected to receive.
    QString m_quotaPackage;
    // m_group and m_gshadow keep the group files as they were right after initTestCase added the
    // users. writeFixtures writes them back, so membership changes from one test do not carry over
    // into the next.
    QByteArray m_group;
    QByteArray m_gshadow;
};

void TestRedBook::initTestCase()
{
    protecttest::setUpSystem();
    OSRelease::localAppDistribPath = "/opt/VeXA/";
    // Built from the distribution prefix set just above and the sandbox release.
    m_quotaPackage = QStringLiteral("/opt/VeXA/") + vexatest::sandboxRelease() +
                     QStringLiteral("/packages/quota_4.00-4+deb7u1_amd64.deb");
    for (const char *state : {"/sys/digsig/enforce", "/sys/digsig/elf_mode"})
        QVERIFY(vexatest::writeFile(QString::fromLatin1(state), "0\n"));
    // Two administrators; "adm" and "admin" are look-alikes of each other.
    QVERIFY(run("groupadd", {"--", "astra-admin"}));
    // useradd -M creates no home directory. -G puts both users into astra-admin, whose members the
    // console-access item copies into astra-console, as consoleAccess expects.
    for (const char *user : {"i.ivanov", "admin"})
        QVERIFY(run("useradd", {"-M", "-G", "astra-admin", "--", QString::fromLatin1(user)}));
    // The snapshot is taken after the users exist, so every later restore keeps them.
    m_group = vexatest::readFile(QStringLiteral("/etc/group"));
    m_gshadow = vexatest::readFile(QStringLiteral("/etc/gshadow"));
    QVERIFY(!m_group.isEmpty());
}

void TestRedBook::writeFixtures()
{
    // GRUB_TIMEOUT=5 gives the grub item a value to rewrite.
    QVERIFY(vexatest::writeFile(kGrub, "GRUB_DEFAULT=0\nGRUB_TIMEOUT=5\nGRUB_CMDLINE_LINUX=\"quiet\"\n", 0644));
    QVERIFY(vexatest::emptyGrubDropIns());
    QVERIFY(vexatest::writeFile(kLimits, "# /etc/security/limits.conf\n#*  soft core 0\n", 0644));
    QVERIFY(vexatest::writeFile(kSysctl, "# sysctl\nkernel.sysrq=0\n", 0644));
    QVERIFY(vexatest::writeFile(kRc, "#!/bin/sh -e\n# rc.local\nexit 0\n", 0755));
    QVERIFY(vexatest::writeFile(kAccess, "# access.conf\n+:root:LOCAL\n", 0644));
    QVERIFY(vexatest::writeFile(kLogin, kLoginText, 0644));
    // Only the file's presence matters here. The "package missing" row removes it.
    QVERIFY(vexatest::writeFile(m_quotaPackage, "deb"));
    // An empty dpkg status means quota counts as not installed.
    QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status")), ""));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/group"), m_group));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/gshadow"), m_gshadow));
}

void TestRedBook::init()
{
    vexatest::resetStandins();
    clearFlags();
    // Old backups are removed, so a test sees only the backups made during that test.
    for (const QString &path : {kGrub, kLimits, kSysctl, kRc, kAccess, kLogin, QStringLiteral("/etc/group")}) {
        QFile::remove(path + QStringLiteral(".VeXAbackup"));
    }
    // Only the stdout row of grubUpdateExitStatus writes this marker. Removing it here keeps that
    // row from affecting later tests.
    QFile::remove(vexatest::standinStateFile(QStringLiteral("update-grub"), QStringLiteral("progress-on-stdout")));
    // The "new…" siblings and statoverride are cleared, so tests can tell whether the routine
    // writes them (or, for newrc.local, that it does not).
    for (const char *sibling : {"/etc/default/newgrub", "/etc/security/newlimits.conf", "/etc/newsysctl.conf",
                                "/etc/newrc.local", "/var/lib/dpkg/statoverride"})
        QFile::remove(QString::fromLatin1(sibling));
    writeFixtures();
}

// Each row gives the file before, the expected file after, and the reason logged when the shell
// would not read GRUB_TIMEOUT as 0. Only real assignments are rewritten: comments, look-alike keys
// and other settings on the same line stay as they are.
void TestRedBook::grub_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("why"); // why the shell does not read GRUB_TIMEOUT 0 from `after`; empty: it does

    QTest::newRow("value 5") << QByteArray("GRUB_DEFAULT=0\nGRUB_TIMEOUT=5\nGRUB_CMDLINE_LINUX=\"quiet\"\n")
                             << QByteArray("GRUB_DEFAULT=0\nGRUB_TIMEOUT=0\nGRUB_CMDLINE_LINUX=\"quiet\"\n") << QString();
    QTest::newRow("comment and look-alike key")
        << QByteArray("#GRUB_TIMEOUT=3\nGRUB_TIMEOUT_STYLE=hidden\nGRUB_TIMEOUT=5\n")
        << QByteArray("#GRUB_TIMEOUT=3\nGRUB_TIMEOUT_STYLE=hidden\nGRUB_TIMEOUT=0\n") << QString();
    QTest::newRow("CR LF, no final line break")
        << QByteArray("GRUB_DEFAULT=0\r\nGRUB_TIMEOUT=5") << QByteArray("GRUB_DEFAULT=0\r\nGRUB_TIMEOUT=0") << QString();
    // The value is rewritten, but the CR left before the LF makes the sourced value "0\r", so the
    // item logs this reason and the flag stays false.
    QTest::newRow("CR LF after the value")
        << QByteArray("GRUB_TIMEOUT=5\r\nGRUB_DEFAULT=0\r\n") << QByteArray("GRUB_TIMEOUT=0\r\nGRUB_DEFAULT=0\r\n")
        << QStringLiteral("строка 1: sh читает GRUB_TIMEOUT как \"0\\r\" (конец строки CR LF)");
    QTest::newRow("after export") << QByteArray("export GRUB_TIMEOUT=5\n") << QByteArray("export GRUB_TIMEOUT=0\n")
                                  << QString();
    QTest::newRow("zero, then an indented export of 5")
        << QByteArray("GRUB_TIMEOUT=0\n  export  GRUB_TIMEOUT=5\n") << QByteArray("GRUB_TIMEOUT=0\n  export  GRUB_TIMEOUT=0\n")
        << QString();
    QTest::newRow("other settings on the line stay")
        << QByteArray("GRUB_TIMEOUT=5; GRUB_DEFAULT=2\nexport GRUB_TIMEOUT=5 GRUB_DEFAULT=2\nGRUB_DEFAULT=0 GRUB_TIMEOUT=5 # menu\n")
        << QByteArray("GRUB_TIMEOUT=0; GRUB_DEFAULT=2\nexport GRUB_TIMEOUT=0 GRUB_DEFAULT=2\nGRUB_DEFAULT=0 GRUB_TIMEOUT=0 # menu\n")
        << QString();
    // With no assignment the file stays the same, yet it is still backed up and update-grub still
    // runs.
    QTest::newRow("no timeout line") << QByteArray("GRUB_DEFAULT=0\n") << QByteArray("GRUB_DEFAULT=0\n")
                                     << QStringLiteral("в файле нет присваивания GRUB_TIMEOUT");
    QTest::newRow("only a commented zero")
        << QByteArray("#GRUB_TIMEOUT=0\n") << QByteArray("#GRUB_TIMEOUT=0\n")
        << QStringLiteral("в файле нет присваивания GRUB_TIMEOUT");
}

void TestRedBook::grub()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, why);
    // An empty reason means the rewritten file reads as 0.
    const bool zero = why.isEmpty();

    // The unusual mode 0640 shows that the rewrite keeps the file's permissions.
    QVERIFY(vexatest::writeFile(kGrub, before, 0640));
    runRoutine();
    QCOMPARE(vexatest::readFile(kGrub), after);
    QCOMPARE(modeOf(kGrub), mode_t(0640));
    QCOMPARE(vexatest::readFile(kGrub + QStringLiteral(".VeXAbackup")), before);
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/default/newgrub")), after);
    // update-grub runs exactly once, even in rows where the value does not end up 0.
    QCOMPARE(vexatest::journalCalls(QStringLiteral("update-grub")).size(), 1);
    const QString log = newLog();
    if (zero)
        QVERIFY(log.contains(QStringLiteral("Grub-update (Red-Book)... Успешно.")));
    else
        QVERIFY2(log.contains(QStringLiteral("ОШИБКА!: Grub-update (Red-Book)/etc/default/grub: ") + why), qPrintable(log));
    // The item and the check both say what the shell reads.
    QCOMPARE(functest::sourcedValue(kGrub, QStringLiteral("GRUB_TIMEOUT")) == QLatin1String("0"), zero);
    QCOMPARE(MainData::RedBook::grub, zero);
    // The flag is inverted so the check has to work it out itself. For "value 5", the item sets
    // true, this line sets false, and the check must set true again.
    MainData::RedBook::grub = !zero;
    runChecks();
    QCOMPARE(MainData::RedBook::grub, zero);
}

void TestRedBook::grubCheck_data()
{
    // The flag may be true only for exactly "0", so "05", "0 ", "0\r" and an empty value all count
    // as not zero.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("timeout"); // what the shell reads from `text`

    QTest::newRow("zero") << QByteArray("GRUB_DEFAULT=0\nGRUB_TIMEOUT=0\n") << "0";
    QTest::newRow("quoted zero with a comment") << QByteArray("GRUB_TIMEOUT=\"0\"  # no menu\n") << "0";
    QTest::newRow("single-quoted zero on the last line") << QByteArray("GRUB_DEFAULT=0\r\nGRUB_TIMEOUT='0'") << "0";
    QTest::newRow("zero with CR LF: the CR is part of the value") << QByteArray("GRUB_TIMEOUT=0\r\n") << "0\r";
    QTest::newRow("escaped zero") << QByteArray("GRUB_TIMEOUT=\\0\n") << "0";
    QTest::newRow("five after export") << QByteArray("export GRUB_TIMEOUT=5\n") << "5";
    QTest::newRow("zero after blanks and export") << QByteArray("GRUB_TIMEOUT=5\n\texport  GRUB_TIMEOUT=0\n") << "0";
    QTest::newRow("zero, then five") << QByteArray("GRUB_TIMEOUT=0\nGRUB_DEFAULT=0\nGRUB_TIMEOUT=5\n") << "5";
    QTest::newRow("a commented zero") << QByteArray("#GRUB_TIMEOUT=0\nGRUB_TIMEOUT=5\n") << "5";
    QTest::newRow("only a commented zero") << QByteArray("# GRUB_TIMEOUT=0\n") << "";
    QTest::newRow("zero of another key") << QByteArray("MY_GRUB_TIMEOUT=0\nGRUB_TIMEOUT_STYLE=0\n") << "";
    QTest::newRow("digits after the zero") << QByteArray("GRUB_TIMEOUT=05\n") << "05";
    QTest::newRow("zero and more in quotes") << QByteArray("GRUB_TIMEOUT=\"0 \"\n") << "0 ";
    QTest::newRow("empty value") << QByteArray("GRUB_TIMEOUT=\n") << "";
    QTest::newRow("zero, then three after ;")
        << QByteArray("GRUB_TIMEOUT=0\nGRUB_TIMEOUT_STYLE=countdown; GRUB_TIMEOUT=3\n") << "3";
    QTest::newRow("zero, then five after another assignment")
        << QByteArray("GRUB_TIMEOUT=0\nGRUB_DEFAULT=0 GRUB_TIMEOUT=5\n") << "5";
    QTest::newRow("zero exported with another") << QByteArray("export GRUB_TIMEOUT=0 GRUB_DEFAULT=2\n") << "0";
    // A prefix assignment before a command applies to that command only, so the earlier 0 still
    // stands.
    QTest::newRow("five only for one command") << QByteArray("GRUB_TIMEOUT=0\nGRUB_TIMEOUT=5 true\n") << "0";
    QTest::newRow("zero, then five after a continuation")
        << QByteArray("GRUB_TIMEOUT=0\nGRUB_DEFAULT=1 \\\nGRUB_TIMEOUT=5\n") << "5";
    QTest::newRow("zero, then five in a name with a continuation")
        << QByteArray("GRUB_TIMEOUT=0\nGRUB_TIME\\\nOUT=5\n") << "5";
    // The NUL byte sits inside a comment. The later assignment must still be read.
    QTest::newRow("zero, a NUL byte in a comment, then five")
        << QByteArray("GRUB_TIMEOUT=0\n# a") + '\0' + QByteArray("b\nGRUB_TIMEOUT=5\n") << "5";
}

// The check reads the file as the shell that sources it does; it never changes it.
void TestRedBook::grubCheck()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, timeout);

    QVERIFY(vexatest::writeFile(kGrub, text, 0644));
    QCOMPARE(functest::sourcedValue(kGrub, QStringLiteral("GRUB_TIMEOUT")), timeout);
    // Both starting values are tried, so a check that just kept the old flag would fail one of
    // them.
    for (const bool before : {false, true}) {
        MainData::RedBook::grub = before;
        runChecks();
        QCOMPARE(MainData::RedBook::grub, timeout == QLatin1String("0"));
    }
    QCOMPARE(vexatest::readFile(kGrub), text);
}

void TestRedBook::grubDropIns_data()
{
    QTest::addColumn<QByteArray>("grub");
    QTest::addColumn<QByteArray>("dropIn"); // /etc/default/grub.d/50-local.cfg; "<fifo>": a named pipe there
    // The "<fifo>" row has no file text. A named pipe is made in its place.
    QTest::addColumn<QString>("why");       // the reading's reason, which the item logs; empty: 0

    const QString dropIn = QStringLiteral("/etc/default/grub.d/50-local.cfg");
    // Drop-ins are read after the main file, so 0 followed by 5 gives 5, and the reason names the
    // drop-in.
    QTest::newRow("zero, then five in a drop-in")
        << QByteArray("GRUB_TIMEOUT=0\n") << QByteArray("GRUB_TIMEOUT=5\n")
        << dropIn + QStringLiteral(": строка 1: sh читает GRUB_TIMEOUT как \"5\"");
    QTest::newRow("five, then zero in a drop-in")
        << QByteArray("GRUB_TIMEOUT=5\n") << QByteArray("export GRUB_TIMEOUT=0\n") << QString();
    QTest::newRow("zero, then a named pipe") << QByteArray("GRUB_TIMEOUT=0\n") << QByteArray("<fifo>")
                                             << QStringLiteral("не удалось открыть файл ") + dropIn;
}

// The check and the item read the drop-ins after the file, as update-grub does; they never change
// them. A named pipe is refused at once (update-grub itself would wait on it: the item is not run).
void TestRedBook::grubDropIns()
{
    QFETCH(QByteArray, grub);
    QFETCH(QByteArray, dropIn);
    QFETCH(QString, why);
    const QString path = QStringLiteral("/etc/default/grub.d/50-local.cfg");
    const bool fifo = dropIn == "<fifo>";
    QVERIFY(vexatest::writeFile(kGrub, grub, 0644));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else
        QVERIFY(vexatest::writeFile(path, dropIn, 0644));

    for (const bool before : {false, true}) {
        MainData::RedBook::grub = before;
        runChecks();
        QCOMPARE(MainData::RedBook::grub, why.isEmpty());
    }
    const vexafunc::GrubTimeout timeout = vexafunc::grubTimeout(vexafunc::grubFiles());
    // The reason only has to begin with the row's text. Whatever follows it is not checked.
    QVERIFY2(why.isEmpty() ? timeout.zero : timeout.reason.startsWith(why), qPrintable(timeout.reason));
    if (fifo)
        return;
    // updateGrubTimeout gives the value update-grub itself reads, and it must agree with the row.
    QCOMPARE(functest::updateGrubTimeout() == QLatin1String("0"), why.isEmpty());

    MainData::RedBook::grub = false;
    runRoutine();
    QCOMPARE(MainData::RedBook::grub, why.isEmpty());
    const QString log = newLog();
    if (why.isEmpty())
        QVERIFY2(log.contains(QStringLiteral("Grub-update (Red-Book)... Успешно.")), qPrintable(log));
    else
        QVERIFY2(log.contains(QStringLiteral("ОШИБКА!: Grub-update (Red-Book)") + why), qPrintable(log));
    QCOMPARE(vexatest::readFile(path), dropIn);
    // Afterwards the directory holds only the drop-in: the item leaves no backup or temporary file
    // there.
    QCOMPARE(QDir(QStringLiteral("/etc/default/grub.d")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                                   QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("50-local.cfg")});
}

void TestRedBook::grubUpdateExitStatus_data()
{
    // Non-empty values are handed to setFailure in the "stderr:TEXT" or "exit:CODE:TEXT" form. The
    // rows show that the exit status alone decides the flag: exit 0 succeeds whatever is printed,
    // and exit 1 fails even with a progress line.
    QTest::addColumn<QString>("failure");   // empty: the progress goes to stdout
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("logged");
    QTest::newRow("English done") << "stderr:Generating grub configuration file ... done" << true
                                  << "Grub-update (Red-Book)... Успешно.";
    QTest::newRow("progress on stdout") << "" << true << "Grub-update (Red-Book)... Успешно.";
    QTest::newRow("silent") << "exit:0:" << true << "Grub-update (Red-Book)... Успешно.";
    QTest::newRow("failing update-grub") << "exit:1:update-grub: ошибка" << false
                                         << "ОШИБКА!: Grub-update (Red-Book)update-grub: ошибка";
    QTest::newRow("failing with Russian progress") << "exit:1:Generating grub configuration file ... завершено" << false
                                                   << "ОШИБКА!: Grub-update (Red-Book)Generating grub";
}

void TestRedBook::grubUpdateExitStatus()
{
    QFETCH(QString, failure);
    QFETCH(bool, flag);
    QFETCH(QString, logged);
    if (failure.isEmpty())
        QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("update-grub"), QStringLiteral("progress-on-stdout")), ""));
    else
        vexatest::setFailure(QStringLiteral("update-grub"), failure);
    runRoutine();
    QCOMPARE(MainData::RedBook::grub, flag);
    QVERIFY2(newLog().contains(logged), qPrintable(newLog()));
    // The file itself was changed either way.
    QVERIFY(vexatest::readFile(kGrub).contains("GRUB_TIMEOUT=0\n"));
    // The timeout replacement is logged as a separate step, apart from the update-grub result.
    QVERIFY(newLog().contains(QStringLiteral("Выполнено!: Замена GRUB-Timeout (Red-Book)")));
}

// Missing lines are appended, and lines already present are kept even when weaker. The flag is
// false whenever a kept value is weaker than the required one.
void TestRedBook::entryFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("flag");

    QTest::newRow("limits: comments only") << kLimits << QByteArray("# limits\n") << QByteArray("# limits\n") + kLimitsAdded << true;
    // The missing final line break is added before anything is appended.
    QTest::newRow("limits: no final line break") << kLimits << QByteArray("# limits") << QByteArray("# limits\n") + kLimitsAdded << true;
    // Appended lines get CR LF like the rest of the file, and the existing "* hard core 0" is not
    // added again.
    QTest::newRow("limits: CR LF") << kLimits << QByteArray("# limits\r\n* hard core 0\r\n")
                                   << QByteArray("# limits\r\n* hard core 0\r\n* hard fsize 50000000\r\n* hard nproc 1000\r\n") << true;
    QTest::newRow("limits: weaker value stays")
        << kLimits << QByteArray("#\n* hard core 100\n")
        << QByteArray("#\n* hard core 100\n* hard fsize 50000000\n* hard nproc 1000\n") << false;
    QTest::newRow("limits: tabbed columns") << kLimits << QByteArray("#\n*\thard\tcore\t0\n")
                                            << QByteArray("#\n*\thard\tcore\t0\n") + kLimitsAdded << true;
    QTest::newRow("limits: tabbed weaker value") << kLimits << QByteArray("#\n*\thard\tcore\t7\n")
                                                 << QByteArray("#\n*\thard\tcore\t7\n") + kLimitsAdded << false;
    QTest::newRow("limits: entry on the first line") << kLimits << QByteArray("* hard core 0\n")
                                                     << QByteArray("* hard core 0\n") + kLimitsAdded << true;
    QTest::newRow("sysctl: none set") << kSysctl << QByteArray("# sysctl\n") << QByteArray("# sysctl\n") + kSysctlAdded << true;
    // "kernel.sysrq=1" with no blanks counts as present. Only the lines from "fs." on are
    // appended, and the weaker value turns the flag off.
    QTest::newRow("sysctl: bare = with a weaker value")
        << kSysctl << QByteArray("#\nkernel.sysrq=1\n")
        << QByteArray("#\nkernel.sysrq=1\n") + kSysctlAdded.mid(kSysctlAdded.indexOf("fs.")) << false;
    // With a blank only before "=", the whole block is appended and the flag stays true.
    QTest::newRow("sysctl: blank before = only")
        << kSysctl << QByteArray("#\nkernel.sysrq =0\n") << QByteArray("#\nkernel.sysrq =0\n") + kSysctlAdded << true;
}

void TestRedBook::entryFiles()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, flag);

    // The odd mode 0604 shows that the rewrite keeps the file's permissions.
    QVERIFY(vexatest::writeFile(path, before, 0604));
    runRoutine();
    QCOMPARE(vexatest::readFile(path), after);
    QCOMPARE(modeOf(path), mode_t(0604));
    QCOMPARE(vexatest::readFile(path + QStringLiteral(".VeXAbackup")), before);
    const QString sibling = path == kLimits ? QStringLiteral("/etc/security/newlimits.conf") : QStringLiteral("/etc/newsysctl.conf");
    QCOMPARE(vexatest::readFile(sibling), after);
    QCOMPARE(path == kLimits ? MainData::RedBook::ulimits : MainData::RedBook::syscontrol, flag);
    // A weaker value that is kept shows up as a warning naming the file.
    if (!flag)
        QVERIFY(newLog().contains(QStringLiteral("ВНИМАНИЕ! ") + path));

    // A second run appends nothing more.
    runRoutine();
    QCOMPARE(vexatest::readFile(path), after);
    // The backup still holds the first original text, not the output of the first run.
    QCOMPARE(vexatest::readFile(path + QStringLiteral(".VeXAbackup")), before);
}

void TestRedBook::missingFilesChangeNothing()
{
    for (const QString &path : {kGrub, kLimits, kSysctl, kAccess})
        QVERIFY(QFile::remove(path));
    runRoutine();
    for (const QString &path : {kGrub, kLimits, kSysctl, kAccess}) {
        // A missing file is neither created nor backed up.
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(!QFileInfo::exists(path + QStringLiteral(".VeXAbackup")), qPrintable(path));
    }
    QVERIFY(!MainData::RedBook::grub && !MainData::RedBook::ulimits && !MainData::RedBook::syscontrol);
    QVERIFY(!MainData::RedBook::console_access);
    // Without a grub file, update-grub is never called.
    QVERIFY(vexatest::journalCalls(QStringLiteral("update-grub")).isEmpty());
    const QString log = newLog();
    // Each item logs its own error about the missing file.
    for (const char *title : {"ОШИБКА!: Замена GRUB-Timeout (Red-Book): ", "ОШИБКА!: Настройка ulimits (Red-Book): ",
                              "ОШИБКА!: Настройка syscontrol (Red-Book): ", "ОШИБКА!: Конфигурация access.conf (Red-Book): "})
        QVERIFY2(log.contains(QString::fromUtf8(title)), title);
}

void TestRedBook::quota_data()
{
    // installed means quota is listed in the dpkg status; package means the .deb exists; installs
    // means dpkg -i is expected; flag is the expected quota flag.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("package");
    QTest::addColumn<QString>("dpkgFailure");
    QTest::addColumn<bool>("installs");
    QTest::addColumn<bool>("flag");

    QTest::newRow("installed") << true << true << "" << false << true;
    QTest::newRow("installed now") << false << true << "" << true << true;
    // dpkg is still called when the .deb is missing, and the flag stays off.
    QTest::newRow("package missing") << false << false << "" << true << false;
    QTest::newRow("dpkg reports an error only") << false << true << "stderr:dpkg: error" << true << false;
    // dpkg exits 0, yet quota is still missing afterwards, so the flag stays off: the result
    // follows the package state, not the exit code.
    QTest::newRow("dpkg warns, quota still missing") << false << true << "exit:0:" << true << false;
}

void TestRedBook::quota()
{
    QFETCH(bool, installed);
    QFETCH(bool, package);
    QFETCH(QString, dpkgFailure);
    QFETCH(bool, installs);
    QFETCH(bool, flag);

    QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status")),
                                installed ? "ii quota 4.00-4 amd64 disk quota\n" : ""));
    if (!package)
        QVERIFY(QFile::remove(m_quotaPackage));
    if (!dpkgFailure.isEmpty())
        vexatest::setFailure(QStringLiteral("dpkg"), dpkgFailure, QStringLiteral("-i"));
    runRoutine();
    const QList<QStringList> dpkg = vexatest::journalCalls(QStringLiteral("dpkg"));
    QCOMPARE(!dpkg.isEmpty(), installs);
    if (installs)
        QCOMPARE(dpkg.first(), (QStringList{"dpkg", "-i", m_quotaPackage}));
    QCOMPARE(MainData::RedBook::quota, flag);
    const QString log = newLog();
    // The "not installed" notice is logged exactly when dpkg is called.
    QCOMPARE(log.contains(QStringLiteral("Пакет quota не установлен,")), installs);
    if (installs && !flag)
        QVERIFY(log.contains(QStringLiteral("ОШИБКА!: Установка пакета quota (Red-Book): ")));
}

void TestRedBook::permissions()
{
    // Fake libraries start at 0644. Each must end at 0640 with a statoverride entry, set through
    // sudo.
    const QString python = QStringLiteral("/usr/lib/python3.99/lib-dynload/_ctypes.so");
    const QString plugin = QStringLiteral("/usr/lib/vlc-test/lua/liblua_plugin.so");
    QVERIFY(vexatest::writeFile(python, "elf", 0644));
    QVERIFY(vexatest::writeFile(plugin, "elf", 0644));
    runRoutine();
    QVERIFY(MainData::RedBook::python_ctype);
    QCOMPARE(modeOf(python), mode_t(0640));
    QCOMPARE(modeOf(plugin), mode_t(0640));
    const QString overrides = vexatest::readTextFile(QStringLiteral("/var/lib/dpkg/statoverride"));
    QVERIFY(overrides.contains(QStringLiteral("root root 640 ") + python));
    QVERIFY(overrides.contains(QStringLiteral("root root 640 ") + plugin));
    QVERIFY(!vexatest::journalCalls(QStringLiteral("sudo")).isEmpty());
    QString log = newLog();
    QVERIFY(log.contains(QStringLiteral("Обработка Python_ctype (Red-Book)... Успешно.")));
    QVERIFY(log.contains(QStringLiteral("Обработка расширений VLS macros (Red-Book)... Успешно.")));

    // Second run: every override exists already.
    clearFlags();
    // With the overrides already in place, both items log the repeat wording instead.
    runRoutine();
    QVERIFY(MainData::RedBook::python_ctype);
    log = newLog();
    QVERIFY(log.contains(QStringLiteral("Повторная обработка Python_ctype (Red-Book)... Успешно.")));
    QVERIFY(log.contains(QStringLiteral("Повторная обработка VLC (Red-Book)... Успешно.")));

    // A failing item keeps the flag off, whatever the other did.
    clearFlags();
    // Without statoverride the items have to call sudo again, and this time sudo fails.
    QFile::remove(QStringLiteral("/var/lib/dpkg/statoverride"));
    vexatest::setFailure(QStringLiteral("sudo"), QStringLiteral("exit:1:sudo: отказано"));
    runRoutine();
    QVERIFY(!MainData::RedBook::python_ctype);
    QVERIFY(newLog().contains(QStringLiteral("ОШИБКА!: Обработка Python_ctype (Red-Book)sudo: отказано")));
    // init does not remove these files, so the test removes them itself.
    QFile::remove(python);
    QFile::remove(plugin);
}

void TestRedBook::permissionsWithEnglishMessages()
{
    const QString python = QStringLiteral("/usr/lib/python3.99/lib-dynload/_ctypes.so");
    QVERIFY(vexatest::writeFile(python, "elf", 0644));
    // An override for the same file exists before the run, and dpkg-statoverride is set to answer
    // in English. The error is logged and the flag stays off.
    QVERIFY(vexatest::writeFile(QStringLiteral("/var/lib/dpkg/statoverride"), QStringLiteral("root root 640 ") + python + QStringLiteral("\n")));
    QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("dpkg-statoverride"), QStringLiteral("english")), ""));
    runRoutine();
    QVERIFY(!MainData::RedBook::python_ctype);
    QVERIFY(newLog().contains(
        QStringLiteral("ОШИБКА!: Обработка Python_ctype (Red-Book)dpkg-statoverride: error: an override for '") + python));
    QFile::remove(python);
}

void TestRedBook::consoleAccess()
{
    // The fixtures are enough for this run: rc.local is replaced whole, the rule is appended to
    // access.conf, the pam_access line is activated with single spaces, and both astra-admin
    // members join astra-console.
    runRoutine();
    QCOMPARE(vexatest::readFile(kRc), kRcText);
    QCOMPARE(modeOf(kRc), mode_t(0755));
    QCOMPARE(vexatest::readFile(kRc + QStringLiteral(".VeXAbackup")), QByteArray("#!/bin/sh -e\n# rc.local\nexit 0\n"));
    // rc.local is written in place, with no newrc.local sibling.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/newrc.local")));
    QCOMPARE(vexatest::readFile(kAccess), QByteArray("# access.conf\n+:root:LOCAL\n") + kAccessRule);
    QByteArray login = kLoginText;
    login.replace("# account  required       pam_access.so\n", "account required pam_access.so\n");
    QCOMPARE(vexatest::readFile(kLogin), login);
    QStringList members = groupMembers(QStringLiteral("astra-console"));
    members.sort();
    QCOMPARE(members, (QStringList{"admin", "i.ivanov"}));
    QVERIFY(vexatest::readTextFile(QStringLiteral("/etc/group")).contains(QStringLiteral("astra-console:x:333:")));
    QVERIFY(MainData::RedBook::console_access);
}

void TestRedBook::consoleAccessWithoutAdminMembers_data()
{
    QTest::addColumn<bool>("adminGroup");
    QTest::newRow("no astra-admin") << false;
    QTest::newRow("astra-admin without members") << true;
}

void TestRedBook::consoleAccessWithoutAdminMembers()
{
    QFETCH(bool, adminGroup);
    QString group = QString::fromUtf8(m_group);
    QStringList lines = group.split('\n');
    // The first row drops the astra-admin line; the second keeps it but cuts everything after its
    // last ':', so it has no members.
    for (QString &line : lines)
        if (line.startsWith(QLatin1String("astra-admin:")))
            line = adminGroup ? line.left(line.lastIndexOf(':') + 1) : QString();
    // Lines that were dropped are now empty strings and are removed here.
    lines.removeAll(QString());
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/group"), lines.join('\n') + QStringLiteral("\n")));
    runRoutine();
    // Nobody is locked out: access.conf and pam.d/login stay as they were.
    QCOMPARE(vexatest::readFile(kAccess), QByteArray("# access.conf\n+:root:LOCAL\n"));
    QCOMPARE(vexatest::readFile(kLogin), kLoginText);
    QVERIFY(!MainData::RedBook::console_access);
    const QString log = newLog();
    QVERIFY(log.contains(QStringLiteral("ОШИБКА!: Конфигурация access.conf (Red-Book): в группе astra-console нет ни одного пользователя")));
    QVERIFY(log.contains(QStringLiteral("ОШИБКА!: Конфигурация pam.d/login (Red-Book): в группе astra-console нет ни одного пользователя")));
}

void TestRedBook::consoleAccessOddGroupFile()
{
    // "old-astra-admin" first, astra-console only as a member elsewhere, a name with "(" and a
    // name inside another one: only exact names count, and each is quoted.
    QString group = QString::fromUtf8(m_group);
    // Replaces astra-admin's members with i.ivanov, x(y and adm, keeping its password and gid
    // fields.
    group.replace(QRegularExpression(QStringLiteral("\nastra-admin:([^:]*):([^:]*):[^\n]*")),
                  QStringLiteral("\nastra-admin:\\1:\\2:i.ivanov,x(y,adm"));
    // Put at the front, so a look-alike group comes first and astra-console appears only as a
    // member of video2.
    group = QStringLiteral("old-astra-admin:x:4000:root\nvideo2:x:4001:astra-console\n") + group;
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/group"), group));
    runRoutine();
    QStringList members = groupMembers(QStringLiteral("astra-console"));
    members.sort();
    // "x(y" is no account, so usermod stops there.
    QCOMPARE(members, QStringList{QStringLiteral("i.ivanov")});
    const QString log = newLog();
    // The name is single-quoted in the command, so "(" reaches usermod as text and the failure is
    // logged for that user.
    QVERIFY(log.contains(QStringLiteral("ОШИБКА!: Добавление пользователей в astra-console: ОШИБКА! bash: команда \"usermod -aG astra-console -- 'x(y'\"")));
    QVERIFY(!MainData::RedBook::console_access);
    // The group was created although its name stood in another group's members.
    QVERIFY(vexatest::readTextFile(QStringLiteral("/etc/group")).contains(QStringLiteral("\nastra-console:x:333:")));
}

void TestRedBook::rcLocal_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("missing, no backup") << false;
    QTest::newRow("missing, with backup") << true;
}

void TestRedBook::rcLocal()
{
    QFETCH(bool, backup);
    // rc.local is removed first. The routine must create it with 0755 and root ownership, leave an
    // existing backup untouched, and make none when there was none.
    QVERIFY(QFile::remove(kRc));
    if (backup)
        QVERIFY(vexatest::writeFile(kRc + QStringLiteral(".VeXAbackup"), "old\n"));
    runRoutine();
    QCOMPARE(vexatest::readFile(kRc), kRcText);
    QCOMPARE(modeOf(kRc), mode_t(0755));
    QCOMPARE(QFileInfo(kRc).ownerId(), 0u);
    QCOMPARE(QFileInfo(kRc).groupId(), 0u);
    QCOMPARE(vexatest::fileExists(kRc + QStringLiteral(".VeXAbackup")), backup);
    if (backup)
        QCOMPARE(vexatest::readFile(kRc + QStringLiteral(".VeXAbackup")), QByteArray("old\n"));
    QVERIFY(MainData::RedBook::console_access);
}

void TestRedBook::writtenRcLocalRunsUnderDash()
{
    runRoutine();
    // /dev is the host's: chown and chmod only record their arguments.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString record = bin.filePath(QStringLiteral("calls"));
    for (const char *tool : {"chown", "chmod"})
        QVERIFY(vexatest::writeFile(bin.filePath(QString::fromLatin1(tool)),
                                    QStringLiteral("#!/bin/sh\necho \"${0##*/} $1 $#\" >> '") + record + QStringLiteral("'\n"), 0755));
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The temporary directory comes first on PATH, so the fakes take the place of the real tools.
    env.insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("/bin/dash"), {kRc});
    QVERIFY(shell.waitForFinished(-1));
    QCOMPARE(shell.exitCode(), 0);
    const QStringList calls = vexatest::readTextFile(record).split('\n', Qt::SkipEmptyParts);
    // Exactly three records, in script order: one per chown or chmod line, and the script exits
    // with 0.
    QCOMPARE(calls.size(), 3);
    QVERIFY(calls[0].startsWith(QStringLiteral("chown root:astra-console ")));
    QVERIFY(calls[1].startsWith(QStringLiteral("chmod g+rx ")));
    QVERIFY(calls[2].startsWith(QStringLiteral("chmod o-rx ")));
}

void TestRedBook::loginVariants_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("flag");

    // An active pam_access line, options included, is left as it is.
    QTest::newRow("active line with options stays")
        << QByteArray("account  required  pam_access.so accessfile=/etc/security/access.conf\n")
        << QByteArray("account  required  pam_access.so accessfile=/etc/security/access.conf\n") << true;
    // When only the marker comment is there, the active line is inserted right after it.
    QTest::newRow("only the comment")
        << QByteArray("# (Replaces /etc/login.access file)\n@include common-auth\n")
        << QByteArray("# (Replaces /etc/login.access file)\naccount required pam_access.so\n@include common-auth\n") << true;
    // A commented line with options becomes the bare active line, and its options are dropped.
    QTest::newRow("commented line with options")
        << QByteArray("#account required pam_access.so listsep=,\n")
        << QByteArray("account required pam_access.so\n") << true;
    // With neither the line nor the marker, nothing is added and the flag stays off.
    QTest::newRow("neither") << QByteArray("# nothing\n@include common-auth\n") << QByteArray("# nothing\n@include common-auth\n") << false;
    // The inserted line takes the file's CR LF ending.
    QTest::newRow("CR LF comment") << QByteArray("# (Replaces /etc/login.access file)\r\n")
                                   << QByteArray("# (Replaces /etc/login.access file)\r\naccount required pam_access.so\r\n") << true;
}

void TestRedBook::loginVariants()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, flag);

    QVERIFY(vexatest::writeFile(kLogin, before, 0644));
    runRoutine();
    QCOMPARE(vexatest::readFile(kLogin), after);
    QCOMPARE(MainData::RedBook::console_access, flag);
}

void TestRedBook::secondRunKeepsBackups()
{
    // Backups from the first run must survive the second and still hold the fixture texts.
    // /etc/group must not change again.
    runRoutine();
    const QByteArray group = vexatest::readFile(QStringLiteral("/etc/group"));
    runRoutine();
    QCOMPARE(vexatest::readFile(kRc), kRcText);
    QCOMPARE(vexatest::readFile(kRc + QStringLiteral(".VeXAbackup")), QByteArray("#!/bin/sh -e\n# rc.local\nexit 0\n"));
    QCOMPARE(vexatest::readFile(kAccess), QByteArray("# access.conf\n+:root:LOCAL\n") + kAccessRule);
    QCOMPARE(vexatest::readFile(kAccess + QStringLiteral(".VeXAbackup")), QByteArray("# access.conf\n+:root:LOCAL\n"));
    QCOMPARE(vexatest::readFile(kLogin + QStringLiteral(".VeXAbackup")), kLoginText);
    QCOMPARE(vexatest::readFile(kGrub + QStringLiteral(".VeXAbackup")),
             QByteArray("GRUB_DEFAULT=0\nGRUB_TIMEOUT=5\nGRUB_CMDLINE_LINUX=\"quiet\"\n"));
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/group")), group);
}

void TestRedBook::checkRoutine()
{
    // Before any item: nothing in place (quota not installed, nothing overridden).
    runChecks();
    // Nothing has been applied yet: quota is not installed and the fixtures hold none of the
    // settings.
    QVERIFY(!MainData::RedBook::grub && !MainData::RedBook::quota && !MainData::RedBook::ulimits);
    QVERIFY(!MainData::RedBook::syscontrol && !MainData::RedBook::console_access);

    runRoutine();
    // python_ctype depends on which libraries are present, so the check only has to agree with the
    // routine.
    const bool pythonAfterRoutine = MainData::RedBook::python_ctype;
    clearFlags();
    runChecks();
    QVERIFY(MainData::RedBook::grub);
    QVERIFY(MainData::RedBook::quota);
    QVERIFY(MainData::RedBook::ulimits);
    QVERIFY(MainData::RedBook::syscontrol);
    QVERIFY(MainData::RedBook::console_access);
    QCOMPARE(MainData::RedBook::python_ctype, pythonAfterRoutine);

    // A weaker limit and a commented chown line: the checks say so and change no file.
    QVERIFY(vexatest::writeFile(kLimits, "#\n* hard core 0\n* hard fsize 1\n* hard nproc 1000\n"));
    // An rc.local without the chown line turns console_access off.
    QVERIFY(vexatest::writeFile(kRc, "#!/bin/sh -e\nexit 0\n"));
    runChecks();
    QVERIFY(!MainData::RedBook::ulimits);
    QVERIFY(!MainData::RedBook::console_access);
    QCOMPARE(vexatest::readFile(kLimits), QByteArray("#\n* hard core 0\n* hard fsize 1\n* hard nproc 1000\n"));
    // A missing file leaves its flag as it was.
    MainData::RedBook::syscontrol = true;
    // The flag is set to true first, so keeping it is visible. The missing file is still logged as
    // an error.
    QVERIFY(QFile::remove(kSysctl));
    runChecks();
    QVERIFY(MainData::RedBook::syscontrol);
    QVERIFY(newLog().contains(QStringLiteral("ОШИБКА!: Проверка syscontrol (Red-Book): ")));
}

// Expands to a main that runs every private slot in the order declared, once per data row where a
// *_data slot exists.
QTEST_MAIN(TestRedBook)
#include "tst_redbook.moc"
