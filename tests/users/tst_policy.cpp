// Password policy: the three PAM and login files byte for byte for a table of inputs, a second
// run, mode and owner kept, one-time backups, and the inputs that stop the step.
// Rewrites files under /etc: sandbox only.
#include "usersupport.h"

#include "support/sandbox.h"

#include "vexafunc/steps/passwords/passwords.h"

#include "vexadata/maindata.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

using namespace userstest;

namespace {

// The three files the policy step rewrites. Every test writes all three first so each starts from
// known bytes.
const QString kPassword = QStringLiteral("/etc/pam.d/common-password");
const QString kAuth = QStringLiteral("/etc/pam.d/common-auth");
const QString kLogin = QStringLiteral("/etc/login.defs");
// Content for the files not under test. It has nothing the step changes, so those files must come
// out unchanged.
const QByteArray kNeutral = "# nothing to change here\n";
// The common-auth comment line after which the securetty rule is expected to be inserted.
const QByteArray kMarker = "# here are the per-package modules (the \"Primary\" block)";
// The exact securetty rule text the step is expected to insert after each marker line.
const QByteArray kSecuretty = "auth\trequired\t\t\tpam_securetty.so";

// Debian 12's own files, as pam-auth-update writes them.
const QByteArray kDebianPassword =
    "#\n"
    "# /etc/pam.d/common-password - password-related modules common to all services\n"
    "#\n"
    "# This file is included from other service-specific PAM config files,\n"
    "# and should contain a list of modules that define the services to be\n"
    "# used to change user passwords.  The default is pam_unix.\n"
    "\n"
    "# Explanation of pam_unix options:\n"
    "# The \"yescrypt\" option enables\n"
    "#hashed passwords using the yescrypt algorithm, introduced in Debian\n"
    "#11.  Without this option, the default is Unix crypt.  Prior releases\n"
    "#used the option \"sha512\"; if a shadow password hash will be shared\n"
    "#between Debian 11 and older releases replace \"yescrypt\" with \"sha512\"\n"
    "#for compatibility .  The \"obscure\" option replaces the old\n"
    "#`OBSCURE_CHECKS_ENAB' option in login.defs.  See the pam_unix manpage\n"
    "#for other options.\n"
    "\n"
    "# As of pam 1.0.1-6, this file is managed by pam-auth-update by default.\n"
    "# To take advantage of this, it is recommended that you configure any\n"
    "# local modules either before or after the default block, and use\n"
    "# pam-auth-update to manage selection of other modules.  See\n"
    "# pam-auth-update(8) for details.\n"
    "\n"
    "# here are the per-package modules (the \"Primary\" block)\n"
    "password\t[success=1 default=ignore]\tpam_unix.so obscure yescrypt\n"
    "# here's the fallback if no module succeeds\n"
    "password\trequisite\t\t\tpam_deny.so\n"
    "# prime the stack with a positive return value if there isn't one already;\n"
    "# this avoids us returning an error just because nothing sets a success code\n"
    "# since the modules above will each just jump around\n"
    "password\trequired\t\t\tpam_permit.so\n"
    "# and here are more per-package modules (the \"Additional\" block)\n"
    "# end of pam-auth-update config\n";
// Used by readers_data as the base text for the common-auth rows and their variants.
const QByteArray kDebianAuth =
    "#\n"
    "# /etc/pam.d/common-auth - authentication settings common to all services\n"
    "#\n"
    "# This file is included from other service-specific PAM config files,\n"
    "# and should contain a list of the authentication modules that define\n"
    "# the central authentication scheme for use on the system\n"
    "# (e.g., /etc/shadow, LDAP, Kerberos, etc.).  The default is to use the\n"
    "# traditional Unix authentication mechanisms.\n"
    "#\n"
    "# As of pam 1.0.1-6, this file is managed by pam-auth-update by default.\n"
    "# To take advantage of this, it is recommended that you configure any\n"
    "# local modules either before or after the default block, and use\n"
    "# pam-auth-update to manage selection of other modules.  See\n"
    "# pam-auth-update(8) for details.\n"
    "\n"
    "# here are the per-package modules (the \"Primary\" block)\n"
    "auth\t[success=1 default=ignore]\tpam_unix.so nullok\n"
    "# here's the fallback if no module succeeds\n"
    "auth\trequisite\t\t\tpam_deny.so\n"
    "# prime the stack with a positive return value if there isn't one already;\n"
    "# this avoids us returning an error just because nothing sets a success code\n"
    "# since the modules above will each just jump around\n"
    "auth\trequired\t\t\tpam_permit.so\n"
    "# and here are more per-package modules (the \"Additional\" block)\n"
    "auth\toptional\t\t\tpam_cap.so \n"
    "# end of pam-auth-update config\n";
// The pam_unix rule line of kDebianPassword, which readers_data replaces to build its variants.
const QByteArray kDebianUnixRule = "password\t[success=1 default=ignore]\tpam_unix.so obscure yescrypt\n";

// Resets all four setting groups in MainData. applySettings changes them in place and they would
// otherwise carry over between rows.
void defaults()
{
    // With these values the cracklib rows expect minlen=8 lcredit=-1 ucredit=-1 dcredit=-1.
    MainData::Passwords::complexity = {{"minLength", "8"}, {"minLowCase", "1"}, {"minUpperCase", "1"}, {"minDigits", "1"}};
    // These give PASS_MAX_DAYS 180, PASS_MIN_DAYS 2 and PASS_WARN_AGE 6 in login.defs.
    MainData::Passwords::lasting = {{"maxDays", "180"}, {"minDays", "2"}, {"expiredDays", "6"}};
    // Gives remember=4 in the pam_unix rows.
    MainData::Passwords::history = {{"remember", "4"}};
    // Gives deny=6 and unlock_time=1800 in the pam_tally rows.
    MainData::Passwords::locking = {{"deny", "6"}, {"unlock_time", "1800"}};
}

// "group:key=value" overrides of the defaults.
void applySettings(const QStringList &settings)
{
    for (const QString &entry : settings) {
        // "complexity:minLength=10" splits into group "complexity", key "minLength" and value
        // "10".
        const QString group = entry.section(QLatin1Char(':'), 0, 0);
        const QString key = entry.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0);
        // The value is everything after the first "=", so it may hold a line break, as the "a
        // setting that is no number" stops row uses.
        const QString value = entry.section(QLatin1Char('='), 1);
        // Any group other than the first three, including a misspelt one, goes into locking.
        QMap<QString, QString> &map = group == QLatin1String("complexity") ? MainData::Passwords::complexity
                                      : group == QLatin1String("lasting")  ? MainData::Passwords::lasting
                                      : group == QLatin1String("history")  ? MainData::Passwords::history
                                                                           : MainData::Passwords::locking;
        map[key] = value;
    }
}

