/*
 * Implements the user-side test helpers by running the system's account tools and reading their
 * output. Each tool call goes through run, which waits with no time limit and gives the exit code,
 * or -1 when the program does not start or crashes. Callers turn any non-zero code into an empty
 * or false answer. Lookups parse getent's colon-separated lines, and changes go through useradd,
 * userdel, passwd, chage and chpasswd. Environment sets OSRelease's release and folders before it
 * calls vexadata::initialise, so the data is set up for the sandbox's release and temporary
 * folders.
 */
#include "usersupport.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <crypt.h>
#include <sys/stat.h>

namespace userstest {

Environment::Environment()
{
    // Checked first, ahead of every global setting below.
    vexatest::requireSandbox();
    m_release = vexatest::sandboxRelease();
    // The release text is read as a number, e.g. "1.5" gives 1.5.
    OSRelease::release = m_release.toDouble();
    OSRelease::localAppDataPath = dataPath().toStdString();
    OSRelease::localAppDistribPath = installPath().toStdString();
    QDir().mkpath(installPath());
    // Runs last, so it sees the release and folders set above.
    vexadata::initialise();
}

UserTableSnapshot table(const QList<std::pair<Cell, Cell>> &rows)
{
    QVector<UserTableSnapshot::Row> result;
    for (const auto &row : rows)
        result.push_back({row.first, row.second});
    return UserTableSnapshot(result);
}

// Pairs up a flat list. With an odd count the last entry has no partner and is dropped, e.g.
// {"a","1","b"} gives the single row (a, 1).
UserTableSnapshot table(const QStringList &namesAndLevels)
{
    QList<std::pair<Cell, Cell>> rows;
    for (int i = 0; i + 1 < namesAndLevels.size(); i += 2)
        rows.append({Cell(namesAndLevels.at(i)), Cell(namesAndLevels.at(i + 1))});
    return table(rows);
}

// waitForFinished returns false when the program never started, so that case, like a crash, gives
// -1. Only standard output is captured, and only when the process ended normally.
int run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitCode();
}

bool accountExists(const QString &name)
{
    // The "--" keeps a name that begins with a dash from being read as an option. getent exits
    // with 0 only when the entry is found.
    return run(QStringLiteral("getent"), {QStringLiteral("passwd"), QStringLiteral("--"), name}) == 0;
}

