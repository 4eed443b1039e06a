// The web server with PAM authentication and the print-control web application on a sandboxed
// system: the site file, the PAM service, the rights of www-data, php.ini and ownership.
#include "../func/funcsupport.h"
#include "support/sandbox.h"
#include "websupport.h"

#include "vexafunc/library.h"
#include "vexafunc/steps/printcontrol/web.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <tuple>

using SecurityFunctions::PrintcontrolWeb::apache_pam_setting;
using SecurityFunctions::PrintcontrolWeb::printcontrol_seting;
using webtest::matchLines;

namespace {

// Paths that the web server and print-control set-up read and edit. Each "Sibling" path is the
// second copy that the step is expected to write. In siteRewrite and timeZone it must end up with
// the same text as its original. init removes the siblings so that these checks see only the
// current run's copy.
const QString kSite = QStringLiteral("/etc/apache2/sites-available/default");
const QString kSiteSibling = QStringLiteral("/etc/apache2/sites-available/newdefault");
const QString kPam = QStringLiteral("/etc/pam.d/apache2");
const QString kApacheIni = QStringLiteral("/etc/php5/apache2/php.ini");
const QString kApacheSibling = QStringLiteral("/etc/php5/apache2/newphp.ini");
const QString kCliIni = QStringLiteral("/etc/php5/cli/php.ini");
const QString kCliSibling = QStringLiteral("/etc/php5/cli/newphp.ini");
const QString kAppDir = QStringLiteral("/var/www/printcontrol");
// Titles of the guarded blocks as they appear in the log. A successful block logs "INFO
// Выполнено!: " plus its title. A failed block logs a line that blockFailed recognises by the
// "ERROR ОШИБКА!: " prefix and the title.
const QString kSiteTitle = QStringLiteral("Корректировка сайта default (apache)");
const QString kRightsTitle = QStringLiteral("Выдача прав www-data на чтение БД PAM (apache)");
const QString kPamTitle = QStringLiteral("Внесение pam_tally в /etc/pam.d/apache2");
const QString kApacheIniTitle = QStringLiteral("Корректировка времени /etc/php5/apache2/php.ini");
const QString kCliIniTitle = QStringLiteral("Корректировка времени /etc/php5/cli/php.ini");
// The starting PAM service file: two include lines, each ending in LF, with no pam_tally line.
const QString kPamText = QStringLiteral("@include common-auth\n@include common-account\n");

// The default site of the web server, with the protected section's body in the middle.
QString site(const QString &sectionBody, const QString &host = QStringLiteral("<VirtualHost *:80>"))
{
    // Builds a default site around sectionBody, which is placed right after "<Directory
    // /var/www/>" and before the section's "\t</Directory>". Because that closing line begins with
    // a tab, a body whose last line has no line break leaves that tab after the directive. The
    // closing-tag rows of siteRewrite_data rely on this. Passing another host line, such as port
    // 443, builds a site with no port-80 host.
    return host + QStringLiteral("\n"
                                 "\tServerAdmin webmaster@localhost\n\n"
                                 "\tDocumentRoot /var/www\n"
                                 "\t<Directory />\n"
                                 "\t\tOptions FollowSymLinks\n"
                                 "\t\tAllowOverride None\n"
                                 "\t</Directory>\n"
                                 "\t<Directory /var/www/>\n") +
           sectionBody +
           QStringLiteral("\t</Directory>\n\n"
                          "\tErrorLog ${APACHE_LOG_DIR}/error.log\n"
                          "</VirtualHost>\n");
}

// Section body in the Order/allow style. kInserted holds the four directives that the step is
// expected to put at the top of the section, in this order, when none of them is present.
const QString kBody = QStringLiteral("\t\tOptions Indexes FollowSymLinks MultiViews\n"
                                     "\t\tAllowOverride None\n"
                                     "\t\tOrder allow,deny\n"
                                     "\t\tallow from all\n");
const QString kInserted = QStringLiteral("\t\trequire valid-user\n"
                                         "\t\tAuthName \"PAM authentication\"\n"
                                         "\t\tAuthType Basic\n"
                                         "\t\tAuthPAM_Enabled on\n");

// Minimal php.ini whose only date.timezone line is commented out. phpIni() swaps that exact line,
// including its LF, for the line a row expects.
const QString kPhpIni = QStringLiteral("[PHP]\nengine = On\n\n[Date]\n"
                                       "; Defines the default timezone used by the date functions\n"
                                       "; http://php.net/date.timezone\n"
                                       ";date.timezone =\n\n"
                                       ";date.default_latitude = 31.7667\n");

// An excerpt of Debian 12's php.ini-production (PHP 8.2), with settings after the [Date] section.
const QString kPhpProduction = QStringLiteral(
    "[PHP]\n\n"
    "; Enable the PHP scripting language engine under Apache.\n"
    "; https://php.net/engine\n"
    "engine = On\n\n"
    "[Date]\n"
    "; Defines the default timezone used by the date functions\n"
    "; https://php.net/date.timezone\n"
    ";date.timezone =\n\n"
    "; https://php.net/date.default-latitude\n"
    ";date.default_latitude = 31.7667\n\n"
    "; https://php.net/date.default-longitude\n"
    ";date.default_longitude = 35.2333\n\n"
    "[Session]\n"
    "; https://php.net/session.gc-probability\n"
    "session.gc_probability = 0\n\n"
    "[Assertion]\n"
    "; Production Value: -1\n"
    "; https://php.net/zend.assertions\n"
    "zend.assertions = -1\n");

// What PHP's command line reads from the php.ini: "zone|latitude|zend.assertions|session.gc_probability",
// then anything it reports.
QString phpRead(const QString &ini)
{
    // Runs PHP's command line on the given ini only. The empty PHP_INI_SCAN_DIR keeps PHP from
    // adding ini files from a scan folder. The values are joined with "|", so four unset values
    // would still give "|||".
    const functest::ReaderResult result = functest::runReader(
        QStringLiteral("/usr/bin/php"),
        {QStringLiteral("-c"), ini, QStringLiteral("-r"),
         QStringLiteral("echo ini_get('date.timezone'), '|', ini_get('date.default_latitude'), '|', "
                        "ini_get('zend.assertions'), '|', ini_get('session.gc_probability');")},
        {QStringLiteral("PHP_INI_SCAN_DIR=")});
    // Errors are appended to the output so that a PHP warning about the ini makes the comparison
    // fail and shows up in the failure message.
    return (result.output + result.errors).trimmed();
}

// "apache2 -t" on a minimal configuration around the site text: empty when the server takes it.
// Debian's server has no module for the target's "AuthPAM_Enabled": its lines are left out.
QString apacheSyntaxError(QString site)
{
    // Removes each whole "AuthPAM_Enabled on" line, including an optional CR. MultilineOption
    // makes "^" match at every line start, so every such line in the site goes, not just the
    // first.
    site.remove(QRegularExpression(QStringLiteral("^[ \\t]*AuthPAM_Enabled on\\r?\\n"), QRegularExpression::MultilineOption));
    // The temporary folder holds the configuration, the site, the pid file and the error log. It
    // is deleted when the function returns, after apache2 has finished.
    QTemporaryDir dir;
    const QString modules = QStringLiteral("/usr/lib/apache2/modules/");
    // Listening on loopback port 8080 with its own pid file and log keeps the check away from a
    // running server. APACHE_LOG_DIR is defined because the test sites use ${APACHE_LOG_DIR} in
    // ErrorLog.
    QString conf = QStringLiteral("ServerName localhost\nListen 127.0.0.1:8080\nPidFile %1/pid\nErrorLog %1/error.log\n"
                                  "Define APACHE_LOG_DIR %1\n").arg(dir.path());
    // Modules for the directives that the test sites use: an MPM, Require and user checks,
    // AuthName and AuthType Basic, Order/allow, RewriteRule and SetEnv. Without the matching
    // module, "apache2 -t" rejects such a directive.
    for (const char *module : {"mpm_prefork", "authz_core", "authz_user", "authn_core", "auth_basic", "access_compat",
                                  "rewrite", "env"})
        conf += QStringLiteral("LoadModule %1_module %2mod_%1.so\n").arg(QLatin1String(module), modules);
    // The site is pulled in by Include, so its directives are parsed at server level as they would
    // be in a sites-enabled file.
    conf += QStringLiteral("Include %1/site\n").arg(dir.path());
    // A write failure returns a non-empty text, so the caller's isEmpty check fails instead of
    // passing on a configuration that was never checked.
    if (!vexatest::writeFile(dir.filePath(QStringLiteral("apache2.conf")), conf) ||
        !vexatest::writeFile(dir.filePath(QStringLiteral("site")), site))
        return QStringLiteral("cannot write the configuration");
    // "-t" only parses and checks the configuration given by "-f" and starts no server.
    const functest::ReaderResult result = functest::runReader(
        QStringLiteral("/usr/sbin/apache2"), {QStringLiteral("-t"), QStringLiteral("-f"), dir.filePath(QStringLiteral("apache2.conf"))});
    // Exit status 0 means the configuration was accepted and gives an empty string. Otherwise the
    // error stream is returned for the failure message.
    return result.exitStatus == 0 ? QString() : result.errors;
}

// The text is copied first because QString::replace changes its object in place. For example,
// phpIni("date.timezone = Asia/Omsk\n") gives kPhpIni with its ";date.timezone =" line replaced by
// that active line.
QString phpIni(const QString &zoneLine)
{
    QString text = kPhpIni;
    return text.replace(QStringLiteral(";date.timezone =\n"), zoneLine);
}

// The file properties that the tests compare. They are zero when the file could not be examined,
// because metaOf's stat buffer starts zeroed.
struct FileMeta {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    qint64 mtime = 0;
};

FileMeta metaOf(const QString &path)
{
    // lstat examines the path itself and does not follow a symlink. Its result is not checked: for
    // a missing path every field stays 0. timeZone relies on this when it expects mode 0 for a
    // sibling that was never written.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // The mode is masked with 07777, which keeps the permission, setuid, setgid and sticky bits
    // and drops the file-type bits. A regular 0640 file therefore compares equal to mode_t(0640).
    // Only the whole seconds of the modification time are kept.
    return {st.st_mode & 07777, st.st_uid, st.st_gid, qint64(st.st_mtim.tv_sec)};
}

// Returns uid_t(-1) when the system has no www-data user. initTestCase refuses to run in that
// case, because several tests compare owners with this uid.
uid_t wwwDataUid()
{
    const struct passwd *pw = ::getpwnam("www-data");
    return pw ? pw->pw_uid : uid_t(-1);
}

// Scans the null-terminated member list of the shadow group. Only users named explicitly as
// members count; a user whose primary group is shadow is not found here.
bool wwwDataInShadow()
{
    const struct group *gr = ::getgrnam("shadow");
    if (!gr)
        return false;
    for (char **member = gr->gr_mem; *member; ++member)
        if (QByteArray(*member) == "www-data")
            return true;
    return false;
}

QStringList aclEntries()
{
    const QString text =
        vexatest::readTextFile(vexatest::standinStateFile(QStringLiteral("setfacl"), QStringLiteral("acl")));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestWebSetup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // apache_pam_setting
    void siteRewrite_data();
    void siteRewrite();
    void siteMissing();
    void siteFileKeepsModeAndOwner();
    void secondRunChangesNothing();
    void rightsOfWwwData();
    void rightsCommandFails();
    void pamTally_data();
    void pamTally();
    void pamServiceMissing();
    void pamServiceLibpamCannotRead();
    void restartFails();

    // printcontrol_seting
    void registered();
    void timeZone_data();
    void timeZone();
    void phpReads_data();
    void phpReads();
    void oddTimeZoneChangesNothing_data();
    void oddTimeZoneChangesNothing();
    void namedPipes_data();
    void namedPipes();
    void cliIniMissing();
    void a2enmodFails();
    void installerGivesUp();
    void ownershipFolderMissing();
    void wholeStepTwice();

private:
    // Runs apache_pam_setting with console capture and stores its return value in *result. The
    // tests expect no value when the site file was processed, including when it was refused, and 1
    // when the site file is missing.
    QStringList runApache(std::optional<int> *result);
    // Runs the whole print-control step with a recording status line. The statuses it reported,
    // such as "fine" or "fine" then "failure", are copied out after the call.
    QStringList runPrintcontrol(QStringList *statuses);
    // Fills *why with the expected text and the whole log when no matching failure line is found,
    // for use with QVERIFY2.
    bool blockFailed(const QString &title, const QString &errorPart, QString *why);

    // Created once in initTestCase. init() calls mark() before each test, and tests that run the
    // step twice mark it again before the run whose log lines they check.
    std::unique_ptr<functest::LogReader> m_log;
};

void TestWebSetup::initTestCase()
{
    // Every test writes into /etc, /var and /opt, so nothing may run outside the sandbox.
    vexatest::requireSandbox();
    m_log = std::make_unique<functest::LogReader>();
    // A missing www-data user would make every owner comparison meaningless, so the whole test
    // case stops here.
    QVERIFY(wwwDataUid() != uid_t(-1));
}

void TestWebSetup::init()
{
    // No disc and an empty package table: the installers only probe the drive.
    OSRelease::release = 1.6;
    vexatest::resetStandins();
    webtest::setDevices(QString());
    webtest::setPackages({});
    QFile::remove(vexatest::standinStateFile(QStringLiteral("setfacl"), QStringLiteral("acl")));
    QFile::remove(QStringLiteral("/var/lib/vexa-sandbox/services/apache2"));

    // Backups and siblings from earlier tests are removed. The backup checks in siteRewrite,
    // pamTally and timeZone expect exactly the text that this run found, and pamServiceMissing
    // expects no backup at all.
    for (const QString &path : {kSite + ".VeXAbackup", kSiteSibling, kPam + ".VeXAbackup",
                                kApacheIni + ".VeXAbackup", kApacheSibling, kCliIni + ".VeXAbackup",
                                kCliSibling})
        QFile::remove(path);
    // The site starts in the default layout with mode 0644; each siteRewrite row overwrites it
    // with its own text.
    QVERIFY(vexatest::writeFile(kSite, site(kBody), 0644));
    QVERIFY(vexatest::writeFile(kPam, kPamText, 0644));
    // A user file under the PAM database gives the recursive setfacl something to reach.
    // rightsOfWwwData expects an access entry for it.
    QVERIFY(QDir().mkpath(QStringLiteral("/etc/parsec/macdb/users")));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/parsec/macdb/users/1000"), QByteArray("0:0:0:0\n")));
    // The fail log must exist for the read-write ACL that rightsOfWwwData expects on it.
    QVERIFY(vexatest::writeFile(QStringLiteral("/var/log/faillog"), QByteArray()));

    // With php5.load available, "a2enmod php5" can succeed. a2enmodFails removes this file to make
    // it fail. The enabled link is removed so that wholeStepTwice sees the step create it.
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/apache2/mods-available/php5.load"),
                                QByteArray("LoadModule php5_module /usr/lib/apache2/modules/libphp5.so\n")));
    QFile::remove(QStringLiteral("/etc/apache2/mods-enabled/php5.load"));
    // Asia/Omsk is the zone that most tests expect to find in both php.ini files after a
    // successful run.
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/timezone"), QByteArray("Asia/Omsk\n"), 0644));
    QVERIFY(vexatest::writeFile(kApacheIni, kPhpIni, 0644));
    QVERIFY(vexatest::writeFile(kCliIni, kPhpIni, 0644));
    // The application folder is rebuilt with two PHP files owned by the user running the test.
    // Failure tests expect the folder to keep owner uid 0; successful runs expect www-data as
    // owner.
    QDir(kAppDir).removeRecursively();
    QVERIFY(vexatest::writeFile(kAppDir + QStringLiteral("/lib/print.php"), QByteArray("<?php\n")));
    QVERIFY(vexatest::writeFile(kAppDir + QStringLiteral("/index.php"), QByteArray("<?php\n")));
    // Log lines written during the set-up above come before the mark.
    m_log->mark();
}