// Deletes backups and ".tmp" siblings of all three files. Otherwise a one-time backup left by an
// earlier row would still hold that row's input.
void removeBackups()
{
    for (const QString &path : {kPassword, kAuth, kLogin}) {
        QFile::remove(path + QStringLiteral(".VeXAbackup"));
        QFile::remove(path + QStringLiteral(".tmp"));
    }
}

} // namespace

class TestPolicy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void files_data();
    void files();
    void readers_data();
    void readers();
    void modeOwnerBackupAndSibling();
    void stops_data();
    void stops();
    void missingFileWithoutBackup();

private:
    // Runs the policy step once with m_line and returns the console lines it printed.
    QStringList apply();

    // Created once in initTestCase. It supplies the log that init marks before each row.
    std::unique_ptr<Environment> m_env;
    // Shared across rows. init clears its statuses, while files() relies on them accumulating over
    // two runs within one row.
    functest::RecordingStatusLine m_line;
};

void TestPolicy::initTestCase()
{
    m_env = std::make_unique<Environment>();
}

// Qt Test runs init before each test function and each data row, so every row starts with default
// settings and no backups.
void TestPolicy::init()
{
    defaults();
    removeBackups();
    m_line.statuses.clear();
    m_env->log().mark();
}

QStringList TestPolicy::apply()
{
    return functest::captureConsole([&] { UtilityFunctions::password_policy_changing(&m_line); });
}

