// The web package installer against the blkid, apt-get, dpkg and gostsum stand-ins: the disc,
// the program's own checked package files, and every way a package can fail.
#include "../func/funcsupport.h"
#include "support/sandbox.h"
#include "websupport.h"

#include "vexafunc/errors.h"
#include "vexafunc/steps/printcontrol/web.h"
#include "vexarelease/hash.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using SecurityFunctions::PrintcontrolWeb::Installing_packs;
using vexarelease::PackageSet;
using webtest::matchLines;
using webtest::printed;

namespace {

// init empties this folder and writes the three files of kFiles into it before every test.
const QString kPackDir = QStringLiteral("/opt/VeXA-test/packages/");
// blkid output for a disc that the tests expect the installer to use. kOtherDisc carries a label
// that is not used.
const QString kAstraDisc = QStringLiteral("/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"");
const QString kOtherDisc = QStringLiteral("/dev/cdrom: LABEL=\"Debian 12 amd64\" TYPE=\"iso9660\"");

// Three package files of a test table.
const QStringList kFiles = {QStringLiteral("liba_1.0_amd64.deb"), QStringLiteral("pkgb_2.0-1_amd64.deb"),
                            QStringLiteral("pkgc_3.0_all.deb")};

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// A text as the log holds it where more of the message follows: its line breaks escaped.
QString inLog(const std::string &text)
{
    return q(text).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Turns a variant's apt command into the form the journal records, e.g.
// {"apt-get","install","-qq","apache2"}.
QStringList words(const std::vector<std::string> &command)
{
    QStringList list;
    for (const std::string &word : command)
        list << q(word);
    return list;
}

// A file's content is derived from its name, so its digest can be computed in advance. E.g.
// liba_1.0_amd64.deb holds "package file liba_1.0_amd64.deb" and a newline.
QByteArray contentOf(const QString &file)
{
    return "package file " + file.toUtf8() + '\n';
}

// Maps a mode to a reference digest. "empty" gives an empty string, "wrong" the digest of other
// content, "upper" the right digest in capitals, and any other mode (the rows use "ok") the right
// digest, which the passing rows show the installer accepts.
QString ref(const QString &file, const QString &mode)
{
    if (mode == QLatin1String("empty"))
        return QString();
    if (mode == QLatin1String("wrong"))
        return vexatest::standinDigest("another file");
    if (mode == QLatin1String("upper"))
        return vexatest::standinDigest(contentOf(file)).toUpper();
    return vexatest::standinDigest(contentOf(file));
}

// The installer's two variants. Tests that need other tables copy one and replace its table
// pointers.
const PackageSet &web() { return SecurityFunctions::PrintcontrolWeb::apacheVariant(); }
const PackageSet &print() { return SecurityFunctions::PrintcontrolWeb::printctlVariant(); }

// Console lines of one package installed from the own files.
QStringList installedLines(const PackageSet &v, const QString &file)
{
    // Starts with the start text, a blank, the file name and " :". The print-control variant then
    // adds the type line it prints after each dpkg -i, and the success word ends the lines.
    QStringList lines{q(v.packageStart) + QStringLiteral(" ") + file + QStringLiteral(" :")};
    if (v.typeLine)
        lines << QStringLiteral("type: std::string value^  ''");
    lines << QStringLiteral("Успех!");
    return lines;
}

QStringList installedLog(const PackageSet &v, const QString &file)
{
    // In the log there is no blank between the start text and the file name: one INFO line when a
    // package starts and one when it succeeds.
    return {QStringLiteral("INFO ") + q(v.packageStart) + file + QStringLiteral(":"),
            QStringLiteral("INFO ") + q(v.packageStart) + file + QStringLiteral(" прошла успешно.")};
}

QStringList successLines(const PackageSet &v) { return printed({q(v.successPrinted)}); }

} // namespace

// Each test arranges the journaled tools (devices, dpkg database, forced failures, hidden tools)
// and the package files. It runs Installing_packs inside a console capture, then compares the
// console lines, the non-debug log lines and the recorded tool calls.
class TestWebPacks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void scenarios_data();
    void scenarios();
    void discWithPrintControlVariant();
    void realTablesOfTheReleases_data();
    void realTablesOfTheReleases();
    void toolMissing_data();
    void toolMissing();
    void variantTexts_data();
    void variantTexts();
    void oddNames_data();
    void oddNames();

private:
    // Runs the installer; returns whether it gave up with ActionAbort.
    bool install(const PackageSet &variant, double release, QStringList *console);

    std::unique_ptr<functest::LogReader> m_log;
};

void TestWebPacks::initTestCase()
{
    vexatest::requireSandbox();
    vexatest::requireTestLocale();
    // One log reader serves every test. init marks it before each one, and the checks read its
    // lines afterwards.
    m_log = std::make_unique<functest::LogReader>();
}

void TestWebPacks::init()
{
    // Each row starts from a reset journal, no devices, an empty dpkg database and a freshly
    // written folder, so no row sees another's state.
    vexatest::resetStandins();
    webtest::setDevices(QString());
    webtest::setPackages({});
    QDir(kPackDir).removeRecursively();
    QVERIFY(QDir().mkpath(kPackDir));
    for (const QString &file : kFiles)
        QVERIFY(vexatest::writeFile(kPackDir + file, contentOf(file)));
    m_log->mark();
}

bool TestWebPacks::install(const PackageSet &variant, double release, QStringList *console)
{
    bool exitRequested = false;
    *console = functest::captureConsole([&] {
        try {
            // ActionAbort is caught inside the capture, so the console lines printed up to the
            // abort are still returned. Any other exception leaves the test.
            Installing_packs(variant, release, kPackDir);
        } catch (const ActionAbort &) {
            exitRequested = true;
        }
    });
    return exitRequested;
}

// Every row runs release 1.5 with a three-entry table built from the refs column. installedByDpkg
// lists package names, the part of each file name before its first underscore, in the order dpkg
// -i received them.
void TestWebPacks::scenarios_data()
{
    QTest::addColumn<bool>("printControl");  // the print-control variant, else the web server's
    QTest::addColumn<QString>("disc");        // blkid lines; empty: no disc
    QTest::addColumn<QStringList>("failures"); // "tool[@first argument]=mode"
    QTest::addColumn<QStringList>("packages"); // dpkg database before
    QTest::addColumn<QStringList>("refs");     // reference of each file: ok, empty, wrong, upper
    QTest::addColumn<QStringList>("missing");  // files not in the folder
    QTest::addColumn<QStringList>("installedByDpkg"); // names given to "dpkg -i", in order
    QTest::addColumn<int>("aptCalls");
    QTest::addColumn<bool>("exitRequested");
    QTest::addColumn<QStringList>("console");
    QTest::addColumn<QStringList>("log");

    const PackageSet &w = web();
    const PackageSet &p = print();
    const QStringList ok{"ok", "ok", "ok"};
    const QString a = kFiles[0], b = kFiles[1], c = kFiles[2];
    // With no disc the probe fails with code 2, and this text ends the log line that reports the
    // disc as not used.
    const QString blkidFailure = QStringLiteral("ОШИБКА! команда \"blkid /dev/cdrom\" завершилась с кодом 2: ");
    const QString hashB = QStringLiteral("ОШИБКА! Хэш-сумма ") + b + QStringLiteral(" не совпадает с эталоном!");
    const QString hashA = QStringLiteral("ОШИБКА! Хэш-сумма ") + a + QStringLiteral(" не совпадает с эталоном!");

    // With no disc the installer announces it, logs the blkid failure as an error, and installs
    // the three own files in table order.
    QTest::newRow("no disc: own files, in table order")
        << false << QString() << QStringList() << QStringList() << ok << QStringList()
        << QStringList{"liba", "pkgb", "pkgc"} << 0 << false
        << printed({q(w.discNotUsed)}) + installedLines(w, a) + installedLines(w, b) + installedLines(w, c) +
               successLines(w)
        << QStringList{QStringLiteral("ERROR ") + inLog(w.discNotUsed) + blkidFailure} + installedLog(w, a) +
               installedLog(w, b) + installedLog(w, c) + QStringList{QStringLiteral("INFO ") + q(w.successLogged)};

    // A disc with another label is neither printed nor logged, and the own files are installed.
    QTest::newRow("disc with another label: nothing said about it")
        << false << kOtherDisc << QStringList() << QStringList() << ok << QStringList()
        << QStringList{"liba", "pkgb", "pkgc"} << 0 << false
        << installedLines(w, a) + installedLines(w, b) + installedLines(w, c) + successLines(w)
        << installedLog(w, a) + installedLog(w, b) + installedLog(w, c) +
               QStringList{QStringLiteral("INFO ") + q(w.successLogged)};

    // All three files are removed, yet the run succeeds: with this disc both apt-get commands run
    // and no dpkg -i is recorded.
    QTest::newRow("installation disc: both apt-get commands, own files untouched")
        << false << kAstraDisc << QStringList() << QStringList() << ok << QStringList{a, b, c}
        << QStringList() << 2 << false
        << printed({q(w.discStart)}) + QStringList{"*"} + successLines(w)
        << QStringList{QStringLiteral("INFO ") + inLog(w.aptOutputPrefix) + QStringLiteral("Selecting previously unselected package apache2.…"),
                       QStringLiteral("INFO ") + inLog(w.aptOutputPrefix) + QStringLiteral("Selecting previously unselected package libapache2-mod-auth-pam.…"),
                       QStringLiteral("INFO ") + q(w.successLogged)};

    // Error output from the first apt-get command counts as failure. The second command is not run
    // (aptCalls 1), and the installer falls back to the own files.
    QTest::newRow("apt-get writes to its error stream: second command skipped, own files")
        << false << kAstraDisc << QStringList{"apt-get=stderr:E: simulated lock"} << QStringList() << ok
        << QStringList() << QStringList{"liba", "pkgb", "pkgc"} << 1 << false
        << printed({q(w.discStart), q(w.discNotUsed)}) + installedLines(w, a) + installedLines(w, b) +
               installedLines(w, c) + successLines(w)
        << QStringList{QStringLiteral("ERROR ") + q(*w.aptErrorPrefix) + QStringLiteral("E: simulated lock\n"),
                       QStringLiteral("ERROR ") + inLog(w.discNotUsed) + q(*w.aptErrorPrefix) + QStringLiteral("E: simulated lock\n")} +
               installedLog(w, a) + installedLog(w, b) + installedLog(w, c) +
               QStringList{QStringLiteral("INFO ") + q(w.successLogged)};

    // Each file is checked just before its own installation. liba goes in, pkgb's mismatch aborts
    // the run, and pkgc is not installed.
    QTest::newRow("digest of the second file differs")
        << false << kOtherDisc << QStringList() << QStringList() << QStringList{"ok", "wrong", "ok"}
        << QStringList() << QStringList{"liba"} << 0 << true
        << installedLines(w, a) + QStringList{q(w.packageFailure) + QStringLiteral(" ") + hashB}
        << installedLog(w, a) + QStringList{QStringLiteral("ERROR ") + hashB,
                                            QStringLiteral("ERROR ") + q(w.packageFailure) + hashB};

    // A reference in capitals does not match, so the first file already fails and nothing is
    // installed.
    QTest::newRow("digest compared case-sensitively")
        << false << kOtherDisc << QStringList() << QStringList() << QStringList{"upper", "ok", "ok"}
        << QStringList() << QStringList() << 0 << true
        << QStringList{q(w.packageFailure) + QStringLiteral(" ") + hashA}
        << QStringList{QStringLiteral("ERROR ") + hashA, QStringLiteral("ERROR ") + q(w.packageFailure) + hashA};

    QTest::newRow("empty reference never matches")
        << false << kOtherDisc << QStringList() << QStringList() << QStringList{"empty", "ok", "ok"}
        << QStringList() << QStringList() << 0 << true
        << QStringList{q(w.packageFailure) + QStringLiteral(" ") + hashA}
        << QStringList{QStringLiteral("ERROR ") + hashA, QStringLiteral("ERROR ") + q(w.packageFailure) + hashA};

    // gostsum exits normally but prints no digest on standard output, which counts as a mismatch.
    // Its error text still reaches the console.
    QTest::newRow("gostsum prints no digest: mismatch")
        << false << kOtherDisc << QStringList{"gostsum=stderr:gostsum: simulated silence"} << QStringList()
        << ok << QStringList() << QStringList() << 0 << true
        << QStringList{"gostsum: simulated silence", q(w.packageFailure) + QStringLiteral(" ") + hashA}
        << QStringList{QStringLiteral("ERROR ") + hashA, QStringLiteral("ERROR ") + q(w.packageFailure) + hashA};

    // A non-zero exit of gostsum is reported with the command, the code and its error text, and
    // the installer gives up.
    const QString gostsumFailure = QStringLiteral("ОШИБКА! команда \"gostsum ") + kPackDir + a +
                                   QStringLiteral("\" завершилась с кодом 3: gostsum: simulated failure\n");
    QTest::newRow("gostsum fails")
        << false << kOtherDisc << QStringList{"gostsum=exit:3"} << QStringList() << ok << QStringList()
        << QStringList() << 0 << true
        << printed({q(w.packageFailure) + QStringLiteral(" ") + gostsumFailure})
        << QStringList{QStringLiteral("ERROR ") + q(w.packageFailure) + gostsumFailure};

    const QString missingB = QStringLiteral("ОШИБКА! Отсутствует пакет:") + kPackDir + b;
    // The log first records the missing path as not found, then the failure line. liba, installed
    // before, stays installed.
    QTest::newRow("file missing midway: the first stays installed, the third is not tried")
        << false << kOtherDisc << QStringList() << QStringList() << ok << QStringList{b}
        << QStringList{"liba"} << 0 << true
        << installedLines(w, a) + QStringList{q(w.packageFailure) + QStringLiteral(" ") + missingB}
        << installedLog(w, a) +
               QStringList{QStringLiteral("ERROR ОШИБКА! Пакет ") + kPackDir + b + QStringLiteral(" не найден!"),
                           QStringLiteral("ERROR ") + q(w.packageFailure) + missingB};

    // Every file is missing and every reference wrong, yet the run succeeds. A package already in
    // state ii is therefore skipped before its file is looked at.
    QTest::newRow("every package installed already: nothing printed for them")
        << false << kOtherDisc << QStringList()
        << QStringList{"ii liba 1.0 amd64 a", "ii pkgb 2.0-1 amd64 b", "ii pkgc 3.0 all c"}
        << QStringList{"wrong", "wrong", "wrong"} << QStringList{a, b, c} << QStringList() << 0 << false
        << successLines(w) << QStringList{QStringLiteral("INFO ") + q(w.successLogged)};

    // The check uses the exact package name and state. liba-utils and libliba do not count for
    // liba, and pkgb in state rc is installed again. Only pkgc, in state ii, is skipped.
    QTest::newRow("only the package's own installed state counts")
        << false << kOtherDisc << QStringList()
        << QStringList{"ii liba-utils 1.0 amd64 x", "ii libliba 1.0 amd64 x", "rc pkgb 2.0-1 amd64 b",
                       "ii pkgc 3.0 all c"}
        << ok << QStringList() << QStringList{"liba", "pkgb"} << 0 << false
        << installedLines(w, a) + installedLines(w, b) + successLines(w)
        << installedLog(w, a) + installedLog(w, b) + QStringList{QStringLiteral("INFO ") + q(w.successLogged)};

    // Any warning from dpkg -i fails the package, so the run aborts after liba, with a CRITICAL
    // log line.
    QTest::newRow("dpkg -i warns: the package counts as failed")
        << false << kOtherDisc << QStringList{"dpkg@-i=warn:dpkg: warning: simulated"} << QStringList() << ok
        << QStringList() << QStringList{"liba"} << 0 << true
        << QStringList{q(w.packageStart) + QStringLiteral(" ") + a + QStringLiteral(" :"),
                       a + QStringLiteral("  - ОШИБКА установки (apache2)!:  dpkg: warning: simulated"),
                       QStringLiteral(" Selecting previously unselected package liba."), "*",
                       q(w.packageFailure) + QStringLiteral(" ")}
        << QStringList{QStringLiteral("INFO ") + q(w.packageStart) + a + QStringLiteral(":"),
                       QStringLiteral("CRITICAL ") + a + QStringLiteral("  ОШИБКА установки (apache2)!:dpkg: warning: simulated\\nSelecting previously unselected package liba.…"),
                       QStringLiteral("ERROR ") + q(w.packageFailure)};

    QTest::newRow("print-control variant: a type line after every dpkg -i")
        << true << QString() << QStringList() << QStringList() << ok << QStringList()
        << QStringList{"liba", "pkgb", "pkgc"} << 0 << false
        << printed({q(p.discNotUsed)}) + installedLines(p, a) + installedLines(p, b) + installedLines(p, c) +
               successLines(p)
        << QStringList{QStringLiteral("ERROR ") + inLog(p.discNotUsed) + blkidFailure} + installedLog(p, a) +
               installedLog(p, b) + installedLog(p, c) + QStringList{QStringLiteral("INFO ") + q(p.successLogged)};

    // With this variant the error output of dpkg -i shows inside the type line and again in the
    // error message.
    QTest::newRow("print-control variant: dpkg -i error")
        << true << kOtherDisc << QStringList{"dpkg@-i=stderr:dpkg: error: simulated"} << QStringList() << ok
        << QStringList() << QStringList{"liba"} << 0 << true
        << QStringList{q(p.packageStart) + QStringLiteral(" ") + a + QStringLiteral(" :"),
                       QStringLiteral("type: std::string value^  'dpkg: error: simulated"), "'",
                       a + QStringLiteral("  - ОШИБКА установки (php5)!:  dpkg: error: simulated"), " ",
                       q(p.packageFailure) + QStringLiteral(" ")}
        << QStringList{QStringLiteral("INFO ") + q(p.packageStart) + a + QStringLiteral(":"),
                       QStringLiteral("CRITICAL ") + a + QStringLiteral("  ОШИБКА установки (php5)!:dpkg: error: simulated\n"),
                       QStringLiteral("ERROR ") + q(p.packageFailure)};
}

void TestWebPacks::scenarios()
{
    QFETCH(bool, printControl);
    QFETCH(QString, disc);
    QFETCH(QStringList, failures);
    QFETCH(QStringList, packages);
    QFETCH(QStringList, refs);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, installedByDpkg);
    QFETCH(int, aptCalls);
    QFETCH(bool, exitRequested);
    QFETCH(QStringList, console);
    QFETCH(QStringList, log);

