#pragma once
// OS users: reading the ordinary accounts with their maximal mandatory levels, creating the
// accounts of the start window's user table, and the protected directory tree.
//
// Every function here runs its body through vexawrapper under its own name: no error leaves it,
// the step's status line (when given) gets "fine" before the body and "failure" when it throws.
// Outside values (user names, paths) reach the commands only through vexafunc::shellQuote or an
// argument list.
#include "vexafunc/interfaces.h"

#include "vexadata/maindata.h"

#include <QString>

namespace ProcessingFunctions {

// Rebuilds MainData::DataBase::currentUsers from /etc/passwd (lines matching
// ":(?!1000)[1,2]\d{3}:") with each account's maximal level read by ParseCom::usermac, and returns
// that shared mapping. Failures are logged by its guarded blocks; the mapping as it then stands is
// returned (unchanged when /etc/passwd cannot be opened).
// Writes the process-wide MainData::DataBase::currentUsers.
const MainData::DataBase::UserLevels &system_users_init();

// Step "Создание пользователей". Creates group lpmac when /etc/group lacks it, then for every row
// of windowObject's table snapshot: an account that is not in currentUsers is created (groups,
// the default password through chpasswd's standard input, audit flags); every account gets its
// maximal level. The whole table is checked first (names as the start window checks them and not
// beginning with "-", levels 0-3): a bad row ends the step before anything changes. With
// ALD_status the rows are only read.
// Writes the process-wide PARAMS::userTableRowCount.
void users_creation(ActionWindow *windowObject, bool ALD_status = false,
                    StepStatusLine *frameline = nullptr);

// Step "Создание папок". Builds the protected tree under MainData::secretDocsPath: the root and
// the level folders up to MainData::settedMaxMacLvl (mode 1770, root:users, creation label), a
// folder per user of the table from the user's level down to 0 (mode 770, user:root), then the
// labels, the tree's audit flags and the administrator's group and audit flags. Refuses, before
// anything changes, a root that is not absolute, a level name that cannot be a folder name, a bad
// table row, and a system without an account of user id 1000 (MainData::privilegedUserName empty).
// Writes the process-wide MainData::DataCollections::sharedFolders and PARAMS::userTableRowCount.
void directories_creation(ActionWindow *windowObject, StepStatusLine *frameline = nullptr);

} // namespace ProcessingFunctions

namespace vexafunc {

// The setting that holds the default password of new accounts: the file
// OSRelease::localAppDataPath + "default_password", root only (0600). Created with the built-in
// value when missing.
QString defaultPasswordFile();

// Reads the default password (the file's first line), creating the file first when missing.
// Throws VexaError when it cannot be created or read, or is empty. The value is never logged.
QString defaultPassword();

} // namespace vexafunc
