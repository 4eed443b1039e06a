// Reading and replacing files, one-time backups (see files.h).
#include "vexarelease/files.h"
#include "vexarelease/internal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vexarelease {

const char backupSuffix[] = ".VeXAbackup";

namespace {

const char kTempMarker[] = ".VeXAtmp.";
const char kTempRandom[] = "XXXXXX";

const char kOpenAction[] = "не удалось открыть файл";
const char kOpenForUpdateAction[] = "не удалось открыть файл для изменения";
const char kReadAction[] = "не удалось прочитать файл";
const char kCreateAction[] = "не удалось создать файл";
const char kWriteAction[] = "не удалось записать файл";
const char kReplaceAction[] = "не удалось заменить файл";
const char kNotRegular[] = "не является обычным файлом";
const char kLockAction[] = "не удалось заблокировать файл учетных записей";
const char kNotABackup[] = "не является резервной копией (ссылка или не обычный файл)";

// More lines than this differ between two texts: their line ends are matched by position.
constexpr int kMaxLineEdits = 1000;

// Closes a descriptor on every path out of a scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Removes a file name when the scope is left before dismiss(): a sibling of a failed replacement.
class RemoveOnFailure {
public:
    explicit RemoveOnFailure(std::string name) : m_name(std::move(name)) {}
    ~RemoveOnFailure()
    {
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }
    RemoveOnFailure(const RemoveOnFailure&) = delete;
    RemoveOnFailure& operator=(const RemoveOnFailure&) = delete;
    void dismiss() { m_name.clear(); }

private:
    std::string m_name;
};


using Attributes = std::vector<std::pair<std::string, std::string>>;

// What a new file gets besides its content.
struct Metadata {
    bool keepOwner = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0644;
    bool keepTimes = false;
    struct timespec times[2] = {};
    Attributes attributes;
};

// The extended attributes (MAC labels, ACLs, ...) of an open file. A file system without them
// gives none; an attribute that vanished or cannot be read meanwhile is left out.
Attributes attributesOf(int fd, const std::string& path)
{
    Attributes attributes;
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
        return attributes;
    if (size < 0)
        throw FileError(kReadAction, path, errno);
    std::vector<char> names(std::size_t(size) + 1);
    size = ::flistxattr(fd, names.data(), names.size());
    if (size < 0)
        throw FileError(kReadAction, path, errno);
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        const ssize_t length = ::fgetxattr(fd, name, nullptr, 0);
        if (length < 0)
            continue;
        std::string value(std::size_t(length), '\0');
        const ssize_t got = ::fgetxattr(fd, name, &value[0], value.size());
        if (got < 0)
            continue;
        value.resize(std::size_t(got));
        attributes.emplace_back(name, value);
    }
    return attributes;
}

// Opens `path` with `flags` and checks that it is a regular file; `st` gets its status.
// O_NONBLOCK: opening a named pipe or a device must not wait (no effect on regular files).
Fd openRegular(const std::string& path, int flags, const char* action, struct stat& st)
{
    Fd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        throw FileError(action, path, errno);
    if (::fstat(fd.get(), &st) != 0)
        throw FileError(action, path, errno);
    if (S_ISDIR(st.st_mode))
        throw FileError(action, path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw FileError("OSError", action, path, kNotRegular);
    return fd;
}

std::string readAll(int fd, const std::string& path, std::size_t limit)
{
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(kReadAction, path, errno);
        }
        if (got == 0)
            return content;
        if (std::size_t(got) > limit - std::min(limit, content.size()))
            throw FileError("OSError", kReadAction, path,
                            "больше " + std::to_string(limit) + " байт");
        content.append(buffer, std::size_t(got));
    }
}

// A regular file read whole with what a copy of it keeps: mode, owner, times, attributes.
struct Copy {
    std::string content;
    Metadata meta;
};

// A backup is opened without following a link and must have a single link.
Copy readForCopy(const std::string& path, bool backup)
{
    struct stat st;
    const Fd fd = openRegular(path, backup ? O_RDONLY | O_NOFOLLOW : O_RDONLY, kOpenAction, st);
    if (backup && st.st_nlink != 1)
        throw FileError("OSError", kOpenAction, path, kNotABackup);
    Copy copy;
    copy.content = readAll(fd.get(), path, std::numeric_limits<std::size_t>::max());
    copy.meta.keepOwner = true;
    copy.meta.uid = st.st_uid;
    copy.meta.gid = st.st_gid;
    copy.meta.mode = st.st_mode;
    copy.meta.keepTimes = true;
    copy.meta.times[0] = st.st_atim;
    copy.meta.times[1] = st.st_mtim;
    copy.meta.attributes = attributesOf(fd.get(), path);
    return copy;
}

