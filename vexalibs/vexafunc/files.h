#pragma once
// The file editor every action uses, on top of vexarelease/files.h (one implementation; see
// there how a file is replaced). An edit reads a regular file without ever waiting on a named
// pipe or a device, hands its text (UTF-8, LF line ends) to a transform, and writes the result
// back through a sibling with the original's mode, owner and extended attributes, each line with
// the line end it had in the file (LF, CR LF or CR). A text the transform leaves as it was is not
// written: the file keeps its inode and times, and a change another program made since the read
// stays. An edit of an account file (/etc/passwd, /etc/group, /etc/shadow, /etc/gshadow) holds
// the shadow tools' lock from the read to the replace (vexarelease::AccountFilesLock). Appending
// is a transform like any other (withLinesAppended), so a full disk leaves the old file whole.
// Every function throws VexaError "<what failed> <path>: <reason>".
#include "vexarelease/files.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <limits>
#include <optional>

namespace vexafunc {

using vexarelease::Access;
using vexarelease::BackupState;

// "<path>.VeXAbackup": the one-time backup beside a configuration file.
QString backupPath(const QString &path);

// The text of a failed system call: "<what> <subject>: <description of error>" (without `what`:
// "<subject>: <description>").
QString systemError(const QString &what, const QString &subject, int error);

// True when something exists at `path` (a symbolic link is followed).
bool pathExists(const QString &path);

// UTF-8 text with every CR LF and lone CR turned into LF; nothing when the bytes are not valid
// UTF-8. A leading byte-order mark is kept as a character.
std::optional<QString> decodeText(const QByteArray &bytes);

// The lines of a text, each keeping its "\n"; the last one may have none.
QStringList linesKeepingEnds(const QString &text);

// `text` with `lines` (which end with "\n") added at its end; when the last line of `text` has no
// line break, one is added first.
QString withLinesAppended(const QString &text, const QString &lines);

// Every match of `pattern` in `text` replaced by `replacement`, inserted literally.
QString replaceLiteral(const QString &text, const QRegularExpression &pattern,
                       const QString &replacement);

// Whole content of a regular file (see Access); more than `limit` bytes is an error.
QByteArray readRegularFile(const QString &path, Access access = Access::Read,
                           qint64 limit = std::numeric_limits<qint64>::max());

// Text of a regular file: UTF-8 with CR LF and lone CR turned into LF.
QString readTextFile(const QString &path, Access access = Access::Read);

// How an edit reads and writes its file.
struct EditOptions {
    // ReadWrite: the file must exist and be writable (a step that opens it for reading and
    // writing); the open never creates it.
    Access access = Access::ReadWrite;
    // A sibling name the step keeps ("<file>.tmp", "new<name>"), created without following a
    // link. Empty: a temporary "<file>.VeXAtmp.XXXXXX".
    QString sibling;
    // The named sibling stays with the new content; otherwise it replaces the file by a rename.
    // A sibling that does not stay is gone after the edit, whatever happened: ours never
    // remains, and one a killed run left is removed (only a link or other non-file standing at
    // its name stays when nothing is written).
    bool keepSibling = false;
    // Called with the new content, as it is to be written (with its own line ends), before
    // anything is written; when it throws, the file and a kept sibling stay as they were and the
    // error goes on. Not called when the text did not change.
    std::function<void(const QString &)> check;
};

// The one editor: reads `path`, gives its text to `transform` and writes what it returns (see the
// top of this file) unless that equals the text read or the file's content; a kept sibling is
// then written only when it does not hold that content yet. Temporaries a killed run left beside the file are
// removed whether or not it is written. When the transform throws, nothing is written and the
// error goes on. Returns true when the file was written.
bool editTextFile(const QString &path, const std::function<QString(const QString &)> &transform,
                  const EditOptions &options = EditOptions());

// Replaces the whole content of `path` (created when missing with `mode` or 0644; `mode` also
// overrides the mode of an existing file) through a temporary sibling: whole or not at all, and
// not at all when the file already holds `content` with that mode. Returns true when written.
bool replaceFile(const QString &path, const QByteArray &content,
                 std::optional<mode_t> mode = std::nullopt);

// Copies a regular file with its content, mode, owner, times and extended attributes to
// `target` (created, or replaced through a sibling).
void copyFilePreserving(const QString &source, const QString &target);

// The one-time backup (vexarelease::backupState / makeBackup / restoreBackup): made only when
// there is no backup; a link at the backup's name is no backup, is never read, and is replaced
// by a real copy. A restore replaces a link standing at `path` instead of writing through it.
BackupState backupState(const QString &path);
void makeBackup(const QString &path);
void restoreBackup(const QString &path);

} // namespace vexafunc
