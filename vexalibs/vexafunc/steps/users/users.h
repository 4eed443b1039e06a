#pragma once
// OS users: reading the ordinary accounts with their maximal mandatory levels, creating the
// accounts of the start window's user table, and the protected directory tree.
//
// Every function here runs its body through vexawrapper under its own name: no error leaves it,
// the step's status line (when given) gets "fine" before the body and "failure" when it throws.
// Outside values (user names, paths) reach the commands only through vexafunc::shellQuote or an
// argument list.
#include "vexafunc/interfaces.h"
#include "vexafunc/runvalues.h"

#include "vexadata/maindata.h"

#include <QString>

namespace ProcessingFunctions {

// Rebuilds values.currentUsers from /etc/passwd (the lines whose user id field is 1001 to 2999,
// four digits) with each account's maximal level read by ParseCom::usermac, sets
// values.usersRead and returns the mapping. Failures are logged by its guarded blocks; the
// mapping as it then stands is returned (unchanged when /etc/passwd cannot be opened; a line that
// is not UTF-8 ends the walk, the entries of the lines before it stay). Touches nothing shared.
const MainData::DataBase::UserLevels &system_users_init(vexafunc::RunValues &values);
// The same on the process-wide MainData::DataBase::currentUsers, which it returns. GUI thread.
const MainData::DataBase::UserLevels &system_users_init();

// The steps below work on `values` (the run's values, see vexafunc::RunValues); without, on
// values of their own that go with the call.

// Step "Создание пользователей". Creates group lpmac when /etc/group lacks it, then for every row
// of windowObject's table snapshot: an account that is not among the OS users read at the step's
// start is created (groups, the default password through chpasswd's standard input, audit flags);
// every account gets its maximal level. The whole table is checked first (names as the start
// window checks them and not beginning with "-", levels 0-3): a bad row ends the step before
// anything changes. With ALD_status the rows are only read. Reads the OS users at its start and
// end and sets values->userTableRowCount.
void users_creation(ActionWindow *windowObject, bool ALD_status = false,
                    StepStatusLine *frameline = nullptr, vexafunc::RunValues *values = nullptr);

// Step "Создание папок". Builds the protected tree under the table snapshot's tree root: the root
// and the level folders (named by the snapshot's level names) up to its maximal level (creation
// label), a folder per user of the table from the user's level down to 0 (mode 770, user:root),
// then the labels and the tree's audit flags; only then do the new root and level folders change from 1700 root:root to 1770
// root:users; last the administrator's group and audit flags. Folders are made and opened
// relative to their opened parents without following links. An existing root or level folder is
// taken only when owned by root with no write for others and group write only for "users" with
// the sticky bit; an existing user folder only when it is the user's, group root, mode within
// 770; a link, a file or any other folder there ends the step. A path that no longer leads to
// the opened folder is not labelled. Refuses, before anything changes, a root that is not
// absolute, a level name that cannot be a folder name, a bad table row, and a system without an
// account of user id 1000 (MainData::privilegedUserName empty). Reads the OS users and sets
// values->sharedFolders and values->userTableRowCount.
void directories_creation(ActionWindow *windowObject, StepStatusLine *frameline = nullptr,
                          vexafunc::RunValues *values = nullptr);

} // namespace ProcessingFunctions

namespace vexafunc {

// The setting that holds the default password of new accounts: the file
// OSRelease::localAppDataPath + "default_password", root only (0600). Created with the built-in
// value when missing.
QString defaultPasswordFile();

// Throws VexaError unless `name` is an account with a user id of 1000 or more: system accounts
// are neither unlocked nor deleted. Also throws when there is no such account.
void checkNotSystemAccount(const QString &name);

// Reads the default password (the file's first line), creating the file first when missing.
// Throws VexaError when it cannot be created or read, or is empty. The value is never logged.
QString defaultPassword();

} // namespace vexafunc