    // Arranges the state the row describes before the table is built and the installer runs.
    webtest::setDevices(disc);
    webtest::setPackages(packages);
    for (const QString &file : missing)
        QVERIFY(QFile::remove(kPackDir + file));
    for (const QString &failure : failures) {
        // Splits at the first '=' and then at '@'. E.g. "dpkg@-i=warn:TEXT" gives tool dpkg, mode
        // warn:TEXT and first argument -i. "apt-get=..." gives an empty first argument, and an '='
        // inside the mode is kept.
        const QString target = failure.section(QLatin1Char('='), 0, 0);
        vexatest::setFailure(target.section(QLatin1Char('@'), 0, 0), failure.section(QLatin1Char('='), 1),
                             target.section(QLatin1Char('@'), 1));
    }

    const vexarelease::PackageTable table{
        {kFiles[0].toStdString(), ref(kFiles[0], refs[0]).toStdString()},
        {kFiles[1].toStdString(), ref(kFiles[1], refs[1]).toStdString()},
        {kFiles[2].toStdString(), ref(kFiles[2], refs[2]).toStdString()},
    };
    PackageSet variant = printControl ? print() : web();
    // The same table goes into all three release slots, so whichever one the release selects, the
    // row's table is used.
    variant.table14 = variant.table15 = variant.tableOther = &table;

