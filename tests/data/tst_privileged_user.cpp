// The administrator account is the one with user id 1000, whoever runs the program; without
// such an account the name stays empty. Changes accounts: sandbox only.
#include "support/sandbox.h"
#include "vexadata/maindata.h"

#include <QProcess>
#include <QtTest>

namespace {

// Runs a tool with an argument list; true on exit status 0.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// Name of the account with user id 1000 from getent, empty when there is none.
QString accountOfUid1000()
{
    QProcess getent;
    getent.start(QStringLiteral("getent"), {QStringLiteral("passwd"), QStringLiteral("1000")});
    getent.waitForFinished(-1);
    return QString::fromUtf8(getent.readAllStandardOutput()).section(QLatin1Char(':'), 0, 0);
}

} // namespace

class TestPrivilegedUser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { vexatest::requireSandbox(); }
    void nameOfUid1000();
    void emptyWithoutUid1000();
};

void TestPrivilegedUser::nameOfUid1000()
{
    if (accountOfUid1000().isEmpty())
        QVERIFY(run("useradd", {"-u", "1000", "-M", "--", "vexa_admin"}));
    const QString expected = accountOfUid1000();
    QVERIFY(!expected.isEmpty());

    vexadata::initialise();
    QCOMPARE(MainData::privilegedUserName, expected);
    QVERIFY(MainData::privilegedUserName != QLatin1String("root"));
}

void TestPrivilegedUser::emptyWithoutUid1000()
{
    const QString admin = accountOfUid1000();
    if (!admin.isEmpty())
        QVERIFY(run("userdel", {"--", admin}));
    QVERIFY(accountOfUid1000().isEmpty());

    MainData::privilegedUserName = QStringLiteral("stale");
    vexadata::initialise(); // must not crash or throw
    QVERIFY(MainData::privilegedUserName.isEmpty());
}

QTEST_GUILESS_MAIN(TestPrivilegedUser)
#include "tst_privileged_user.moc"