QStringList TestWebSetup::runApache(std::optional<int> *result)
{
    // Returns the console lines that the action printed. siteMissing checks the last of them.
    return functest::captureConsole([&] { *result = apache_pam_setting(); });
}

QStringList TestWebSetup::runPrintcontrol(QStringList *statuses)
{
    functest::RecordingStatusLine line;
    const QStringList console = functest::captureConsole([&] { printcontrol_seting(&line); });
    *statuses = line.statuses;
    return console;
}

// The guarded block `title` logged its failure with `errorPart` in the message.
bool TestWebSetup::blockFailed(const QString &title, const QString &errorPart, QString *why)
{
    // For example, kPamTitle gives the head "ERROR ОШИБКА!: Внесение pam_tally в
    // /etc/pam.d/apache2: ". A line counts only when it starts with the head and contains
    // errorPart somewhere after it. An empty errorPart matches any failure line of that block.
    const QString head = QStringLiteral("ERROR ОШИБКА!: ") + title + QStringLiteral(": ");
    for (const QString &line : m_log->lines())
        if (line.startsWith(head) && line.contains(errorPart))
            return true;
    *why = QStringLiteral("no \"%1...%2\" in the log:\n%3").arg(head, errorPart, m_log->lines().join('\n'));
    // The message lists the head, the expected part and the whole log, so a mismatch shows what
    // was logged instead.
    return false;
}

