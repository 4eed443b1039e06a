// Integrity control: the afick configuration's entries and the database build.
#include "protectsupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexafunc/steps/protection/security.h"

#include <QFileInfo>
#include <QTest>

using namespace protecttest;

namespace {
// The configuration the step edits; init() removes it, its backup and the database before every
// test and row.
const QString kConf = QStringLiteral("/etc/afick.conf");
// entries() expects this backup to hold the input with the same 0600 mode as the configuration.
const QString kBackup = kConf + QStringLiteral(".VeXAbackup");
// Where the database ends up after afick -i; entries() checks whether it holds the appended
// entries.
const QString kDatabase = QStringLiteral("/var/lib/vexa-sandbox/afick/database");
// The journal must show this command once for each run that gets as far as afick.
const QString kInit = QStringLiteral("afick -i");

// The 13 lines release 1.5 appends, in this order; tests compare whole blocks, e.g. the original
// followed by kEntries twice after two runs.
const QByteArray kEntries = "/boot/grub/menu.lst GOST\n"
                            "/etc/X11/default-display-manager GOST\n"
                            "/etc/exports GOST\n"
                            "/etc/fstab GOST\n"
                            "/etc/group GOST\n"
                            "/etc/init.d/ GOST\n"
                            "/etc/inittab GOST\n"
                            "/etc/pam.conf GOST\n"
                            "/etc/passwd GOST\n"
                            "/etc/rc* GOST\n"
                            "/etc/securetty GOST\n"
                            "/etc/shells GOST\n"
                            "/etc/sysctl.conf GOST\n";

// n lines: a header comment, empty lines and entries.
QByteArray configOf(int n)
{
    QByteArray text;
    // Index 0 is the header, each index divisible by 10 is an empty line and the rest are entries
    // named after the index; configOf(12) gives the header, p1 to p9, an empty line and p11, each
    // ending in a line break.
    for (int i = 0; i < n; ++i)
        text += i == 0 ? QByteArray("# afick configuration\n")
                       : i % 10 == 0 ? QByteArray("\n") : "/usr/bin/p" + QByteArray::number(i) + " GOST\n";
    return text;
}

// Cases for failures(); the int column carries one of them and the setup branches in failures()
// test for each by value.
enum Failure { NoConfNoBackup, NoConfWithBackup, AfickErrorOutput, AfickExitStatus, AfickMissing,
               AfickWarning, ReadOnlyEtc, ReadOnlyEtcWithBackup };
} // namespace

// Results depend on the release: only 1.5 appends entries, other releases just back up the file
// and run afick.
class IntegrityTest : public QObject {
    Q_OBJECT

    bool appends() const { return release() == 1.5; }

private slots:
    void initTestCase() { setUpSystem(); }

    // Runs before each test and each row, so every row starts without configuration, backup or
    // database.
    void init()
    {
        resetPlatform();
        removeFile(kConf);
        removeFile(kBackup);
        removeFile(kDatabase);
        markLog();
    }

    void entries_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("fits"); // at most 188 lines: release 1.5 appends the entries
        QTest::addColumn<QByteArray>("lineBreak"); // written first when the last line has none

