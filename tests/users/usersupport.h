#pragma once
// Helpers of the user-side system tests: set-up for the sandbox's release, accounts and groups as
// the OS sees them, the journal of the stand-ins, and the start window's table.
#include "../func/funcsupport.h"

#include "vexafunc/interfaces.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace userstest {

// Refuses to run outside the sandbox, opens the log in a temporary data folder (debug lines),
// sets OSRelease::release to the sandbox's release, the data and install folders to temporary
// folders, and sets up MainData and ParseCom for the release. Call once, in initTestCase.
class Environment {
public:
    Environment();
    functest::LogReader &log() { return m_log; }
    QString dataPath() const { return m_log.dataPath(); }
    QString installPath() const { return m_log.dataPath() + QStringLiteral("install/"); }
    QString release() const { return m_release; }

private:
    functest::LogReader m_log;
    QString m_release;
};

// A table snapshot; a cell given as std::nullopt was never filled.
using Cell = std::optional<QString>;
UserTableSnapshot table(const QList<std::pair<Cell, Cell>> &rows);
UserTableSnapshot table(const QStringList &namesAndLevels); // name, level, name, level, ...

// Runs a program with an argument list; its exit status (-1 when it could not run).
int run(const QString &program, const QStringList &arguments, QString *output = nullptr);

bool accountExists(const QString &name);
QStringList groupsOf(const QString &name); // supplementary and primary group names
QStringList membersOf(const QString &group); // member list of the group entry
QString passwdField(const QString &name, int field); // field of the account's /etc/passwd line
// True when the account's password in /etc/shadow is `password`.
bool passwordIs(const QString &name, const QString &password);

// Makes sure an account with user id 1000 exists and returns its name.
QString ensureUid1000();
// Creates an account (no home) unless it exists.
void ensureAccount(const QString &name);
// Makes sure the account exists with a password, its password locked and the account expired.
void lockedAccount(const QString &name);
// Runs a program as that account would (its user id, group id and groups, through setpriv);
// its exit status (-1 when it could not run).
int runAs(const QString &name, const QString &program, const QStringList &arguments);
// Removes an account with its home folder.
void removeAccount(const QString &name);

// Calls of the stand-ins, without the level reads ("pdpl-user NAME", "pdp-ulbls NAME").
QList<QStringList> changeCalls();

// The user-level tool of the release ("pdpl-user", or "pdp-ulbls" on 1.4).
QString userTool();
// The stand-ins' state ("KEY<TAB>VALUE" lines) of the PARSEC tools.
QString parsecState(const QString &file, const QString &key);

// Mode bits (permission, set-id and sticky) and owner/group ids of a path.
struct FileMeta {
    int mode = -1;
    uint uid = 0;
    uint gid = 0;
};
FileMeta meta(const QString &path);

} // namespace userstest
