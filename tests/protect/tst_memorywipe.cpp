// Memory wiping: the wipe option on ext4 file systems mounted by UUID, and the swap wiper.
#include "protectsupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexafunc/steps/protection/security.h"

#include <QTest>

using namespace protecttest;

namespace {
// Paths and contents that every test writes or checks; each backup path is its original path with
// the same suffix, which the tests expect the step to use for the copy of the untouched file.
const QString kFstab = QStringLiteral("/etc/fstab");
const QString kFstabBackup = kFstab + QStringLiteral(".VeXAbackup");
const QString kSwap = QStringLiteral("/etc/parsec/swap_wiper.conf");
const QString kSwapBackup = kSwap + QStringLiteral(".VeXAbackup");
// Swap wiper contents before and after the step; the test rows show the step turns each "=N" into
// "=Y", so kSwapOff becomes kSwapOn.
const QByteArray kSwapOff = "# swap wiper\nENABLED=N\nZERO_PAGES=N\n";
const QByteArray kSwapOn = "# swap wiper\nENABLED=Y\nZERO_PAGES=Y\n";
// Message expected when one fstab line holds more than one wipe option; both two-option rows of
// failures() share it.
const QString kTwoOptions = QStringLiteral(
    "ERROR: FSTAB: найдена более чем 1 последовательность зачистки освобождаемых областей");

// Chooses how failures() builds fstab and the swap wiper file before the call; the int value is
// stored in the data table and cast back there.
enum Failure { TwoOptions, TwoOptionsCommaFirst, FstabMissing, SwapMissing, SwapReadOnly };
} // namespace

