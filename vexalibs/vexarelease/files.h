#pragma once
// Files without Qt: the one reader of regular files, the one way to replace a file's content, the
// one-time backups and the text of a failed system call. vexafunc's file editor is built on these.
//
// A file is never rewritten in place: its new content goes to a sibling in the same folder that
// gets the original's mode, owner and extended attributes (MAC labels, ACLs), is flushed to disk
// and renamed over the original, so a crash or a full disk leaves the old or the new file, never
// half of one. A file that already holds the new content is not written at all. A path that is a
// symbolic link is resolved: the file it points to is replaced and the link stays (a restored
// backup is the exception: it replaces the link). Sibling names a caller keeps are never followed
// when a link stands there.
#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace vexarelease {

// Suffix of the one-time backup copy beside a configuration file: "<path>.VeXAbackup".
extern const char backupSuffix[];

// The text of a failed system call: "<subject>: <description of err>".
std::string systemError(int err, const std::string& subject);

// True when something exists at `path` (a symbolic link is followed).
bool pathExists(const std::string& path);

// A failed file operation. what() is "<path>: <reason>".
class FileError : public std::runtime_error {
public:
    FileError(const std::string& kind, const std::string& action, const std::string& path,
              const std::string& reason);
    // A failed system call: kind "OSError", the reason from errno.
    FileError(const std::string& action, const std::string& path, int err);

    std::string kind;   // "OSError" or "UnicodeDecodeError", for the log's details line
    std::string action; // what failed, e.g. "не удалось открыть файл для изменения"
    std::string path;

    // "<action> <path>: <reason>"
    std::string withAction() const;
};

// How a file is opened to be read. ReadWrite: for reading and writing, so the file must exist
// and be writable (a read-only file system fails here, before anything changes); it is never
// created and nothing is written through this open.
enum class Access { Read, ReadWrite };

// Whole content of a regular file (a symbolic link is followed). The open never waits: a named
// pipe, a device, a socket or a folder is refused instead of blocking. More than `limit` bytes is
// an error. Throws FileError.
std::string readRegularFile(const std::string& path, Access access = Access::Read,
                            std::size_t limit = std::numeric_limits<std::size_t>::max());

// The text with every CR LF and every lone CR turned into LF.
std::string withLfLineEnds(const std::string& text);

// `edited`, a text with LF line ends made from `original` with withLfLineEnds, given back the line
// ends of `original` line by line (LF, CR LF or CR): a line the edit kept keeps its own end; a line
// it changed or added takes the end of the line it replaced, else of the line before it (after it
// at the very top). A line without a line end in `edited` stays without.
std::string withLineEndsOf(const std::string& original, const std::string& edited);

// Where new content goes before it replaces a file.
struct Sibling {
    // A sibling name the caller keeps ("<file>.tmp", "<folder>/new<name>"). Empty: a temporary
    // "<file>.VeXAtmp.XXXXXX" is used. A named sibling is created anew, never through a link that
    // stands at its name; it never outlives a failed replacement.
    std::string name;
    // The named sibling stays beside the file with the new content (the file is then replaced
    // through a temporary sibling); otherwise it is renamed over the file.
    bool kept = false;
};

// Removes what a killed run left beside `path`: the temporaries "<file>.VeXAtmp.XXXXXX" that no
// edit holds, and `sibling` unless it is kept. Only regular files of this process's owner with
// exactly those names go; a link or anything else stays and is never followed.
void removeStaleSiblings(const std::string& path, const Sibling& sibling = {});

// Replaces the content of `path` (created when missing). The new content gets the original's
// mode, owner and extended attributes; a new file gets `mode` or 0644 and the process's owner;
// `mode`, when given, also overrides the original's. A file that already holds `content` with
// that mode is left as it is (same inode, same times); a kept sibling is then written only when
// it does not hold the content yet. Stale siblings (removeStaleSiblings) are removed either way.
// Returns true when the file was replaced. Throws FileError; the original is then untouched.
bool replaceFile(const std::string& path, const std::string& content, const Sibling& sibling = {},
                 std::optional<mode_t> mode = std::nullopt);

// The edit of `path` left its text as it was (`content`): the file is not written, whatever it
// holds by now, so a change another program made since the edit read it stays. Stale siblings are
// removed, and a kept sibling gets `content` with the file's mode and owner when it does not hold
// it yet. Throws FileError, also when the file is gone.
void keepUnchanged(const std::string& path, const std::string& content, const Sibling& sibling = {});

// The lock of the account files that the shadow tools (useradd, groupadd, ...) take through
// lckpwdf(3): a write lock on /etc/.pwd.lock. Held for the object's life when `path` is
// /etc/passwd, /etc/group, /etc/shadow or /etc/gshadow (also through a link); nothing is taken
// for any other path. Waits 15 s at most, as lckpwdf does, then throws FileError naming the
// holder (another program, or another operation of this one). A lock file that is not a regular
// file (a FIFO, a device) is refused at once. The threads of the process take turns; a thread that
// holds it may take it again.
class AccountFilesLock {
public:
    explicit AccountFilesLock(const std::string& path);
    ~AccountFilesLock();
    AccountFilesLock(const AccountFilesLock&) = delete;
    AccountFilesLock& operator=(const AccountFilesLock&) = delete;

private:
    bool m_held = false;
};

// Copies the regular file `source` with its content, mode, owner, access and modification times
// and extended attributes to `target` (created, or replaced as replaceFile does). Throws FileError.
void copyFile(const std::string& source, const std::string& target);

// The one-time backup "<path>.VeXAbackup". Only a regular file with a single link counts as a
// backup, tested without following a link: a symbolic link or a hard link at that name (to
// /etc/shadow, say) is no backup and is never read as one.
enum class BackupState { Missing, Valid, NotABackup };
BackupState backupState(const std::string& path);

// Makes the backup of `path` unless backupState(path) is Valid: a copy of the file (a link at
// `path` is followed) with its content, mode, owner, times and extended attributes. Whatever
// stood at the backup's name is replaced, never written through. Stale temporaries of the file
// and of its backup are removed, also when the backup exists. Throws FileError.
void makeBackup(const std::string& path);

// Puts the backup of `path` in place of `path` itself (content, mode, owner, times, extended
// attributes) by an atomic rename: a symbolic link standing at `path` is replaced, never written
// through, and the file it pointed to stays as it is. The backup stays. Throws FileError, also
// when the backup is not Valid.
void restoreBackup(const std::string& path);

} // namespace vexarelease
