// OS operation settings: boot timeout, profiling libraries, /bin/ln and the gpm service.
#include "protectsupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexafunc/steps/protection/security.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace protecttest;

namespace {
// The settings GRUB_tuning edits; init() rewrites it with kGrubFile before every test and row.
const QString kGrub = QStringLiteral("/etc/default/grub");
const QString kGrubBackup = kGrub + QStringLiteral(".VeXAbackup");
// grub() expects this path to hold the same text as the edited settings afterwards, with the same
// mode and group, and to be a regular file even if it was a link before.
const QString kNewGrub = QStringLiteral("/etc/default/newgrub");
// The file update-grub writes; tests look for "set timeout=N" in it to see which timeout
// update-grub read.
const QString kGrubCfg = QStringLiteral("/var/lib/vexa-sandbox/update-grub/grub.cfg");
// grubUpdate() creates this or the next marker, empty, for the OnStdout and EnglishDone rows;
// init() removes both so no other test sees them.
const QString kGrubOnStdout = QStringLiteral("/var/lib/vexa-sandbox/update-grub/progress-on-stdout");
const QString kGrubEnglish = QStringLiteral("/var/lib/vexa-sandbox/update-grub/english");
// init() only changes this library's mode, so the file must already exist;
// librariesMissingOrLinked() renames it away and back.
const QString kLib64 = QStringLiteral("/lib/x86_64-linux-gnu/libpcprofile.so");
const QString kLib32 = QStringLiteral("/lib32/libpcprofile.so");
// Its mode goes from 0755, set in init(), to 0700 after Symlinks_prohibition.
const QString kLn = QStringLiteral("/bin/ln");
// The service's state line for gpm, such as "disabled stopped"; gpm() writes it for some rows and
// compares it after the step.
const QString kGpmState = QStringLiteral("/var/lib/vexa-sandbox/services/gpm");

// The settings every test starts from; GRUB_TIMEOUT=5 is on the third line, which the CR LF row's
// reason names.
const QByteArray kGrubFile = "# grub settings\n"
                             "GRUB_DEFAULT=0\n"
                             "GRUB_TIMEOUT=5\n"
                             "GRUB_DISTRIBUTOR=`lsb_release -i -s 2> /dev/null || echo Debian`\n"
                             "GRUB_CMDLINE_LINUX=\"\"\n";
// kGrubFile with only GRUB_TIMEOUT changed to 0.
const QByteArray kGrubTuned = "# grub settings\n"
                              "GRUB_DEFAULT=0\n"
                              "GRUB_TIMEOUT=0\n"
                              "GRUB_DISTRIBUTOR=`lsb_release -i -s 2> /dev/null || echo Debian`\n"
                              "GRUB_CMDLINE_LINUX=\"\"\n";

// Success lines, one per sub-action of KSZ_enabling; wholeStep() expects them in this order and no
// others.
const QString kGrubDone = QStringLiteral("INFO Выполнено!: GRUB_TIMEOUT changed");
const QString kLibDone = QStringLiteral("INFO Выполнено!: Libpcprofile restricted");
const QString kLnDone = QStringLiteral("INFO Выполнено!: Symlinks restricted");
const QString kGpmDone = QStringLiteral("INFO Выполнено!: GPM service stopped");

// Cases for grubUpdate(); each selects how update-grub behaves or which input it finds.
enum GrubRun { OnStdout, ErrorOutput, EnglishDone, Warning, ExitStatus, RussianDoneExitStatus,
               ToolMissing, GrubMissing, CrLfFile };

// Turns each LF into CR LF; a text that already held CR LF would get a second CR.
QByteArray withCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// The commands the gpm sub-action is expected to journal: releases other than 1.6 get chkconfig
// then service whatever installed says; on 1.6 the status query comes first and disable is left
// out when the unit is absent.
QStringList gpmCommands(bool installed)
{
    if (release() != 1.6)
        return {QStringLiteral("chkconfig -d gpm"), QStringLiteral("service gpm stop")};
    if (!installed)
        return {QStringLiteral("systemctl status gpm.service"), QStringLiteral("systemctl stop gpm.service")};
    return {QStringLiteral("systemctl status gpm.service"), QStringLiteral("systemctl disable gpm.service"),
            QStringLiteral("systemctl stop gpm.service")};
}
} // namespace

class KszTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUpSystem(); }

    // Each test starts from the stock settings, no backup or newgrub, empty drop-ins, both
    // libraries at 0644, /bin/ln at 0755 and the grub flag cleared.
    void init()
    {
        resetPlatform();
        for (const QString &path : {kGrub, kGrubBackup, kNewGrub, kGrubCfg, kGrubOnStdout, kGrubEnglish})
            removeFile(path);
        QVERIFY(putFile(kGrub, kGrubFile));
        QVERIFY(vexatest::emptyGrubDropIns());
        // Rewritten because librariesMissingOrLinked() replaces it with a link and then removes
        // it.
        QVERIFY(putFile(kLib32, "lib32\n", 0644));
        QCOMPARE(::chmod(QFile::encodeName(kLib64).constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(kLn).constData(), 0755), 0);
        // grubUpdate() checks afterwards that the step did not set this flag itself.
        MainData::RedBook::grub = false;
        markLog();
    }

    void grub_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("newgrubLink"); // "newgrub" a link to another file before the step
        QTest::addColumn<QString>("timeout");  // what the shell reads from the file afterwards
        QTest::addColumn<QString>("why");      // logged when the file does not read 0; empty: success

        // The three values the timeout column takes: 0, a null string for nothing read by the
        // shell, and the reason logged when no assignment exists.
        const QString zero = QStringLiteral("0");
        const QString unset;
        const QString none = QStringLiteral("в файле нет присваивания GRUB_TIMEOUT");
        // Adds a row with newgrubLink false; an empty why means the step is expected to succeed.
        const auto row = [](const char *name, const QByteArray &input, const QByteArray &expected,
                            const QString &timeout, const QString &why = QString()) {
            QTest::newRow(name) << input << expected << false << timeout << why;
        };
        row("timeout set to 0", kGrubFile, kGrubTuned, zero);
        // The same input, but newgrub starts as a link to another file, which the step must leave
        // untouched.
        QTest::newRow("newgrub a link to another file") << kGrubFile << kGrubTuned << true << zero << QString();
        // The shell takes the CR for part of the value: the line end stays, the step fails.
        row("CR LF lines stay CR LF", "GRUB_DEFAULT=0\r\nGRUB_TIMEOUT=5\r\nGRUB_CMDLINE_LINUX=\"\"\n",
            "GRUB_DEFAULT=0\r\nGRUB_TIMEOUT=0\r\nGRUB_CMDLINE_LINUX=\"\"\n", QStringLiteral("0\r"),
            QStringLiteral("строка 2: sh читает GRUB_TIMEOUT как \"0\\r\" (конец строки CR LF)"));
        // Only the exact name GRUB_TIMEOUT is an assignment target; GRUB_TIMEOUT_STYLE keeps its
        // value.
        row("GRUB_TIMEOUT_STYLE=hidden stays", "GRUB_TIMEOUT=5\nGRUB_TIMEOUT_STYLE=hidden\n",
            "GRUB_TIMEOUT=0\nGRUB_TIMEOUT_STYLE=hidden\n", zero);
        row("#GRUB_TIMEOUT=10 stays a comment", "#GRUB_TIMEOUT=10\nGRUB_TIMEOUT=5\n", "#GRUB_TIMEOUT=10\nGRUB_TIMEOUT=0\n",
            zero);
        // A commented assignment stays commented and no new line is written, so the shell reads
        // nothing and the step fails with the no-assignment reason.
        row("only a commented timeout: no line added", "GRUB_DEFAULT=0\n#GRUB_TIMEOUT=10\n",
            "GRUB_DEFAULT=0\n#GRUB_TIMEOUT=10\n", unset, none);
        // The quoted 10 becomes a bare 0, and the text from the space before '#' onward is kept.
        row("look-alike keys stay, indented assignment keeps its comment",
            "GRUB_TIMEOUT=5\n#GRUB_TIMEOUT_STYLE=hidden\nGRUB_HIDDEN_TIMEOUT=3\nGRUB_RECORDFAIL_TIMEOUT=30\n"
            "  GRUB_TIMEOUT=\"10\" # wait\n",
            "GRUB_TIMEOUT=0\n#GRUB_TIMEOUT_STYLE=hidden\nGRUB_HIDDEN_TIMEOUT=3\nGRUB_RECORDFAIL_TIMEOUT=30\n"
            "  GRUB_TIMEOUT=0 # wait\n",
            zero);
        row("after export", "GRUB_DEFAULT=0\nexport GRUB_TIMEOUT=5\n", "GRUB_DEFAULT=0\nexport GRUB_TIMEOUT=0\n", zero);
        // Every assignment gets 0, not only the last one, so no earlier value can win.
        row("several assignments, the last one counts",
            "GRUB_TIMEOUT=0\nGRUB_DEFAULT=0\nexport GRUB_TIMEOUT=5\n  GRUB_TIMEOUT='10'\n",
            "GRUB_TIMEOUT=0\nGRUB_DEFAULT=0\nexport GRUB_TIMEOUT=0\n  GRUB_TIMEOUT=0\n", zero);
        // None of these assign GRUB_TIMEOUT for sh: other names, a comment, a single word
        // exportGRUB_TIMEOUT=1 and an argument of echo.
        const QByteArray exportLookAlikes = "export GRUB_TIMEOUT_STYLE=hidden\nexport GRUB_HIDDEN_TIMEOUT=3\n"
                                            "#export GRUB_TIMEOUT=7\nexportGRUB_TIMEOUT=1\necho export GRUB_TIMEOUT=2\n";
        row("look-alikes of export stay", exportLookAlikes + "GRUB_TIMEOUT=5\n", exportLookAlikes + "GRUB_TIMEOUT=0\n",
            zero);
        // Other settings on the line keep their values.
        row("then another assignment after ;", "GRUB_TIMEOUT=5; GRUB_DEFAULT=2\n", "GRUB_TIMEOUT=0; GRUB_DEFAULT=2\n", zero);
        row("then another assignment", "GRUB_TIMEOUT=5 GRUB_DEFAULT=3\n", "GRUB_TIMEOUT=0 GRUB_DEFAULT=3\n", zero);
        row("exported with another", "export GRUB_TIMEOUT=5 GRUB_DEFAULT=2\n", "export GRUB_TIMEOUT=0 GRUB_DEFAULT=2\n",
            zero);
        // Assignments after readonly are found too, and the quotes around 5 go.
        row("read-only with another, after an assignment", "X=1 readonly GRUB_DEFAULT=2 GRUB_TIMEOUT=\"5\"\n",
            "X=1 readonly GRUB_DEFAULT=2 GRUB_TIMEOUT=0\n", zero);
        // A second assignment after ';' is found even when an earlier line already holds 0.
        row("after ; on a line after a zero", "GRUB_TIMEOUT=0\nGRUB_TIMEOUT_STYLE=countdown; GRUB_TIMEOUT=3\n",
            "GRUB_TIMEOUT=0\nGRUB_TIMEOUT_STYLE=countdown; GRUB_TIMEOUT=0\n", zero);
        row("after another assignment on a line after a zero", "GRUB_TIMEOUT=0\nGRUB_DEFAULT=0 GRUB_TIMEOUT=5\n",
            "GRUB_TIMEOUT=0\nGRUB_DEFAULT=0 GRUB_TIMEOUT=0\n", zero);
        // The expansion is replaced by 0 and the comment stays.
        row("a value from an expansion", "GRUB_TIMEOUT=${DELAY} # wait\n", "GRUB_TIMEOUT=0 # wait\n", zero);
        // The quoted value spans two lines; both become one line holding 0, so the file ends up
        // one line shorter.
        row("value over two lines", "GRUB_TIMEOUT=\"5\n\"\nGRUB_DEFAULT=0\n", "GRUB_TIMEOUT=0\nGRUB_DEFAULT=0\n", zero);
        // What the reading does not follow is set where it is found and read as not 0.
        row("inside a conditional", "if true; then\n\t export \t GRUB_TIMEOUT=\"5\" # menu\nfi\n",
            "if true; then\n\t export \t GRUB_TIMEOUT=0 # menu\nfi\n", zero,
            QStringLiteral("строка 2: GRUB_TIMEOUT присваивается в условной конструкции или списке команд"));
        row("after a here-document", "cat >/dev/null <<EOF\nGRUB_TIMEOUT=5\nEOF\nGRUB_TIMEOUT=5\n",
            "cat >/dev/null <<EOF\nGRUB_TIMEOUT=5\nEOF\nGRUB_TIMEOUT=5\n", QStringLiteral("5"),
            QStringLiteral("строка 1: конструкция оболочки не разобрана (here-document), дальше файл не читается"));
        // The first line becomes 0, but eval assigns 7 afterwards; the step stops reading at eval
        // and fails.
        row("set by eval", "GRUB_TIMEOUT=5\neval \"GRUB_TIMEOUT=7\"\n", "GRUB_TIMEOUT=0\neval \"GRUB_TIMEOUT=7\"\n",
            QStringLiteral("7"), QStringLiteral("строка 2: конструкция оболочки не разобрана (\"eval\"), дальше файл не читается"));
        // sh drops a backslash-newline outside single quotes and every NUL byte before it reads a name.
        row("continuation before the name", "GRUB_TIMEOUT=0\nGRUB_DEFAULT=1 \\\nGRUB_TIMEOUT=5\n",
            "GRUB_TIMEOUT=0\nGRUB_DEFAULT=1 \\\nGRUB_TIMEOUT=0\n", zero);
        row("continuation at the start of a line", "GRUB_TIMEOUT=0\n\\\nGRUB_TIMEOUT=5\n",
            "GRUB_TIMEOUT=0\n\\\nGRUB_TIMEOUT=0\n", zero);
        // GRUB_TIME, backslash-newline, OUT joins into GRUB_TIMEOUT for sh, so its value is
        // rewritten with the continuation kept; the export case also splits before '='.
        row("continuations inside the name and after export",
            "GRUB_TIMEOUT=0\nGRUB_TIME\\\nOUT=5\nexport \\\nGRUB_TIMEOUT\\\n=\"7\"\n",
            "GRUB_TIMEOUT=0\nGRUB_TIME\\\nOUT=0\nexport \\\nGRUB_TIMEOUT\\\n=0\n", zero);
        // Inside single quotes the backslash-newline is literal, so the quoted GRUB_TIMEOUT=5
        // belongs to GRUB_X's value and stays.
        row("continuation in single quotes stays", "GRUB_X='a\\\nGRUB_TIMEOUT=5'\nGRUB_TIMEOUT=3\n",
            "GRUB_X='a\\\nGRUB_TIMEOUT=5'\nGRUB_TIMEOUT=0\n", zero);
        // With the NUL dropped the name reads GRUB_TIMEOUT, so its value is replaced and the NUL
        // byte kept.
        row("NUL byte inside the name", QByteArray("GRUB_TIMEOUT=0\nGRUB_TIME") + '\0' + "OUT=5\n",
            QByteArray("GRUB_TIMEOUT=0\nGRUB_TIME") + '\0' + "OUT=0\n", zero);
        // A NUL in a comment does not stop the reading of the lines after it.
        row("NUL byte in a comment before an assignment", QByteArray("# a") + '\0' + "b\nGRUB_TIMEOUT=5\n",
            QByteArray("# a") + '\0' + "b\nGRUB_TIMEOUT=0\n", zero);
        row("no timeout line", "GRUB_DEFAULT=0\n\n", "GRUB_DEFAULT=0\n\n", unset, none);
        // The value is replaced and no line break is added at the end.
        row("no line break at the end", "GRUB_DEFAULT=0\nGRUB_TIMEOUT=5", "GRUB_DEFAULT=0\nGRUB_TIMEOUT=0", zero);
        row("empty", QByteArray(), QByteArray(), unset, none);
    }

    // Writes the row with mode 0640 and group 4, optionally makes newgrub a link, runs
    // GRUB_tuning, then checks the file, its copy, the backup, mode, group, the single
    // update-grub, what the shell reads and the log.
    void grub()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QFETCH(bool, newgrubLink);
        QFETCH(QString, timeout);
        QFETCH(QString, why);
        QVERIFY(putFile(kGrub, input, 0640));
        QCOMPARE(::chown(QFile::encodeName(kGrub).constData(), 0, 4), 0);
        // The link's target; its content must be unchanged after the step when newgrub points at
        // it.
        const QString victim = QStringLiteral("/etc/vexa-test-victim");
        const QByteArray victimContent = "root:hash:19000:0:99999:7:::\n";
        if (newgrubLink) {
            QVERIFY(putFile(victim, victimContent, 0600));
            QVERIFY(QFile::link(victim, kNewGrub));
        }

        // GRUB_tuning returns true exactly when the row gives no reason.
        QCOMPARE(SecurityFunctions::KSZ::GRUB_tuning(), why.isEmpty());

        if (newgrubLink) {
            QCOMPARE(vexatest::readFile(victim), victimContent);
            // The link is replaced by a regular file rather than written through.
            QVERIFY(!QFileInfo(kNewGrub).isSymLink());
            removeFile(victim);
        }

        QCOMPARE(vexatest::readFile(kGrub), expected);
        QCOMPARE(vexatest::readFile(kNewGrub), expected);
        QCOMPARE(vexatest::readFile(kGrubBackup), input);
        // The copy and the backup take the settings' mode and group, not defaults.
        for (const QString &path : {kGrub, kNewGrub, kGrubBackup}) {
            QCOMPARE(int(meta(path).mode), 0640);
            QCOMPARE(int(meta(path).gid), 4);
        }
        // update-grub runs once even when the step reports a failure.
        QCOMPARE(journal(), QStringList{QStringLiteral("update-grub")});
        // Success only when update-grub read 0; the log says why not.
        QCOMPARE(functest::sourcedValue(kGrub, QStringLiteral("GRUB_TIMEOUT")), timeout);
        if (why.isEmpty()) {
            QCOMPARE(timeout, QStringLiteral("0"));
            QVERIFY(logHas(kGrubDone));
            QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
        } else {
            QVERIFY(!logHas(kGrubDone));
            QVERIFY2(logHas(QStringLiteral("ERROR ОШИБКА!: GRUB_TIMEOUT changed: /etc/default/grub: ") + why),
                     qPrintable(logLines().join('\n')));
            QVERIFY(logHas(QStringLiteral("ERROR Module GRUB_tuning ошибка: ")));
        }
        // update-grub read the new settings.
        QCOMPARE(vexatest::readFile(kGrubCfg).contains("set timeout=0\n"), timeout == QLatin1String("0"));
    }

    // What update-grub gets when it sources the file: the shell must still parse it.
    void grubReaders_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        // A stock Debian settings file; only its GRUB_TIMEOUT=5 line is expected to change.
        const QByteArray debian =
            "# If you change this file, run 'update-grub' afterwards to update\n"
            "# /boot/grub/grub.cfg.\n"
            "# For full documentation of the options in this file, see:\n"
            "#   info -f grub -n 'Simple configuration'\n"
            "\n"
            "GRUB_DEFAULT=0\n"
            "GRUB_TIMEOUT=5\n"
            "GRUB_DISTRIBUTOR=`lsb_release -i -s 2> /dev/null || echo Debian`\n"
            "GRUB_CMDLINE_LINUX_DEFAULT=\"quiet\"\n"
            "GRUB_CMDLINE_LINUX=\"\"\n"
            "\n"
            "# If your computer has multiple operating systems installed, then you\n"
            "# probably want to run os-prober. However, if your computer is a host\n"
            "# for guest OSes installed via LVM or raw disk devices, running\n"
            "# os-prober can cause damage to those guest OSes as it mounts\n"
            "# filesystems to look for things.\n"
            "#GRUB_DISABLE_OS_PROBER=false\n"
            "\n"
            "# Uncomment to disable graphical terminal\n"
            "#GRUB_TERMINAL=console\n";
        QByteArray tuned = debian;
        tuned.replace("GRUB_TIMEOUT=5\n", "GRUB_TIMEOUT=0\n");
        QTest::newRow("Debian 12's file") << debian << tuned;
        // GRUB_RECORDFAIL_TIMEOUT only reads the key, so neither line is an assignment to rewrite.
        const QByteArray styleLines = "GRUB_TIMEOUT_STYLE=hidden\nGRUB_RECORDFAIL_TIMEOUT=$GRUB_TIMEOUT\n";
        QTest::newRow("style and record-fail timeout stay")
            << QByteArray(debian + styleLines) << QByteArray(tuned + styleLines);
        // Lines that only read the key are not assignments: they stay as they are.
        const QByteArray oneLine = "if [ \"$GRUB_TIMEOUT\" -gt 3 ]; then GRUB_TIMEOUT_STYLE=menu; fi\n";
        QTest::newRow("conditional on one line stays")
            << QByteArray(debian + oneLine) << QByteArray(tuned + oneLine);
        const QByteArray threeLines = "if [ \"$GRUB_TIMEOUT\" -gt 3 ]; then\n  GRUB_TIMEOUT_STYLE=menu\nfi\n";
        QTest::newRow("conditional over three lines stays")
            << QByteArray(debian + threeLines) << QByteArray(tuned + threeLines);
        // The two-line quoted value collapses to one line, so the expected text is the same tuned
        // file.
        QByteArray twoLineValue = debian;
        twoLineValue.replace("GRUB_TIMEOUT=5\n", "GRUB_TIMEOUT=\"5\n\"\n");
        QTest::newRow("value over two lines") << twoLineValue << tuned;
    }

    // The file must pass the shell syntax check before and after the step, GRUB_tuning must
    // succeed and the shell must read 0.
    void grubReaders()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QVERIFY(putFile(kGrub, input, 0644));
        // An empty string means sh accepted the file.
        QCOMPARE(functest::shellSyntaxError(kGrub), QString());

        QVERIFY(SecurityFunctions::KSZ::GRUB_tuning());

        QCOMPARE(vexatest::readFile(kGrub), expected);
        QCOMPARE(functest::shellSyntaxError(kGrub), QString());
        QCOMPARE(functest::sourcedValue(kGrub, QStringLiteral("GRUB_TIMEOUT")), QStringLiteral("0"));
        QCOMPARE(journal(), QStringList{QStringLiteral("update-grub")});
    }

    // update-grub sources the drop-ins after the file: the step reads them the same way, never
    // changes them, and fails naming the one that leaves the timeout other than 0.
    void grubDropIns_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("dropIns"); // "NAME<TAB>content"; content "<folder>" or "<dangling>"
        QTest::addColumn<QString>("timeout");     // what update-grub reads afterwards
        QTest::addColumn<QString>("why");         // the logged reason; empty: success

        // Reasons for drop-ins start with the file's full path, built from this prefix.
        const QString dropIns = QStringLiteral("/etc/default/grub.d/");
        QTest::newRow("a drop-in sets 5 after the file")
            << kGrubFile << QStringList{QStringLiteral("50-local.cfg\tGRUB_TIMEOUT=5\n")} << QStringLiteral("5")
            << dropIns + QStringLiteral("50-local.cfg: строка 1: sh читает GRUB_TIMEOUT как \"5\"");
        // Drop-ins are read in order, so the later 0 decides and the step succeeds.
        QTest::newRow("a later drop-in wins")
            << kGrubFile
            << QStringList{QStringLiteral("10-a.cfg\tGRUB_TIMEOUT=5\n"), QStringLiteral("20-b.cfg\tGRUB_TIMEOUT=0\n")}
            << QStringLiteral("0") << QString();
        QTest::newRow("an earlier zero loses")
            << kGrubFile
            << QStringList{QStringLiteral("10-a.cfg\tGRUB_TIMEOUT=0\n"),
                           QStringLiteral("20-b.cfg\t# menu\nexport GRUB_TIMEOUT=7\n")}
            << QStringLiteral("7")
            << dropIns + QStringLiteral("20-b.cfg: строка 2: sh читает GRUB_TIMEOUT как \"7\"");
        // "10-" before "9-", "B" before "a".
        QTest::newRow("names in byte order")
            << kGrubFile
            << QStringList{QStringLiteral("9-x.cfg\tGRUB_TIMEOUT=0\n"), QStringLiteral("10-y.cfg\tGRUB_TIMEOUT=5\n"),
                           QStringLiteral("a.cfg\tGRUB_TIMEOUT=0\n"), QStringLiteral("B.cfg\tGRUB_TIMEOUT=3\n")}
            << QStringLiteral("0") << QString();
        // Only names ending in lowercase .cfg and not starting with a dot count; all four would
        // set 5, yet the timeout stays 0.
        QTest::newRow("names not ending in .cfg are not read")
            << kGrubFile
            << QStringList{QStringLiteral("50-local.cfg.dpkg-old\tGRUB_TIMEOUT=5\n"),
                           QStringLiteral("60-local.conf\tGRUB_TIMEOUT=5\n"), QStringLiteral("70-local.CFG\tGRUB_TIMEOUT=5\n"),
                           QStringLiteral(".80-hidden.cfg\tGRUB_TIMEOUT=5\n")}
            << QStringLiteral("0") << QString();
        // The dangling link is skipped without an error, and the later drop-in sets 0.
        QTest::newRow("a dangling link is skipped")
            << kGrubFile
            << QStringList{QStringLiteral("30-gone.cfg\t<dangling>"), QStringLiteral("40-local.cfg\tGRUB_TIMEOUT=0\n")}
            << QStringLiteral("0") << QString();
        // sh reads a folder as an empty file; the step does not take it for one.
        QTest::newRow("a folder named .cfg")
            << kGrubFile << QStringList{QStringLiteral("40-local.cfg\t<folder>")} << QStringLiteral("0")
            << QStringLiteral("не удалось открыть файл ") + dropIns + QStringLiteral("40-local.cfg: ");
        // readonly in the main file makes the drop-in's assignment fail for sh; the empty timeout
        // column makes grubDropIns() expect "set timeout=5" in the cfg.
        QTest::newRow("read-only in the file, set again in a drop-in")
            << QByteArray("GRUB_TIMEOUT=5\nreadonly GRUB_TIMEOUT\n")
            << QStringList{QStringLiteral("50-local.cfg\tGRUB_TIMEOUT=0\n")} << QString()
            << dropIns + QStringLiteral("50-local.cfg: строка 1: конструкция оболочки не разобрана "
                                        "(GRUB_TIMEOUT после readonly), дальше файл не читается");
        QTest::newRow("continuation in a drop-in")
            << kGrubFile << QStringList{QStringLiteral("50-local.cfg\tGRUB_DEFAULT=1 \\\nGRUB_TIMEOUT=5\n")}
            << QStringLiteral("5") << dropIns + QStringLiteral("50-local.cfg: строка 2: sh читает GRUB_TIMEOUT как \"5\"");
    }

    // Creates each drop-in as a file, a folder or a dangling link, runs GRUB_tuning, and checks
    // what update-grub read, the cfg line, the file alone reading 0, and unchanged drop-ins.
    void grubDropIns()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, dropIns);
        QFETCH(QString, timeout);
        QFETCH(QString, why);
        QVERIFY(putFile(kGrub, input));
        const QString folder = QStringLiteral("/etc/default/grub.d");
        // Only real files are recorded, so their contents can be compared afterwards.
        QMap<QString, QByteArray> written;
        for (const QString &dropIn : dropIns) {
            // The text before the tab is the name; section(tab, 1) keeps the rest, later tabs
            // included, as the content.
            const QString path = folder + QLatin1Char('/') + dropIn.section(QLatin1Char('\t'), 0, 0);
            const QString content = dropIn.section(QLatin1Char('\t'), 1);
            if (content == QLatin1String("<folder>")) {
                QVERIFY(QDir().mkpath(path));
            } else if (content == QLatin1String("<dangling>")) {
                QVERIFY(QFile::link(folder + QStringLiteral("/nowhere"), path));
            } else {
                written[path] = content.toUtf8();
                QVERIFY(putFile(path, written[path]));
            }
        }
        // Lists every entry, hidden and system ones too, so a backup or new file left in the
        // folder by the step would show up.
        const auto listing = [&] {
            return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList before = listing();

        QCOMPARE(SecurityFunctions::KSZ::GRUB_tuning(), why.isEmpty());

        QCOMPARE(functest::updateGrubTimeout(), timeout);
        // The cfg holds a fixed first line and the timeout update-grub read, or 5 when the column
        // is empty.
        QCOMPARE(vexatest::readFile(kGrubCfg), QByteArray("# written by update-grub (stand-in)\nset timeout=") +
                                                   (timeout.isEmpty() ? QByteArray("5") : timeout.toUtf8()) + '\n');
        // The file reads 0 by itself; the drop-ins stay as they were, without backups.
        QCOMPARE(functest::sourcedValue(kGrub, QStringLiteral("GRUB_TIMEOUT")), QStringLiteral("0"));
        QCOMPARE(listing(), before);
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QCOMPARE(vexatest::readFile(it.key()), it.value());
        if (why.isEmpty()) {
            QVERIFY(logHas(kGrubDone));
            QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
        } else {
            QVERIFY(!logHas(kGrubDone));
            QVERIFY2(logStartingWith(QStringLiteral("ERROR ОШИБКА!: GRUB_TIMEOUT changed: ") + why).size() == 1,
                     qPrintable(logLines().join('\n')));
        }
    }

    // sh's pattern takes a name that is not UTF-8 like any other.
    void grubDropInNotUtf8()
    {
        // The byte 0xff makes the name invalid UTF-8, so the file is created with open() on raw
        // bytes; O_EXCL fails the call if the name already exists.
        const QByteArray name = "/etc/default/grub.d/50-\xff.cfg";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        // 15 is the length of "GRUB_TIMEOUT=5\n".
        QCOMPARE(::write(fd, "GRUB_TIMEOUT=5\n", 15), ssize_t(15));
        ::close(fd);

        // The drop-in sets 5, so the step fails.
        QVERIFY(!SecurityFunctions::KSZ::GRUB_tuning());

        ::unlink(name.constData());
        QCOMPARE(vexatest::readFile(kGrubCfg), QByteArray("# written by update-grub (stand-in)\nset timeout=5\n"));
        // Only the start and end of the reason are matched, leaving out how the invalid byte of
        // the name is written in the log.
        QCOMPARE(logStartingWith(QStringLiteral("ERROR ОШИБКА!: GRUB_TIMEOUT changed: /etc/default/grub.d/50-")).size(), 1);
        QVERIFY(logStartingWith(QStringLiteral("ERROR ОШИБКА!: GRUB_TIMEOUT changed: "))
                    .first()
                    .endsWith(QStringLiteral(".cfg: строка 1: sh читает GRUB_TIMEOUT как \"5\"")));
    }

    // Running twice changes nothing more, and the backup keeps the stock text from before the
    // first run.
    void secondRunKeepsBackup()
    {
        QVERIFY(SecurityFunctions::KSZ::GRUB_tuning());
        QVERIFY(SecurityFunctions::KSZ::GRUB_tuning());
        QCOMPARE(vexatest::readFile(kGrub), kGrubTuned);
        QCOMPARE(vexatest::readFile(kGrubBackup), kGrubFile);
    }

    void grubUpdate_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<bool>("succeeds"); // judged by update-grub's exit status alone
        QTest::addColumn<QString>("failure"); // in the "ОШИБКА!: GRUB_TIMEOUT changed: " line
        // Success is decided by the exit status alone, whatever update-grub prints or where.
        QTest::newRow("progress on standard output, exit 0") << int(OnStdout) << true << QString();
        QTest::newRow("error output without the word, exit 0") << int(ErrorOutput) << true << QString();
        QTest::newRow("English progress ending in done, exit 0") << int(EnglishDone) << true << QString();
        QTest::newRow("warning before the progress, exit 0") << int(Warning) << true << QString();
        QTest::newRow("exit 1")
            << int(ExitStatus) << false
            << QStringLiteral("команда \"update-grub\" завершилась с кодом 1: grub-mkconfig: failed\n");
        // A nonzero exit fails the step even when the error stream holds nothing but this word.
        QTest::newRow("the word on the error stream, exit 1")
            << int(RussianDoneExitStatus) << false
            << QStringLiteral("команда \"update-grub\" завершилась с кодом 1: завершено\n");
        // 127 is the shell's status for a command not found.
        QTest::newRow("update-grub missing")
            << int(ToolMissing) << false
            << QStringLiteral("команда \"update-grub\" завершилась с кодом 127: /bin/sh: 1: update-grub: not found\n");
        // Without the settings file no reason line is logged; grubUpdate() checks the open error
        // instead.
        QTest::newRow("grub settings missing") << int(GrubMissing) << false << QString();
        // update-grub exits 0, but the shell reads the value with a CR, so the boot-timeout
        // sub-action fails.
        QTest::newRow("CR LF settings, exit 0")
            << int(CrLfFile) << false
            << QStringLiteral("/etc/default/grub: строка 3: sh читает GRUB_TIMEOUT как \"0\\r\" (конец строки CR LF)");
    }

    // The boot-timeout sub-action as update-grub ends: its log lines, the step's mark, the others run.
    void grubUpdate()
    {
        // Each row changes one thing before the whole step runs: the update-grub behaviour, the
        // settings file or the tool's presence.
        QFETCH(int, run);
        QFETCH(bool, succeeds);
        QFETCH(QString, failure);
        const QString grubTool = QStringLiteral("update-grub");
        if (run == OnStdout)
            QVERIFY(putFile(kGrubOnStdout, ""));
        if (run == EnglishDone)
            QVERIFY(putFile(kGrubEnglish, ""));
        if (run == ErrorOutput)
            vexatest::setFailure(grubTool, QStringLiteral("stderr"));
        if (run == ExitStatus)
            vexatest::setFailure(grubTool, QStringLiteral("exit:1:grub-mkconfig: failed"));
        if (run == RussianDoneExitStatus)
            vexatest::setFailure(grubTool, QStringLiteral("exit:1:завершено"));
        if (run == Warning)
            vexatest::setFailure(grubTool, QStringLiteral("warn:/usr/sbin/grub-probe: warning: unknown device"));
        if (run == GrubMissing)
            removeFile(kGrub);
        if (run == CrLfFile)
            QVERIFY(putFile(kGrub, withCrLf(kGrubFile)));
        std::unique_ptr<MissingTool> missing;
        if (run == ToolMissing)
            missing = std::make_unique<MissingTool>(grubTool);

        RecordingStatusLine line;
        // The step reports its grub result in values, which the checks below read.
        vexafunc::RunValues values;
        const QStringList console =
            captureConsole([&] { SecurityFunctions::KSZ::KSZ_enabling(&line, &values); });
        missing.reset();
        // The flag is the run's, for the GUI thread to store.
        QVERIFY(!MainData::RedBook::grub);

        // The other sub-actions ran all the same.
        QVERIFY(logHas(kLibDone));
        QVERIFY(logHas(kLnDone));
        QVERIFY(logHas(kGpmDone));
        const QStringList gpm = gpmCommands(true);
        // The gpm commands end the journal, after update-grub if it ran; mid() takes the last
        // gpm.size() entries.
        QCOMPARE(journal().mid(journal().size() - gpm.size()), gpm);

        // Success: one fine status, values.grub set and no error line.
        if (succeeds) {
            QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
            QVERIFY(values.grub);
            QVERIFY(logHas(kGrubDone));
            QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
            return;
        }
        // Failure adds a failure status after fine, leaves values.grub unset and names GRUB_tuning
        // in the step's error.
        QCOMPARE(line.statuses, QStringList({QStringLiteral("fine"), QStringLiteral("failure")}));
        QVERIFY(!values.grub);
        QVERIFY(!logHas(kGrubDone));
        QVERIFY(logHas(QStringLiteral("ERROR Module KSZ_enabling ошибка: ОШИБКА! не выполнено: GRUB_tuning")));
        // Without the file the sub-action stops at opening it: no backup, no update-grub, one open
        // error.
        if (run == GrubMissing) {
            QVERIFY(!vexatest::fileExists(kGrub));
            QVERIFY(!vexatest::fileExists(kGrubBackup));
            QVERIFY(!journal().contains(grubTool));
            QCOMPARE(logStartingWith(QStringLiteral("ERROR Module GRUB_tuning ошибка: не удалось открыть файл для изменения /etc/default/grub")).size(), 1);
            return;
        }
        QVERIFY2(logHas(QStringLiteral("ERROR ОШИБКА!: GRUB_TIMEOUT changed: ") + failure),
                 qPrintable(logLines().join('\n')));
        QVERIFY(logHas(QStringLiteral("ERROR Module GRUB_tuning ошибка: ")));
        // QStringList::contains matches whole entries, so one console line must be exactly this
        // text.
        QVERIFY(console.contains(QStringLiteral("Module GRUB_tuning ошибка: ")));
        // The settings stay changed.
        QCOMPARE(vexatest::readFile(kGrub), run == CrLfFile ? withCrLf(kGrubTuned) : kGrubTuned);
        QCOMPARE(vexatest::readFile(kGrubBackup), run == CrLfFile ? withCrLf(kGrubFile) : kGrubFile);
    }

    // Both libraries go from 0644, set in init(), to 0600.
    void libraries()
    {
        QVERIFY(SecurityFunctions::KSZ::Libpcprofiling());
        QCOMPARE(int(meta(kLib64).mode), 0600);
        QCOMPARE(int(meta(kLib32).mode), 0600);
        QVERIFY(logHas(kLibDone));
    }

    void librariesMissingOrLinked()
    {
        // /lib32 holds a link to a file elsewhere; the 64-bit library is gone.
        const QString target = QStringLiteral("/opt/protect-test/libpcprofile.so.real");
        // The link's target, outside the library folders, starting at 0644.
        QVERIFY(putFile(target, "real\n", 0644));
        removeFile(kLib32);
        QVERIFY(QFile::link(target, kLib32));
        const QString away = kLib64 + QStringLiteral(".away");
        // The 64-bit library is moved away and put back right after the call, before any check, so
        // a failing check cannot leave it missing.
        QVERIFY(QFile::rename(kLib64, away));
        const bool done = SecurityFunctions::KSZ::Libpcprofiling();
        QFile::rename(away, kLib64);
        QVERIFY(done);
        // The mode change goes through the link to its target, while the link itself stays a link.
        QCOMPARE(int(meta(target).mode), 0600);
        QVERIFY(QFileInfo(kLib32).isSymLink());
        // With the 32-bit path gone as well, the step still reports success.
        removeFile(kLib32);
        QVERIFY(SecurityFunctions::KSZ::Libpcprofiling());
        QVERIFY(logHas(kLibDone));
    }

    // /bin/ln goes from 0755 to 0700.
    void linkTool()
    {
        QVERIFY(SecurityFunctions::KSZ::Symlinks_prohibition());
        QCOMPARE(int(meta(kLn).mode), 0700);
        QVERIFY(logHas(kLnDone));
    }

    void linkToolAsSymlink()
    {
        // canonicalFilePath resolves any links on the way, so the real file is moved even if /bin
        // itself is a link.
        const QString real = QFileInfo(kLn).canonicalFilePath();
        const QString moved = real + QStringLiteral(".real");
        QVERIFY(QFile::rename(real, moved));
        QVERIFY(QFile::link(moved, real));
        const bool done = SecurityFunctions::KSZ::Symlinks_prohibition();
        // The mode is read before the link is removed and the file moved back, and done is checked
        // only after restoring, so a failure leaves ln in place.
        const Meta m = meta(moved);
        removeFile(real);
        QFile::rename(moved, real);
        QVERIFY(done);
        QCOMPARE(int(m.mode), 0700);
    }

    void gpm_data()
    {
        // Rows for one release only; which set is built depends on release().
        QTest::addColumn<QByteArray>("state");   // the service database's line; empty: installed
        QTest::addColumn<QString>("failTool");
        QTest::addColumn<QString>("failMode");
        QTest::addColumn<QString>("failArg");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("error");      // start of the wrapper's error text; empty: success
        QTest::addColumn<QByteArray>("after");   // the service's line afterwards

        // Other releases use chkconfig and service; a missing service fails at chkconfig and
        // service is never called.
        if (release() != 1.6) {
            QTest::newRow("installed") << QByteArray() << QString() << QString() << QString()
                                       << gpmCommands(true) << QString()
                                       << QByteArray("disabled stopped\n");
            QTest::newRow("not installed")
                << QByteArray("absent\n") << QString() << QString() << QString()
                << QStringList{QStringLiteral("chkconfig -d gpm")}
                << QStringLiteral("ОШИБКА! bash: команда \"chkconfig -d gpm\" вернула ошибку: "
                                  "error reading information on service gpm: No such file or directory")
                << QByteArray("absent\n");
            // The service ends up disabled but still running, and the step fails.
            QTest::newRow("service fails")
                << QByteArray() << QStringLiteral("service") << QStringLiteral("exit:1") << QString()
                << gpmCommands(true)
                << QStringLiteral("ОШИБКА! bash: команда \"service gpm stop\" вернула ошибку: "
                                  "service: simulated failure")
                << QByteArray("disabled running\n");
            return;
        }
        QTest::newRow("installed") << QByteArray() << QString() << QString() << QString()
                                   << gpmCommands(true) << QString() << QByteArray("disabled stopped\n");
        // An already stopped service is still disabled and stopped again.
        QTest::newRow("installed, stopped") << QByteArray("enabled stopped\n") << QString()
                                            << QString() << QString() << gpmCommands(true)
                                            << QString() << QByteArray("disabled stopped\n");
        // Without the unit only status and stop run, and the step still succeeds.
        QTest::newRow("no unit") << QByteArray("absent\n") << QString() << QString() << QString()
                                 << gpmCommands(false) << QString() << QByteArray("absent\n");
        // disable fails but stop still runs, leaving the service enabled and stopped.
        QTest::newRow("disable fails")
            << QByteArray() << QStringLiteral("systemctl") << QStringLiteral("exit:1")
            << QStringLiteral("disable") << gpmCommands(true)
            << QStringLiteral("ERROR: ошибка дизактивации сервиса gpm: команда \"systemctl disable "
                              "gpm.service\" завершилась с кодом 1: systemctl: simulated failure")
            << QByteArray("enabled stopped\n");
        // stop fails after a successful disable, leaving the service disabled and running.
        QTest::newRow("stop fails")
            << QByteArray() << QStringLiteral("systemctl") << QStringLiteral("exit:1")
            << QStringLiteral("stop") << gpmCommands(true)
            << QStringLiteral("ОШИБКА! сервис gpm не остановлен: команда \"systemctl stop "
                              "gpm.service\" завершилась с кодом 1: systemctl: simulated failure")
            << QByteArray("disabled running\n");
    }

    // Writes the state line when the row gives one, makes the chosen tool fail, runs
    // GPM_prohibition, and compares the journal, the state line, the result and the error.
    void gpm()
    {
        QFETCH(QByteArray, state);
        QFETCH(QString, failTool);
        QFETCH(QString, failMode);
        QFETCH(QString, failArg);
        QFETCH(QStringList, commands);
        QFETCH(QString, error);
        QFETCH(QByteArray, after);
        // An empty state leaves kGpmState as it is, which the column calls installed.
        if (!state.isEmpty())
            QVERIFY(putFile(kGpmState, state));
        if (!failTool.isEmpty())
            vexatest::setFailure(failTool, failMode, failArg);

        bool done = false;
        const QStringList console =
            captureConsole([&] { done = SecurityFunctions::KSZ::GPM_prohibition(); });

        QCOMPARE(journal(), commands);
        QCOMPARE(vexatest::readFile(kGpmState), after);
        QCOMPARE(done, error.isEmpty());
        const QStringList errors = logStartingWith(QStringLiteral("ERROR Module GPM_prohibition ошибка: "));
        if (error.isEmpty()) {
            QVERIFY(errors.isEmpty());
            // The success line follows the disabling; without the unit nothing is disabled.
            QCOMPARE(logHas(kGpmDone), commands.size() != 2 || release() != 1.6);
            return;
        }
        // Exactly one error for the sub-action, starting with the row's text.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("ERROR Module GPM_prohibition ошибка: ") + error),
                 qPrintable(errors.first()));
        // The success line may appear only when stop failed, since it follows the disabling.
        QVERIFY(!logHas(kGpmDone) || failArg == QLatin1String("stop"));
        // A failed disable is also written to the console and the log with its own prefix.
        if (failArg == QLatin1String("disable")) {
            QVERIFY(console.contains(QStringLiteral("ERROR: ошибка дизактивации сервиса gpm")));
            QVERIFY(logHas(QStringLiteral("ERROR ERROR: ошибка дизактивации сервиса gpm")));
        }
    }

    // From the stock state the whole step runs update-grub then the gpm commands, logs the four
    // success lines in order, sets values.grub, and leaves the file tuned, ln at 0700 and the
    // 64-bit library at 0600.
    void wholeStep()
    {
        RecordingStatusLine line;
        vexafunc::RunValues values;
        SecurityFunctions::KSZ::KSZ_enabling(&line, &values);
        QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
        QCOMPARE(journal(), QStringList{QStringLiteral("update-grub")} + gpmCommands(true));
        QStringList done;
        for (const QString &entry : logLines())
            if (entry.startsWith(QStringLiteral("INFO Выполнено!: ")))
                done << entry;
        QCOMPARE(done, QStringList({kGrubDone, kLibDone, kLnDone, kGpmDone}));
        QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
        QVERIFY(values.grub);
        QCOMPARE(vexatest::readFile(kGrub), kGrubTuned);
        QCOMPARE(int(meta(kLn).mode), 0700);
        QCOMPARE(int(meta(kLib64).mode), 0600);
    }
};

// Generates main() running every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(KszTest)
#include "tst_ksz.moc"