void TestPolicy::files_data()
{
    // Each row names the file under test, its setting overrides, the bytes written to it, and the
    // bytes expected after the step.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    const QString pw = kPassword;
    const QString ld = kLogin;
    const QString au = kAuth;
    const QStringList none;

    // common-password
    QTest::newRow("cracklib: minlen, credits appended")
        << pw << none << QByteArray("password\trequisite\t\t\tpam_cracklib.so retry=3 minlen=12 difok=3\n")
        << QByteArray("password\trequisite\t\t\tpam_cracklib.so retry=3 minlen=8 difok=3 lcredit=-1 ucredit=-1 dcredit=-1\n");
    // Existing options are rewritten in place with the negated count, e.g. minUpperCase=2 gives
    // ucredit=-2. An unrelated word such as "x" stays where it is.
    QTest::newRow("cracklib: options changed from the settings")
        << pw << QStringList{"complexity:minLength=10", "complexity:minUpperCase=2", "complexity:minDigits=3"}
        << QByteArray("password requisite pam_cracklib.so minlen=8 lcredit=-2 ucredit=-1 dcredit=-1 x\n")
        << QByteArray("password requisite pam_cracklib.so minlen=10 lcredit=-1 ucredit=-2 dcredit=-3 x\n");
    // A zero count removes only an option written as a space plus the option. The tab-separated
    // lcredit on the commented line stays, and that line still gets the missing ucredit and
    // dcredit appended.
    QTest::newRow("cracklib: count 0 removes ' option', not a tab-separated one")
        << pw << QStringList{"complexity:minLowCase=0"}
        << QByteArray("password requisite pam_cracklib.so minlen=8 lcredit=-2 ucredit=-1 dcredit=-1\n#pam_cracklib.so\tlcredit=-2\n")
        << QByteArray("password requisite pam_cracklib.so minlen=8 ucredit=-1 dcredit=-1\n#pam_cracklib.so\tlcredit=-2 ucredit=-1 dcredit=-1\n");
    // "00" is kept as text rather than treated as zero, so dcredit=-00 is appended.
    QTest::newRow("cracklib: count 00 is not zero")
        << pw << QStringList{"complexity:minDigits=00"} << QByteArray("password requisite pam_cracklib.so minlen=8\n")
        << QByteArray("password requisite pam_cracklib.so minlen=8 lcredit=-1 ucredit=-1 dcredit=-00\n");
    // A positive credit is left alone, and minlen is only replaced, never added when absent.
    QTest::newRow("cracklib: positive credit kept, no minlen added")
        << pw << none << QByteArray("password requisite pam_cracklib.so lcredit=1\n")
        << QByteArray("password requisite pam_cracklib.so lcredit=1 ucredit=-1 dcredit=-1\n");
    // Whole numbers are replaced, so minlen=123 becomes minlen=8 rather than keeping trailing
    // digits.
    QTest::newRow("cracklib: three-digit values replaced whole")
        << pw << none << QByteArray("password requisite pam_cracklib.so minlen=123 lcredit=-123 ucredit=-12 dcredit=-1\n")
        << QByteArray("password requisite pam_cracklib.so minlen=8 lcredit=-1 ucredit=-1 dcredit=-1\n");
    // Every occurrence of an option is rewritten, and the missing ones are appended once at the
    // end.
    QTest::newRow("cracklib: an option twice")
        << pw << none << QByteArray("password requisite pam_cracklib.so lcredit=-3 x lcredit=-4\n")
        << QByteArray("password requisite pam_cracklib.so lcredit=-1 x lcredit=-1 ucredit=-1 dcredit=-1\n");
    // A line naming both modules gets only the cracklib changes. No remember is added.
    QTest::newRow("both modules on one line: complexity only")
        << pw << none << QByteArray("password requisite pam_cracklib.so pam_unix.so minlen=9\n")
        << QByteArray("password requisite pam_cracklib.so pam_unix.so minlen=8 lcredit=-1 ucredit=-1 dcredit=-1\n");
    QTest::newRow("unix: remember added before the line end (Debian file)")
        << pw << none
        << QByteArray("#\n# /etc/pam.d/common-password\n#\n"
                      "password\t[success=1 default=ignore]\tpam_unix.so obscure yescrypt\n"
                      "password\trequisite\t\t\tpam_deny.so\npassword\trequired\t\t\tpam_permit.so\n")
        << QByteArray("#\n# /etc/pam.d/common-password\n#\n"
                      "password\t[success=1 default=ignore]\tpam_unix.so obscure yescrypt remember=4\n"
                      "password\trequisite\t\t\tpam_deny.so\npassword\trequired\t\t\tpam_permit.so\n");
    // remember is raised to 4 only when below 4. "0003" reads as 3 and becomes 4, while 4, 5 and
    // 1234 stay.
    QTest::newRow("unix: remember raised below 4 only")
        << pw << none
        << QByteArray("password requisite pam_unix.so remember=2\npassword requisite pam_unix.so remember=4\npassword requisite pam_unix.so remember=5\n"
                      "password requisite pam_unix.so remember=0003 x\npassword requisite pam_unix.so remember=1234\n")
        << QByteArray("password requisite pam_unix.so remember=4\npassword requisite pam_unix.so remember=4\npassword requisite pam_unix.so remember=5\n"
                      "password requisite pam_unix.so remember=4 x\npassword requisite pam_unix.so remember=1234\n");
    // With history:remember=6 the threshold is still 4. remember=3 becomes 6, but 5 is kept
    // although it is below 6.
    QTest::newRow("unix: threshold 4 whatever remember holds")
        << pw << QStringList{"history:remember=6"} << QByteArray("password requisite pam_unix.so remember=3\npassword requisite pam_unix.so remember=5\n")
        << QByteArray("password requisite pam_unix.so remember=6\npassword requisite pam_unix.so remember=5\n");
    // A last line without a line break gets remember appended and still has no line break.
    QTest::newRow("no final line break")
        << pw << none << QByteArray("password requisite pam_cracklib.so minlen=9\npassword required pam_unix.so sha512")
        << QByteArray("password requisite pam_cracklib.so minlen=8 lcredit=-1 ucredit=-1 dcredit=-1\npassword required pam_unix.so sha512 remember=4");
    // A cracklib last line that gets its credits appended ends with a line break, unlike the
    // pam_unix case.
    QTest::newRow("cracklib line without final line break gets one with its credits")
        << pw << none << QByteArray("password requisite pam_unix.so remember=5\npassword requisite pam_cracklib.so minlen=9")
        << QByteArray("password requisite pam_unix.so remember=5\npassword requisite pam_cracklib.so minlen=8 lcredit=-1 ucredit=-1 dcredit=-1\n");
    // When the credits are already present they are only replaced, and no line break is added.
    QTest::newRow("cracklib line without final line break, credits present: left without one")
        << pw << none << QByteArray("password requisite pam_cracklib.so lcredit=-2 ucredit=-1 dcredit=-1")
        << QByteArray("password requisite pam_cracklib.so lcredit=-1 ucredit=-1 dcredit=-1");
    // Each line keeps its own ending, CR LF or LF.
    QTest::newRow("CR LF and LF line ends kept line by line")
        << pw << none << QByteArray("password requisite pam_unix.so sha512\r\n# lf\npassword requisite pam_unix.so md5\n# end\r\n")
        << QByteArray("password requisite pam_unix.so sha512 remember=4\r\n# lf\npassword requisite pam_unix.so md5 remember=4\n# end\r\n");
    // An empty file stays empty and the step still succeeds.
    QTest::newRow("empty file") << pw << none << QByteArray() << QByteArray();

    // login.defs
    QTest::newRow("login.defs: the three keys")
        << ld << none
        << QByteArray("#\tPASS_MAX_DAYS\tMaximum number of days a password may be used.\n"
                      "PASS_MAX_DAYS\t99999\nPASS_MIN_DAYS\t0\nPASS_WARN_AGE\t7\nUMASK\t\t022\n")
        << QByteArray("#\tPASS_MAX_DAYS\tMaximum number of days a password may be used.\n"
                      "PASS_MAX_DAYS\t180\nPASS_MIN_DAYS\t2\nPASS_WARN_AGE\t6\nUMASK\t\t022\n");
    // Every number on a line naming a key is replaced, including the one in a trailing comment ("#
    // was 30" becomes "# was 90") and on a commented line (1 becomes 2).
    QTest::newRow("login.defs: every number of the line")
        << ld << QStringList{"lasting:maxDays=90"} << QByteArray("PASS_MAX_DAYS 99999 # was 30\n# PASS_MIN_DAYS 1 day\n")
        << QByteArray("PASS_MAX_DAYS 90 # was 90\n# PASS_MIN_DAYS 2 day\n");
    // Keys that are absent are not added. The original spacing and the missing final line break
    // are kept.
    QTest::newRow("login.defs: missing keys are not added, odd spacing, no final line break")
        << ld << none << QByteArray("UMASK 022\n   PASS_WARN_AGE      14")
        << QByteArray("UMASK 022\n   PASS_WARN_AGE      6");

    // common-auth
    QTest::newRow("auth: securetty after the marker (Debian file)")
        << au << none
        << QByteArray("#\n# /etc/pam.d/common-auth\n#\n\n" + kMarker +
                      "\nauth\t[success=1 default=ignore]\tpam_unix.so nullok\nauth\trequisite\t\t\tpam_deny.so\n")
        << QByteArray("#\n# /etc/pam.d/common-auth\n#\n\n" + kMarker + "\n" + kSecuretty +
                      "\nauth\t[success=1 default=ignore]\tpam_unix.so nullok\nauth\trequisite\t\t\tpam_deny.so\n");
    // deny is only lowered (8 becomes 6, while 3 and 5 stay). unlock_time is only raised (600
    // becomes 1800, 3600 stays) or appended when absent. pam_tally2 lines are not touched.
    QTest::newRow("auth: deny only lowered, unlock_time only raised")
        << au << none
        << QByteArray("auth required pam_tally.so deny=8 unlock_time=600\n"
                      "auth required pam_tally.so onerr=fail deny=3\n"
                      "auth required pam_tally.so deny=5 unlock_time=3600\n"
                      "auth required pam_tally2.so deny=9\n")
        << QByteArray("auth required pam_tally.so deny=6 unlock_time=1800\n"
                      "auth required pam_tally.so onerr=fail deny=3 unlock_time=1800\n"
                      "auth required pam_tally.so deny=5 unlock_time=3600\n"
                      "auth required pam_tally2.so deny=9\n");
    // Values beyond common integer ranges still compare: deny=1234567 is lowered to 6, and the
    // 23-digit unlock_time stays because it is larger than 1800.
    QTest::newRow("auth: large values")
        << au << none << QByteArray("auth required pam_tally.so deny=1234567 unlock_time=99999999999999999999999\n")
        << QByteArray("auth required pam_tally.so deny=6 unlock_time=99999999999999999999999\n");
    // A commented securetty rule with "required" counts as present, so nothing is inserted.
    QTest::newRow("auth: commented securetty rule counts")
        << au << none << QByteArray("#auth required pam_securetty.so\n" + kMarker + "\n")
        << QByteArray("#auth required pam_securetty.so\n" + kMarker + "\n");
    // With "requisite" the existing rule does not count, and the securetty rule is inserted
    // anyway.
    QTest::newRow("auth: securetty with another control word does not count")
        << au << none << QByteArray("auth requisite pam_securetty.so\n" + kMarker + "\n")
        << QByteArray("auth requisite pam_securetty.so\n" + kMarker + "\n" + kSecuretty + "\n");
    // A rule follows every marker. The last marker has no line break, so it gains one and the rule
    // is added without a trailing break.
    QTest::newRow("auth: every marker line, none without a marker")
        << au << none << QByteArray(kMarker + "\nauth required pam_permit.so\n" + kMarker)
        << QByteArray(kMarker + "\n" + kSecuretty + "\nauth required pam_permit.so\n" + kMarker + "\n" + kSecuretty);
    // The inserted rule takes the CR LF ending of the marker line it follows.
    QTest::newRow("auth: securetty rule ends as the CR LF marker line does")
        << au << none << QByteArray(kMarker + "\r\nauth required pam_permit.so\n")
        << QByteArray(kMarker + "\r\n" + kSecuretty + "\r\nauth required pam_permit.so\n");
    // A tally line at the end gets unlock_time appended and no line break added.
    QTest::newRow("auth: tally line without final line break")
        << au << none << QByteArray("auth required pam_tally.so deny=6") << QByteArray("auth required pam_tally.so deny=6 unlock_time=1800");
}

