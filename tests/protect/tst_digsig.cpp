// Closed software environment: switching it in the initramfs settings and reading its state.
#include "protectsupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexafunc/steps/protection/security.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace protecttest;

namespace {
// The settings file the step edits; init() removes it before every test and data row, so each row
// writes its own text from scratch.
const QString kConf = QStringLiteral("/etc/digsig/digsig_initramfs.conf");
// control() expects this backup to hold the row's input byte for byte in every row, failing or
// not, and the second-run test expects it to keep the text from before the first run.
const QString kBackup = kConf + QStringLiteral(".VeXAbackup");
// Every test checks that nothing is left at this path after the step, whether the step succeeded
// or failed.
const QString kSibling = QStringLiteral("/etc/digsig/newdigsig_initramfs.conf");
// control() compares this copy with the expected settings to show the images were rebuilt from the
// edited file and not from the old one.
const QString kImageCopy =
    QStringLiteral("/var/lib/vexa-sandbox/update-initramfs/digsig_initramfs.conf");
// The journal must hold this command line once per successful run and not at all when a row fails
// before the rebuild.
const QString kRebuild = QStringLiteral("update-initramfs -u -k all");

// Cases for failures(); the int column carries one of these, and each is set up by its own branch
// before the step runs.
enum Failure { MissingConf, ReadOnlyFolder_, InitramfsErrorOutput, InitramfsExitStatus,
               InitramfsMissing, InitramfsWarning, BadControlKey };
} // namespace

// Lets QTest columns and QFETCH carry std::optional<int>, which checkState_data() uses for a value
// that may be absent.
Q_DECLARE_METATYPE(std::optional<int>)

class DigsigTest : public QObject {
    Q_OBJECT

    QByteArray key() const { return ParseCom::digsig_control_value.toUtf8(); }
    // The first key of the other releases, which this release leaves alone.
    QByteArray otherKey() const
    {
        // Release 1.6 treats DIGSIG_LOAD_KEYS= as the other release's key; any other release value
        // gets DIGSIG_ELF_MODE=, so the "other release's key stays" row differs by release.
        return release() == 1.6 ? QByteArray("DIGSIG_LOAD_KEYS=") : QByteArray("DIGSIG_ELF_MODE=");
    }
    // The path Digsig_check_state is expected to read: elf_mode on release 1.6, enforce on every
    // other release; checkState() writes a decoy into the path that is not returned here.
    QString stateFile() const
    {
        return release() == 1.6 ? QStringLiteral("/sys/digsig/elf_mode")
                                : QStringLiteral("/sys/digsig/enforce");
    }

private slots:
    // Runs once before any test function, ahead of the per-test init().
    void initTestCase() { setUpSystem(); }

    // Runs before each test function and before each data row, so every row starts without
    // settings, backup, sibling, image copy or state files and with an empty backup registry.
    void init()
    {
        resetPlatform();
        // Both state paths are cleared whatever the release, because checkState() writes to both
        // of them.
        for (const QString &path : {kConf, kBackup, kSibling, kImageCopy,
                                    QStringLiteral("/sys/digsig/enforce"),
                                    QStringLiteral("/sys/digsig/elf_mode")})
            removeFile(path);
        // Clearing the registry keeps a path registered by an earlier test from affecting the next
        // one.
        MainData::DataCollections::bkup_files_collection.clear();
        markLog();
    }

    // Each row gives the file text before the step, the controlkey passed, the text expected
    // afterwards and a fragment of the error; the backup must equal the input in every row.
    void control_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("controlkey");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("error"); // part of the step's error; empty: success