void TestWebSetup::siteRewrite_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after"); // empty: the file stays as it was
    QTest::addColumn<QString>("error"); // part of the block's error, empty: no error

    // Nothing of the four directives is present, so all of kInserted goes to the top of the
    // section and the rest follows unchanged.
    QTest::newRow("default layout: the four directives become the first lines")
        << site(kBody) << site(kInserted + kBody) << QString();
    // An existing directive is switched on where it stands, and only the three missing ones are
    // inserted at the top, in kInserted's order.
    QTest::newRow("AuthPAM_Enabled off becomes on in its place")
        << site(kBody + "\t\tAuthPAM_Enabled off\n")
        << site("\t\trequire valid-user\n\t\tAuthName \"PAM authentication\"\n\t\tAuthType Basic\n" + kBody +
                "\t\tAuthPAM_Enabled on\n")
        << QString();
    // When all four directives are present, each is rewritten on its own line and their order
    // stays as found, so nothing is inserted.
    QTest::newRow("present directives rewritten, nothing inserted")
        << site(kBody + "\t\tAuthPAM_Enabled off\n\t\tAuthType Digest\n\t\tAuthName \"old realm\"\n\t\trequire valid-user\n")
        << site(kBody + "\t\tAuthPAM_Enabled on\n\t\tAuthType Basic\n\t\tAuthName \"PAM authentication\"\n\t\trequire valid-user\n")
        << QString();
    // "Require" with a capital R does not count as the lower-case require line, so the full
    // four-line block is inserted and the capitalised line stays.
    QTest::newRow("Require with a capital R: require valid-user inserted")
        << site(kBody + "\t\tRequire valid-user\n")
        << site(kInserted + kBody + "\t\tRequire valid-user\n") << QString();
    // A commented-out directive makes the block refuse the site, and the error quotes the
    // directive that was commented. The next row does the same for a whole commented require line.
    QTest::newRow("commented AuthType: refused, file unchanged")
        << site(kBody + "\t\t#AuthType Digest\n") << QString() << QStringLiteral("\"AuthType Basic\"");
    QTest::newRow("commented require: refused, file unchanged")
        << site(kBody + "#\t\trequire valid-user\n") << QString() << QStringLiteral("\"require valid-user\"");
    // With blank-indented lines the step inserts nothing and refuses. The error lists all four
    // directives in quotes. The replace turns each backslash-quote into a plain quote, so the
    // expected part reads AuthName "PAM authentication" inside its quotes.
    QTest::newRow("section indented with blanks: nothing inserted, refused")
        << site(QStringLiteral("    Options Indexes\n    AllowOverride None\n")) << QString()
        << QStringLiteral("\"AuthPAM_Enabled on\", \"AuthType Basic\", \"AuthName \\\"PAM authentication\\\"\", \"require valid-user\"")
               .replace(QStringLiteral("\\\""), QStringLiteral("\""));
    // Present directives under a four-blank indent are rewritten and keep that indent.
    QTest::newRow("section indented with blanks, directives present: rewritten")
        << site(QStringLiteral("    AuthPAM_Enabled off\n    AuthType Digest\n    AuthName x\n    require valid-user\n"))
        << site(QStringLiteral("    AuthPAM_Enabled on\n    AuthType Basic\n    AuthName \"PAM authentication\"\n    require valid-user\n"))
        << QString();
    // apache2 reads no closing tag after a directive on its line: refused rather than written without it.
    const QString ownLine = QStringLiteral("закрывается не на отдельной строке");
    // site() appends "\t</Directory>" after a body without a final line break, giving
    // "\t\tAuthType None\t</Directory>". The replace then removes the tab, so the closing tag
    // follows the value directly.
    QTest::newRow("closing tag on the AuthType line: refused")
        << site(kBody + "\t\tAuthType None").replace(QStringLiteral("None\t</Directory>"), QStringLiteral("None</Directory>"))
        << QString() << ownLine;
    // Here the tab stays: the line ends in "AuthType Dige\t</Directory>", which must be refused as
    // well.
    QTest::newRow("closing tag after a tab on the AuthType line: refused")
        << site(kBody + "\t\tAuthType Dige") << QString() << ownLine;
    QTest::newRow("closing tag on the require line: refused")
        << site(kBody + "\t\trequire valid-user") << QString() << ownLine;
    // The same section under a port-443 host alone is refused. The error names the missing
    // "<VirtualHost *:80>".
    QTest::newRow("no port-80 host: refused")
        << site(kBody, QStringLiteral("<VirtualHost *:443>")) << QString() << QStringLiteral("<VirtualHost *:80>");
    QTest::newRow("no /var/www/ section: refused")
        << site(kBody).replace(QStringLiteral("<Directory /var/www/>"), QStringLiteral("<Directory /srv/www/>"))
        << QString() << QStringLiteral("нет секции <Directory /var/www/>");
    // Every line ends in CR LF, and the inserted directives must use CR LF too.
    QTest::newRow("Windows line ends: edited, CR LF kept")
        << site(kBody).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
        << site(kInserted + kBody).replace(QStringLiteral("\n"), QStringLiteral("\r\n")) << QString();
    // Only the DocumentRoot line gets CR LF. The expected text shows that the inserted lines still
    // end in LF, so a single CR LF line does not decide the file's line ends.
    const auto oneCrLf = [](QString text) {
        return text.replace(QStringLiteral("\tDocumentRoot /var/www\n"), QStringLiteral("\tDocumentRoot /var/www\r\n"));
    };
    QTest::newRow("one CR LF line: only that line keeps it")
        << oneCrLf(site(kBody)) << oneCrLf(site(kInserted + kBody)) << QString();
    // Two port-80 hosts, each with the section, separated by a blank line. The test expects the
    // block to be inserted into both.
    const QString twoHosts = site(kBody) + QStringLiteral("\n") + site(kBody);
    QTest::newRow("the same section in two hosts: both replaced")
        << twoHosts << site(kInserted + kBody) + QStringLiteral("\n") + site(kInserted + kBody) << QString();
    // A section without Order/allow, which the step also protects.
    const QString body24 = QStringLiteral("\t\tOptions Indexes FollowSymLinks\n\t\tAllowOverride None\n");
    QTest::newRow("Apache 2.4 section: protected")
        << site(body24) << site(kInserted + body24) << QString();
    // A remaining "Require all granted" would grant access to all next to require valid-user. The
    // step refuses, and the site and the sibling check are skipped.
    QTest::newRow("Apache 2.4 section granting all: refused, the site stays as it was")
        << site(body24 + "\t\tRequire all granted\n") << QString()
        << QStringLiteral("остается \"Require all granted\": сайт был бы открыт без входа; файл не изменен");
    // The commented grant stays as it is after the inserted block and does not stop the edit.
    QTest::newRow("grant to all commented out: protected")
        << site(body24 + "\t\t#Require all granted\n") << site(kInserted + body24 + "\t\t#Require all granted\n")
        << QString();
    // A default site whose DocumentRoot is /var/www/html and which has no <Directory /var/www/>
    // section, so the step refuses it.
    QTest::newRow("Debian 12's 000-default.conf: no /var/www/ section, refused")
        << QStringLiteral("<VirtualHost *:80>\n"
                          "\t# The ServerName directive sets the request scheme, hostname and port that\n"
                          "\t# the server uses to identify itself. This is used when creating\n"
                          "\t# redirection URLs. In the context of virtual hosts, the ServerName\n"
                          "\t# specifies what hostname must appear in the request's Host: header to\n"
                          "\t# match this virtual host. For the default virtual host (this file) this\n"
                          "\t# value is not decisive as it is used as a last resort host regardless.\n"
                          "\t# However, you must set it for any further virtual host explicitly.\n"
                          "\t#ServerName www.example.com\n\n"
                          "\tServerAdmin webmaster@localhost\n"
                          "\tDocumentRoot /var/www/html\n\n"
                          "\t# Available loglevels: trace8, ..., trace1, debug, info, notice, warn,\n"
                          "\t# error, crit, alert, emerg.\n"
                          "\t# It is also possible to configure the loglevel for particular\n"
                          "\t# modules, e.g.\n"
                          "\t#LogLevel info ssl:warn\n\n"
                          "\tErrorLog ${APACHE_LOG_DIR}/error.log\n"
                          "\tCustomLog ${APACHE_LOG_DIR}/access.log combined\n\n"
                          "\t# For most configuration files from conf-available/, which are\n"
                          "\t# enabled or disabled at a global level, it is possible to\n"
                          "\t# include a line for only one particular virtual host. For example the\n"
                          "\t# following line enables the CGI configuration for this host only\n"
                          "\t# after it has been globally disabled with \"a2disconf\".\n"
                          "\t#Include conf-available/serve-cgi-bin.conf\n"
                          "</VirtualHost>\n")
        << QString() << QStringLiteral("нет секции <Directory /var/www/>");
    // The C++ escapes give a RewriteRule with "\\." and "\\1" and a SetEnv with "$1" in the file.
    // These must reach the output byte for byte, not be read as backreferences of a replacement.
    const QString rewrite = QStringLiteral("\t\tRewriteRule ^(.*)\\.php$ /app/\\1 [L]\n\t\tSetEnv X $1\n");
    QTest::newRow("backslashes and dollars in the section stay literal")
        << site(kBody + rewrite) << site(kInserted + kBody + rewrite) << QString();
}