    QStringList lines;
    QCOMPARE(install(variant, 1.5, &lines), exitRequested);

    QString why;
    QVERIFY2(matchLines(lines, console, &why), qPrintable(why));
    QVERIFY2(matchLines(webtest::nonDebug(m_log->lines()), log, &why), qPrintable(why));

    QStringList installed;
    for (const QStringList &call : webtest::calls(QStringLiteral("dpkg"), QStringLiteral("-i"))) {
        QCOMPARE(call.size(), 3);
        QVERIFY(call[2].startsWith(kPackDir));
        // Each dpkg -i call must be {"dpkg","-i",path} with the path inside the folder. E.g.
        // pkgb_2.0-1_amd64.deb gives pkgb.
        installed << call[2].mid(kPackDir.size()).section(QLatin1Char('_'), 0, 0);
    }
    QCOMPARE(installed, installedByDpkg);

    const QList<QStringList> apt = webtest::calls(QStringLiteral("apt-get"));
    QCOMPARE(apt.size(), aptCalls);
    // The apt-get calls must be the variant's commands, in order, and as many as the row expects.
    for (int i = 0; i < apt.size(); ++i)
        QCOMPARE(apt[i], words(variant.aptCommands[std::size_t(i)]));
    // The disc is probed exactly once, and nothing is looked at after an installation from it.
    QCOMPARE(webtest::calls(QStringLiteral("blkid")), (QList<QStringList>{{"blkid", "/dev/cdrom"}}));
    // After a successful install from the disc, neither dpkg nor gostsum may have been called at
    // all.
    if (aptCalls > 0 && installedByDpkg.isEmpty() && !exitRequested) {
        QVERIFY(webtest::calls(QStringLiteral("dpkg")).isEmpty());
        QVERIFY(webtest::calls(QStringLiteral("gostsum")).isEmpty());
    }
}

