#pragma once
// File helpers for changing system files safely. A file is never rewritten in place: a sibling in
// the same folder gets the content, the original's mode, owner and extended attributes (MAC
// labels, ACLs), is flushed to disk and renamed over the original, so a crash or a full disk
// leaves the old or the new file, never half of one. A path that is a symbolic link is resolved:
// the file it points to is replaced and the link stays. Beside them, the text helpers the
// configuration editors share.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>

namespace vexafunc {

// UTF-8 text with every CR LF and lone CR turned into LF; nothing when the bytes are not valid
// UTF-8. A leading byte-order mark is kept as a character.
std::optional<QString> decodeText(const QByteArray &bytes);

// The lines of a text, each keeping its "\n"; the last one may have none.
QStringList linesKeepingEnds(const QString &text);

// Every match of `pattern` in `text` replaced by `replacement`, inserted literally.
QString replaceLiteral(const QString &text, const QRegularExpression &pattern,
                       const QString &replacement);

// Whole content of a regular file as text: UTF-8, every CR LF and lone CR turned into LF.
// Throws VexaError when it is missing, not a regular file, unreadable or not valid UTF-8.
QString readTextFile(const QString &path);

// Replaces the content of `path`. The sibling is `sibling` when given (an existing one is emptied
// and reused), else a fresh unique name beside the file; it is removed when anything fails. Mode, owner
// and extended attributes are the original's; a new file gets `mode` or 0644 and the process's
// owner. `mode` when given also overrides the original's mode. Throws VexaError on failure; the
// original is then untouched.
void replaceFile(const QString &path, const QByteArray &content,
                 const QString &sibling = QString(), std::optional<mode_t> mode = std::nullopt);

// Copies a regular file with its content, mode, owner, access and modification times and
// extended attributes to `target` (created, or replaced through a sibling). Throws VexaError.
void copyFilePreserving(const QString &source, const QString &target);

// Appends `text` to the end of `path` (created with mode 0644 when missing); when the file's last
// line has no line break, one is added first. Throws VexaError.
void appendToFile(const QString &path, const QString &text);

} // namespace vexafunc