        const QByteArray k = key();
        // The key without its trailing '='; for a key "X=" of size 2, left(1) gives "X", the bare
        // name the error texts quote.
        const QString name = QString::fromUtf8(k.left(k.size() - 1));
        // Both the release's key and DIGSIG_ENFORCE get the new digit; DIGSIG_XATTR_MODE is a
        // different key and keeps its 0.
        QTest::newRow("switch on") << QByteArray(k + "0\nDIGSIG_ENFORCE=0\nDIGSIG_XATTR_MODE=0\n") << 1
                                   << QByteArray(k + "1\nDIGSIG_ENFORCE=1\nDIGSIG_XATTR_MODE=0\n") << QString();
        // The comment line before the keys survives unchanged, and controlkey 0 turns each 1 into
        // 0.
        QTest::newRow("switch off") << QByteArray("# keys\n" + k + "1\nDIGSIG_ENFORCE=1\n") << 0
                                    << QByteArray("# keys\n" + k + "0\nDIGSIG_ENFORCE=0\n") << QString();
        // Only the digit inside the quotes changes; the quotes, the export prefix and the trailing
        // shell comment stay as they were.
        QTest::newRow("quoted digits count as the value")
            << QByteArray(k + "\"0\"\nexport DIGSIG_ENFORCE='0' # on boot\n") << 1
            << QByteArray(k + "\"1\"\nexport DIGSIG_ENFORCE='1' # on boot\n") << QString();
        // DIGSIG_ENFORCE=10 with controlkey 0 becomes 00: just the first digit after '=' is
        // replaced and the rest of the value is kept.
        QTest::newRow("only the first digit") << QByteArray("DIGSIG_ENFORCE=10\n") << 0
                                              << QByteArray("DIGSIG_ENFORCE=00\n") << QString();
        // The commented DIGSIG_ENFORCE line is rewritten too (0 to 1), so the edit does not skip
        // lines that start with '#'.
        QTest::newRow("commented key") << QByteArray("#DIGSIG_ENFORCE=0\n" + k + "0\n") << 1
                                       << QByteArray("#DIGSIG_ENFORCE=1\n" + k + "1\n") << QString();
        // The other release's key keeps its 0 while the release's own key and DIGSIG_ENFORCE
        // change; the last line has no line break and the expected text adds none.
        QTest::newRow("other release's key stays")
            << QByteArray(otherKey() + "0\n" + k + "0\nDIGSIG_ENFORCE=0") << 1
            << QByteArray(otherKey() + "0\n" + k + "1\nDIGSIG_ENFORCE=1") << QString();
        // The file read back does not switch the environment: the step fails, nothing is rebuilt.
        QTest::newRow("key without digit") << QByteArray(k + "\nDIGSIG_ENFORCE=0\n") << 1
                                           << QByteArray(k + "\nDIGSIG_ENFORCE=1\n")
                                           << name + QStringLiteral("=\"\" вместо 1; ЗПС не включена");
        // The first DIGSIG_ENFORCE becomes 1, but a later line assigns an expansion defaulting to
        // 0 that the shell applies last, so the error quotes that later line.
        QTest::newRow("a later line sets it otherwise")
            << QByteArray(k + "0\nDIGSIG_ENFORCE=0\nDIGSIG_ENFORCE=\"${ENFORCE:-0}\"\n") << 1
            << QByteArray(k + "1\nDIGSIG_ENFORCE=1\nDIGSIG_ENFORCE=\"${ENFORCE:-0}\"\n")
            << QStringLiteral("DIGSIG_ENFORCE=\"${ENFORCE:-0}\" вместо 1");
        // Without either key the file stays byte for byte, and the error names both keys as unset.
        QTest::newRow("no keys") << QByteArray("OTHER=0\n\n") << 1 << QByteArray("OTHER=0\n\n")
                                 << QStringLiteral("не задан ни %1, ни DIGSIG_ENFORCE; ЗПС не включена").arg(name);
        // An empty file fails the same way as one without keys; only the start of that message is
        // checked.
        QTest::newRow("empty file") << QByteArray() << 1 << QByteArray() << QStringLiteral("не задан ни");
        // A text the shell cannot parse is not written.
        const QByteArray unfinished = "if [ -e /etc/digsig/keys ]; then\n" + k + "0\nDIGSIG_ENFORCE=0\n";
        // The expected file equals the input, so the edited text is rejected before it replaces
        // the file; the message carries the shell's own diagnostic.
        QTest::newRow("shell syntax error: file kept")
            << unfinished << 1 << unfinished
            << QStringLiteral("ОШИБКА! /etc/digsig/digsig_initramfs.conf: новый текст не проходит проверку "
                              "оболочки (sh -n): /bin/sh: 4: Syntax error: end of file unexpected (expecting \"fi\"); "
                              "файл не изменен");
    }

    // Writes the row's input with mode 0640 and group 4, runs the step with a recording status
    // line, then checks content, backup, kept mode and group, and either the single error or the
    // rebuild and the values the shell reads.
    void control()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, controlkey);
        QFETCH(QByteArray, expected);
        QFETCH(QString, error);
        QVERIFY(putFile(kConf, input, 0640));
        // Owner 0 and group 4 are set so the checks after the step can show that the rewritten
        // file keeps mode 0640 and gid 4.
        QCOMPARE(::chown(QFile::encodeName(kConf).constData(), 0, 4), 0);

        RecordingStatusLine line;
        // The step reports through line, whose statuses are compared below.
        const QStringList console = captureConsole([&] { SecurityFunctions::Digsig_control(controlkey, &line); });

        QCOMPARE(vexatest::readFile(kConf), expected);
        // Holds for failing rows too: the backup is written before the text is checked.
        QCOMPARE(vexatest::readFile(kBackup), input);
        QVERIFY(!QFileInfo::exists(kSibling));
        const Meta m = meta(kConf);
        QCOMPARE(int(m.mode), 0640);
        QCOMPARE(int(m.gid), 4);
        QVERIFY(logHas(QStringLiteral("DEBUG Module Digsig_control старт")));
        // A failing row must run no command, log exactly one error for the step containing the
        // row's fragment, and leave the status line at fine followed by failure.
        if (!error.isEmpty()) {
            QCOMPARE(journal(), QStringList());
            const QStringList errors = logStartingWith(QStringLiteral("ERROR Module Digsig_control ошибка: "));
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
            QCOMPARE(line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
            return;
        }
        // On success the status line gets a single fine and the rebuild runs exactly once.
        QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
        QCOMPARE(journal(), QStringList{kRebuild});
        // The images were rebuilt from the new settings.
        QCOMPARE(vexatest::readFile(kImageCopy), expected);
        // Any line starting with ERROR fails a successful row, not just the step's own.
        QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
        // What the initramfs hooks read: the file sourced by the shell.
        const QString value = QString::number(controlkey);
        // Only assignments found at a line start, optionally after "export ", in the expected text
        // are checked; in the "commented key" row the '#' line does not match but the key line
        // does.
        for (const QByteArray &assignment : {key(), QByteArray("DIGSIG_ENFORCE=")}) {
            const QByteArray name = assignment.left(assignment.size() - 1);
            // MultilineOption makes ^ match after each line break, so the pattern anchors at every
            // line and not just at the start of the text.
            const QRegularExpression set(QStringLiteral("^(export )?") + QString::fromUtf8(assignment),
                                         QRegularExpression::MultilineOption);
            if (!set.match(QString::fromUtf8(expected)).hasMatch())
                continue;
            // sourcedValue gives what the shell holds for the name after sourcing the file, so a
            // quoted "1" reads as 1 and toInt() must equal controlkey.
            const QString read = functest::sourcedValue(kConf, QString::fromUtf8(name));
            QVERIFY2(read.toInt() == controlkey, qPrintable(name + " = " + read));
        }
    }

    // The default argument switches to 1 and false writes 0 back; the second run must not replace
    // the backup, so it still holds the first original, and each run rebuilds once.
    void defaultSwitchesOnAndSecondRunKeepsBackup()
    {
        const QByteArray original = key() + "0\nDIGSIG_ENFORCE=0\n";
        QVERIFY(putFile(kConf, original));
        SecurityFunctions::Digsig_control();
        QCOMPARE(vexatest::readFile(kConf), QByteArray(key() + "1\nDIGSIG_ENFORCE=1\n"));
        SecurityFunctions::Digsig_control(false);
        QCOMPARE(vexatest::readFile(kConf), original);
        QCOMPARE(vexatest::readFile(kBackup), original);
        QCOMPARE(journal(), QStringList({kRebuild, kRebuild}));
    }

    // Each row names one Failure, whether the file holds the new digits afterwards, whether the
    // rebuild command ran, and the expected start of the message.
    void failures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("changed");   // the configuration holds the new digits afterwards
        QTest::addColumn<bool>("rebuilt");   // update-initramfs was called
        QTest::addColumn<QString>("message"); // start of the wrapper's error text; empty: success

        // Without the file neither the edit nor the rebuild happens; the message carries the
        // system error text.
        QTest::newRow("configuration missing")
            << int(MissingConf) << false << false
            << QStringLiteral("не удалось открыть файл для изменения /etc/digsig/digsig_initramfs.conf: No such file");
        // The folder is read-only, so the file cannot be opened for writing and keeps its original
        // digits.
        QTest::newRow("read-only folder")
            << int(ReadOnlyFolder_) << false << false
            << QStringLiteral("не удалось открыть файл для изменения /etc/digsig/digsig_initramfs.conf: Read-only file system");
        // In the three update-initramfs failure rows the settings are already rewritten when the
        // command fails, so changed is true; only the missing-tool row leaves no journal entry.
        QTest::newRow("update-initramfs error output")
            << int(InitramfsErrorOutput) << true << true
            << QStringLiteral("ОШИБКА! bash: команда \"update-initramfs -u -k all\" вернула ошибку: "
                              "update-initramfs: simulated error output");
        QTest::newRow("update-initramfs exit status")
            << int(InitramfsExitStatus) << true << true
            << QStringLiteral("ОШИБКА! bash: команда \"update-initramfs -u -k all\" вернула ошибку: "
                              "update-initramfs: simulated failure");
        QTest::newRow("update-initramfs missing")
            << int(InitramfsMissing) << true << false
            << QStringLiteral("ОШИБКА! bash: команда \"update-initramfs -u -k all\" вернула ошибку: "
                              "/bin/sh: 1: update-initramfs: not found");
        // A warning from update-initramfs does not fail the step.
        QTest::newRow("update-initramfs warns but works")
            << int(InitramfsWarning) << true << true << QString();
        // controlkey 2 is rejected before anything changes; failures() passes 2 only for this row
        // and 1 for every other.
        QTest::newRow("controlkey neither 1 nor 0")
            << int(BadControlKey) << false << false
            << QStringLiteral("ОШИБКА! недопустимое значение controlkey: 2");
    }

    // Sets up one failure, runs the step, lifts the read-only folder and the missing tool again,
    // then checks the file, the journal and the status and log lines the step leaves.
    void failures()
    {
        QFETCH(int, failure);
        QFETCH(bool, changed);
        QFETCH(bool, rebuilt);
        QFETCH(QString, message);

        const QByteArray original = key() + "0\nDIGSIG_ENFORCE=0\n";
        const QByteArray switched = key() + "1\nDIGSIG_ENFORCE=1\n";
        // Created with mode 0600 so that the check below can show the mode survives a rewrite.
        if (failure != MissingConf)
            QVERIFY(putFile(kConf, original, 0600));
        if (failure == InitramfsErrorOutput)
            vexatest::setFailure(QStringLiteral("update-initramfs"), QStringLiteral("stderr"));
        if (failure == InitramfsExitStatus)
            vexatest::setFailure(QStringLiteral("update-initramfs"), QStringLiteral("exit:1"));
        if (failure == InitramfsWarning)
            vexatest::setFailure(QStringLiteral("update-initramfs"), QStringLiteral("warn"));
        // Each guard is held in a unique_ptr so that only its own row creates it and the reset
        // below undoes it.
        std::unique_ptr<MissingTool> missing;
        if (failure == InitramfsMissing)
            missing = std::make_unique<MissingTool>(QStringLiteral("update-initramfs"));
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (failure == ReadOnlyFolder_) {
            readOnly = std::make_unique<ReadOnlyFolder>(QStringLiteral("/etc/digsig"));
            // If the folder cannot be made read-only the row stops here instead of passing without
            // testing anything.
            QVERIFY(readOnly->ok());
        }

        RecordingStatusLine line;
        QStringList console = captureConsole([&] {
            SecurityFunctions::Digsig_control(failure == BadControlKey ? 2 : 1, &line);
        });
        // Both guards are released right after the step, so the checks below see /etc/digsig
        // writable and the tool in place.
        readOnly.reset();
        missing.reset();

        // With no file to start from, neither the file nor a backup may appear.
        if (failure == MissingConf) {
            QVERIFY(!QFileInfo::exists(kConf));
            QVERIFY(!QFileInfo::exists(kBackup));
        } else {
            QCOMPARE(vexatest::readFile(kConf), changed ? switched : original);
            // Every row with a file started at 0600, and the mode must be unchanged whether or not
            // the text was rewritten.
            QCOMPARE(int(meta(kConf).mode), 0600);
        }
        QVERIFY(!QFileInfo::exists(kSibling));
        QCOMPARE(journal(), rebuilt ? QStringList{kRebuild} : QStringList());

        // The warning row: one fine status and no error line at all.
        if (message.isEmpty()) {
            QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
            QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
            return;
        }
        // verifyStepFailure checks status line, console and log against the message start; it can
        // fail without returning from this slot, so currentTestFailed() decides whether to go on.
        verifyStepFailure(QStringLiteral("Digsig_control"), line, console, message);
        if (QTest::currentTestFailed())
            return;
        // Even a failed step logs its end line.
        QVERIFY(logHas(QStringLiteral("DEBUG Module Digsig_control завершение")));
    }

    // Rows give the state file's text, whether the file exists, and the value Digsig_check_state
    // should return; an empty optional means the read must fail.
    void checkState_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("present");
        QTest::addColumn<std::optional<int>>("expected");

        QTest::newRow("on") << QByteArray("1\n") << true << std::optional<int>(1);
        QTest::newRow("off") << QByteArray("0\n") << true << std::optional<int>(0);
        // Blanks and extra line breaks around a single number are ignored, so "  2 \n\n" gives 2;
        // values other than 0 and 1 are returned as they are.
        QTest::newRow("blanks around") << QByteArray("  2 \n\n") << true << std::optional<int>(2);
        QTest::newRow("no line break") << QByteArray("1") << true << std::optional<int>(1);
        // A word is not a number, so no value is returned.
        QTest::newRow("junk") << QByteArray("enforcing\n") << true << std::optional<int>();
        // Two numbers on the line are not one integer, so no value is returned either.
        QTest::newRow("two numbers") << QByteArray("1 0\n") << true << std::optional<int>();
        // An empty file and a missing file both yield no value, but checkState() expects different
        // error texts for them.
        QTest::newRow("empty") << QByteArray() << true << std::optional<int>();
        QTest::newRow("missing") << QByteArray() << false << std::optional<int>();
    }

    void checkState()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        QFETCH(std::optional<int>, expected);
        // The file of the other releases holds a different state, which must not be read.
        const QString other = release() == 1.6 ? QStringLiteral("/sys/digsig/enforce")
                                               : QStringLiteral("/sys/digsig/elf_mode");
        // Writes 7, a value no row expects, to the other release's file, so reading the wrong path
        // would show up as a wrong result.
        QVERIFY(putFile(other, "7\n"));
        if (present)
            QVERIFY(putFile(stateFile(), content));

        std::optional<int> state;
        // The step's console output is captured and not checked here.
        captureConsole([&] { state = SecurityFunctions::Digsig_check_state(); });
        QCOMPARE(state, expected);
        const QStringList errors =
            logStartingWith(QStringLiteral("ERROR Module Digsig_check_state ошибка: "));
        // Exactly one error line when no value is returned, none otherwise.
        QCOMPARE(errors.size(), expected ? 0 : 1);
        if (!present)
            QVERIFY2(errors.first().contains(QStringLiteral("No such file")), qPrintable(errors.first()));
        else if (!expected)
            QVERIFY2(errors.first().contains(QStringLiteral("состояние ЗПС не прочитано")),
                     qPrintable(errors.first()));
    }

    void unreadableState()
    {
        // A folder in place of the state file: cat fails.
        QVERIFY(QDir().mkpath(stateFile()));
        // Starts at 5 so that the compare proves the call replaced it with an empty optional
        // rather than leaving it untouched.
        std::optional<int> state = 5;
        captureConsole([&] { state = SecurityFunctions::Digsig_check_state(); });
        // The folder is removed before the checks, so a failing compare still leaves the path free
        // for the next test.
        QDir().rmdir(stateFile());
        QCOMPARE(state, std::optional<int>());
        // The failed cat produces exactly one error line for the step.
        QCOMPARE(logStartingWith(QStringLiteral("ERROR Module Digsig_check_state ошибка: ")).size(), 1);
    }
};

// Generates main() running every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(DigsigTest)
#include "tst_digsig.moc"