// The print-control variant runs its single apt-get command, which leaves printcontrol-web in
// state ii, and no dpkg call follows.
void TestWebPacks::discWithPrintControlVariant()
{
    webtest::setDevices(kAstraDisc);
    QStringList lines;
    QVERIFY(!install(print(), 1.5, &lines));
    QCOMPARE(webtest::calls(QStringLiteral("apt-get")),
             (QList<QStringList>{{"apt-get", "install", "-qq", "printcontrol-web"}}));
    QCOMPARE(webtest::packageState(QStringLiteral("printcontrol-web")), QStringLiteral("ii"));
    QString why;
    QVERIFY2(matchLines(lines,
                        printed({q(print().discStart), QStringLiteral("*")}) + successLines(print()), &why),
             qPrintable(why));
    QVERIFY(webtest::calls(QStringLiteral("dpkg")).isEmpty());
}

void TestWebPacks::realTablesOfTheReleases_data()
{
    QTest::addColumn<bool>("printControl");
    QTest::addColumn<double>("release");
    QTest::addColumn<bool>("exitRequested");
    QTest::addColumn<QString>("firstPackage"); // the first entry of the release's table

    // Releases 1.6 and 1.7 both take tableOther, which these rows expect to be empty. The 1.4 and
    // 1.5 rows name the first file of their release's table.
    QTest::newRow("web server, 1.6: empty table") << false << 1.6 << false << QString();
    QTest::newRow("print control, 1.6: empty table") << true << 1.6 << false << QString();
    QTest::newRow("web server, other release: the third table") << false << 1.7 << false << QString();
    QTest::newRow("web server, 1.4: no references carried")
        << false << 1.4 << true << QStringLiteral("libapr1_1.4.6-3+deb7u1_amd64.deb");
    QTest::newRow("print control, 1.5") << true << 1.5 << true << QStringLiteral("php5-common_5.4.4-2astra2_amd64.deb");
}