void TestPolicy::files()
{
    QFETCH(QString, file);
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    // Overrides are applied on top of the defaults set by init.
    applySettings(settings);
    // Only the file under test gets the row's input. The other two get kNeutral, and all three are
    // written with mode 0644.
    for (const QString &path : {kPassword, kAuth, kLogin})
        QVERIFY(vexatest::writeFile(path, path == file ? input : kNeutral, 0644));

    const QStringList console = apply();
    // One "fine" status and the single console heading mean the step succeeded.
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    QCOMPARE(console, QStringList{QStringLiteral("Применение новых парольных политик:")});
    QCOMPARE(vexatest::readFile(file), expected);
    for (const QString &path : {kPassword, kAuth, kLogin}) {
        // The other files stay neutral, and no ".tmp" sibling may remain beside any of the three.
        if (path != file)
            QCOMPARE(vexatest::readFile(path), kNeutral);
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    }
    // The backup holds the file's bytes from before the run.
    QCOMPARE(vexatest::readFile(file + QStringLiteral(".VeXAbackup")), input);

    // A second run with the same settings changes nothing.
    apply();
    // The second run adds another "fine" and leaves the file as it was. The backup still holds the
    // first input, so it is written only once.
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("fine")}));
    QCOMPARE(vexatest::readFile(file), expected);
    QCOMPARE(vexatest::readFile(file + QStringLiteral(".VeXAbackup")), input);
}

