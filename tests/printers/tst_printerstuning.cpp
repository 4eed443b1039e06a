// The job-level tuning of the printers library on the sandboxed system: only the chosen printer's
// own section changes, the file keeps its mode and owner, a printer without a section of its own
// fails and changes nothing, a refused tuning runs nothing.
#include "../protect/protectsupport.h"

#include "support/sandbox.h"

#include "vexafunc/errors.h"
#include "vexafunc/steps/printers/printers.h"

#include <QFile>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace printers = vexafunc::printers;
using protecttest::captureConsole;

namespace {

// init() deletes this file, newprinters.conf and both .VeXAbackup copies before every row, so no
// row sees output left by another.
const QString printersConf = QStringLiteral("/etc/cups/printers.conf");
const QString newPrintersConf = QStringLiteral("/etc/cups/newprinters.conf");
const QString cupsdConf = QStringLiteral("/etc/cups/cupsd.conf");
// levelsDone is the whole console output expected on success; levelsFailed is only the prefix, and
// tuning() appends the section-not-found text with the printer name.
const QString levelsDone = QStringLiteral("Конфигурация принтера (уровни) выполнена!");
const QString levelsFailed = QStringLiteral("EXPT:Ошибка! Конфигурация принтера не отработана(printers): ");

QByteArray section(const QByteArray &name, const QByteArray &body)
{
    // The body must end in a newline so that the closing tag starts its own line; for example,
    // section("secC", plain) yields "<Printer secC>\n", the four lines of plain, then
    // "</Printer>\n".
    return "<Printer " + name + ">\n" + body + "</Printer>\n";
}

// The tuned body replaces "OpPolicy default" with "OpPolicy parsec" and inserts the MacLabelMax
// and MacLabelMin lines after it. These match the maximum "3" of the rows and the minimum "1"
// fixed in tuning(). UUID, Info and ErrorPolicy stay where they were.
const QByteArray plain = "UUID urn:uuid:1\nInfo office\nOpPolicy default\nErrorPolicy stop-printer\n";
const QByteArray tuned = "UUID urn:uuid:1\nInfo office\nOpPolicy parsec\nMacLabelMax 3:0\nMacLabelMin 1:0\n"
                         "ErrorPolicy stop-printer\n";
// The header of secC mentioned inside secA, in its first and in a later body line.
const QByteArray mentionFirst = "Info see <Printer secC>\nOpPolicy default\n";
// The rows expect secA to come out byte for byte as it went in, so neither mention may be taken
// for secC's own section.
const QByteArray mentionLater = "UUID urn:uuid:2\nInfo see <Printer secC>\nOpPolicy default\n";

uid_t lpUser()
{
    const struct passwd *lp = ::getpwnam("lp");
    // A missing account yields 0, the root id, which initTestCase() rejects because the ownership
    // checks must be able to tell lp from root.
    return lp ? lp->pw_uid : 0;
}

gid_t lpGroup()
{
    const struct group *lp = ::getgrnam("lp");
    return lp ? lp->gr_gid : 0;
}

} // namespace

class TestPrintersTuning : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void tuning_data();
    void tuning();
};

void TestPrintersTuning::initTestCase()
{
    // This must come first: it refuses to run outside the sandbox, so /etc/cups here is never the
    // host's.
    protecttest::setUpSystem();
    QVERIFY(lpUser() != 0);
    QVERIFY(lpGroup() != 0);
}

void TestPrintersTuning::init()
{
    protecttest::resetPlatform();
    // The backups are removed too so that refused rows can assert that no printers.conf backup was
    // made.
    for (const QString &path : {printersConf, newPrintersConf, printersConf + ".VeXAbackup", cupsdConf + ".VeXAbackup"})
        protecttest::removeFile(path);
    // Each row starts from the same cupsd.conf, whose backup was just removed above.
    QVERIFY(protecttest::putFile(cupsdConf, "LogLevel warn\n", 0640));
}