QStringList groupsOf(const QString &name)
{
    QString output;
    if (run(QStringLiteral("id"), {QStringLiteral("-Gn"), QStringLiteral("--"), name}, &output) != 0)
        return {};
    return output.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList membersOf(const QString &group)
{
    QString output;
    if (run(QStringLiteral("getent"), {QStringLiteral("group"), QStringLiteral("--"), group}, &output) != 0)
        return {};
    // A group line is name:password:gid:members. section from index 3 takes the member list, and
    // an empty member field gives an empty list.
    return output.trimmed().section(QLatin1Char(':'), 3).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString passwdField(const QString &name, int field)
{
    QString output;
    if (run(QStringLiteral("getent"), {QStringLiteral("passwd"), QStringLiteral("--"), name}, &output) != 0)
        return {};
    // Fields count from 0, so 2 is the user id and 3 the group id, as runAs uses them.
    return output.trimmed().section(QLatin1Char(':'), field, field);
}

bool passwordIs(const QString &name, const QString &password)
{
    QString output;
    if (run(QStringLiteral("getent"), {QStringLiteral("shadow"), QStringLiteral("--"), name}, &output) != 0)
        return false;
    const QByteArray hash = output.trimmed().section(QLatin1Char(':'), 1, 1).toUtf8();
    // An empty field, or one starting with ! or *, holds no usable hash, so no password can match.
    if (hash.isEmpty() || hash.startsWith('!') || hash.startsWith('*'))
        return false;
    struct crypt_data data {};
    // The stored hash is passed as the setting, so crypt_r reuses its method and salt. An equal
    // result means the password matches.
    const char *computed = crypt_r(password.toUtf8().constData(), hash.constData(), &data);
    return computed && hash == computed;
}

QString ensureUid1000()
{
    QString output;
    // Looked up by user id. An account with id 1000 and no home is created only when none exists.
    if (run(QStringLiteral("getent"), {QStringLiteral("passwd"), QStringLiteral("1000")}, &output) != 0)
        run(QStringLiteral("useradd"), {QStringLiteral("-u"), QStringLiteral("1000"), QStringLiteral("-M"),
                                        QStringLiteral("--"), QStringLiteral("vexa_admin")});
    // Looked up again, so the name returned belongs to whichever account holds id 1000, found or
    // just created.
    run(QStringLiteral("getent"), {QStringLiteral("passwd"), QStringLiteral("1000")}, &output);
    return output.section(QLatin1Char(':'), 0, 0);
}

void ensureAccount(const QString &name)
{
    if (!accountExists(name))
        run(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("--"), name});
}

void lockedAccount(const QString &name)
{
    ensureAccount(name);
    QProcess chpasswd;
    chpasswd.start(QStringLiteral("chpasswd"), QStringList());
    // chpasswd reads name:password lines from standard input. Closing the write channel ends that
    // input so it can finish.
    chpasswd.write(name.toUtf8() + ":Secret#1\n");
    chpasswd.closeWriteChannel();
    chpasswd.waitForFinished(-1);
    run(QStringLiteral("passwd"), {QStringLiteral("-l"), QStringLiteral("--"), name});
    run(QStringLiteral("chage"), {QStringLiteral("-E"), QStringLiteral("2000-01-01"), QStringLiteral("--"), name});
}

int runAs(const QString &name, const QString &program, const QStringList &arguments)
{
    // The ids come from passwd fields 2 and 3, and --init-groups adds the account's supplementary
    // groups.
    return run(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=") + passwdField(name, 2),
                                                      QStringLiteral("--regid=") + passwdField(name, 3),
                                                      QStringLiteral("--init-groups"), QStringLiteral("--"), program} +
                                              arguments);
}

void removeAccount(const QString &name)
{
    if (accountExists(name))
        run(QStringLiteral("userdel"), {QStringLiteral("-r"), QStringLiteral("--"), name});
}

QList<QStringList> changeCalls()
{
    QList<QStringList> calls;
    for (const QStringList &call : vexatest::journalCalls()) {
        // A level read is a call of either level tool with exactly one argument (size 2 counts the
        // program). E.g. {"pdpl-user","NAME"} is dropped, but any longer call is kept.
        const bool levelRead = (call.first() == QLatin1String("pdpl-user") || call.first() == QLatin1String("pdp-ulbls")) &&
                               call.size() == 2;
        if (!levelRead)
            calls << call;
    }
    return calls;
}

QString userTool()
{
    // Release "1.4" uses pdp-ulbls. Every other release string uses pdpl-user.
    return vexatest::sandboxRelease() == QLatin1String("1.4") ? QStringLiteral("pdp-ulbls") : QStringLiteral("pdpl-user");
}

QString parsecState(const QString &file, const QString &key)
{
    const QString text = vexatest::readTextFile(QStringLiteral("/var/lib/vexa-sandbox/parsec/") + file);
    QString value;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // When a key repeats, the last line wins. The value is everything after the first tab, and
        // a missing key gives an empty string.
        if (line.section(QLatin1Char('\t'), 0, 0) == key)
            value = line.section(QLatin1Char('\t'), 1);
    }
    return value;
}

FileMeta meta(const QString &path)
{
    struct stat info {};
    FileMeta result;
    // On failure mode stays -1, which tells a missing path apart from mode 0.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return result;
    // The mask keeps permission, set-id and sticky bits and drops the file type, e.g. 0100644
    // gives 0644.
    result.mode = int(info.st_mode & 07777);
    result.uid = info.st_uid;
    result.gid = info.st_gid;
    return result;
}

} // namespace userstest
