// Mandatory integrity control switch, restricted file permissions and the spare PAM editors.
#include "protectsupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexafunc/steps/protection/security.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace protecttest;

namespace {
// The PAM file Passwd_policy_history edits, both by default and when handed this path; init
// removes it together with its ".VeXAbackup" copy, so no backup left from an earlier row can match
// a later row's input.
const QString kPassword = QStringLiteral("/etc/pam.d/common-password");
const QString kAuth = QStringLiteral("/etc/pam.d/common-auth");
// State files the sandboxed fs-ilev and astra-mic-control tools write; mic reads them after a
// clean run to see that the last command in the journal finished, e.g. "unset\n" and "disabled\n"
// after disabling.
const QString kFsIlev = QStringLiteral("/var/lib/vexa-sandbox/fs-ilev/state");
const QString kMic = QStringLiteral("/var/lib/vexa-sandbox/astra-mic-control/state");
// Title that Other_permissions puts in its DEBUG and ERROR log lines; the permission tests match
// log entries by prefixes built from it.
const QString kPermsTitle = QStringLiteral("Модуль расстановки прав на прочие файлы");
} // namespace

// Every slot runs against the sandboxed system prepared once in initTestCase; init resets the
// shared files, settings and log mark before each function and each data row.
class ProtectMiscTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUpSystem(); }

    void init()
    {
        // The state files and PAM files are removed, not emptied, so a test that does not create
        // them sees them as missing.
        resetPlatform();
        removeFile(kFsIlev);
        removeFile(kMic);
        for (const QString &path : {kPassword, kAuth}) {
            removeFile(path);
            removeFile(path + QStringLiteral(".VeXAbackup"));
        }
        // The rows below overwrite MainData::Passwords::history, and historyBadInput can clear it
        // outright, so it goes back to remember=4 before each test.
        MainData::Passwords::history = {{QStringLiteral("remember"), QStringLiteral("4")}};
        markLog();
    }

    // --- Mandatory integrity control ---

    void mic_data()
    {
        // failTool names the tool set up to fail. When failTool is "missing", failMode instead
        // names the command that MissingTool hides.
        QTest::addColumn<bool>("disabling");
        QTest::addColumn<QString>("failTool");
        QTest::addColumn<QString>("failMode");
        // Commands the journal must hold afterwards, in the order they ran; a failure stops the
        // sequence, so later commands drop out.
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("error"); // the wrapper's error text; empty: success

        // Disabling unsets fs-ilev before turning astra-mic-control off, and enabling runs the two
        // in the opposite order; the journal comparison checks that order.
        const QStringList off{QStringLiteral("unset-fs-ilev"), QStringLiteral("astra-mic-control disable")};
        const QStringList on{QStringLiteral("astra-mic-control enable"), QStringLiteral("set-fs-ilev")};
        QTest::newRow("disabling") << true << QString() << QString() << off << QString();
        // Output on stderr alone counts as a failure: only unset-fs-ilev is journaled, so
        // astra-mic-control disable never runs.
        QTest::newRow("disabling, unset-fs-ilev error output")
            << true << QStringLiteral("unset-fs-ilev") << QStringLiteral("stderr") << QStringList(off.mid(0, 1))
            << QStringLiteral("ОШИБКА! bash: команда \"unset-fs-ilev\" вернула ошибку: "
                              "unset-fs-ilev: simulated error output\n");
        // A hidden tool never runs, so the journal stays empty and the error carries the "/bin/sh:
        // 1: ... not found" text instead.
        QTest::newRow("disabling, unset-fs-ilev missing")
            << true << QStringLiteral("missing") << QStringLiteral("unset-fs-ilev") << QStringList()
            << QStringLiteral("ОШИБКА! bash: команда \"unset-fs-ilev\" вернула ошибку: "
                              "/bin/sh: 1: unset-fs-ilev: not found\n");
        // The failure is in the second command, so both commands are journaled, e.g. exit status 2
        // after unset-fs-ilev already succeeded.
        QTest::newRow("disabling, astra-mic-control fails")
            << true << QStringLiteral("astra-mic-control") << QStringLiteral("exit:2") << off
            << QStringLiteral("ОШИБКА! bash: команда \"astra-mic-control disable\" вернула ошибку: "
                              "astra-mic-control: simulated failure\n");
        QTest::newRow("enabling") << false << QString() << QString() << on << QString();
        // When enabling, the failure of astra-mic-control enable leaves set-fs-ilev out of the
        // journal.
        QTest::newRow("enabling, astra-mic-control fails")
            << false << QStringLiteral("astra-mic-control") << QStringLiteral("stderr") << QStringList(on.mid(0, 1))
            << QStringLiteral("ОШИБКА! bash: команда \"astra-mic-control enable\" вернула ошибку: "
                              "astra-mic-control: simulated error output\n");
    }

    void mic()
    {
        QFETCH(bool, disabling);
        QFETCH(QString, failTool);
        QFETCH(QString, failMode);
        QFETCH(QStringList, commands);
        QFETCH(QString, error);
        // Held only around the call and released right after it, so the hidden tool is back before
        // the checks and before the next row.
        std::unique_ptr<MissingTool> missing;
        if (failTool == QLatin1String("missing"))
            missing = std::make_unique<MissingTool>(failMode);
        else if (!failTool.isEmpty())
            vexatest::setFailure(failTool, failMode);

        // Collects the statuses MIC_disabling reports; MIC_enabling takes no status line, so the
        // statuses are only checked when disabling.
        RecordingStatusLine line;
        const QStringList console = captureConsole([&] {
            if (disabling)
                SecurityFunctions::MacInt::MIC_disabling(&line);
            else
                SecurityFunctions::MacInt::MIC_enabling();
        });
        missing.reset();

        QCOMPARE(journal(), commands);
        const QString name = disabling ? QStringLiteral("MIC_disabling") : QStringLiteral("MIC_enabling");
        const QString head = QStringLiteral("Module ") + name + QStringLiteral(" ошибка: ");
        // Success: a single "fine" status and no ERROR log entry. The state files are checked only
        // when no failure was configured.
        if (error.isEmpty()) {
            if (disabling)
                QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
            QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
            if (failTool.isEmpty()) {
                QCOMPARE(vexatest::readFile(kFsIlev), QByteArray(disabling ? "unset\n" : "set\n"));
                QCOMPARE(vexatest::readFile(kMic), QByteArray(disabling ? "disabled\n" : "enabled\n"));
            }
            return;
        }
        // On failure the line first reports "fine" and then "failure", in that order.
        if (disabling)
            QCOMPARE(line.statuses, QStringList({QStringLiteral("fine"), QStringLiteral("failure")}));
        // The log holds the full text with its final line feed. The console is joined and matched
        // against the trimmed text, since the captured lines have no trailing break.
        QVERIFY(logHas(QStringLiteral("ERROR ") + head + error));
        QVERIFY(console.join(QLatin1Char('\n')).contains(head + error.trimmed()));
    }

    // --- Restricted file permissions ---

    void otherPermissions()
    {
        // The test expects exactly five paths. It arranges one file with mode 0644, one with a
        // foreign owner and one missing path, to cover each case below.
        const QStringList files = MainData::DataCollections::filesToProhibit;
        QCOMPARE(files.size(), 5);
        QVERIFY(putFile(QStringLiteral("/lib32/libpcprofile.so"), "lib32\n", 0644));
        QVERIFY(putFile(QStringLiteral("/usr/lib/mc/fish/ln"), "#!/bin/sh\n", 0755));
        // With uid 7 the test can show that only the group is changed: the owner stays 7 while the
        // group becomes 1001.
        QCOMPARE(::chown("/usr/lib/mc/fish/ln", 7, 7), 0);
        // The only missing path. It is expected to give the single console line and no log error,
        // and the loop skips it.
        removeFile(QStringLiteral("/usr/lib/klibc/bin/ln"));

        const QStringList console = captureConsole([] { SecurityFunctions::Other_permissions(); });

        QCOMPARE(console, QStringList{QStringLiteral("Директория или файл /usr/lib/klibc/bin/ln не существуют")});
        // Each existing path ends with group 1001 and mode 0750, whatever its mode was before
        // (0644 or 0755 here).
        for (const QString &path : files) {
            if (path == QLatin1String("/usr/lib/klibc/bin/ln"))
                continue;
            const Meta m = meta(path);
            QCOMPARE(int(m.gid), 1001);
            QCOMPARE(int(m.mode), 0750); // no write access for the group
        }
        QCOMPARE(int(meta(QStringLiteral("/usr/lib/mc/fish/ln")).uid), 7);
        // Four "done" DEBUG lines, one for each of the five paths except the missing one.
        QCOMPARE(logStartingWith(QStringLiteral("DEBUG ") + kPermsTitle + QStringLiteral(". Выполненно!")).size(), 4);
        QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
    }

    // A failure on one path is reported but does not stop the loop over the remaining paths.
    void otherPermissionsGoOnAfterAFailure()
    {
        const QString klibc = QStringLiteral("/usr/lib/klibc/bin/ln");
        QVERIFY(putFile(klibc, "#!/bin/sh\n", 0755));
        QVERIFY(putFile(QStringLiteral("/usr/lib/mc/fish/ln"), "#!/bin/sh\n", 0755));
        QStringList console;
        {
            ReadOnlyFolder readOnly(QStringLiteral("/usr/lib/klibc/bin"));
            QVERIFY(readOnly.ok());
            console = captureConsole([] { SecurityFunctions::Other_permissions(); });
        }
        const QString error = QStringLiteral("не удалось сменить группу ") + klibc +
                              QStringLiteral(": Read-only file system");
        QVERIFY(logHas(QStringLiteral("ERROR ОШИБКА!: ") + kPermsTitle + QStringLiteral(": ") + error));
        // The console form differs from the log form: two spaces after "ОШИБКА!:" and a space
        // instead of ": " before the error.
        QVERIFY(console.contains(QStringLiteral("ОШИБКА!:  ") + kPermsTitle + QLatin1Char(' ') + error));
        // The failed path keeps its earlier mode of 0755.
        QCOMPARE(int(meta(klibc).mode), 0755);
        // The path after it is still treated.
        QCOMPARE(int(meta(QStringLiteral("/usr/lib/mc/fish/ln")).mode), 0750);
        QCOMPARE(int(meta(QStringLiteral("/usr/lib/mc/fish/ln")).gid), 1001);
    }

    // --- Password-history editor ---

    void history_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("remember");
        QTest::addColumn<QByteArray>("expected");
        // Empty means the libpam check is skipped for that row.
        QTest::addColumn<QString>("arguments"); // of the pam_unix rule as libpam hands them over

        // A tab-separated rule; an appended option is added after its last argument with a single
        // space.
        const QByteArray unix = "password\t[success=1 default=ignore]\tpam_unix.so obscure sha512";
        const QByteArray deny = "password\trequisite\tpam_deny.so\n";
        QTest::newRow("option appended") << QByteArray(unix + "\n" + deny) << QStringLiteral("4")
                                         << QByteArray(unix + " remember=4\n" + deny)
                                         << QStringLiteral("obscure sha512 remember=4");
        // An existing remember=N is rewritten where it stands, before sha512, rather than
        // appended.
        QTest::newRow("number replaced in place")
            << QByteArray("password required pam_unix.so remember=7 sha512\n") << QStringLiteral("12")
            << QByteArray("password required pam_unix.so remember=12 sha512\n") << QStringLiteral("remember=12 sha512");
        // "remember=" with no digits gets the number filled in, not a second option.
        QTest::newRow("no digits")
            << QByteArray("password required pam_unix.so remember= sha512\n") << QStringLiteral("4")
            << QByteArray("password required pam_unix.so remember=4 sha512\n") << QStringLiteral("remember=4 sha512");
        // A comment that mentions pam_unix.so is not a rule and stays untouched; only the real
        // rule gains the option.
        QTest::newRow("comment left alone")
            << QByteArray("# pam_unix.so is the default\n" + unix + "\n" + deny) << QStringLiteral("4")
            << QByteArray("# pam_unix.so is the default\n" + unix + " remember=4\n" + deny)
            << QStringLiteral("obscure sha512 remember=4");
        // No line feed is added when the file lacks one.
        QTest::newRow("no line break at the end")
            << unix << QStringLiteral("5") << QByteArray(unix + " remember=5") << QString();
        // With no pam_unix rule the text stays the same, yet history still expects the backup to
        // hold the input.
        QTest::newRow("no pam_unix line")
            << QByteArray("password requisite pam_deny.so\n") << QStringLiteral("4")
            << QByteArray("password requisite pam_deny.so\n") << QString();
        // The option goes onto the continuation line after "yescrypt", and libpam joins both lines
        // into one argument list.
        QTest::newRow("rule continued with a backslash: after its last argument")
            << QByteArray("password\t[success=1 default=ignore]\tpam_unix.so obscure \\\n\t\tyescrypt\n" + deny)
            << QStringLiteral("4")
            << QByteArray("password\t[success=1 default=ignore]\tpam_unix.so obscure \\\n\t\tyescrypt remember=4\n" + deny)
            << QStringLiteral("obscure yescrypt remember=4");
        // The option is put before the comment, keeping the two spaces that precede "#".
        QTest::newRow("trailing comment: before it")
            << QByteArray(unix + "  # hashes\n" + deny) << QStringLiteral("4")
            << QByteArray(unix + " remember=4  # hashes\n" + deny) << QStringLiteral("obscure sha512 remember=4");
    }

    void history()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, remember);
        QFETCH(QByteArray, expected);
        QFETCH(QString, arguments);
        QVERIFY(putFile(kPassword, input, 0644));
        MainData::Passwords::history[QStringLiteral("remember")] = remember;

        const QStringList console =
            captureConsole([] { SecurityFunctions::KSZ::Passwd_policy_history(); });
        // A successful edit prints nothing to the console.
        QCOMPARE(console, QStringList());
        QCOMPARE(vexatest::readFile(kPassword), expected);
        // The backup holds the bytes exactly as they were before the edit.
        QCOMPARE(vexatest::readFile(kPassword + QStringLiteral(".VeXAbackup")), input);
        QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
        if (arguments.isEmpty())
            return;
        // Parses the edited text the way libpam does and returns the arguments of the pam_unix.so
        // password rule. This proves the result is still a readable PAM file and that the option
        // lands in that rule.
        const functest::PamReading reading =
            functest::readWithLibpam(QString::fromUtf8(expected), QStringLiteral("pam_unix.so"));
        QVERIFY2(reading.accepted(), qPrintable(reading.describe()));
        QCOMPARE(reading.passwordArguments, QStringList{arguments});
    }

    // A file libpam could not read is not written.
    void pamEditorsKeepBrokenFile()
    {
        const QByteArray broken = "password required pam_unix.so sha512\npassword pam_deny.so\n";
        QVERIFY(putFile(kPassword, broken, 0644));
        MainData::Passwords::history[QStringLiteral("remember")] = QStringLiteral("4");
        QStringList console = captureConsole([] { SecurityFunctions::KSZ::Passwd_policy_history(); });
        QCOMPARE(console, QStringList{QStringLiteral(
                              "Непредвиденная ошибка:  ОШИБКА! /etc/pam.d/common-password: правило PAM в строке 2 "
                              "нового текста искажено (неизвестное управляющее слово \"pam_deny.so\"): "
                              "\"password pam_deny.so\"; файл не изменен")});
        QCOMPARE(vexatest::readFile(kPassword), broken);

        // A bare "auth" lacks a control word; the lockout editor refuses it the same way and
        // leaves the file byte for byte.
        const QByteArray brokenAuth = "auth required pam_tally2.so deny=3\nauth\n";
        QVERIFY(putFile(kAuth, brokenAuth, 0644));
        console = captureConsole([] { SecurityFunctions::KSZ::Passwd_policy_locking(); });
        QCOMPARE(console.size(), 1);
        QVERIFY2(console.first().contains(QStringLiteral("(нет управляющего слова)")), qPrintable(console.first()));
        QCOMPARE(vexatest::readFile(kAuth), brokenAuth);
    }

    void historyBadInput_data()
    {
        QTest::addColumn<QString>("path");
        // Other values go into history as given.
        QTest::addColumn<QString>("remember"); // "-": no key
        QTest::addColumn<QString>("message");
        QTest::newRow("word") << kPassword << QStringLiteral("four")
                              << QStringLiteral("Введите целое число в поле !remember_int!");
        QTest::newRow("negative") << kPassword << QStringLiteral("-1")
                                  << QStringLiteral("Введите целое число в поле !remember_int!");
        // "$" of a plain "^[0-9]+$" matches before a final line feed: the option would split the
        // pam_unix line in two.
        QTest::newRow("line feed after the number") << kPassword << QStringLiteral("7\n")
                                                    << QStringLiteral("Введите целое число в поле !remember_int!");
        // The whole history map is cleared, so the key is absent rather than empty.
        QTest::newRow("no value") << kPassword << QStringLiteral("-")
                                  << QStringLiteral("Непредвиденная ошибка:  нет значения 'remember'");
        // The path does not exist: the editor must report it and must not create it.
        QTest::newRow("file missing") << QStringLiteral("/etc/pam.d/none") << QStringLiteral("4")
                                      << QStringLiteral("Непредвиденная ошибка:  не удалось открыть "
                                                        "файл для изменения /etc/pam.d/none: No such file");
    }

    void historyBadInput()
    {
        QFETCH(QString, path);
        QFETCH(QString, remember);
        QFETCH(QString, message);
        // Every row must leave this text unchanged, whichever input is rejected.
        const QByteArray original = "password required pam_unix.so remember=3\n";
        QVERIFY(putFile(kPassword, original));
        if (remember == QLatin1String("-"))
            MainData::Passwords::history.clear();
        else
            MainData::Passwords::history[QStringLiteral("remember")] = remember;

        const QStringList console =
            captureConsole([&] { SecurityFunctions::KSZ::Passwd_policy_history(path); });
        QCOMPARE(console.size(), 1);
        // Only the start of the message is fixed; text may follow it.
        QVERIFY2(console.first().startsWith(message), qPrintable(console.first()));
        QCOMPARE(vexatest::readFile(kPassword), original);
        if (path != kPassword)
            QVERIFY(!vexatest::fileExists(path));
        // Rejected input is reported on the console only, with no ERROR log entry.
        QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
    }

    // --- Lockout editor ---

    void locking_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("deny");
        QTest::addColumn<QString>("unlock");
        QTest::addColumn<QByteArray>("expected");

        // Without arguments the editor uses deny=6 and unlock_time=1800: deny's number is
        // replaced, the old unlock_time removed, and unlock_time written after deny, leaving a
        // space before the line feed.
        QTest::newRow("defaults")
            << QByteArray("auth required pam_tally2.so onerr=fail deny=3 unlock_time=600\n")
            << QString() << QString()
            << QByteArray("auth required pam_tally2.so onerr=fail deny=6 unlock_time=1800 \n");
        // The unlock_time placed before deny is removed, leaving a double space. The empty deny=
        // gets 5 and the new unlock_time follows it. The pam_unix line stays as it was.
        QTest::newRow("given values, option before deny")
            << QByteArray("auth required pam_faillock.so unlock_time=60 deny=\nauth [success=1] pam_unix.so\n")
            << QStringLiteral("5") << QStringLiteral("900")
            << QByteArray("auth required pam_faillock.so  deny=5 unlock_time=900\nauth [success=1] pam_unix.so\n");
        // Without a deny option only the old unlock_time is removed and nothing is added.
        QTest::newRow("no deny")
            << QByteArray("auth required pam_tally2.so unlock_time=600 even_deny_root\n")
            << QString() << QString()
            << QByteArray("auth required pam_tally2.so  even_deny_root\n");
    }

    void locking()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, deny);
        QFETCH(QString, unlock);
        QFETCH(QByteArray, expected);
        QVERIFY(putFile(kAuth, input, 0644));

        const QStringList console = captureConsole([&] {
            // An empty deny column selects the call without arguments, which uses the default path
            // and values.
            if (deny.isEmpty())
                SecurityFunctions::KSZ::Passwd_policy_locking();
            else
                SecurityFunctions::KSZ::Passwd_policy_locking(kAuth, deny, unlock);
        });
        QCOMPARE(console, QStringList());
        QCOMPARE(vexatest::readFile(kAuth), expected);
        QCOMPARE(vexatest::readFile(kAuth + QStringLiteral(".VeXAbackup")), input);
    }

    void lockingBadInput_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("deny");
        QTest::addColumn<QString>("unlock");
        QTest::addColumn<QString>("message");
        // Both numbers are checked the same way, and one message covers either field.
        QTest::newRow("word") << kAuth << QStringLiteral("six") << QStringLiteral("1800")
                              << QStringLiteral("Введите целое число в поле !deny_int or unlock_time_int!");
        // An empty unlock time is rejected even when the count is valid.
        QTest::newRow("empty time") << kAuth << QStringLiteral("6") << QString()
                                    << QStringLiteral("Введите целое число в поле !deny_int or unlock_time_int!");
        QTest::newRow("line feed after the time") << kAuth << QStringLiteral("6") << QStringLiteral("1800\n")
                                                  << QStringLiteral("Введите целое число в поле !deny_int or unlock_time_int!");
        QTest::newRow("line feed after the count") << kAuth << QStringLiteral("6\n") << QStringLiteral("1800")
                                                   << QStringLiteral("Введите целое число в поле !deny_int or unlock_time_int!");
        // This message has no colon after "ошибка", unlike the history editor's.
        QTest::newRow("file missing") << QStringLiteral("/etc/pam.d/none") << QStringLiteral("6")
                                      << QStringLiteral("1800")
                                      << QStringLiteral("Непредвиденная ошибка не удалось открыть файл "
                                                        "для изменения /etc/pam.d/none: No such file");
    }

    void lockingBadInput()
    {
        QFETCH(QString, path);
        QFETCH(QString, deny);
        QFETCH(QString, unlock);
        QFETCH(QString, message);
        const QByteArray original = "auth required pam_tally2.so deny=3 unlock_time=600\n";
        QVERIFY(putFile(kAuth, original));
        const QStringList console = captureConsole(
            [&] { SecurityFunctions::KSZ::Passwd_policy_locking(path, deny, unlock); });
        QCOMPARE(console.size(), 1);
        QVERIFY2(console.first().startsWith(message), qPrintable(console.first()));
        // The existing file stays as it was for every rejected input.
        QCOMPARE(vexatest::readFile(kAuth), original);
        if (path != kAuth)
            QVERIFY(!vexatest::fileExists(path));
    }
};

QTEST_GUILESS_MAIN(ProtectMiscTest)
#include "tst_protect_misc.moc"