void TestWebPacks::realTablesOfTheReleases()
{
    QFETCH(bool, printControl);
    QFETCH(double, release);
    QFETCH(bool, exitRequested);
    QFETCH(QString, firstPackage);

    // This content cannot match the table's reference, so the first file fails its digest check.
    if (!firstPackage.isEmpty())
        QVERIFY(vexatest::writeFile(kPackDir + firstPackage, QByteArray("not the distributed file")));
    const PackageSet &variant = printControl ? print() : web();
    QStringList lines;
    QCOMPARE(install(variant, release, &lines), exitRequested);

    if (firstPackage.isEmpty()) {
        // Nothing runs after the disc probe.
        QCOMPARE(vexatest::journalCalls().size(), 1);
        QCOMPARE(lines, printed({q(variant.discNotUsed)}) + successLines(variant));
    } else {
        const QString hash = QStringLiteral("ОШИБКА! Хэш-сумма ") + firstPackage +
                             QStringLiteral(" не совпадает с эталоном!");
        QCOMPARE(lines, printed({q(variant.discNotUsed)}) + QStringList{q(variant.packageFailure) + QStringLiteral(" ") + hash});
        // The digest failure comes before any dpkg -i call.
        QVERIFY(webtest::calls(QStringLiteral("dpkg"), QStringLiteral("-i")).isEmpty());
    }
}