// Every row expects apache_pam_setting to return no value, whether the site was edited or refused.
// A backup holding the text the step found is expected in every row.
void TestWebSetup::siteRewrite()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, error);

    QVERIFY(vexatest::writeFile(kSite, before));
    std::optional<int> result;
    runApache(&result);
    // The check that the server accepts the written site runs only for edited rows. Refused rows
    // instead check that the file is unchanged and that the block's failure line contains the
    // row's error part.
    QVERIFY(!result);

    QCOMPARE(vexatest::readTextFile(kSite + ".VeXAbackup"), before);
    QString why;
    if (after.isEmpty()) {
        QCOMPARE(vexatest::readTextFile(kSite), before);
        QVERIFY2(blockFailed(kSiteTitle, error, &why), qPrintable(why));
    } else {
        QCOMPARE(vexatest::readTextFile(kSite), after);
        QCOMPARE(vexatest::readTextFile(kSiteSibling), after);
        QVERIFY(m_log->lines().contains(QStringLiteral("INFO Выполнено!: ") + kSiteTitle));
        // The web server takes the written site.
        const QString apache = apacheSyntaxError(vexatest::readTextFile(kSite));
        QVERIFY2(apache.isEmpty(), qPrintable(apache));
    }
    // The later blocks run in either case.
    QVERIFY(m_log->lines().contains(QStringLiteral("INFO Выполнено!: ") + kRightsTitle));
    QVERIFY(m_log->lines().contains(QStringLiteral("INFO Выполнено!: ") + kPamTitle));
}

// A missing site file ends the whole action with 1 before any other work. The last console line
// names the file, no backup is made, the PAM file is untouched, and neither setfacl nor service is
// called.
void TestWebSetup::siteMissing()
{
    QVERIFY(QFile::remove(kSite));
    std::optional<int> result;
    const QStringList console = runApache(&result);
    QCOMPARE(result, std::optional<int>(1));
    QCOMPARE(console.last(), QStringLiteral("EXPT:Файл /etc/apache2/sites-available/default не найден!"));
    QVERIFY(!QFileInfo::exists(kSite));
    QVERIFY(!QFileInfo::exists(kSite + ".VeXAbackup"));
    QCOMPARE(vexatest::readTextFile(kPam), kPamText);
    QVERIFY(!QFileInfo::exists(kPam + ".VeXAbackup"));
    QVERIFY(webtest::calls(QStringLiteral("setfacl")).isEmpty());
    QVERIFY(webtest::calls(QStringLiteral("service")).isEmpty());
}

// The site is given mode 0640, owner root, group www-data and an old modification time. A stale
// sibling is given other rights and owner. After the run both files must have the site's mode,
// owner and group. The backup must also keep the site's old modification time, 1000000000 seconds.
void TestWebSetup::siteFileKeepsModeAndOwner()
{
    const gid_t wwwGid = ::getgrnam("www-data")->gr_gid;
    QVERIFY(::chmod(QFile::encodeName(kSite).constData(), 0640) == 0);
    QVERIFY(::chown(QFile::encodeName(kSite).constData(), 0, wwwGid) == 0);
    // Both entries, access time and modification time, are set to 1000000000 seconds.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(kSite).constData(), old, 0) == 0);
    // A sibling left from before with other rights gets the original's.
    QVERIFY(vexatest::writeFile(kSiteSibling, QByteArray("stale\n"), 0600));
    QVERIFY(::chown(QFile::encodeName(kSiteSibling).constData(), wwwDataUid(), 0) == 0);

    std::optional<int> result;
    runApache(&result);
    QCOMPARE(vexatest::readTextFile(kSite), site(kInserted + kBody));

    for (const QString &path : {kSite, kSiteSibling}) {
        const FileMeta meta = metaOf(path);
        QCOMPARE(meta.mode, mode_t(0640));
        QCOMPARE(meta.uid, uid_t(0));
        QCOMPARE(meta.gid, wwwGid);
    }
    const FileMeta backup = metaOf(kSite + ".VeXAbackup");
    QCOMPARE(backup.mode, mode_t(0640));
    QCOMPARE(backup.gid, wwwGid);
    QCOMPARE(backup.mtime, qint64(1000000000));
}

