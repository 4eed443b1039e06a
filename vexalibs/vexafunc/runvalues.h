#pragma once
// The process-wide state that the steps of one run read and produce, held as values for that run:
// the step runner's request carries it from the GUI thread, its steps read and change only this
// copy, and the GUI thread stores what they produced once the run has ended.
#include "vexadata/maindata.h"

#include <QMetaType>
#include <QStringList>

#include <optional>

namespace vexafunc {

struct RunValues {
    // The OS users with their maximal levels: at first MainData::DataBase::currentUsers as it
    // stood when the run started; every read of a step (ProcessingFunctions::system_users_init)
    // rebuilds them and sets usersRead.
    MainData::DataBase::UserLevels currentUsers;
    bool usersRead = false;
    // The protected tree's folders that folder creation built, root first.
    std::optional<QStringList> sharedFolders;
    // The row count of the table that user or folder creation walked.
    std::optional<int> userTableRowCount;
    // The boot menu's timeout set to 0 and update-grub through (the Red-Book item "grub").
    bool grub = false;

    // The values a run starts from. GUI thread.
    static RunValues current();
    // Stores what the steps produced: the users they read, the tree, the row count
    // (PARAMS::userTableRowCount) and a grub flag that became true. GUI thread.
    void store() const;
};

} // namespace vexafunc

Q_DECLARE_METATYPE(vexafunc::RunValues)