void writeAll(int fd, const std::string& content, const std::string& path)
{
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(kWriteAction, path, errno);
        }
        data += written;
        left -= std::size_t(written);
    }
}

// Writes content and metadata to the new file `fd` and flushes it to disk.
void fill(int fd, const std::string& path, const std::string& content, const Metadata& meta)
{
    writeAll(fd, content, path);
    if (meta.keepOwner && ::fchown(fd, meta.uid, meta.gid) != 0)
        throw FileError("не удалось сменить владельца файла", path, errno);
    if (::fchmod(fd, meta.mode & 07777) != 0)
        throw FileError("не удалось сменить права файла", path, errno);
    for (const auto& attribute : meta.attributes) {
        if (::fsetxattr(fd, attribute.first.c_str(), attribute.second.data(),
                        attribute.second.size(), 0) != 0
            && errno != ENOTSUP && errno != EOPNOTSUPP)
            throw FileError("не удалось перенести расширенный атрибут " + attribute.first
                                + " на файл",
                            path, errno);
    }
    if (meta.keepTimes && ::futimens(fd, meta.times) != 0)
        throw FileError("не удалось установить время файла", path, errno);
    if (::fsync(fd) != 0)
        throw FileError(kWriteAction, path, errno);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in the folder of `path` durable; a failure here loses nothing already written.
void syncFolder(const std::string& path)
{
    const Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

// Guards the moment between creating a temporary sibling and locking it, so that an edit in
// another thread never takes a fresh sibling for one that a killed run left behind.
std::mutex temporaryMutex;

// Removes the temporary siblings "<target>.VeXAtmp.XXXXXX" that no edit holds locked: those of
// a run that was killed. Only regular files of this process's owner go; a link or anything else
// at such a name stays and is never followed. Called with temporaryMutex held.
void removeStaleTemporariesLocked(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + kTempMarker;
    const std::size_t length = prefix.size() + std::strlen(kTempRandom);
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (!folder)
        return; // creating the sibling will report what is wrong with the folder
    const int dirFd = ::dirfd(folder);
    while (const struct dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        const Fd fd(::openat(dirFd, name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::closedir(folder);
}

void removeStaleTemporaries(const std::string& target)
{
    const std::lock_guard<std::mutex> lock(temporaryMutex);
    removeStaleTemporariesLocked(target);
}

// Removes a sibling name a caller keeps when a regular file of this process's owner stands there:
// the sibling of a rewrite that was killed. A link or anything else stays.
void removeStaleNamedSibling(const std::string& name)
{
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(name.c_str());
}

// A new temporary sibling of `target`, locked for as long as it is open; `name` gets its name.
Fd createTemporary(const std::string& target, std::string& name)
{
    const std::lock_guard<std::mutex> lock(temporaryMutex);
    removeStaleTemporariesLocked(target);
    name = target + kTempMarker + kTempRandom;
    Fd fd(::mkostemp(&name[0], O_CLOEXEC));
    if (fd.get() < 0)
        throw FileError(kCreateAction, target, errno);
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    return fd;
}

// Replaces exactly `target` (a link standing there is replaced, not followed) through a locked
// temporary sibling. The descriptor, and with it the lock, is held until after the rename. Errors
// name the target: the temporary name means nothing to the reader.
void replaceThroughTemporary(const std::string& target, const std::string& content,
                             const Metadata& meta)
{
    std::string name;
    const Fd fd = createTemporary(target, name);
    RemoveOnFailure sibling(name);
    fill(fd.get(), target, content, meta);
    if (::rename(name.c_str(), target.c_str()) != 0)
        throw FileError(kReplaceAction, target, errno);
    sibling.dismiss();
    syncFolder(target);
}

// The sibling of a name the caller keeps, created anew: whatever stands at the name (a stale
// sibling, a symbolic link) is removed first and never written through. The caller removes it
// when anything fails.
void writeNamedSibling(const std::string& name, const std::string& content, const Metadata& meta)
{
    if (::unlink(name.c_str()) != 0 && errno != ENOENT)
        throw FileError(kCreateAction, name, errno);
    const Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        throw FileError(kCreateAction, name, errno);
    fill(fd.get(), name, content, meta);
}

void replaceExactly(const std::string& target, const std::string& content, const Metadata& meta,
                    const Sibling& sibling)
{
    if (sibling.name.empty()) {
        replaceThroughTemporary(target, content, meta);
        return;
    }
    RemoveOnFailure named(sibling.name);
    writeNamedSibling(sibling.name, content, meta);
    if (sibling.kept) {
        replaceThroughTemporary(target, content, meta);
    } else {
        removeStaleTemporaries(target);
        if (::rename(sibling.name.c_str(), target.c_str()) != 0)
            throw FileError(kReplaceAction, target, errno);
        syncFolder(target);
    }
    named.dismiss();
}

// True when the open file `fd` (status `st`) is a regular file that already holds `content` with
// the owner and permission bits of `meta`: replacing it would change nothing.
bool alreadyHolds(int fd, const struct stat& st, const std::string& content, const Metadata& meta)
{
    if (!S_ISREG(st.st_mode) || (st.st_mode & 07777) != (meta.mode & 07777)
        || (meta.keepOwner && (st.st_uid != meta.uid || st.st_gid != meta.gid))
        || std::size_t(st.st_size) != content.size())
        return false;
    try {
        return readAll(fd, std::string(), content.size()) == content;
    } catch (const FileError&) {
        return false;
    }
}

// The same for a kept sibling, which must also be a file of its own: not a link, one name.
bool siblingHolds(const std::string& name, const std::string& content, const Metadata& meta)
{
    const Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    return fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && st.st_nlink == 1
        && alreadyHolds(fd.get(), st, content, meta);
}

// The file a path stands for: a symbolic link is followed so that the link itself stays.
std::string resolveTarget(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

// Opens the file `target` if there is one (else the descriptor is -1): `st` gets its status and
// `meta` what its replacement keeps (owner, mode, extended attributes).
Fd openExisting(const std::string& target, Metadata& meta, struct stat& st)
{
    Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno != ENOENT)
            throw FileError(kOpenAction, target, errno);
        return fd;
    }
    if (::fstat(fd.get(), &st) != 0)
        throw FileError(kOpenAction, target, errno);
    if (!S_ISREG(st.st_mode))
        throw FileError("OSError", kReplaceAction, target, kNotRegular);
    meta.keepOwner = true;
    meta.uid = st.st_uid;
    meta.gid = st.st_gid;
    meta.mode = st.st_mode;
    meta.attributes = attributesOf(fd.get(), target);
    return fd;
}

// Nothing to write to `target`: only what a killed run left goes, and a kept sibling that does
// not hold `content` yet gets it.
void leaveAsItIs(const std::string& target, const std::string& content, const Metadata& meta,
                 const Sibling& sibling)
{
    removeStaleTemporaries(target);
    if (sibling.name.empty())
        return;
    if (!sibling.kept) {
        removeStaleNamedSibling(sibling.name);
    } else if (!siblingHolds(sibling.name, content, meta)) {
        RemoveOnFailure named(sibling.name);
        writeNamedSibling(sibling.name, content, meta);
        named.dismiss();
    }
}

// --- The account files' lock ---

const char kAccountLockFile[] = "/etc/.pwd.lock";
const char* const kAccountFiles[] = {"/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow"};
// As long as lckpwdf(3) waits.
constexpr std::chrono::seconds kAccountLockWait(15);
constexpr std::chrono::milliseconds kAccountLockPoll(20);

// The fcntl lock belongs to the process: its threads take turns, and a thread that holds it may
// take it again. The depth and the descriptor are guarded by the mutex.
std::recursive_mutex accountLockMutex;
int accountLockDepth = 0;
int accountLockFd = -1;

bool isAccountFile(const std::string& path)
{
    char resolved[PATH_MAX];
    const std::string real = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    return std::any_of(std::begin(kAccountFiles), std::end(kAccountFiles),
                       [&](const char* file) { return path == file || real == file; });
}

// --- Line ends ---------------------------------------------------------------------------------

struct Line {
    std::string_view body;
    std::string_view end; // "\n", "\r\n", "\r", or empty for a last line without one
};

std::vector<Line> splitLines(std::string_view text, bool crEndsLine)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(crEndsLine ? "\r\n" : "\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({text.substr(start), {}});
            break;
        }
        const std::size_t length = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({text.substr(start, end - start), text.substr(end, length)});
        start = end + length;
    }
    return lines;
}

// Index pairs (in a, in b) of a longest common subsequence of the two line lists, in order
// (Myers' difference algorithm); none when more than kMaxLineEdits lines differ.
std::vector<std::pair<int, int>> commonLines(const std::vector<Line>& a, const std::vector<Line>& b)
{
    const int n = int(a.size());
    const int m = int(b.size());
    const int maxEdits = std::min(n + m, kMaxLineEdits);
    const int offset = maxEdits + 1;
    std::vector<int> v(std::size_t(2 * maxEdits + 3), 0);
    std::vector<std::vector<int>> trace; // v before step d, for diagonals -d-1 .. d+1
    int edits = -1;
    for (int d = 0; d <= maxEdits && edits < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                ? v[offset + k + 1]
                : v[offset + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[std::size_t(x)].body == b[std::size_t(y)].body) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= n && y >= m) {
                edits = d;
                break;
            }
        }
    }
    std::vector<std::pair<int, int>> pairs;
    if (edits < 0)
        return pairs;
    int x = n;
    int y = m;
    for (int d = edits; d > 0; --d) {
        const std::vector<int>& before = trace[std::size_t(d)];
        const auto at = [&](int k) { return before[std::size_t(k + d + 1)]; };
        const int k = x - y;
        const int previousK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const int previousX = at(previousK);
        const int previousY = previousX - previousK;
        while (x > previousX && y > previousY)
            pairs.emplace_back(--x, --y);
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0)
        pairs.emplace_back(--x, --y);
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace

// --- Errors ------------------------------------------------------------------------------------

std::string systemError(int err, const std::string& subject)
{
    return subject + ": " + detail::errnoText(err);
}

FileError::FileError(const std::string& kind, const std::string& action, const std::string& path,
                     const std::string& reason)
    : std::runtime_error(path + ": " + reason), kind(kind), action(action), path(path)
{
}

FileError::FileError(const std::string& action, const std::string& path, int err)
    : FileError("OSError", action, path, detail::errnoText(err))
{
}

std::string FileError::withAction() const
{
    return action + " " + what();
}

bool pathExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// --- Reading and replacing ---------------------------------------------------------------------

std::string readRegularFile(const std::string& path, Access access, std::size_t limit)
{
    struct stat st;
    const Fd fd = access == Access::ReadWrite
        ? openRegular(path, O_RDWR, kOpenForUpdateAction, st)
        : openRegular(path, O_RDONLY, kOpenAction, st);
    return readAll(fd.get(), path, limit);
}

void removeStaleSiblings(const std::string& path, const Sibling& sibling)
{
    removeStaleTemporaries(resolveTarget(path));
    if (!sibling.name.empty() && !sibling.kept)
        removeStaleNamedSibling(sibling.name);
}

bool replaceFile(const std::string& path, const std::string& content, const Sibling& sibling,
                 std::optional<mode_t> mode)
{
    const std::string target = resolveTarget(path);
    Metadata meta;
    struct stat st;
    const Fd fd = openExisting(target, meta, st);
    if (mode)
        meta.mode = *mode;
    if (fd.get() < 0 || !alreadyHolds(fd.get(), st, content, meta)) {
        replaceExactly(target, content, meta, sibling);
        return true;
    }
    leaveAsItIs(target, content, meta, sibling);
    return false;
}

void keepUnchanged(const std::string& path, const std::string& content, const Sibling& sibling)
{
    const std::string target = resolveTarget(path);
    Metadata meta;
    struct stat st;
    if (openExisting(target, meta, st).get() < 0)
        throw FileError(kOpenAction, target, ENOENT);
    leaveAsItIs(target, content, meta, sibling);
}

AccountFilesLock::AccountFilesLock(const std::string& path)
{
    if (!isAccountFile(path))
        return;
    const auto deadline = std::chrono::steady_clock::now() + kAccountLockWait;
    const auto waitOrGiveUp = [&](const char* holder) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw FileError("OSError", kLockAction, path,
                            std::string("блокировку ") + kAccountLockFile + " держит " + holder + " дольше "
                                + std::to_string(kAccountLockWait.count()) + " с; файл не изменен");
        std::this_thread::sleep_for(kAccountLockPoll);
    };
    // Polled, as the file lock is: a timed wait on a mutex is invisible to the thread sanitizer.
    while (!accountLockMutex.try_lock())
        waitOrGiveUp("другая операция этой программы");
    std::unique_lock<std::recursive_mutex> turn(accountLockMutex, std::adopt_lock);
    if (accountLockDepth == 0) {
        // What lckpwdf(3) takes, without its alarm: that signal may reach another thread and
        // never end the wait here. Opened without blocking: a FIFO or a device there is refused.
        Fd fd(::open(kAccountLockFile, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        const int openError = errno;
        struct stat st;
        const bool regular = fd.get() >= 0 ? ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)
                                           : ::stat(kAccountLockFile, &st) != 0 || S_ISREG(st.st_mode);
        if (!regular)
            throw FileError("OSError", kLockAction, path,
                            std::string(kAccountLockFile) + " не обычный файл; файл не изменен");
        if (fd.get() < 0)
            throw FileError(kLockAction, path, openError);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        while (::fcntl(fd.get(), F_SETLK, &whole) != 0) {
            if (errno != EACCES && errno != EAGAIN && errno != EINTR)
                throw FileError(kLockAction, path, errno);
            waitOrGiveUp("другая программа");
        }
        accountLockFd = fd.release();
    }
    ++accountLockDepth;
    turn.release();
    m_held = true;
}

AccountFilesLock::~AccountFilesLock()
{
    if (!m_held)
        return;
    if (--accountLockDepth == 0) {
        ::close(accountLockFd); // gives the lock back
        accountLockFd = -1;
    }
    accountLockMutex.unlock();
}

void copyFile(const std::string& source, const std::string& target)
{
    const Copy copy = readForCopy(source, false);
    replaceExactly(resolveTarget(target), copy.content, copy.meta, Sibling());
}

// --- Line ends ---------------------------------------------------------------------------------

std::string withLfLineEnds(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            result += text[i];
            continue;
        }
        result += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return result;
}