// Running the action twice must leave the site and the PAM file as the first run wrote them, with
// the pam_tally line once. Both backups still hold the text from before the first run, so the
// second run does not back up the edited files over them. The site block still logs success.
void TestWebSetup::secondRunChangesNothing()
{
    std::optional<int> result;
    runApache(&result);
    const QString first = vexatest::readTextFile(kSite);
    const QString pam = vexatest::readTextFile(kPam);
    m_log->mark();
    runApache(&result);
    QCOMPARE(vexatest::readTextFile(kSite), first);
    QCOMPARE(vexatest::readTextFile(kPam), pam);
    QCOMPARE(pam.count(QStringLiteral("account required pam_tally.so")), 1);
    QCOMPARE(vexatest::readTextFile(kSite + ".VeXAbackup"), site(kBody));
    QCOMPARE(vexatest::readTextFile(kPam + ".VeXAbackup"), kPamText);
    QVERIFY(m_log->lines().contains(QStringLiteral("INFO Выполнено!: ") + kSiteTitle));
}

// Expects www-data to be added to the shadow group and exactly four setfacl calls in this order.
// The calls set the default ACL on the database folder, read rights on everything below it, rx on
// the folder itself after the recursive r, and rw on the fail log. The ACL state then holds the
// resulting entries, including one for the user file made in init.
void TestWebSetup::rightsOfWwwData()
{
    std::optional<int> result;
    runApache(&result);
    QVERIFY(wwwDataInShadow());
    QCOMPARE(webtest::calls(QStringLiteral("setfacl")),
             (QList<QStringList>{{"setfacl", "-d", "-m", "u:www-data:r", "/etc/parsec/macdb"},
                                 {"setfacl", "-R", "-m", "u:www-data:r", "/etc/parsec/macdb"},
                                 {"setfacl", "-m", "u:www-data:rx", "/etc/parsec/macdb"},
                                 {"setfacl", "-m", "u:www-data:rw", "/var/log/faillog"}}));
    const QStringList acl = aclEntries();
    QVERIFY(acl.contains(QStringLiteral("/etc/parsec/macdb default u:www-data:r")));
    QVERIFY(acl.contains(QStringLiteral("/etc/parsec/macdb access u:www-data:rx")));
    QVERIFY(acl.contains(QStringLiteral("/etc/parsec/macdb/users/1000 access u:www-data:r")));
    QVERIFY(acl.contains(QStringLiteral("/var/log/faillog access u:www-data:rw")));
}

void TestWebSetup::rightsCommandFails()
{
    vexatest::setFailure(QStringLiteral("setfacl"), QStringLiteral("stderr:setfacl: simulated"), QStringLiteral("-R"));
    std::optional<int> result;
    runApache(&result);
    // The failing second command ends the block; the PAM block still runs.
    QCOMPARE(webtest::calls(QStringLiteral("setfacl")).size(), 2);
    QString why;
    QVERIFY2(blockFailed(kRightsTitle,
                         QStringLiteral("ОШИБКА! bash: команда \"setfacl -R -m u:www-data:r /etc/parsec/macdb\" "
                                        "вернула ошибку: setfacl: simulated"),
                         &why),
             qPrintable(why));
    // Even after the rights block failed, pam_tally is appended and apache2 is restarted once.
    QVERIFY(vexatest::readTextFile(kPam).endsWith(QStringLiteral("account required pam_tally.so\n")));
    QCOMPARE(webtest::calls(QStringLiteral("service")), (QList<QStringList>{{"service", "apache2", "restart"}}));
}

void TestWebSetup::pamTally_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // The rows show how the line is added. A file without a final line break first gets one. An
    // empty file gets just the line. A file with the line already present is left as it is. The
    // new line takes the line end of the file's last line, so it is CR LF only when that last line
    // ends in CR LF.
    const QString line = QStringLiteral("account required pam_tally.so\n");
    QTest::newRow("appended at the end") << kPamText << kPamText + line;
    QTest::newRow("last line without a line break: on a line of its own")
        << QStringLiteral("@include common-auth") << QStringLiteral("@include common-auth\n") + line;
    QTest::newRow("empty file") << QString() << line;
    QTest::newRow("present already: unchanged") << kPamText + line << kPamText + line;
    QTest::newRow("CR LF file: the line ends as the others")
        << QString(kPamText).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
        << QString(kPamText + line).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QTest::newRow("one CR LF line: the line ends as the last one")
        << QStringLiteral("@include common-auth\r\n@include common-account\n")
        << QStringLiteral("@include common-auth\r\n@include common-account\n") + line;
    // Two blanks after "account" do not match the exact line, so the line is appended a second
    // time.
    QTest::newRow("two blanks after account: appended again")
        << kPamText + QStringLiteral("account  required pam_tally.so\n")
        << kPamText + QStringLiteral("account  required pam_tally.so\n") + line;
}

// The PAM file's mode 0640 must survive the edit, and the backup must hold the text the step
// found. apache2 is restarted once in every row, including the row where nothing was added.
void TestWebSetup::pamTally()
{
    QFETCH(QString, before);
    QFETCH(QString, after);

    QVERIFY(vexatest::writeFile(kPam, before, 0640));
    std::optional<int> result;
    runApache(&result);
    QCOMPARE(vexatest::readTextFile(kPam), after);
    QCOMPARE(vexatest::readTextFile(kPam + ".VeXAbackup"), before);
    QCOMPARE(metaOf(kPam).mode, mode_t(0640));
    QCOMPARE(webtest::calls(QStringLiteral("service")), (QList<QStringList>{{"service", "apache2", "restart"}}));
    QVERIFY(m_log->lines().contains(QStringLiteral("INFO Выполнено!: ") + kPamTitle));
}

// A missing PAM service file is not created. The PAM block fails naming the path and makes no
// backup and no restart, while the site block has already protected the site.
void TestWebSetup::pamServiceMissing()
{
    QVERIFY(QFile::remove(kPam));
    std::optional<int> result;
    runApache(&result);
    QVERIFY(!QFileInfo::exists(kPam));
    QVERIFY(!QFileInfo::exists(kPam + ".VeXAbackup"));
    QVERIFY(webtest::calls(QStringLiteral("service")).isEmpty());
    QString why;
    QVERIFY2(blockFailed(kPamTitle, kPam, &why), qPrintable(why));
    // The site was still protected.
    QCOMPARE(vexatest::readTextFile(kSite), site(kInserted + kBody));
}

void TestWebSetup::pamServiceLibpamCannotRead()
{
    const QString broken = QStringLiteral("@include common-auth\nauth\trequired\n");
    QVERIFY(vexatest::writeFile(kPam, broken, 0644));
    std::optional<int> result;
    runApache(&result);
    QCOMPARE(vexatest::readTextFile(kPam), broken);
    QVERIFY(webtest::calls(QStringLiteral("service")).isEmpty());
    QString why;
    QVERIFY2(blockFailed(kPamTitle,
                         QStringLiteral("ОШИБКА! /etc/pam.d/apache2: правило PAM в строке 2 нового текста искажено "
                                        "(нет модуля): \"auth\\trequired\"; файл не изменен"),
                         &why),
             qPrintable(why));
}

void TestWebSetup::restartFails()
{
    QVERIFY(vexatest::writeFile(QStringLiteral("/var/lib/vexa-sandbox/services/apache2"), QByteArray("absent\n")));
    std::optional<int> result;
    runApache(&result);
    QString why;
    QVERIFY2(blockFailed(kPamTitle, QStringLiteral("apache2: unrecognized service"), &why), qPrintable(why));
    QVERIFY(vexatest::readTextFile(kPam).endsWith(QStringLiteral("account required pam_tally.so\n")));
}