void TestPolicy::readers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("traced");    // the module whose rule's arguments libpam reports
    QTest::addColumn<QString>("arguments"); // as libpam hands them over; empty: the step fails
    QTest::addColumn<QString>("error");     // part of the step's logged error

    // Copies the file text and replaces every occurrence of the rule with the replacement.
    const auto variant = [](const QByteArray &file, const QByteArray &rule, const QByteArray &replacement) {
        QByteArray text = file;
        return text.replace(rule, replacement);
    };
    QTest::newRow("Debian 12 common-password")
        << kPassword << kDebianPassword << QStringLiteral("pam_unix.so") << QStringLiteral("obscure yescrypt remember=4")
        << QString();
    // A backslash continues the pam_unix rule on the next line. libpam must still see remember=4
    // among its arguments.
    QTest::newRow("pam_unix rule continued with a backslash")
        << kPassword
        << variant(kDebianPassword, kDebianUnixRule,
                   "password\t[success=1 default=ignore]\tpam_unix.so obscure \\\n\t\t\t\t\tyescrypt\n")
        << QStringLiteral("pam_unix.so") << QStringLiteral("obscure yescrypt remember=4") << QString();
    QTest::newRow("pam_unix rule with a trailing comment")
        << kPassword
        << variant(kDebianPassword, kDebianUnixRule,
                   "password\t[success=1 default=ignore]\tpam_unix.so obscure yescrypt # hashes: see above\n")
        << QStringLiteral("pam_unix.so") << QStringLiteral("obscure yescrypt remember=4") << QString();
    // The continued cracklib rule ends with a comment. The credits must land after its last
    // argument "difok=3", so libpam reports them.
    QTest::newRow("continued cracklib rule: credits after its last argument")
        << kPassword
        << variant(kDebianPassword, kDebianUnixRule,
                   "password\trequisite\t\t\tpam_cracklib.so retry=3 \\\n\t\tminlen=12 difok=3  # quality\n" +
                       kDebianUnixRule)
        << QStringLiteral("pam_cracklib.so")
        << QStringLiteral("retry=3 minlen=8 difok=3 lcredit=-1 ucredit=-1 dcredit=-1") << QString();
    // A success row: only the error column selects the failure branch. The inserted securetty rule
    // is expected to carry no arguments.
    QTest::newRow("Debian 12 common-auth: pam_securetty rule added")
        << kAuth << kDebianAuth << QStringLiteral("pam_securetty.so") << QStringLiteral("") << QString();
    QTest::newRow("pam_tally rule continued, with a trailing comment")
        << kAuth
        << variant(kDebianAuth, "# here are the per-package modules",
                   "auth\trequired\t\t\tpam_tally.so onerr=fail \\\n\t\t\tdeny=8 # lock after 8\n"
                   "# here are the per-package modules")
        << QStringLiteral("pam_tally.so") << QStringLiteral("onerr=fail deny=6 unlock_time=1800") << QString();
    QTest::newRow("a rule libpam cannot read: refused, file kept")
        << kAuth << variant(kDebianAuth, "auth\trequisite\t\t\tpam_deny.so\n", "auth\tpam_deny.so\n")
        << QString() << QString()
        << QStringLiteral("ОШИБКА! /etc/pam.d/common-auth: правило PAM в строке 20 нового текста искажено "
                          "(неизвестное управляющее слово \"pam_deny.so\"): \"auth\\tpam_deny.so\"; файл не изменен");
}

