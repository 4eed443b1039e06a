#pragma once
// Level names, unlocking users, the media and executable-bit bans, print marking and the
// configuration snapshot for reports.
//
// Every function here runs its body through vexawrapper under its own name: no error leaves it,
// the step's status line (when given) gets "fine" before the body and "failure" when it throws.
#include "vexafunc/interfaces.h"
#include "vexafunc/runvalues.h"

#include "vexadata/maindata.h"

#include <QString>
#include <QStringList>

namespace UtilityFunctions {

// Runs "echo 1" through the command runner; nothing calls it.
void test_raise_exept();

// Step "Смена наименований мандатных уровней": "userlev N -r <name>" for levels 0 to 3 with the
// names of MainData::Parsec, read in place (only the options save changes them, under the run
// gate). All four names are checked first (vexafunc::levelNameProblem); a
// bad one ends the step before any level is renamed.
void Levelname_changing(StepStatusLine *frameline = nullptr);

// Step "Отключение маркировки печати": backs up /etc/parsec/privsock.conf and /etc/default/cups,
// on release 1.5 ensures their lines, then "cupsctl MacEnable=Off".
void Marker_disabling(StepStatusLine *frameline = nullptr);

// Step "Копирование 'отчетов'": a report folder named after the host in
// OSRelease::localAppDistribPath with copies of the configuration files and the outputs of
// "pdp-ls -lMR" on the protected tree (the tree root of windowObject's table snapshot) and of
// "userlev".
void OS_config_getting(ActionWindow *windowObject, StepStatusLine *frameline = nullptr);

// Step "Запрет монтирования неучт. носителей": removes every account read by
// ProcessingFunctions::system_users_init (into `values`, see vexafunc::RunValues; without, into
// values of its own) from the group fuse (not on release 1.6) and floppy. An account that is not
// a member of a group is skipped for that group.
void Storages_prohibition(StepStatusLine *frameline = nullptr, vexafunc::RunValues *values = nullptr);

// For each name in order: "faillog -ru", "passwd -u", "chage -E-1". The first failing command
// ends the call. Every name is first checked by vexafunc::checkNotSystemAccount: an unknown name
// or a system account ends the call before anything is unlocked. The map form works on the map's keys.
void Users_unlocking(const QStringList &userbase = QStringList());
void Users_unlocking(const MainData::DataBase::UserTable &userbase);

// Step "Запрет установки исполняемого бита": "echo 1 > /parsecfs/nochmodx", then
// "echo 1 > /etc/parsec/nochmodx".
void Xbite_prohibition(StepStatusLine *frameline = nullptr);

} // namespace UtilityFunctions
