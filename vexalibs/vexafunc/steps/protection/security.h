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
#include "vexarelease/files.h"

#include <QByteArray>
#include <QString>
#include <QVector>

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
// GRUB_tuning succeeded. Step "Эксплуатация ОС".
void KSZ_enabling(StepStatusLine *frameline = nullptr, vexafunc::RunValues *values = nullptr);

// The sub-actions return true when they ran through, false when their wrapper caught an error.
// GRUB_TIMEOUT=0 in /etc/default/grub (vexafunc::zeroGrubTimeout), then update-grub; true only
// when update-grub ends with exit status 0 and the file with its drop-ins reads 0 (the log says
// why it does not).
bool GRUB_tuning();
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

// GRUB_TIMEOUT as the shell that sources the boot settings (update-grub, dash) gets it.
struct GrubTimeout {
    bool zero = false;
    QString reason; // why it is not 0 ("<file>: строка N: ..."); empty when it is
};

// One file that update-grub sources: its bytes, or why it cannot be read (a text naming it).
struct GrubFile {
    QString path;
    QByteArray content;
    QString error;
};

// Follows the assignments of GRUB_TIMEOUT that sh carries out when it sources `files` in order:
// a command of assignments only (after blanks, ";" or other assignments on the line), and the
// assignments after "export" or "readonly". As for sh, a backslash-newline outside single quotes
// is not there and NUL bytes are skipped; lines end at a line feed only, so a CR before it belongs
// to the value. Zero only when the last such assignment gives the word 0, quoted or not, and none
// after it may give anything else. What it does not follow reads as not 0, and nothing after it
// is read: an expansion ($, `, ~) in the value, an assignment inside if/while/for/{ } or an and-or
// list or pipeline, a here-document, "case", parentheses, a quote left open, ".", "eval" and the
// like naming GRUB_TIMEOUT, "exit", a file that cannot be read. The reason names the file by its
// path; with no assignment at all it names the first file.
GrubTimeout grubTimeout(const QVector<GrubFile> &files);

// What update-grub sources: /etc/default/grub, opened with `access` (an error there throws
// VexaError), then each name /etc/default/grub.d/*.cfg gives, in the byte order of the names,
// but a dangling link; a drop-in that is not a regular file or cannot be read carries the error.
// Nothing of it is changed.
QVector<GrubFile> grubFiles(vexarelease::Access access = vexarelease::Access::Read);

// `text`, one sourced file, with the value of each assignment grubTimeout reads in it replaced by
// 0; every other byte (other assignments, "export", comments, a CR before the line feed, a
// backslash-newline, a NUL byte) stays.
QString withGrubTimeoutZero(const QString &text);

// Rewrites /etc/default/grub with withGrubTimeoutZero through /etc/default/newgrub (which stays);
// no line is added when there is none. The new text must pass "sh -n". The file keeps mode and
// owner and is replaced atomically; the drop-ins are only read. Returns grubTimeout of grubFiles
// as they stand afterwards. Throws VexaError. Makes no backup and runs no update-grub.
GrubTimeout zeroGrubTimeout();

} // namespace vexafunc