// What libpam reads in the files the step wrote.
void TestPolicy::readers()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, input);
    QFETCH(QString, traced);
    QFETCH(QString, arguments);
    QFETCH(QString, error);

    for (const QString &path : {kPassword, kAuth, kLogin})
        QVERIFY(vexatest::writeFile(path, path == file ? input : kNeutral, 0644));
    const QStringList console = apply();

    // On failure, the status goes "fine" then "failure", the error is logged, the file stays byte
    // for byte, and no ".tmp" is left.
    if (!error.isEmpty()) {
        QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
        QVERIFY2(!m_env->log().lines().filter(QStringLiteral("ERROR Module password_policy_changing ошибка: ") + error).isEmpty(),
                 qPrintable(m_env->log().lines().join(QLatin1Char('\n'))));
        QCOMPARE(vexatest::readFile(file), input);
        QVERIFY(!QFile::exists(file + QStringLiteral(".tmp")));
        return;
    }
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    // On success the written text is parsed with libpam, and the traced module's arguments are
    // compared as libpam hands them over.
    const functest::PamReading reading = functest::readWithLibpam(vexatest::readTextFile(file), traced);
    QVERIFY2(reading.accepted(), qPrintable(reading.describe()));
    // The argument list is taken from the auth or the password side, depending on which file the
    // row wrote.
    QCOMPARE(file == kAuth ? reading.authArguments : reading.passwordArguments, QStringList{arguments});
}

