/*
 * Moves one run's state between the process-wide MainData and PARAMS globals and a RunValues copy:
 * current() takes the users before the run, and store() writes back only what the steps set.
 */
#include "vexafunc/runvalues.h"

#include "vexarelease/osrelease.h"

namespace vexafunc {

RunValues RunValues::current()
{
    RunValues values;
    values.currentUsers = MainData::DataBase::currentUsers;
    return values;
}

void RunValues::store() const
{
    if (usersRead)
        MainData::DataBase::currentUsers = currentUsers;
    if (sharedFolders)
        MainData::DataCollections::sharedFolders = *sharedFolders;
    if (userTableRowCount)
        PARAMS::userTableRowCount = *userTableRowCount;
    // The flag is only ever raised here, never cleared.
    if (grub)
        MainData::RedBook::grub = true;
}

} // namespace vexafunc