// The step is expected to be registered by its full name with a title and to be listed among the
// step actions. apache_pam_setting is registered without a title and is not a step. Running the
// step through the registry must pass the status line through: it records "fine" and the web
// server's php.ini gets the zone from /etc/timezone.
void TestWebSetup::registered()
{
    const vexafunc::Action *step =
        vexafunc::findAction(QStringLiteral("SecurityFunctions::PrintcontrolWeb::printcontrol_seting"));
    QVERIFY(step);
    QCOMPARE(step->name(), QStringLiteral("printcontrol_seting"));
    QCOMPARE(step->stepTitle(), std::optional<QString>(QStringLiteral("Web-приложение 'Управление печатью'")));
    QVERIFY(step->isStep());
    QVERIFY(vexafunc::stepActions().contains(step));
    const vexafunc::Action *web =
        vexafunc::findAction(QStringLiteral("SecurityFunctions::PrintcontrolWeb::apache_pam_setting"));
    QVERIFY(web);
    QCOMPARE(web->name(), QStringLiteral("apache_pam_setting"));
    QVERIFY(!web->stepTitle());
    QVERIFY(!web->isStep());

    // The step runner's call reaches the action with the line.
    functest::RecordingStatusLine line;
    functest::captureConsole([&] { step->runStep({nullptr, &line}); });
    QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
    QCOMPARE(vexatest::readTextFile(kApacheIni), phpIni(QStringLiteral("date.timezone = Asia/Omsk\n")));
}

void TestWebSetup::timeZone_data()
{
    QTest::addColumn<QByteArray>("timezone");
    QTest::addColumn<QString>("before"); // both php.ini files
    QTest::addColumn<QString>("after");  // empty: unchanged
    QTest::addColumn<QString>("error");  // part of both blocks' error

    // Each row lists the /etc/timezone bytes, the text of both php.ini files before the run, and
    // either the expected text or a part of the block error. The zone comes from the first line
    // that has something other than blanks, with trailing blanks kept and a CR dropped. An empty
    // or blank-only file gives Europe/Moscow.
    const QString tz = QStringLiteral(";date.timezone =\n");
    QTest::newRow("the zone of /etc/timezone")
        << QByteArray("Asia/Omsk\n") << kPhpIni << phpIni(QStringLiteral("date.timezone = Asia/Omsk\n")) << QString();
    QTest::newRow("first non-empty line, blanks after the name kept")
        << QByteArray("\n\nEurope/Samara  \nAsia/Omsk\n") << kPhpIni
        << phpIni(QStringLiteral("date.timezone = Europe/Samara  \n")) << QString();
    QTest::newRow("a line of blanks is no zone")
        << QByteArray("   \nAsia/Tomsk\n") << kPhpIni << phpIni(QStringLiteral("date.timezone = Asia/Tomsk\n"))
        << QString();
    QTest::newRow("empty /etc/timezone: Europe/Moscow")
        << QByteArray() << kPhpIni << phpIni(QStringLiteral("date.timezone = Europe/Moscow\n")) << QString();
    QTest::newRow("only line feeds: Europe/Moscow")
        << QByteArray("\n\n") << kPhpIni << phpIni(QStringLiteral("date.timezone = Europe/Moscow\n")) << QString();
    QTest::newRow("CR LF after the zone")
        << QByteArray("Etc/GMT+3\r\n") << kPhpIni << phpIni(QStringLiteral("date.timezone = Etc/GMT+3\n"))
        << QString();
    // Every commented date.timezone line is turned into the active zone line, whatever blanks
    // follow the semicolon. Two commented lines therefore give two identical active lines.
    QTest::newRow("commented with blanks after the semicolon")
        << QByteArray("Asia/Omsk\n") << phpIni(QStringLiteral(";   date.timezone = UTC\n"))
        << phpIni(QStringLiteral("date.timezone = Asia/Omsk\n")) << QString();
    QTest::newRow("several commented lines: each becomes the zone")
        << QByteArray("Asia/Omsk\n") << phpIni(QStringLiteral(";date.timezone = UTC\n; date.timezone=Europe/Paris\n"))
        << phpIni(QStringLiteral("date.timezone = Asia/Omsk\ndate.timezone = Asia/Omsk\n")) << QString();
    // An active line before the commented one stays. The new line comes after it, so the expected
    // text shows the new line as the later, active one.
    QTest::newRow("an active line before: the new line is the one in effect")
        << QByteArray("Asia/Omsk\n") << phpIni(QStringLiteral("date.timezone = UTC\n;date.timezone =\n"))
        << phpIni(QStringLiteral("date.timezone = UTC\ndate.timezone = Asia/Omsk\n")) << QString();
    // An active line that already names the zone, even in quotes, leaves the file unchanged and
    // the block successful.
    QTest::newRow("the zone active already (second run)")
        << QByteArray("Asia/Omsk\n") << phpIni(QStringLiteral("date.timezone = \"Asia/Omsk\"\n"))
        << phpIni(QStringLiteral("date.timezone = \"Asia/Omsk\"\n")) << QString();
    // An active line after the commented one would override the new line. The block refuses and
    // quotes that line's zone.
    QTest::newRow("another zone active after the commented line: refused")
        << QByteArray("Asia/Omsk\n") << phpIni(QStringLiteral(";date.timezone =\ndate.timezone = UTC\n"))
        << QString() << QStringLiteral("действует другая строка date.timezone (\"UTC\")");
    QTest::newRow("no time-zone line: refused")
        << QByteArray("Asia/Omsk\n") << QStringLiteral("[PHP]\nengine = On\n") << QString()
        << QStringLiteral("нет строки date.timezone");
    // A CR LF php.ini keeps CR LF on every line, the rewritten one included.
    QTest::newRow("php.ini with CR LF: kept")
        << QByteArray("Asia/Omsk\n") << QString(kPhpIni).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
        << phpIni(QStringLiteral("date.timezone = Asia/Omsk\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
        << QString();
}

// The same text goes into both php.ini files, with different modes. For each file the test checks
// the backup, and then either the unchanged file with a block error or the rewritten file, its
// sibling and the success log. The application folder must be given to www-data even when a
// php.ini was refused, and /etc/timezone must be left as written.
void TestWebSetup::timeZone()
{
    QFETCH(QByteArray, timezone);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, error);

    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/timezone"), timezone));
    QVERIFY(vexatest::writeFile(kApacheIni, before, 0640));
    QVERIFY(vexatest::writeFile(kCliIni, before, 0644));
    QStringList statuses;
    runPrintcontrol(&statuses);

    // A refused php.ini leaves the line at "fine" and the folder still goes to www-data.
    QCOMPARE(statuses, QStringList{QStringLiteral("fine")});
    QCOMPARE(metaOf(kAppDir + QStringLiteral("/lib/print.php")).uid, wwwDataUid());
    QCOMPARE(vexatest::readTextFile(QStringLiteral("/etc/timezone")).toUtf8(), timezone);
    QString why;
    // A structured binding over an initializer list of tuples runs the same checks for the web
    // server's and the command line's php.ini.
    for (const auto &[ini, sibling, title] :
         {std::tuple{kApacheIni, kApacheSibling, kApacheIniTitle}, std::tuple{kCliIni, kCliSibling, kCliIniTitle}}) {
        QCOMPARE(vexatest::readTextFile(ini + ".VeXAbackup"), before);
        if (after.isEmpty()) {
            QCOMPARE(vexatest::readTextFile(ini), before);
            QVERIFY2(blockFailed(title, error, &why), qPrintable(why));
        } else {
            QCOMPARE(vexatest::readTextFile(ini), after);
            QCOMPARE(vexatest::readTextFile(sibling), after);
            QVERIFY(m_log->lines().contains(QStringLiteral("INFO Выполнено!: ") + title));
        }
    }
    // The web server's php.ini keeps mode 0640. Its sibling has mode 0640 when it was written and
    // 0, from metaOf's zeroed stat, when the refusal left it unwritten.
    QCOMPARE(metaOf(kApacheIni).mode, mode_t(0640));
    QCOMPARE(metaOf(kApacheSibling).mode, after.isEmpty() ? mode_t(0) : mode_t(0640));
}

void TestWebSetup::phpReads_data()
{
    QTest::addColumn<QByteArray>("timezone");
    QTest::addColumn<QString>("before"); // both php.ini files
    QTest::addColumn<QString>("read");   // what PHP reads afterwards

    // After the step PHP must read the zone that was written. The other three values must be what
    // PHP reads from the rest of the file, here a latitude of 31.7667, assertions at -1 and a
    // collection probability of 0.
    QTest::newRow("Debian 12 php.ini-production") << QByteArray("Europe/Moscow\n") << kPhpProduction
                                                  << QStringLiteral("Europe/Moscow|31.7667|-1|0");
    // An active latitude line whose trailing comment mentions date.timezone must not be taken for
    // a zone line. Only the commented zone line changes, and PHP reads latitude 55.7558.
    QTest::newRow("a comment naming date.timezone after another directive")
        << QByteArray("Asia/Omsk\n")
        << QString(kPhpProduction)
               .replace(QStringLiteral(";date.default_latitude = 31.7667\n"),
                        QStringLiteral("date.default_latitude = 55.7558 ; date.timezone is set above\n"))
        << QStringLiteral("Asia/Omsk|55.7558|-1|0");
}

// What PHP reads from both php.ini files after the step.
void TestWebSetup::phpReads()
{
    QFETCH(QByteArray, timezone);
    QFETCH(QString, before);
    QFETCH(QString, read);

    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/timezone"), timezone));
    QVERIFY(vexatest::writeFile(kApacheIni, before, 0644));
    QVERIFY(vexatest::writeFile(kCliIni, before, 0644));
    QStringList statuses;
    runPrintcontrol(&statuses);

    QCOMPARE(statuses, QStringList{QStringLiteral("fine")});
    // The expected text keeps the zone's own LF: for example, "Asia/Omsk\n" turns ";date.timezone
    // =\n" into "date.timezone = Asia/Omsk\n".
    for (const QString &ini : {kApacheIni, kCliIni}) {
        QCOMPARE(phpRead(ini), read);
        // Only the commented directive's line changed.
        QCOMPARE(vexatest::readTextFile(ini),
                 QString(before).replace(QStringLiteral(";date.timezone =\n"),
                                         QStringLiteral("date.timezone = ") + QString::fromUtf8(timezone)));
    }
}

void TestWebSetup::oddTimeZoneChangesNothing_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("timezone");
    QTest::addColumn<QString>("error");

    // Each row is a /etc/timezone that the step must reject before touching any php.ini, with the
    // part of the error it must log. The rows cover a missing file, a name with extra characters,
    // a backreference, bytes that are not UTF-8, a zone that the zone folder lacks, a relative
    // path leading out of that folder, and a file in the folder that is no zone.
    QTest::newRow("missing") << false << QByteArray() << QStringLiteral("/etc/timezone");
    QTest::newRow("shell and ini characters")
        << true << QByteArray("Europe/Moscow; echo x\n") << QStringLiteral("не содержит допустимого имени часового пояса");
    QTest::newRow("backreference") << true << QByteArray("\\1\n") << QStringLiteral("не содержит допустимого имени часового пояса");
    QTest::newRow("not UTF-8") << true << QByteArray("Europe/\xff\n") << QStringLiteral("не является текстом UTF-8");
    // PHP would take a zone it does not know for UTC.
    QTest::newRow("a zone the zone files do not hold")
        << true << QByteArray("Mars/Olympus_Mons\n")
        << QStringLiteral("ОШИБКА! часового пояса \"Mars/Olympus_Mons\" из /etc/timezone нет в /usr/share/zoneinfo; "
                          "php.ini не изменены");
    QTest::newRow("a path out of the zone folder")
        << true << QByteArray("../../../etc/passwd\n") << QStringLiteral("нет в /usr/share/zoneinfo");
    QTest::newRow("a file of the zone folder that is no zone")
        << true << QByteArray("zone.tab\n") << QStringLiteral("нет в /usr/share/zoneinfo");
}

