#pragma once
// OS protection actions: closed software environment (digital signatures of ELF files),
// integrity-control database, memory wiping, mandatory integrity control, OS operation settings,
// restricted file permissions and two spare PAM editors.
//
// Every function here runs its body through vexawrapper under its own name: no error leaves it,
// the step's status line (when given) gets "fine" before the body and "failure" when it throws.
// The print-control web application (SecurityFunctions::PrintcontrolWeb) is declared in
// vexafunc/steps/printcontrol/web.h.
#include "vexafunc/interfaces.h"
#include "vexafunc/runvalues.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace SecurityFunctions {

// Sets the release's two keys of /etc/digsig/digsig_initramfs.conf to `controlkey` (1 on, 0 off;
// any other value is refused before a file is touched) and rebuilds the initramfs images
// ("update-initramfs -u -k all"). Takes effect after the next boot. Step "Активация подсистемы ЗПС".
void Digsig_control(int controlkey = 1, StepStatusLine *frameline = nullptr);

// State of the closed software environment in the running kernel (0: off), read with
// ParseCom::digsig_check_com; nothing when the command fails or prints no integer.
std::optional<int> Digsig_check_state();

// One-time backup of /etc/afick.conf, on release 1.5 its 13 system entries (only while the file
// has at most 188 lines), then "afick -i". Step "Включение КЦ".
void Integritycheck_subsystem(StepStatusLine *frameline = nullptr);

// Wipe option secdel=2 on every ext4 file system that /etc/fstab mounts by UUID, and the swap
// wiper's switches "=N" -> "=Y" in /etc/parsec/swap_wiper.conf. Step "Включение очистки памяти".
void Memory_wiping(StepStatusLine *frameline = nullptr);

// Group 1001 and mode 0750 for each existing path of MainData::DataCollections::filesToProhibit.
void Other_permissions();

namespace KSZ {

// OS operation settings: GRUB_tuning, Libpcprofiling, Symlinks_prohibition and GPM_prohibition in
// this order; each runs even when an earlier one failed, and the step's line gets "failure" when
// any of them failed. Sets values->grub (the run's values, see vexafunc::RunValues) when
// GRUB_tuning ran through and the file reads 0. Step "Эксплуатация ОС".
void KSZ_enabling(StepStatusLine *frameline = nullptr, vexafunc::RunValues *values = nullptr);

// The sub-actions return true when they ran through, false when their wrapper caught an error.
// GRUB_TIMEOUT=0 in /etc/default/grub (through /etc/default/newgrub), then update-grub; true
// only when update-grub ends with exit status 0. *timeoutZero tells whether the file then reads
// 0 (vexafunc::grubTimeoutIsZero).
bool GRUB_tuning(bool *timeoutZero = nullptr);
// Mode 0600 for the libpcprofile.so libraries that exist.
bool Libpcprofiling();
// Mode 0700 for /bin/ln.
bool Symlinks_prohibition();
// Stops and disables the gpm service (chkconfig and service on 1.4 / 1.5, systemctl on 1.6).
bool GPM_prohibition();

// "remember=" of MainData::Passwords::history["remember"] on the pam_unix line.
void Passwd_policy_history(const QString &filepath = QStringLiteral("/etc/pam.d/common-password"));
// "deny=<deny_int> unlock_time=<unlock_time_int>" wherever "deny=" stands.
void Passwd_policy_locking(const QString &filepath = QStringLiteral("/etc/pam.d/common-auth"),
                           const QString &deny_int = QStringLiteral("6"),
                           const QString &unlock_time_int = QStringLiteral("1800"));

} // namespace KSZ

namespace MacInt {

// "unset-fs-ilev", then "astra-mic-control disable". Step "Выключение МКЦ".
void MIC_disabling(StepStatusLine *frameline = nullptr);
// "astra-mic-control enable", then "set-fs-ilev".
void MIC_enabling();

} // namespace MacInt

} // namespace SecurityFunctions

namespace vexafunc {

// True when the shell that sources a file of this content (update-grub does) gets GRUB_TIMEOUT 0:
// the last line that assigns it ("GRUB_TIMEOUT=" after blanks, or after "export" and blanks)
// gives the word 0, quoted or not. Lines end at a line feed only: a CR before it belongs to the
// value, as for sh. False without such a line, or when the value needs an expansion ($, `).
bool grubTimeoutIsZero(const QByteArray &content);

// Rewrites /etc/default/grub through /etc/default/newgrub (which stays): every line that assigns
// GRUB_TIMEOUT (as grubTimeoutIsZero reads them) becomes "GRUB_TIMEOUT=0" with its own line end;
// comments and other keys stay, and no line is added when there is none. The new text must pass
// "sh -n". The file keeps mode and owner and is replaced atomically. Returns
// grubTimeoutIsZero of what the file holds afterwards. Throws VexaError. Makes no backup and
// runs no update-grub.
bool zeroGrubTimeout();

} // namespace vexafunc
