// The protection steps run as the step runner runs them, then rollback restores every file they
// edited.
#include "protectsupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/library.h"
#include "vexafunc/steps/protection/security.h"

#include <QMap>
#include <QTest>

using namespace protecttest;

namespace {
// One file the steps edit, with the content and permission bits it starts from; after rollback
// both must match exactly.
struct Fixture {
    const char *path;
    QByteArray content;
    int mode;
};

QList<Fixture> fixtures()
{
    // The first key line depends on the release: 1.6 gets DIGSIG_ELF_MODE and every other release
    // gets DIGSIG_LOAD_KEYS. On both, the test expects the digsig step to change the file.
    const QByteArray key = release() == 1.6 ? "DIGSIG_ELF_MODE=" : "DIGSIG_LOAD_KEYS=";
    return {
        {"/etc/digsig/digsig_initramfs.conf", key + "0\nDIGSIG_ENFORCE=0\n", 0644},
        {"/etc/afick.conf", "# afick\n/etc GOST\n", 0600},
        {"/etc/fstab", "UUID=1 / ext4 errors=remount-ro 0 1\nUUID=2 none swap sw 0 0\n", 0644},
        {"/etc/parsec/swap_wiper.conf", "ENABLED=N\n", 0640},
        {"/etc/default/grub", "GRUB_DEFAULT=0\nGRUB_TIMEOUT=5\n", 0644},
        {"/etc/pam.d/common-password", "password required pam_unix.so sha512\n", 0644},
        {"/etc/pam.d/common-auth", "auth required pam_tally2.so deny=3\n", 0644},
    };
}

// Five steps run through their registered actions with no window, and each adds its status to the
// shared line. The two password-policy functions are called directly and add no status, which is
// why the test expects exactly five.
void runSteps(RecordingStatusLine &line)
{
    for (const char *name : {"SecurityFunctions::Memory_wiping", "SecurityFunctions::MacInt::MIC_disabling",
                             "SecurityFunctions::Digsig_control",
                             "SecurityFunctions::Integritycheck_subsystem",
                             "SecurityFunctions::KSZ::KSZ_enabling"}) {
        const vexafunc::Action *action = vexafunc::findAction(QString::fromUtf8(name));
        QVERIFY(action);
        action->runStep({nullptr, &line});
    }
    SecurityFunctions::KSZ::Passwd_policy_history();
    SecurityFunctions::KSZ::Passwd_policy_locking();
}
} // namespace

class ProtectRollbackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUpSystem(); }

    void stepsThenRollback()
    {
        // Stale backups are removed first, because a backup left from an earlier run would be kept
        // and restored in place of the fixture.
        resetPlatform();
        for (const Fixture &f : fixtures()) {
            removeFile(QString::fromUtf8(f.path) + QStringLiteral(".VeXAbackup"));
            QVERIFY(putFile(QString::fromUtf8(f.path), f.content, f.mode));
        }
        QVERIFY(vexatest::emptyGrubDropIns());

        RecordingStatusLine line;
        runSteps(line);
        // One "fine" per step, no failure.
        QCOMPARE(line.statuses, QVector<QString>(5, QStringLiteral("fine")).toList());
        // The external commands the steps ran, in the order they ran them; only the gpm service
        // commands differ by release.
        QStringList expected{QStringLiteral("unset-fs-ilev"), QStringLiteral("astra-mic-control disable"),
                             QStringLiteral("update-initramfs -u -k all"), QStringLiteral("afick -i"),
                             QStringLiteral("update-grub")};
        if (release() == 1.6)
            expected << QStringLiteral("systemctl status gpm.service")
                     << QStringLiteral("systemctl disable gpm.service")
                     << QStringLiteral("systemctl stop gpm.service");
        else
            expected << QStringLiteral("chkconfig -d gpm") << QStringLiteral("service gpm stop");
        QCOMPARE(journal(), expected);

        for (const Fixture &f : fixtures()) {
            const QString path = QString::fromUtf8(f.path);
            // afick.conf must change only on release 1.5. Every backup, afick's included, must
            // hold the original content.
            if (path != QLatin1String("/etc/afick.conf") || release() == 1.5)
                QVERIFY2(vexatest::readFile(path) != f.content, f.path);
            QCOMPARE(vexatest::readFile(path + QStringLiteral(".VeXAbackup")), f.content);
        }

        FakeWindow window;
        // On this success path Rollbacking returns false and reports a single true to the window.
        // Each file's content and mode must then match its fixture.
        QVERIFY(!AccessoryFunctions::Rollbacking(&window));
        QCOMPARE(window.reports, QVector<bool>{true});
        for (const Fixture &f : fixtures()) {
            const QString path = QString::fromUtf8(f.path);
            QVERIFY2(vexatest::readFile(path) == f.content, f.path);
            QCOMPARE(int(meta(path).mode), f.mode);
        }

        // A second run and rollback come back to the same state: the backups kept the first one.
        runSteps(line);
        // The first run's backups are still in place, so this rollback restores the fixture
        // content and not what the first steps wrote.
        QVERIFY(!AccessoryFunctions::Rollbacking(&window));
        for (const Fixture &f : fixtures())
            QVERIFY2(vexatest::readFile(QString::fromUtf8(f.path)) == f.content, f.path);
    }
};

QTEST_GUILESS_MAIN(ProtectRollbackTest)
#include "tst_protect_rollback.moc"