void TestPolicy::modeOwnerBackupAndSibling()
{
    const QByteArray original = "password required pam_unix.so\n";
    QVERIFY(vexatest::writeFile(kPassword, original, 0640));
    // Owner root and group 42, so the check below can tell whether the rewrite keeps them.
    QVERIFY(::chown(QFile::encodeName(kPassword).constData(), 0, 42) == 0);
    QVERIFY(vexatest::writeFile(kAuth, kNeutral, 0600));
    QVERIFY(vexatest::writeFile(kLogin, kNeutral, 0644));
    // A stale half-written ".tmp" must neither survive the run nor end up in common-password.
    QVERIFY(vexatest::writeFile(kPassword + QStringLiteral(".tmp"), QByteArray("stale half-written sibling\n")));
    const QByteArray olderBackup = "the state before the first run\n";
    // An existing backup of login.defs must be kept, not replaced by the file's current bytes.
    QVERIFY(vexatest::writeFile(kLogin + QStringLiteral(".VeXAbackup"), olderBackup, 0644));
    // A link where common-auth's backup belongs is no backup: a real one replaces it.
    const QByteArray shadow = vexatest::readFile(QStringLiteral("/etc/shadow"));
    QFile::remove(kAuth + QStringLiteral(".VeXAbackup"));
    QVERIFY(QFile::link(QStringLiteral("/etc/shadow"), kAuth + QStringLiteral(".VeXAbackup")));

    apply();
    // The link is replaced by a regular file holding common-auth's bytes, and /etc/shadow keeps
    // its content.
    QVERIFY(!QFileInfo(kAuth + QStringLiteral(".VeXAbackup")).isSymLink());
    QCOMPARE(vexatest::readFile(kAuth + QStringLiteral(".VeXAbackup")), kNeutral);
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/shadow")), shadow);
    QCOMPARE(m_line.statuses, QStringList{QStringLiteral("fine")});
    // remember=4 is appended to the pam_unix rule.
    QCOMPARE(vexatest::readFile(kPassword), QByteArray("password required pam_unix.so remember=4\n"));
    // The rewrite keeps mode 0640, owner 0 and group 42 of common-password.
    const FileMeta m = meta(kPassword);
    QCOMPARE(m.mode, 0640);
    QCOMPARE(m.uid, 0u);
    QCOMPARE(m.gid, 42u);
    QCOMPARE(meta(kAuth).mode, 0600);
    QVERIFY(!QFile::exists(kPassword + QStringLiteral(".tmp")));
    QCOMPARE(vexatest::readFile(kPassword + QStringLiteral(".VeXAbackup")), original);
    // The new backup gets the file's mode 0640.
    QCOMPARE(meta(kPassword + QStringLiteral(".VeXAbackup")).mode, 0640);
    QCOMPARE(vexatest::readFile(kLogin + QStringLiteral(".VeXAbackup")), olderBackup);
    // After this run, bkup_files_collection must not list common-password.
    QVERIFY(!MainData::DataCollections::bkup_files_collection.contains(kPassword));
}

void TestPolicy::stops_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("auth");
    QTest::addColumn<bool>("loginRewritten");
    QTest::addColumn<QString>("failing"); // its ".tmp" from an earlier run stands beside it
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged"); // the message as the log holds it; empty: the same

    const QByteArray goodPassword = "password required pam_unix.so\n";
    const QByteArray goodAuth = "auth required pam_tally.so deny=6 unlock_time=1800\n";
    // An empty deny value stops the step. common-auth stays unchanged, while login.defs is
    // expected to be rewritten to 180.
    QTest::newRow("tally line without a deny value")
        << QStringList() << goodPassword << QByteArray("auth required pam_tally.so deny= unlock_time=5\n") << true
        << kAuth
        << "ОШИБКА! В строке pam_tally.so файла /etc/pam.d/common-auth за \"deny=\" нет числа: "
           "\"auth required pam_tally.so deny= unlock_time=5\"" << QString();
    QTest::newRow("tally line whose unlock_time has no value")
        << QStringList() << goodPassword << QByteArray("auth required pam_tally.so deny=3 unlock_time=x\n") << true << kAuth
        << "ОШИБКА! В строке pam_tally.so файла /etc/pam.d/common-auth за \"unlock_time=\" нет числа" << QString();
    // A remember with no number stops the step and leaves both common-password and login.defs
    // unchanged.
    QTest::newRow("unix line whose remember has no value")
        << QStringList() << QByteArray("password required pam_unix.so remember= sha512\n") << goodAuth << false << kPassword
        << "ОШИБКА! В строке pam_unix.so файла /etc/pam.d/common-password за \"remember=\" нет числа" << QString();
    // A setting value that carries a line break and a further PAM rule is refused, with no file
    // changed. The console shows the break raw, while the log holds it escaped as "\n".
    QTest::newRow("a setting that is no number")
        << QStringList{"complexity:minLength=8\nauth sufficient pam_permit.so"} << goodPassword << goodAuth << false
        << QString() << "ОШИБКА! Недопустимое значение парольной политики minLength: \"8\nauth sufficient pam_permit.so\""
        << "ОШИБКА! Недопустимое значение парольной политики minLength: \"8\\nauth sufficient pam_permit.so\"";
    QTest::newRow("deny setting that is no number")
        << QStringList{"locking:deny=six"} << goodPassword << goodAuth << false << QString()
        << "ОШИБКА! Недопустимое значение парольной политики deny: \"six\"" << QString();
    // A negative count is refused just like a word, and no file is changed.
    QTest::newRow("negative count") << QStringList{"complexity:minDigits=-1"} << goodPassword << goodAuth << false
                                    << QString() << "ОШИБКА! Недопустимое значение парольной политики minDigits: \"-1\"" << QString();
}