// Runs SecurityFunctions::Memory_wiping against files written by the tests and checks the
// rewritten fstab, the swap wiper file, their backups, the recorded backup list, the status line
// and the log.
class MemoryWipeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUpSystem(); }

    // Runs before every test row, so each row starts with none of the four files present.
    void init()
    {
        resetPlatform();
        // Removing both backups matters: the step is expected to keep an existing backup, and
        // several checks assert the backup is absent.
        for (const QString &path : {kFstab, kFstabBackup, kSwap, kSwapBackup})
            removeFile(path);
        MainData::DataCollections::bkup_files_collection.clear();
        markLog();
    }

    void fstab_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        // A UUID source field used by most rows; rows with other sources show which lines the step
        // leaves alone.
        const QByteArray u = "UUID=0b4b6f2e-5a1c-4e8e-9d0e-3c2f1a7b8c9d";
        QTest::newRow("wipe option appended")
            << QByteArray(u + " / ext4 errors=remount-ro 0 1\n")
            << QByteArray(u + " / ext4 errors=remount-ro,secdel=2 0 1\n");
        // A bare secdel has no count, so it is rewritten in place to secdel=2 rather than having a
        // second option appended.
        QTest::newRow("secdel gets its count")
            << QByteArray(u + " /home ext4 defaults,secdel 0 2\n")
            << QByteArray(u + " /home ext4 defaults,secdel=2 0 2\n");
        QTest::newRow("secdelrnd=3 replaced")
            << QByteArray(u + " /home ext4 defaults,secdelrnd=3 0 2\n")
            << QByteArray(u + " /home ext4 defaults,secdel=2 0 2\n");
        QTest::newRow("secdelrnd first")
            << QByteArray(u + " /home ext4 secdelrnd,noatime 0 2\n")
            << QByteArray(u + " /home ext4 secdel=2,noatime 0 2\n");
        QTest::newRow("secdel=2 stays")
            << QByteArray(u + " / ext4 defaults,secdel=2 0 1\n")
            << QByteArray(u + " / ext4 defaults,secdel=2 0 1\n");
        // Only secdel, secdel=2 and secdelrnd with or without a count count as wipe options;
        // secdel=10 is not one, so secdel=2 is appended after it.
        QTest::newRow("secdel=10 is no wipe option")
            << QByteArray(u + " / ext4 secdel=10 0 1\n")
            << QByteArray(u + " / ext4 secdel=10,secdel=2 0 1\n");
        // A quoted UUID still selects the line.
        QTest::newRow("quoted UUID")
            << QByteArray("UUID=\"abcd\" /srv ext4 defaults 0 2\n")
            << QByteArray("UUID=\"abcd\" /srv ext4 defaults,secdel=2 0 2\n");
        // Only the options field grows; the tabs around it, including the double tab, come back
        // byte for byte.
        QTest::newRow("tabs kept")
            << QByteArray(u + "\t/\t\text4\tdefaults\t0\t1\n")
            << QByteArray(u + "\t/\t\text4\tdefaults,secdel=2\t0\t1\n");
        QTest::newRow("no line break at the end")
            << QByteArray(u + " / ext4 defaults 0 1")
            << QByteArray(u + " / ext4 defaults,secdel=2 0 1");
        // With no fourth field the step appends a tab and "defaults,secdel=2"; no dump or pass
        // fields are added.
        QTest::newRow("no options field")
            << QByteArray(u + " /data\text4\n") << QByteArray(u + " /data\text4\tdefaults,secdel=2\n");
        // The type field decides, not the mount point: "/mnt/ext4" with ext3 stays, and with ext4
        // it is changed.
        QTest::newRow("ext4 mount point of an ext3 file system")
            << QByteArray(u + " /mnt/ext4 ext3 defaults 0 2\n")
            << QByteArray(u + " /mnt/ext4 ext3 defaults 0 2\n");
        QTest::newRow("ext4 mount point of an ext4 file system")
            << QByteArray(u + " /mnt/ext4 ext4 defaults 0 2\n")
            << QByteArray(u + " /mnt/ext4 ext4 defaults,secdel=2 0 2\n");
        QTest::newRow("ext4 only inside the options")
            << QByteArray(u + " /mnt xfs defaults,comment=ext4 0 2\n")
            << QByteArray(u + " /mnt xfs defaults,comment=ext4 0 2\n");
        // Lines with a device path, a LABEL source, swap, ext3 or tmpfs must all come back
        // unchanged.
        QTest::newRow("other file systems and devices")
            << QByteArray("/dev/sda1 / ext4 defaults 0 1\n"
                          "LABEL=data /data ext4 defaults 0 2\n"
                          + u + " none swap sw 0 0\n"
                          + u + " /boot ext3 defaults 0 2\n"
                          "tmpfs /tmp tmpfs defaults 0 0\n")
            << QByteArray("/dev/sda1 / ext4 defaults 0 1\n"
                          "LABEL=data /data ext4 defaults 0 2\n"
                          + u + " none swap sw 0 0\n"
                          + u + " /boot ext3 defaults 0 2\n"
                          "tmpfs /tmp tmpfs defaults 0 0\n");
        // Commented lines stay, even when the text after the hash would otherwise qualify.
        QTest::newRow("comments stay")
            << QByteArray("# /etc/fstab: static file system information.\n"
                          "#\n"
                          "# " + u + " / ext4 defaults 0 1\n"
                          "#" + u + " / ext4 defaults 0 1\n")
            << QByteArray("# /etc/fstab: static file system information.\n"
                          "#\n"
                          "# " + u + " / ext4 defaults 0 1\n"
                          "#" + u + " / ext4 defaults 0 1\n");
        QTest::newRow("whole file")
            << QByteArray("# <file system> <mount point> <type> <options> <dump> <pass>\n"
                          + u + " / ext4 errors=remount-ro 0 1\n"
                          "\n"
                          "UUID=1111 /home ext4 defaults,secdel 0 2\n"
                          "UUID=2222 none swap sw 0 0\n"
                          "/dev/sr0 /media/cdrom0 udf,iso9660 user,noauto 0 0\n")
            << QByteArray("# <file system> <mount point> <type> <options> <dump> <pass>\n"
                          + u + " / ext4 errors=remount-ro,secdel=2 0 1\n"
                          "\n"
                          "UUID=1111 /home ext4 defaults,secdel=2 0 2\n"
                          "UUID=2222 none swap sw 0 0\n"
                          "/dev/sr0 /media/cdrom0 udf,iso9660 user,noauto 0 0\n");
        // An empty fstab still gives status "fine" and an empty backup.
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void fstab()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QVERIFY(putFile(kFstab, input, 0644));
        QVERIFY(putFile(kSwap, kSwapOff, 0640));

        RecordingStatusLine line;
        SecurityFunctions::Memory_wiping(&line);

        // The step reports exactly one status, "fine", and nothing else.
        QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
        QCOMPARE(vexatest::readFile(kFstab), expected);
        // Each backup holds the content from before the step, not after it.
        QCOMPARE(vexatest::readFile(kFstabBackup), input);
        QCOMPARE(vexatest::readFile(kSwap), kSwapOn);
        QCOMPARE(vexatest::readFile(kSwapBackup), kSwapOff);
        QCOMPARE(int(meta(kSwap).mode), 0640);
        // Both files are recorded, fstab first, once each.
        QCOMPARE(MainData::DataCollections::bkup_files_collection, QStringList({kFstab, kSwap}));
        QVERIFY(logStartingWith(QStringLiteral("ERROR")).isEmpty());
        QCOMPARE(journal(), QStringList());
    }

    void noOptionsFieldIsReported()
    {
        // Written without a mode argument; only the warning about the missing options field is
        // checked here.
        QVERIFY(putFile(kFstab, "UUID=1 /data ext4\n"));
        QVERIFY(putFile(kSwap, kSwapOff));
        SecurityFunctions::Memory_wiping();
        // Exactly one INFO line with this prefix is expected for the one line that lacks an
        // options field.
        QCOMPARE(logStartingWith(QStringLiteral("INFO ВНИМАНИЕ! FSTAB:")).size(), 1);
    }

    void secondRunChangesNothing()
    {
        // secdelrnd without a count is replaced on the first run; the second run finds secdel=2
        // and must leave the file as it is.
        const QByteArray original = "UUID=1 / ext4 defaults,secdelrnd 0 1\n";
        QVERIFY(putFile(kFstab, original));
        QVERIFY(putFile(kSwap, kSwapOff));
        SecurityFunctions::Memory_wiping();
        const QByteArray once = vexatest::readFile(kFstab);
        SecurityFunctions::Memory_wiping();
        QCOMPARE(vexatest::readFile(kFstab), once);
        QCOMPARE(once, QByteArray("UUID=1 / ext4 defaults,secdel=2 0 1\n"));
        // After two runs the backup still holds the original text, so the second run does not
        // overwrite an existing backup.
        QCOMPARE(vexatest::readFile(kFstabBackup), original);
        QCOMPARE(vexatest::readFile(kSwapBackup), kSwapOff);
        // The list still has two entries, so a path is not added again on the second run.
        QCOMPARE(MainData::DataCollections::bkup_files_collection, QStringList({kFstab, kSwap}));
    }

    void swapWiper_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // The swap rewrite is a plain text swap of "=N" for "=Y": it changes "No" to "Yo" and also
        // changes commented lines.
        QTest::newRow("every =N") << QByteArray("A=N\nB=No\n#C=N\n") << QByteArray("A=Y\nB=Yo\n#C=Y\n");
        // Values other than N, such as Y or 1, are not touched.
        QTest::newRow("nothing to switch") << QByteArray("A=Y\nB=1\n") << QByteArray("A=Y\nB=1\n");
        QTest::newRow("no line break") << QByteArray("ENABLED=N") << QByteArray("ENABLED=Y");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void swapWiper()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // fstab is fixed and valid so that only the swap wiper content varies between rows.
        QVERIFY(putFile(kFstab, "UUID=1 / ext4 defaults 0 1\n"));
        QVERIFY(putFile(kSwap, input));
        RecordingStatusLine line;
        SecurityFunctions::Memory_wiping(&line);
        QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
        QCOMPARE(vexatest::readFile(kSwap), expected);
        QCOMPARE(vexatest::readFile(kSwapBackup), input);
    }

    void failures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("two wipe options") << int(TwoOptions) << kTwoOptions;
        QTest::newRow("two wipe options, other order") << int(TwoOptionsCommaFirst) << kTwoOptions;
        QTest::newRow("fstab missing")
            << int(FstabMissing)
            << QStringLiteral("ERRROR occured when open file/etc/fstab with ChangeConfigFile: file doesnt exist");
        QTest::newRow("swap wiper missing")
            << int(SwapMissing)
            << QStringLiteral("ERRROR occured when open file/etc/parsec/swap_wiper.conf with ChangeConfigFile: file doesnt exist");
        QTest::newRow("swap wiper read-only")
            << int(SwapReadOnly) << QStringLiteral("не удалось создать файл /etc/parsec/swap_wiper.conf");
    }

    void failures()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);

        const QByteArray good = "UUID=1 / ext4 defaults 0 1\n";
        const QByteArray wiped = "UUID=1 / ext4 defaults,secdel=2 0 1\n";
        // The /home line holds both secdel=2 and secdelrnd, two wipe options on one line, and it
        // comes after a valid line.
        QByteArray fstab = "# fstab\n" + good + "UUID=2 /home ext4 secdel=2,secdelrnd 0 2\n";
        if (failure == TwoOptionsCommaFirst)
            fstab = "UUID=2 /home ext4 secdelrnd=1,noatime,secdel 0 2\n" + good;
        if (failure == FstabMissing)
            fstab.clear();
        if (failure == SwapMissing || failure == SwapReadOnly)
            fstab = good;
        if (failure != FstabMissing)
            QVERIFY(putFile(kFstab, fstab));
        if (failure != SwapMissing)
            QVERIFY(putFile(kSwap, kSwapOff));
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (failure == SwapReadOnly) {
            // The backup is made first, then the folder turns read-only.
            QVERIFY(putFile(kSwapBackup, kSwapOff));
            readOnly = std::make_unique<ReadOnlyFolder>(QStringLiteral("/etc/parsec"));
            QVERIFY(readOnly->ok());
        }

        RecordingStatusLine line;
        // Console output is captured so the helper can check that the failure message was printed.
        const QStringList console = captureConsole([&] { SecurityFunctions::Memory_wiping(&line); });
        // Released before the checks, because they may return early.
        readOnly.reset();

        verifyStepFailure(QStringLiteral("Memory_wiping"), line, console, message);
        // A failed check inside the helper does not stop this function, so return here to avoid
        // reporting follow-up mismatches.
        if (QTest::currentTestFailed())
            return;

        switch (failure) {
        case TwoOptions:
        case TwoOptionsCommaFirst:
            // Nothing is written; the swap wiper is not reached.
            QCOMPARE(vexatest::readFile(kFstab), fstab);
            QCOMPARE(vexatest::readFile(kSwap), kSwapOff);
            QVERIFY(!vexatest::fileExists(kSwapBackup));
            break;
        // Without fstab the step stops before touching the swap wiper file, which gets no backup.
        case FstabMissing:
            QVERIFY(!vexatest::fileExists(kFstab));
            QCOMPARE(vexatest::readFile(kSwap), kSwapOff);
            QVERIFY(!vexatest::fileExists(kSwapBackup));
            QVERIFY(logHas(QStringLiteral("ERROR ") + message));
            break;
        // The fstab change is kept even though the later swap step fails.
        case SwapMissing:
            QCOMPARE(vexatest::readFile(kFstab), wiped);
            QVERIFY(!vexatest::fileExists(kSwap));
            QVERIFY(logHas(QStringLiteral("ERROR ") + message));
            break;
        case SwapReadOnly:
            QCOMPARE(vexatest::readFile(kFstab), wiped);
            QCOMPARE(vexatest::readFile(kSwap), kSwapOff);
            break;
        }
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(MemoryWipeTest)
#include "tst_memorywipe.moc"