void TestWebPacks::toolMissing_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("disc");
    QTest::addColumn<bool>("exitRequested");
    QTest::addColumn<QStringList>("installedByDpkg");
    QTest::addColumn<QString>("failure");

    // Without blkid or apt-get the installer falls back to the own files and succeeds. Without
    // gostsum or dpkg the first package fails with a could-not-start error. For dpkg that is the
    // dpkg -s query, which runs before the digest check.
    QTest::newRow("blkid: own files") << "blkid" << QString() << false << QStringList{"liba", "pkgb", "pkgc"}
                                      << QString();
    QTest::newRow("apt-get with the installation disc: own files")
        << "apt-get" << kAstraDisc << false << QStringList{"liba", "pkgb", "pkgc"} << QString();
    QTest::newRow("gostsum") << "gostsum" << QString() << true << QStringList()
                             << QStringLiteral("ОШИБКА! команда \"gostsum ") + kPackDir + kFiles[0] +
                                    QStringLiteral("\" не запущена: …");
    QTest::newRow("dpkg") << "dpkg" << QString() << true << QStringList()
                          << QStringLiteral("ОШИБКА! команда \"dpkg -s liba\" не запущена: …");
}

void TestWebPacks::toolMissing()
{
    QFETCH(QString, tool);
    QFETCH(QString, disc);
    QFETCH(bool, exitRequested);
    QFETCH(QStringList, installedByDpkg);
    QFETCH(QString, failure);

    const vexarelease::PackageTable table{
        {kFiles[0].toStdString(), ref(kFiles[0], "ok").toStdString()},
        {kFiles[1].toStdString(), ref(kFiles[1], "ok").toStdString()},
        {kFiles[2].toStdString(), ref(kFiles[2], "ok").toStdString()},
    };
    PackageSet variant = web();
    // Only table15 is replaced, matching the 1.5 run below.
    variant.table15 = &table;

    webtest::setDevices(disc);
    webtest::HiddenTool hidden(tool);
    QVERIFY(QStandardPaths::findExecutable(tool).isEmpty());
    QStringList lines;
    const bool exited = install(variant, 1.5, &lines);
    // Restored right after the run, before any check can return early, so later tests find the
    // tool again.
    hidden.restore();

    QCOMPARE(exited, exitRequested);
    QString why;
    if (exitRequested)
        QVERIFY2(matchLines(lines, {"*", q(variant.packageFailure) + QStringLiteral(" ") + failure}, &why),
                 qPrintable(why));
    else
        QVERIFY2(matchLines(lines,
                            QStringList{"*"} + printed({q(variant.discNotUsed), QStringLiteral("*")}) + successLines(variant),
                            &why),
                 qPrintable(why));
    QStringList installed;
    for (const QStringList &call : webtest::calls(QStringLiteral("dpkg"), QStringLiteral("-i")))
        installed << call.value(2).mid(kPackDir.size()).section(QLatin1Char('_'), 0, 0);
    QCOMPARE(installed, installedByDpkg);
}