void TestPolicy::stops()
{
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, auth);
    QFETCH(bool, loginRewritten);
    QFETCH(QString, failing);
    QFETCH(QString, message);
    QFETCH(QString, logged);

    applySettings(settings);
    // Rows with loginRewritten set expect this text to become "PASS_MAX_DAYS 180\n".
    const QByteArray login = "PASS_MAX_DAYS 99999\n";
    QVERIFY(vexatest::writeFile(kPassword, password, 0644));
    QVERIFY(vexatest::writeFile(kAuth, auth, 0644));
    QVERIFY(vexatest::writeFile(kLogin, login, 0644));
    // A stale ".tmp" beside the failing file must be gone after the run, as checked below for all
    // three files.
    if (!failing.isEmpty())
        QVERIFY(vexatest::writeFile(failing + QStringLiteral(".tmp"), QByteArray("an earlier run's sibling\n")));

    const QStringList console = apply();

    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    const QString line = QStringLiteral("Module password_policy_changing ошибка: ") + message;
    // The console must contain the message with the module prefix. The log line adds "ERROR " in
    // front of the same text.
    QVERIFY2(console.join(QLatin1Char('\n')).contains(line), qPrintable(console.join(QLatin1Char('\n'))));
    const QString loggedLine = QStringLiteral("ERROR Module password_policy_changing ошибка: ")
                               + (logged.isEmpty() ? message : logged);
    QVERIFY2(!m_env->log().lines().filter(loggedLine).isEmpty(), qPrintable(m_env->log().lines().join(QLatin1Char('\n'))));
    // common-auth keeps its bytes in every stops row.
    QCOMPARE(vexatest::readFile(kAuth), auth);
    QCOMPARE(vexatest::readFile(kLogin), loginRewritten ? QByteArray("PASS_MAX_DAYS 180\n") : login);
    // common-password is compared only in rows where login.defs is expected to stay untouched.
    if (!loginRewritten)
        QCOMPARE(vexatest::readFile(kPassword), password);
    for (const QString &path : {kPassword, kAuth, kLogin})
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
}

void TestPolicy::missingFileWithoutBackup()
{
    // Only common-auth is missing, and init has removed its backup, so no copy of it exists
    // anywhere.
    QVERIFY(vexatest::writeFile(kPassword, QByteArray("pam_unix.so\n"), 0644));
    QVERIFY(vexatest::writeFile(kLogin, QByteArray("PASS_MAX_DAYS 1\n"), 0644));
    QFile::remove(kAuth);

    const QStringList console = apply();

    // The step fails before printing its heading, and neither remaining file changes.
    QCOMPARE(m_line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY(!console.contains(QStringLiteral("Применение новых парольных политик:")));
    QCOMPARE(vexatest::readFile(kPassword), QByteArray("pam_unix.so\n"));
    QCOMPARE(vexatest::readFile(kLogin), QByteArray("PASS_MAX_DAYS 1\n"));
    // A backup of common-password is still expected even though the step stops.
    QVERIFY(QFile::exists(kPassword + QStringLiteral(".VeXAbackup")));
    // The step must not create the missing common-auth.
    QVERIFY(!QFile::exists(kAuth));
}

QTEST_GUILESS_MAIN(TestPolicy)
#include "tst_policy.moc"