void TestPrintersTuning::tuning_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("lpOwner");          // owned by lp:lp, else root:lp
    QTest::addColumn<QString>("name");
    // recorded lists the printers found earlier; a name outside it is refused before anything
    // runs.
    QTest::addColumn<QStringList>("recorded");
    QTest::addColumn<QString>("maximum");       // the minimum is 1
    QTest::addColumn<QByteArray>("after");      // null: unchanged
    QTest::addColumn<QString>("outcome");       // "done", "failed" or the refusal
    QTest::addColumn<QStringList>("commands");

    const QStringList both = {"secA", "secC"};
    // Even the failing row expects this stop and start, so the missing section is found only after
    // cups has been stopped.
    const QStringList stopStart = {"service cups stop", "service cups start"};
    QTest::newRow("mention in a later line of the section before")
        << section("secA", mentionLater) + section("secC", plain) << 0600 << false << "secC" << both << "3"
        << section("secA", mentionLater) + section("secC", tuned) << "done" << stopStart;
    QTest::newRow("mention in the first line of the section before")
        << section("secA", mentionFirst) + section("secC", plain) << 0600 << false << "secC" << both << "3"
        << section("secA", mentionFirst) + section("secC", tuned) << "done" << stopStart;
    QTest::newRow("mention in the section after")
        << section("secC", plain) + section("secA", mentionLater) << 0600 << false << "secC" << both << "3"
        << section("secC", tuned) + section("secA", mentionLater) << "done" << stopStart;
    QTest::newRow("mode and owner kept") << section("secC", plain) << 0640 << true << "secC" << QStringList{"secC"}
                                         << "3" << section("secC", tuned) << "done" << stopStart;
    // Every "\n" becomes "\r\n" in both the input and the expected output, so the rewrite must
    // keep the CR LF line ends.
    QTest::newRow("CR LF lines kept") << QByteArray(section("secC", plain)).replace("\n", "\r\n") << 0600 << false
                                      << "secC" << QStringList{"secC"} << "3"
                                      << QByteArray(section("secC", tuned)).replace("\n", "\r\n") << "done"
                                      << stopStart;
    // secC appears only as text inside secA, so the tuning fails, leaves printers.conf as it was
    // and removes newprinters.conf.
    QTest::newRow("printer only mentioned") << section("secA", mentionLater) << 0600 << false << "secC" << both << "3"
                                            << QByteArray() << "failed" << stopStart;
    QTest::newRow("printer not recorded")
        << section("secC", plain) << 0600 << false << "secB" << both << "3" << QByteArray()
        << "ОШИБКА! Принтер\n\"secB\"\nотсутствует в списке найденных принтеров" << QStringList();
    QTest::newRow("level out of range")
        << section("secC", plain) << 0600 << false << "secC" << both << "4" << QByteArray()
        << "ОШИБКА! Максимальный уровень задания принтера\nуказывается одной из цифр: 0 1 2 3" << QStringList();
}

void TestPrintersTuning::tuning()
{
    QFETCH(QByteArray, before);
    QFETCH(int, mode);
    QFETCH(bool, lpOwner);
    QFETCH(QString, name);
    QFETCH(QStringList, recorded);
    QFETCH(QString, maximum);
    QFETCH(QByteArray, after);
    QFETCH(QString, outcome);
    QFETCH(QStringList, commands);
    QVERIFY(protecttest::putFile(printersConf, before, mode));
    // putFile sets only the mode; this chown gives the fixture either lp:lp or root:lp, which
    // every row then expects to survive.
    QCOMPARE(::chown(QFile::encodeName(printersConf).constData(), lpOwner ? lpUser() : 0, lpGroup()), 0);
    // The stale content shows what happened to this file: done rows replace it, failed rows remove
    // it, and refused rows leave it untouched.
    QVERIFY(protecttest::putFile(newPrintersConf, "stale\n", 0644));
    vexatest::clearJournal();

    const printers::Tuning tuning{name, QStringLiteral("1"), maximum, recorded};
    // refusal() must return nothing for done and failed rows and exactly the outcome text for
    // refused rows; value_or maps "no refusal" to an empty string.
    QCOMPARE(printers::refusal(tuning).value_or(QString()),
             outcome == "done" || outcome == "failed" ? QString() : outcome);
    bool done = false;
    QString thrown;
    // A refusal surfaces as a thrown VexaError whose message is kept for comparison; a missing
    // section surfaces as a false return plus a console line.
    const QStringList console = captureConsole([&] {
        try {
            done = printers::tuneLevels(tuning);
        } catch (const VexaError &e) {
            thrown = e.message();
        }
    });

    QCOMPARE(protecttest::journal(), commands);
    // A null after means the row expects printers.conf unchanged.
    QCOMPARE(vexatest::readFile(printersConf), after.isNull() ? before : after);
    const protecttest::Meta m = protecttest::meta(printersConf);
    QCOMPARE(int(m.mode), mode);
    QCOMPARE(m.uid, lpOwner ? lpUser() : 0);
    QCOMPARE(m.gid, lpGroup());
    if (outcome == "done") {
        QVERIFY(done);
        QCOMPARE(console, QStringList{levelsDone});
        // The new file must hold the same bytes as printers.conf and carry the same mode.
        QCOMPARE(vexatest::readFile(newPrintersConf), after);
        QCOMPARE(int(protecttest::meta(newPrintersConf).mode), mode);
    } else if (outcome == "failed") {
        QVERIFY(!done);
        QCOMPARE(console,
                 QStringList{levelsFailed + "раздел принтера \"" + name + "\" не найден в /etc/cups/printers.conf"});
        QVERIFY(!QFile::exists(newPrintersConf));
    } else {
        QCOMPARE(thrown, outcome);
        QVERIFY(console.isEmpty());
        QCOMPARE(vexatest::readFile(newPrintersConf), QByteArray("stale\n"));
        QVERIFY(!QFile::exists(printersConf + ".VeXAbackup"));
    }
}

QTEST_MAIN(TestPrintersTuning)
#include "tst_printerstuning.moc"