void TestWebPacks::variantTexts_data()
{
    QTest::addColumn<bool>("printControl");
    QTest::addColumn<QList<QStringList>>("aptCommands");
    QTest::addColumn<QStringList>("texts"); // in the order of the fields below
    QTest::addColumn<bool>("typeLine");

    QTest::newRow("web server")
        << false
        << QList<QStringList>{{"apt-get", "install", "-qq", "apache2"}, {"apt-get", "install", "-qq", "libapache2-mod-auth-pam"}}
        << QStringList{
               "\n** Установка пакетов веб-сервера (apache2) с диска Astra Linux. Ожидайте... **\n",
               "ОШИБКА! Установка пакетов apache2: ",
               "Установка пакетов apt apache2 прошла со следующим выводом:\n",
               "\n** Пакеты веб-сервера (apache2) успешно установлены! **\n",
               "** Пакеты веб-сервера (apache2) успешно установлены! **",
               "\n** Не удалось обнаружить диск Astra Linux. Пакеты веб-сервера (apache2) будут установлены из "
               "собственого дитрибутива **\n",
               "Установка пакета веб-сервера (apache2) ",
               " - ОШИБКА установки (apache2)!: ",
               "  ОШИБКА установки (apache2)!:",
               "ОШИБКА! Установки пакетов веб-сервера (apache2): "}
        << false;
    QTest::newRow("print control")
        << true << QList<QStringList>{{"apt-get", "install", "-qq", "printcontrol-web"}}
        << QStringList{
               "\n** Установка пакетов приложения \"Управление печатью\" (php5) с диска Astra Linux. Ожидайте... **\n",
               "ОШИБКА! Установка пакетов \"Управление печатью\" (php5): ",
               "Установка пакетов apt \"Управление печатью\" (php5) прошла со следующим выводом:\n",
               "\n** Пакеты \"Управление печатью\" (php5) успешно установлены! **\n",
               "** Пакеты \"Управление печатью\" (php5) успешно установлены! **",
               "\n** Не удалось обнаружить диск Astra Linux. Пакеты \"Управление печатью\" (php5) будут установлены "
               "из собственого дитрибутива **\n",
               "Установка пакета \"Управление печатью\" (php5) ",
               " - ОШИБКА установки (php5)!: ",
               "  ОШИБКА установки (php5)!:",
               "ОШИБКА! Установки пакетов \"Управление печатью\" (php5): "}
        << true;
}

void TestWebPacks::variantTexts()
{
    QFETCH(bool, printControl);
    QFETCH(QList<QStringList>, aptCommands);
    QFETCH(QStringList, texts);
    QFETCH(bool, typeLine);

    const PackageSet &v = printControl ? print() : web();
    QList<QStringList> commands;
    for (const std::vector<std::string> &command : v.aptCommands)
        commands << words(command);
    QCOMPARE(commands, aptCommands);
    const QStringList actual{q(v.discStart),      q(*v.aptErrorPrefix), q(v.aptOutputPrefix),  q(v.successPrinted),
                             q(v.successLogged),  q(v.discNotUsed),    q(v.packageStart),     q(v.dpkgErrorPrinted),
                             q(v.dpkgErrorLogged), q(v.packageFailure)};
    // Compared one field at a time, so a failure names the text that differs. texts holds ten
    // entries in the order of actual.
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(actual[i], texts[i]);
    QCOMPARE(v.typeLine, typeLine);
    // The three pointers must be the OSRelease::Hash tables for 1.4, 1.5 and, for any other
    // release, 1.6.
    QCOMPARE(v.table14, printControl ? &OSRelease::Hash::packages_printctl_14 : &OSRelease::Hash::packages_apache_14);
    QCOMPARE(v.table15, printControl ? &OSRelease::Hash::packages_printctl_15 : &OSRelease::Hash::packages_apache_15);
    QCOMPARE(v.tableOther, printControl ? &OSRelease::Hash::packages_printctl_16 : &OSRelease::Hash::packages_apache_16);
}