std::string withLineEndsOf(const std::string& original, const std::string& edited)
{
    const std::vector<Line> before = splitLines(original, true);
    const std::vector<Line> after = splitLines(edited, false);
    const auto endOf = [&](int index) -> std::string_view {
        if (index < 0)
            return "\n";
        if (!before[std::size_t(index)].end.empty())
            return before[std::size_t(index)].end;
        return index > 0 ? before[std::size_t(index) - 1].end : std::string_view("\n");
    };

    std::vector<std::pair<int, int>> kept = commonLines(before, after);
    kept.emplace_back(int(before.size()), int(after.size())); // closes the last run of changes
    std::string result;
    result.reserve(edited.size() + edited.size() / 8);
    int oldLine = 0;
    int newLine = 0;
    for (const auto& pair : kept) {
        // Changed or added lines up to the next kept one take the ends of the lines they
        // replace, then the end of the line before them.
        const int replaced = pair.first - oldLine;
        for (int t = 0; newLine < pair.second; ++t, ++newLine) {
            int from = replaced > 0 ? oldLine + std::min(t, replaced - 1) : oldLine - 1;
            if (from < 0 && !before.empty())
                from = 0;
            const Line& line = after[std::size_t(newLine)];
            result.append(line.body);
            if (!line.end.empty())
                result.append(endOf(from));
        }
        if (pair.second < int(after.size())) {
            const Line& line = after[std::size_t(pair.second)];
            result.append(line.body);
            if (!line.end.empty())
                result.append(endOf(pair.first));
            ++newLine;
        }
        oldLine = pair.first + 1;
    }
    return result;
}

// --- Backups -----------------------------------------------------------------------------------

BackupState backupState(const std::string& path)
{
    const std::string backup = path + backupSuffix;
    struct stat st;
    if (::lstat(backup.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return BackupState::Missing;
        throw FileError(kOpenAction, backup, errno);
    }
    return S_ISREG(st.st_mode) && st.st_nlink == 1 ? BackupState::Valid : BackupState::NotABackup;
}

void makeBackup(const std::string& path)
{
    removeStaleTemporaries(resolveTarget(path));
    removeStaleTemporaries(path + backupSuffix);
    if (backupState(path) == BackupState::Valid)
        return;
    const Copy copy = readForCopy(path, false);
    replaceExactly(path + backupSuffix, copy.content, copy.meta, Sibling());
}

void restoreBackup(const std::string& path)
{
    removeStaleTemporaries(path + backupSuffix);
    const Copy copy = readForCopy(path + backupSuffix, true);
    replaceExactly(path, copy.content, copy.meta, Sibling());
}

} // namespace vexarelease
