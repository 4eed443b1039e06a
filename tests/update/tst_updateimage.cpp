// The update procedure's image inside the sandbox, without a window: the bytes mounted are the
// bytes hashed when the image's owner (another account) swaps the file right after its
// checksum; no room for the copy stops the run before anything is mounted; the copy never
// outlives the run.
#include "../func/funcsupport.h"
#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexafunc/runner.h"
#include "vexafunc/steps/update/update.h"
#include "vexarelease/hash.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <sys/mount.h>

using vexafunc::update::End;
using vexafunc::update::Request;
using vexafunc::update::Step;

namespace {

// The account added in initTestCase; it owns the image, its folder and other.iso, and the swap
// command runs under its ids.
const QString owner = QStringLiteral("imgowner");
// The default folder for the private copy of the image; the tests check that no vexa-update.*
// entry is left in it after a run.
const QString copyParent = QStringLiteral("/var/tmp");

// The tests set tool behaviour through these state files (discs, devices, commands to run after
// gostsum) and read back what the tools recorded (mount history, apt-cdrom names).
QString stateFile(const QString &tool, const QString &name)
{
    return vexatest::standinStateFile(tool, name);
}

// Waits with no timeout; gives true only for a normal exit with code 0, so a crash, a missing
// program or a non-zero code all give false.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Gives the path to the owner and the owner's group; "--" stops a path that begins with a dash
// from being read as an option.
bool giveToOwner(const QString &path)
{
    return runTool(QStringLiteral("chown"), {owner + QLatin1Char(':') + owner, QStringLiteral("--"), path});
}

// What the reporter was told, in order: "Checksum fine", "wait on", "failure: <text>".
struct Recorded {
    // All three callbacks capture this and append to events, so a Recorded must outlive the
    // Updating call that gets its reporter.
    vexafunc::update::Reporter reporter()
    {
        vexafunc::update::Reporter r;
        r.stepStatus = [this](Step step, const QString &status) {
            // The Step value indexes this table, so Step::Mount with status "fine" is recorded as
            // "Mount fine".
            static const char *const names[] = {"Checksum", "Mount", "Upgrade"};
            events << QLatin1String(names[int(step)]) + QLatin1Char(' ') + status;
        };
        r.checksumWait = [this](bool waiting) { events << (waiting ? QStringLiteral("wait on") : QStringLiteral("wait off")); };
        r.failure = [this](const QString &text) { events << QStringLiteral("failure: ") + text; };
        return r;
    }
    QStringList events;
};

// The copies left in a folder.
QStringList copiesIn(const QString &folder)
{
    // Hidden and system entries are matched too, so a leftover copy of any kind, file or folder,
    // shows up.
    return QDir(folder).entryList({QStringLiteral("vexa-update.*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TestUpdateImage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void ownerSwapsTheImageAfterItsChecksum_data();
    void ownerSwapsTheImageAfterItsChecksum();
    void noRoomForTheCopy();
    void copyGoesWithTheRun_data();
    void copyGoesWithTheRun();

private:
    std::unique_ptr<functest::LogReader> m_log;
};

// requireSandbox is called before anything that changes the machine: the next steps create
// /opt/VeXA and add the owner account.
void TestUpdateImage::initTestCase()
{
    vexatest::requireSandbox();
    OSRelease::release = OSRelease::Release_defining();
    vexadata::initialise();
    m_log = std::make_unique<functest::LogReader>();
    OSRelease::localAppDistribPath = "/opt/VeXA/";
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/VeXA")));
    // -m also makes the home folder /home/imgowner, which the first data row uses.
    QVERIFY(runTool(QStringLiteral("useradd"), {QStringLiteral("-m"), owner}));
}

void TestUpdateImage::init()
{
    // Each row starts afresh: mount history, gostsum settings and apt-cdrom names from an earlier
    // row are removed, then one disc at /dev/sr0 and a device whose label passes the disc check
    // are set up.
    vexatest::resetStandins();
    for (const QString &f : {stateFile("mount", "mounted"), stateFile("mount", "history"), stateFile("gostsum", "after"),
                             stateFile("gostsum", "output"), stateFile("apt-cdrom", "names")})
        QFile::remove(f);
    QVERIFY(vexatest::writeFile(stateFile("mount", "discs"), "/dev/sr0\n"));
    QVERIFY(vexatest::writeFile(stateFile("blkid", "devices"),
                                "/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"\n"));
    // Keeps the hash listing off the console; priorityPrint in the run tests turns it on.
    PARAMS::viewSubsysPriority = false;
}

void TestUpdateImage::ownerSwapsTheImageAfterItsChecksum_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("swap");   // run as the owner right after gostsum printed

    const QString home = QStringLiteral("/home/imgowner/upd");
    const QString stick = QStringLiteral("/media/imgowner/STICK");
    // mv -f points the image's name at other.iso's file, while cat writes other's bytes into the
    // same file; in both cases the mounted bytes have to be the verified ones.
    const QString renameOver = QStringLiteral("mv -f -- %1/other.iso %1/20200722SE16.iso");
    const QString writeInto = QStringLiteral("cat -- %1/other.iso > %1/20200722SE16.iso");
    QTest::newRow("renamed over, in the owner's home") << home << renameOver.arg(home);
    QTest::newRow("renamed over, on the owner's stick") << stick << renameOver.arg(stick);
    QTest::newRow("written into, in the owner's home") << home << writeInto.arg(home);
}

void TestUpdateImage::ownerSwapsTheImageAfterItsChecksum()
{
    QFETCH(QString, folder);
    QFETCH(QString, swap);
    const QByteArray verified("the verified update image\n");
    const QByteArray other("an image nobody verified\n");
    const QString image = folder + QStringLiteral("/20200722SE16.iso");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(giveToOwner(folder));
    QVERIFY(vexatest::writeFile(image, verified, 0644));
    QVERIFY(vexatest::writeFile(folder + QStringLiteral("/other.iso"), other, 0644));
    QVERIFY(giveToOwner(image) && giveToOwner(folder + QStringLiteral("/other.iso")));
    // gostsum runs this command after printing its digest: setpriv takes the owner's uid, gid and
    // groups first, so the swap has only the owner's rights, and shellQuote keeps the whole swap
    // as one argument of sh -c.
    QVERIFY(vexatest::writeFile(stateFile("gostsum", "after"),
                                QStringLiteral("exec setpriv --reuid=%1 --regid=%1 --init-groups sh -c %2\n")
                                    .arg(owner, vexafunc::shellQuote(swap))));
    // The reference is the digest of the verified bytes, so the checksum matches only if gostsum
    // read the verified content.
    OSRelease::Hash::updISO = vexatest::standinDigest(verified).toStdString();

    Recorded recorded;
    Request request;
    request.image = image;
    const vexafunc::update::Result result = vexafunc::update::Updating(request, recorded.reporter());
    QCOMPARE(result.end, End::Finished);

    // The owner did swap the image, after the checksum.
    QCOMPARE(vexatest::readFile(image), other);
    QVERIFY(result.checksumMatched);
    const QStringList history = vexatest::readTextFile(stateFile("mount", "history")).split(QLatin1Char('\n'));
    // Each history line is "path<TAB>digest"; section from field 1 gives the digest of what was
    // mounted, which has to equal the verified digest.
    const QString mountedDigest = history.value(0).section(QLatin1Char('\t'), 1);
    QCOMPARE(mountedDigest, vexatest::standinDigest(verified));
    QCOMPARE(recorded.events, (QStringList{"wait on", "wait off", "Checksum fine", "Mount fine", "Upgrade fine"}));
    // Hashed and mounted: one copy, only root's, gone after the run.
    const QList<QStringList> sums = vexatest::journalCalls(QStringLiteral("gostsum"));
    QCOMPARE(sums.size(), 1);
    // A gostsum journal entry is [program, path], so value(1) is the path that was hashed: the
    // copy under /var/tmp, not the owner's image.
    const QString copy = sums.value(0).value(1);
    QVERIFY2(copy.startsWith(copyParent + QStringLiteral("/vexa-update.")), qPrintable(copy));
    // The first mount used that same copy, and apt-cdrom recorded the name 20200722SE16 from the
    // image's file name together with the copy's path.
    QCOMPARE(history.value(0).section(QLatin1Char('\t'), 0, 0), copy);
    QCOMPARE(vexatest::readTextFile(stateFile("apt-cdrom", "names")),
             QStringLiteral("20200722SE16\t") + copy + QLatin1Char('\n'));
    // Even after a successful run the copy is deleted, and no vexa-update.* entry stays in
    // /var/tmp.
    QVERIFY(!QFile::exists(copy));
    QCOMPARE(copiesIn(copyParent), QStringList());
    const QStringList log = m_log->lines();
    QVERIFY(std::any_of(log.cbegin(), log.cend(), [&](const QString &line) {
        return line.startsWith(QStringLiteral("INFO Образ обновлений ") + image + QStringLiteral(" скопирован в ") + copy);
    }));
}

// A 512 KiB tmpfs as the copy's folder against an image of 1048577 bytes: the message states 2 MB
// needed and 0 MB free, so the size check has to stop the run before copying.
void TestUpdateImage::noRoomForTheCopy()
{
    const QString small = QStringLiteral("/srv/small");
    QVERIFY(QDir().mkpath(small));
    // The test goes on only if the tmpfs really covers /srv/small, so the room check is made
    // against the small file system.
    QCOMPARE(::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=512k,mode=0755"), 0);
    const QString image = QStringLiteral("/srv/upd/20200722SE16.iso");
    const QByteArray content((1 << 20) + 1, 'x');
    QVERIFY(vexatest::writeFile(image, content));
    OSRelease::Hash::updISO = vexatest::standinDigest(content).toStdString();

    Recorded recorded;
    Request request;
    request.image = image;
    request.copyParent = small;
    const vexafunc::update::Result result = vexafunc::update::Updating(request, recorded.reporter());
    // The listing is taken before the detach, because after umount2 it would show the folder
    // underneath instead of the tmpfs.
    const QStringList left = QDir(small).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);

    QCOMPARE(result.end, End::Stopped);
    QCOMPARE(recorded.events, (QStringList{"wait on", "wait off",
                                           "failure: Недостаточно места для копии образа обновлений в /srv/small:\n"
                                           "нужно 2 МБ, свободно 0 МБ"}));
    QCOMPARE(left, QStringList());
    // Only blkid ran: neither gostsum nor mount was reached, so there is no mount history either.
    QCOMPARE(vexatest::journalCalls(), (QList<QStringList>{{"blkid", "/dev/cdrom"}}));
    QVERIFY(!QFile::exists(stateFile("mount", "history")));
    QVERIFY(!result.checksumMatched);
}

void TestUpdateImage::copyGoesWithTheRun_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("events");
    // Number of umount calls: a whole run makes 3 (before the copy is mounted, before the disc is
    // mounted again, and at the end), a failed mount makes 1, a failed apt-cdrom makes 2, and a
    // wrong digest makes none.
    QTest::addColumn<int>("unmounts");

    QTest::newRow("whole run") << "" << QStringList{"wait on", "wait off", "Checksum fine", "Mount fine", "Upgrade fine"} << 3;
    QTest::newRow("checksum skipped") << "skip" << QStringList{"Checksum pass", "Mount fine", "Upgrade fine"} << 3;
    QTest::newRow("another digest")
        << "digest"
        << QStringList{"wait on", "wait off", "Checksum failure", "failure: Хэш-сумма образа обновлений не совпадает с эталоном\n"}
        << 0;
    QTest::newRow("mount fails") << "mount" << QStringList{"wait on", "wait off", "Checksum fine", "Mount failure"} << 1;
    // The copy stays mounted when apt-cdrom fails: unmounted before it goes.
    QTest::newRow("apt-cdrom fails")
        << "apt-cdrom" << QStringList{"wait on", "wait off", "Checksum fine", "Mount fine", "Upgrade failure"} << 2;
}

void TestUpdateImage::copyGoesWithTheRun()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, events);
    QFETCH(int, unmounts);
    const QByteArray content("update image\n");
    const QString image = QStringLiteral("/srv/upd/20200722SE16.iso");
    QVERIFY(vexatest::writeFile(image, content));
    // For "digest" the reference is the digest of the bytes "other", so the image's checksum
    // cannot match.
    OSRelease::Hash::updISO = vexatest::standinDigest(fault == QLatin1String("digest") ? QByteArray("other") : content)
                                  .toStdString();
    if (fault == QLatin1String("mount"))
        vexatest::setFailure(QStringLiteral("mount"), QStringLiteral("exit:32"));
    if (fault == QLatin1String("apt-cdrom"))
        vexatest::setFailure(QStringLiteral("apt-cdrom"), QStringLiteral("exit:100"));

    Recorded recorded;
    Request request;
    request.image = image;
    // The "skip" row sets skipChecksum: gostsum never runs, there is no wait, and the Checksum
    // step reports "pass".
    request.skipChecksum = fault == QLatin1String("skip");
    vexafunc::update::Updating(request, recorded.reporter());

    QCOMPARE(recorded.events, events);
    QCOMPARE(vexatest::journalCalls(QStringLiteral("umount")).size(), unmounts);
    // Whichever step failed, nothing stays mounted and no copy remains.
    QVERIFY(!QFile::exists(stateFile("mount", "mounted")));
    QCOMPARE(copiesIn(copyParent), QStringList());
}

QTEST_MAIN(TestUpdateImage)
#include "tst_updateimage.moc"
