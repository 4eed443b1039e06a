#pragma once
// Checks and look-ups shared by the user and directory actions (internal to vexafunc).
#include "vexafunc/interfaces.h"

#include <QString>

#include <sys/types.h>

namespace vexafunc {
namespace users {

// Throws VexaError unless `name` is a user name as the start window accepts it
// ("^[a-zA-Z0-9_-]{2,32}$|^[А-яа-я0-9_-]{2,32}$") that does not begin with "-".
// `row` (from 0) is named in the message.
void checkUserName(const QString &name, int row);

// Throws VexaError unless `level` is one of the texts "0" to "3".
void checkLevel(const QString &level, const QString &name, int row);

// Checks every row of the table: both cells present, name and level as above.
void checkTable(const UserTableSnapshot &table);

// True when a user id field of /etc/passwd is one of the accounts the user table lists: exactly
// four digits from 1001 to 2999.
bool isTableAccountId(const QString &field);

// Throws VexaError when `value` begins with "-": the platform's tools (the level and label tools,
// pdp-ls, useraud, userlev) get their operands without "--" and would read it as an option.
// `tool` is named in the message.
void checkOperand(const QString &value, const QString &tool);

// Throws VexaError, naming the level and the name, when vexafunc::levelNameProblem refuses it.
void checkLevelName(int level, const QString &name);

// Throws VexaError when MainData::privilegedUserName is empty (no account with user id 1000) or
// is not a name the account tools take.
void checkPrivilegedUser();

// Id of the group / user of that name; throws VexaError when there is none.
gid_t groupId(const QString &name);
uid_t userId(const QString &name);

// True when `name` is listed as a member of the group `group` (its member list in the group
// database; the primary group does not count). False when the group does not exist.
bool isGroupMember(const QString &name, const QString &group);

// base joined with name by one "/" (none added when base already ends with "/").
QString joinPath(const QString &base, const QString &name);

} // namespace users
} // namespace vexafunc