void TestWebPacks::oddNames_data()
{
    QTest::addColumn<QString>("folder");   // the package folder
    QTest::addColumn<QString>("fileName"); // the second entry of the table
    QTest::addColumn<QString>("failure");  // empty: installed

    const QString folder = kPackDir;
    // If the folder path went through a shell, the $(touch ...) part would create /tmp/vexa-owned.
    // The test deletes that file first and checks afterwards that it is absent.
    QTest::newRow("folder with a blank, a quote and a command substitution: taken literally")
        << QStringLiteral("/opt/VeXA-test/it's a $(touch /tmp/vexa-owned) dir/") << kFiles[1] << QString();
    QTest::newRow("file name leaving the folder")
        << folder << QStringLiteral("../pkgb_2.0-1_amd64.deb")
        << QStringLiteral("ОШИБКА! Недопустимое имя файла пакета: \"../pkgb_2.0-1_amd64.deb\"");
    QTest::newRow("package name that is an option")
        << folder << QStringLiteral("-rf_2.0-1_amd64.deb")
        << QStringLiteral("ОШИБКА! В имени файла \"-rf_2.0-1_amd64.deb\" нет допустимого имени пакета");
    QTest::newRow("no underscore: no package name")
        << folder << QStringLiteral("pkgb.deb")
        << QStringLiteral("ОШИБКА! В имени файла \"pkgb.deb\" нет допустимого имени пакета");
    QTest::newRow("name with a blank")
        << folder << QStringLiteral("pkg b_2.0-1_amd64.deb")
        << QStringLiteral("ОШИБКА! В имени файла \"pkg b_2.0-1_amd64.deb\" нет допустимого имени пакета");
}

void TestWebPacks::oddNames()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, failure);

    QFile::remove(QStringLiteral("/tmp/vexa-owned"));
    const QStringList files{kFiles[0], fileName, kFiles[2]};
    std::vector<vexarelease::PackageTable::Entry> entries;
    for (const QString &file : files) {
        // A name containing '/' points outside the folder and is not written, but its entry is
        // still added to the table.
        if (!file.contains(QLatin1Char('/')))
            QVERIFY(vexatest::writeFile(folder + file, contentOf(file)));
        entries.push_back({file.toStdString(), ref(file, QStringLiteral("ok")).toStdString()});
    }
    const vexarelease::PackageTable table(entries);
    PackageSet variant = web();
    variant.tableOther = &table;

    bool exited = false;
    const QStringList lines = functest::captureConsole([&] {
        try {
            // Release 1.6 takes tableOther, the only table replaced here.
            Installing_packs(variant, 1.6, folder);
        } catch (const ActionAbort &) {
            exited = true;
        }
    });
    if (folder != kPackDir)
        QDir(folder).removeRecursively();

    QCOMPARE(exited, !failure.isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/vexa-owned")));
    QStringList paths;
    for (const QStringList &call : webtest::calls(QStringLiteral("dpkg"), QStringLiteral("-i")))
        paths << call.value(2);
    QString why;
    if (failure.isEmpty()) {
        QCOMPARE(paths, (QStringList{folder + files[0], folder + files[1], folder + files[2]}));
        QVERIFY2(matchLines(lines, QStringList{"*"} + successLines(variant), &why), qPrintable(why));
    } else {
        // The first package is installed, the odd one fails before any command names it.
        QCOMPARE(paths, QStringList{folder + files[0]});
        // The single dpkg -s and gostsum calls belong to the first package, so the odd name
        // reaches neither tool.
        QCOMPARE(webtest::calls(QStringLiteral("dpkg"), QStringLiteral("-s")).size(), 1);
        QVERIFY(webtest::calls(QStringLiteral("gostsum")).size() == 1);
        QCOMPARE(lines.last(), q(variant.packageFailure) + QStringLiteral(" ") + failure);
        QVERIFY(webtest::nonDebug(m_log->lines()).contains(QStringLiteral("ERROR ") + q(variant.packageFailure) + failure));
    }
}

QTEST_GUILESS_MAIN(TestWebPacks)
#include "tst_webpacks.moc"