// A rejected zone fails the whole step after "fine" has been reported. By then "a2enmod php5" has
// already run once. Both php.ini files stay unchanged without a backup, the application folder
// keeps owner 0, and /etc/timezone is neither created nor removed.
void TestWebSetup::oddTimeZoneChangesNothing()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, timezone);
    QFETCH(QString, error);

    if (present)
        QVERIFY(vexatest::writeFile(QStringLiteral("/etc/timezone"), timezone));
    else
        QVERIFY(QFile::remove(QStringLiteral("/etc/timezone")));
    QStringList statuses;
    runPrintcontrol(&statuses);

    QCOMPARE(statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QCOMPARE(webtest::calls(QStringLiteral("a2enmod")), (QList<QStringList>{{"a2enmod", "php5"}}));
    QCOMPARE(vexatest::readTextFile(kApacheIni), kPhpIni);
    QCOMPARE(vexatest::readTextFile(kCliIni), kPhpIni);
    QVERIFY(!QFileInfo::exists(kApacheIni + ".VeXAbackup"));
    QCOMPARE(metaOf(kAppDir).uid, uid_t(0));
    QCOMPARE(present, QFileInfo::exists(QStringLiteral("/etc/timezone")));
    // The error must appear on a line that starts with the step's module error prefix. A block
    // failure line alone does not count.
    bool logged = false;
    for (const QString &line : m_log->lines())
        logged = logged || (line.startsWith(QStringLiteral("ERROR Module printcontrol_seting ошибка: ")) &&
                            line.contains(error));
    QVERIFY2(logged, qPrintable(m_log->lines().join('\n')));
}

void TestWebSetup::namedPipes_data()
{
    QTest::addColumn<QString>("path");
    // /etc/timezone is read by the step itself, so a pipe there fails the whole step. The PAM file
    // and the web server's php.ini belong to guarded blocks, so only those blocks fail and the
    // step stays "fine".
    QTest::addColumn<QString>("title"); // the guarded block that fails; empty: the step fails
    QTest::newRow("/etc/timezone") << QStringLiteral("/etc/timezone") << QString();
    QTest::newRow("/etc/pam.d/apache2") << kPam << kPamTitle;
    QTest::newRow("php.ini of the web server") << kApacheIni << kApacheIniTitle;
}

void TestWebSetup::namedPipes()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    // A named pipe that nobody writes where the file belongs, its backup from an earlier run
    // beside it: the step must not wait for a writer.
    QVERIFY(vexatest::writeFile(path + ".VeXAbackup", QByteArray("an earlier run\n")));
    QVERIFY(QFile::remove(path));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    QStringList statuses;
    runPrintcontrol(&statuses);
    // The pipe is removed right after the run. Otherwise the next init() would open it with
    // writeFile, and opening a pipe for writing with no reader blocks.
    QVERIFY(QFile::remove(path));

    // The error must name the path and say that it is not a regular file. For the step case it
    // must be on the module error line, otherwise on the block's failure line.
    const QString reason = path + QStringLiteral(": не является обычным файлом");
    QString why;
    if (title.isEmpty()) {
        QCOMPARE(statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
        QVERIFY2(!m_log->lines().filter(QStringLiteral("ERROR Module printcontrol_seting ошибка: ")).filter(reason).isEmpty(),
                 qPrintable(m_log->lines().join('\n')));
    } else {
        QCOMPARE(statuses, QStringList{QStringLiteral("fine")});
        QVERIFY2(blockFailed(title, reason, &why), qPrintable(why));
    }
}