        // 188 lines is the largest input that still gets the entries; one line more and the file
        // stays as it is.
        QTest::newRow("188 lines") << configOf(188) << true << QByteArray();
        QTest::newRow("189 lines") << configOf(189) << false << QByteArray();
        QTest::newRow("100 lines") << configOf(100) << true << QByteArray();
        // 150 generated lines plus 39 line breaks make 189 lines, so trailing empty lines count
        // toward the limit.
        QTest::newRow("empty lines count") << QByteArray(configOf(150) + QByteArray(39, '\n'))
                                           << false << QByteArray();
        // An empty file fits, and the entries follow with no line break before them.
        QTest::newRow("empty file") << QByteArray() << true << QByteArray();
        QByteArray noBreak = configOf(20);
        noBreak.chop(1);
        // configOf(20) without its final break: the expected text puts one break before the
        // entries so the last line is not joined to the first entry.
        QTest::newRow("last line without line break") << noBreak << true << QByteArray("\n");
        QByteArray limitNoBreak = configOf(188);
        limitNoBreak.chop(1);
        // The chop leaves 188 lines with the last one unterminated; it still fits, so a last line
        // without a break counts the same as one with.
        QTest::newRow("188 lines, last without line break") << limitNoBreak << true << QByteArray("\n");
    }

    // Writes the input with mode 0600, runs the step, and expects the entries only on 1.5 and only
    // when the input fits, the mode kept on file and backup, one afick -i and a database.
    void entries()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, fits);
        QFETCH(QByteArray, lineBreak);
        QVERIFY(putFile(kConf, input, 0600));

        RecordingStatusLine line;
        SecurityFunctions::Integritycheck_subsystem(&line);

        // E.g. on 1.5 the 20-line row without a final break expects input, "\n", kEntries; on any
        // other release, or with 189 lines, the input alone.
        const QByteArray expected = appends() && fits ? input + lineBreak + kEntries : input;
        QCOMPARE(vexatest::readFile(kConf), expected);
        QCOMPARE(int(meta(kConf).mode), 0600);
        QCOMPARE(vexatest::readFile(kBackup), input);
        QCOMPARE(int(meta(kBackup).mode), 0600);
        QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
        QCOMPARE(journal(), QStringList{kInit});
        // afick built its database from the configuration as it stood then.
        QVERIFY(vexatest::fileExists(kDatabase));
        // The database holds the last entry only when the entries were appended before afick ran,
        // so the build used the edited file.
        QCOMPARE(vexatest::readFile(kDatabase).contains("/etc/sysctl.conf GOST"), appends() && fits);
        QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
        // The editing scope is not used: nothing is registered.
        QVERIFY(!MainData::DataCollections::bkup_files_collection.contains(kConf));
    }

    // Two runs in a row, to show the second neither re-reads the backup nor skips afick.
    void secondRunAppendsAgainAndKeepsBackup()
    {
        const QByteArray original = configOf(100);
        QVERIFY(putFile(kConf, original));
        SecurityFunctions::Integritycheck_subsystem();
        SecurityFunctions::Integritycheck_subsystem();
        // The second run appends again without checking for entries already present, so 1.5 ends
        // with two copies; the backup keeps the first original.
        QCOMPARE(vexatest::readFile(kConf),
                 appends() ? QByteArray(original + kEntries + kEntries) : original);
        QCOMPARE(vexatest::readFile(kBackup), original);
        QCOMPARE(journal(), QStringList({kInit, kInit}));
    }

    void failures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("afickRuns");
        QTest::addColumn<QString>("message"); // start of the wrapper's error text; empty: success

        // With neither file nor backup the step stops before afick, on every release.
        QTest::newRow("configuration and backup missing")
            << int(NoConfNoBackup) << false
            << QStringLiteral("не удалось открыть файл /etc/afick.conf: No such file");
        // On 1.5 the configuration is read; elsewhere afick runs and finds no configuration.
        QTest::newRow("configuration missing, backup present")
            << int(NoConfWithBackup) << (release() != 1.5)
            << (release() == 1.5
                    ? QStringLiteral("не удалось открыть файл для изменения /etc/afick.conf: No such file")
                    : QStringLiteral("ОШИБКА! bash: команда \"afick -i\" вернула ошибку: "
                                     "afick: cannot read configuration file /etc/afick.conf"));
        // afick runs and fails; the entries appended before it stay, as the final branch of
        // failures() checks.
        QTest::newRow("afick error output")
            << int(AfickErrorOutput) << true
            << QStringLiteral("ОШИБКА! bash: команда \"afick -i\" вернула ошибку: "
                              "afick: simulated error output");
        QTest::newRow("afick exit status")
            << int(AfickExitStatus) << true
            << QStringLiteral("ОШИБКА! bash: команда \"afick -i\" вернула ошибку: afick: simulated failure");
        // The tool is absent, so nothing is journaled and the shell's not-found text ends the
        // message.
        QTest::newRow("afick missing")
            << int(AfickMissing) << false
            << QStringLiteral("ОШИБКА! bash: команда \"afick -i\" вернула ошибку: "
                              "/bin/sh: 1: afick: not found");
        QTest::newRow("afick warns but works") << int(AfickWarning) << true << QString();
        // With /etc read-only the backup cannot be created, so the step stops before afick runs.
        QTest::newRow("read-only /etc")
            << int(ReadOnlyEtc) << false
            << QStringLiteral("не удалось создать файл /etc/afick.conf.VeXAbackup");
        // Only release 1.5 opens the configuration for writing.
        QTest::newRow("read-only /etc, backup present")
            << int(ReadOnlyEtcWithBackup) << (release() != 1.5)
            << (release() == 1.5
                    ? QStringLiteral("не удалось открыть файл для изменения /etc/afick.conf: "
                                     "Read-only file system")
                    : QString());
    }

    // Sets up one failure, runs the step, lifts the read-only folder and the missing tool, then
    // checks the journal, the files and the reported failure.
    void failures()
    {
        QFETCH(int, failure);
        QFETCH(bool, afickRuns);
        QFETCH(QString, message);

        const QByteArray original = configOf(10);
        // Both missing-configuration rows leave the file absent; every other row starts from the
        // same 10-line text.
        if (failure != NoConfNoBackup && failure != NoConfWithBackup)
            QVERIFY(putFile(kConf, original));
        if (failure == NoConfWithBackup || failure == ReadOnlyEtcWithBackup)
            QVERIFY(putFile(kBackup, original));
        if (failure == AfickErrorOutput)
            vexatest::setFailure(QStringLiteral("afick"), QStringLiteral("stderr"));
        if (failure == AfickExitStatus)
            vexatest::setFailure(QStringLiteral("afick"), QStringLiteral("exit:3"));
        if (failure == AfickWarning)
            vexatest::setFailure(QStringLiteral("afick"), QStringLiteral("warn"));
        std::unique_ptr<MissingTool> missing;
        if (failure == AfickMissing)
            missing = std::make_unique<MissingTool>(QStringLiteral("afick"));
        std::unique_ptr<ReadOnlyFolder> readOnly;
        // /etc is made read-only only after the files above are written.
        if (failure == ReadOnlyEtc || failure == ReadOnlyEtcWithBackup) {
            readOnly = std::make_unique<ReadOnlyFolder>(QStringLiteral("/etc"));
            QVERIFY(readOnly->ok());
        }

        RecordingStatusLine line;
        const QStringList console =
            captureConsole([&] { SecurityFunctions::Integritycheck_subsystem(&line); });
        // Released right after the step, so the checks below see /etc writable and afick in place.
        readOnly.reset();
        missing.reset();

        QCOMPARE(journal(), afickRuns ? QStringList{kInit} : QStringList());
        // The step must not create the configuration when it was missing.
        if (failure == NoConfNoBackup || failure == NoConfWithBackup) {
            QVERIFY(!vexatest::fileExists(kConf));
        } else if (failure == ReadOnlyEtc) {
            QCOMPARE(vexatest::readFile(kConf), original);
            QVERIFY(!vexatest::fileExists(kBackup));
        } else if (failure == ReadOnlyEtcWithBackup) {
            // The existing backup is neither rewritten nor removed, and the configuration keeps
            // its text on every release.
            QCOMPARE(vexatest::readFile(kConf), original);
            QCOMPARE(vexatest::readFile(kBackup), original);
        } else {
            // A failing afick keeps the entries already appended.
            QCOMPARE(vexatest::readFile(kConf),
                     appends() ? QByteArray(original + kEntries) : original);
            // The backup holds the text from before the entries, whether or not afick failed.
            QCOMPARE(vexatest::readFile(kBackup), original);
        }

        if (message.isEmpty()) {
            QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
            QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
            return;
        }
        // Checks the status line, console and log for a failure whose message starts with the
        // row's text.
        verifyStepFailure(QStringLiteral("Integritycheck_subsystem"), line, console, message);
    }
};

// Generates main() running every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(IntegrityTest)
#include "tst_integrity.moc"