// Without the command line's php.ini only its block fails, naming the path, and neither a backup
// nor a sibling is created for it. The web server's php.ini is still set, and the folder and its
// files are still given to www-data.
void TestWebSetup::cliIniMissing()
{
    QVERIFY(QFile::remove(kCliIni));
    QStringList statuses;
    runPrintcontrol(&statuses);
    QCOMPARE(statuses, QStringList{QStringLiteral("fine")});
    QCOMPARE(vexatest::readTextFile(kApacheIni), phpIni(QStringLiteral("date.timezone = Asia/Omsk\n")));
    QVERIFY(!QFileInfo::exists(kCliIni));
    QVERIFY(!QFileInfo::exists(kCliIni + ".VeXAbackup"));
    QVERIFY(!QFileInfo::exists(kCliSibling));
    QString why;
    QVERIFY2(blockFailed(kCliIniTitle, kCliIni, &why), qPrintable(why));
    QCOMPARE(metaOf(kAppDir).uid, wwwDataUid());
    QCOMPARE(metaOf(kAppDir + QStringLiteral("/index.php")).uid, wwwDataUid());
}

// Without php5.load, "a2enmod php5" fails. That ends the step before both php.ini files are edited
// and before the folder changes owner, and the tool's error is quoted on the console.
void TestWebSetup::a2enmodFails()
{
    QVERIFY(QFile::remove(QStringLiteral("/etc/apache2/mods-available/php5.load")));
    QStringList statuses;
    const QStringList console = runPrintcontrol(&statuses);
    QCOMPARE(statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QCOMPARE(vexatest::readTextFile(kApacheIni), kPhpIni);
    QCOMPARE(metaOf(kAppDir).uid, uid_t(0));
    QVERIFY(console.contains(QStringLiteral("Module printcontrol_seting ошибка: ОШИБКА! bash: команда "
                                            "\"a2enmod php5\" вернула ошибку: ERROR: Module php5 does not exist!")));

    // A missing tool fails the same way.
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/apache2/mods-available/php5.load"), QByteArray("x\n")));
    webtest::HiddenTool hidden(QStringLiteral("a2enmod"));
    m_log->mark();
    runPrintcontrol(&statuses);
    // The tool is restored before any QCOMPARE, because a failed QCOMPARE returns from the test at
    // once.
    hidden.restore();
    QCOMPARE(statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QCOMPARE(vexatest::readTextFile(kApacheIni), kPhpIni);
}

// With release 1.4 and its own package folders, the web server's installer stops at its first
// file. That failure is caught within the web server's set-up. The print-control installer then
// reports its missing php5-common package, which ends the step. The site, the ACLs, a2enmod, the
// php.ini and the folder's owner are all left as before.
void TestWebSetup::installerGivesUp()
{
    // Release 1.4 carries no reference digests: both package sets fail at their first file.
    OSRelease::release = 1.4;
    // The release's package folders are saved and restored before the first QCOMPARE, so that an
    // early return cannot leave them pointing at the test folders for later tests.
    const std::string apachePath = OSRelease::apache_path, printPath = OSRelease::printCtl_path;
    OSRelease::apache_path = "/opt/VeXA-test/apache/";
    OSRelease::printCtl_path = "/opt/VeXA-test/printcontrol/";
    // A single package file in the web server's folder.
    QVERIFY(vexatest::writeFile(QStringLiteral("/opt/VeXA-test/apache/libapr1_1.4.6-3+deb7u1_amd64.deb"), QByteArray("x")));
    QStringList statuses;
    const QStringList console = runPrintcontrol(&statuses);
    OSRelease::apache_path = apachePath;
    OSRelease::printCtl_path = printPath;

    // The web server's set-up ends at its installer and is swallowed by its own wrapper; the
    // print-control set-up goes on to its installer, which ends the step.
    QCOMPARE(statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    QVERIFY(console.contains(QStringLiteral("Module apache_pam_setting ошибка: ")));
    QVERIFY(console.contains(QStringLiteral("ОШИБКА! Установки пакетов \"Управление печатью\" (php5):  ОШИБКА! "
                                            "Отсутствует пакет:/opt/VeXA-test/printcontrol/php5-common_5.4.4-2astra2_amd64.deb")));
    QVERIFY(console.contains(QStringLiteral("Module printcontrol_seting ошибка: ")));
    QCOMPARE(vexatest::readTextFile(kSite), site(kBody));
    QVERIFY(webtest::calls(QStringLiteral("setfacl")).isEmpty());
    QVERIFY(webtest::calls(QStringLiteral("a2enmod")).isEmpty());
    QCOMPARE(vexatest::readTextFile(kApacheIni), kPhpIni);
    QCOMPARE(metaOf(kAppDir).uid, uid_t(0));
}

// Without the application folder, the "chown www-data -R" command fails and ends the step with
// "failure". The command line's php.ini is already set, so the php.ini edits come before the
// ownership change.
void TestWebSetup::ownershipFolderMissing()
{
    QVERIFY(QDir(kAppDir).removeRecursively());
    QStringList statuses;
    const QStringList console = runPrintcontrol(&statuses);
    QCOMPARE(statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    // The expected console lines put the chown error between "*" entries, and the error itself
    // ends in "…".
    QVERIFY2(matchLines(console, {"*", "Module printcontrol_seting ошибка: ОШИБКА! bash: команда \"chown www-data -R "
                                        "/var/www/printcontrol\" вернула ошибку: …", "*"}, nullptr),
             qPrintable(console.join('\n')));
    // The php.ini files were set before.
    QCOMPARE(vexatest::readTextFile(kCliIni), phpIni(QStringLiteral("date.timezone = Asia/Omsk\n")));
}

// The first run must report "fine", protect the site, enable php5 through a symlink and write the
// zone. After /etc/timezone changes to Asia/Tomsk, a second run still reports "fine" and leaves
// the site as it was. The web server's php.ini keeps Asia/Omsk, and its block fails quoting the
// zone of the active line. Both backups still hold the text from before the first run.
void TestWebSetup::wholeStepTwice()
{
    QStringList statuses;
    runPrintcontrol(&statuses);
    QCOMPARE(statuses, QStringList{QStringLiteral("fine")});
    const QString site1 = vexatest::readTextFile(kSite);
    QCOMPARE(site1, site(kInserted + kBody));
    QVERIFY(QFileInfo(QStringLiteral("/etc/apache2/mods-enabled/php5.load")).isSymLink());
    QCOMPARE(vexatest::readTextFile(kApacheIni), phpIni(QStringLiteral("date.timezone = Asia/Omsk\n")));

    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/timezone"), QByteArray("Asia/Tomsk\n")));
    runPrintcontrol(&statuses);
    QCOMPARE(statuses, QStringList{QStringLiteral("fine")});
    QCOMPARE(vexatest::readTextFile(kSite), site1);
    // The first run's active line stays; a changed OS zone is reported, not silently ignored.
    QCOMPARE(vexatest::readTextFile(kApacheIni), phpIni(QStringLiteral("date.timezone = Asia/Omsk\n")));
    QString why;
    QVERIFY2(blockFailed(kApacheIniTitle, QStringLiteral("(\"Asia/Omsk\")"), &why), qPrintable(why));
    QCOMPARE(vexatest::readTextFile(kApacheIni + ".VeXAbackup"), kPhpIni);
    QCOMPARE(vexatest::readTextFile(kCliIni + ".VeXAbackup"), kPhpIni);
}

// Runs the tests without a GUI application. Including the moc file is needed because TestWebSetup
// declares Q_OBJECT inside this source file.
QTEST_GUILESS_MAIN(TestWebSetup)
#include "tst_websetup.moc"
