#include "vexafunc/files.h"

#include "vexafunc/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace vexafunc {
namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw VexaError(what + QStringLiteral(" ") + path + QStringLiteral(": ") + systemError(error));
}

// Closes a descriptor on every path out of a scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The file a path stands for: a symbolic link is followed so that the link itself stays.
QString resolveTarget(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(name.constData(), resolved))
            return QFile::decodeName(resolved);
    }
    return path;
}

// Opens `path` with `flags` (new files get mode 0644) and checks that it is a regular file; `st`
// gets its status. Returns the descriptor; throws VexaError. O_NONBLOCK: opening a named pipe
// or a device must not wait (it has no effect on regular files).
int openRegular(const QString &path, int flags, struct stat &st)
{
    const QByteArray name = QFile::encodeName(path);
    Fd fd(::open(name.constData(), flags | O_CLOEXEC | O_NONBLOCK, 0644));
    if (fd.get() < 0)
        fail(QStringLiteral("не удалось открыть файл"), path, errno);
    if (::fstat(fd.get(), &st) != 0)
        fail(QStringLiteral("не удалось открыть файл"), path, errno);
    if (!S_ISREG(st.st_mode))
        throw VexaError(QStringLiteral("не является обычным файлом: ") + path);
    return fd.release();
}

void writeAll(int fd, const QByteArray &content, const QString &path)
{
    const char *data = content.constData();
    std::size_t left = std::size_t(content.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("не удалось записать файл"), path, errno);
        }
        data += written;
        left -= std::size_t(written);
    }
}

QByteArray readAll(int fd, const QString &path)
{
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("не удалось прочитать файл"), path, errno);
        }
        if (got == 0)
            return content;
        content.append(buffer, int(got));
    }
}

// Copies the extended attributes (MAC labels, ACLs, ...) of `source` onto the open file `fd`.
// A file system without extended attributes is no error.
void copyAttributes(const QByteArray &source, int fd, const QString &path)
{
    ssize_t size = ::listxattr(source.constData(), nullptr, 0);
    if (size < 0) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP)
            return;
        fail(QStringLiteral("не удалось прочитать расширенные атрибуты файла"),
             QFile::decodeName(source), errno);
    }
    if (size == 0)
        return;
    std::vector<char> names(std::size_t(size) + 1);
    size = ::listxattr(source.constData(), names.data(), names.size());
    if (size < 0)
        fail(QStringLiteral("не удалось прочитать расширенные атрибуты файла"),
             QFile::decodeName(source), errno);
    for (const char *name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        const ssize_t length = ::getxattr(source.constData(), name, nullptr, 0);
        if (length < 0)
            continue; // gone meanwhile or not readable: nothing to copy
        std::vector<char> value(std::size_t(length) + 1);
        const ssize_t got = ::getxattr(source.constData(), name, value.data(), value.size());
        if (got < 0)
            continue;
        if (::fsetxattr(fd, name, value.data(), std::size_t(got), 0) != 0) {
            const int error = errno;
            if (error != ENOTSUP && error != EOPNOTSUPP)
                fail(QStringLiteral("не удалось перенести расширенный атрибут %1 на файл")
                         .arg(QString::fromUtf8(name)),
                     path, error);
        }
    }
}

struct Metadata {
    bool keepOwner = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0644;
    bool keepTimes = false;
    struct timespec times[2] = {};
    QByteArray attributesFrom; // path whose extended attributes the new file gets; empty: none
};

// Writes `content` to a sibling of `target` with the given metadata, flushes it and renames it
// over `target`. The sibling is removed when anything fails.
void writeThroughSibling(const QString &target, const QByteArray &content, const QString &sibling,
                         const Metadata &meta)
{
    const QByteArray targetName = QFile::encodeName(target);
    struct stat st;
    if (::stat(targetName.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        fail(QStringLiteral("не удалось заменить файл"), target, EISDIR);

    QByteArray siblingName;
    Fd fd;
    if (!sibling.isEmpty()) {
        siblingName = QFile::encodeName(sibling);
        fd.reset(::open(siblingName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        0600));
    } else {
        siblingName = targetName + ".VeXAtmp.XXXXXX";
        fd.reset(::mkostemp(siblingName.data(), O_CLOEXEC));
    }
    const QString siblingPath = QFile::decodeName(siblingName);
    if (fd.get() < 0)
        fail(QStringLiteral("не удалось создать файл"), siblingPath, errno);

    try {
        writeAll(fd.get(), content, siblingPath);
        if (meta.keepOwner && ::fchown(fd.get(), meta.uid, meta.gid) != 0)
            fail(QStringLiteral("не удалось сменить владельца файла"), siblingPath, errno);
        if (::fchmod(fd.get(), meta.mode & 07777) != 0)
            fail(QStringLiteral("не удалось сменить права файла"), siblingPath, errno);
        if (!meta.attributesFrom.isEmpty())
            copyAttributes(meta.attributesFrom, fd.get(), siblingPath);
        if (meta.keepTimes && ::futimens(fd.get(), meta.times) != 0)
            fail(QStringLiteral("не удалось установить время файла"), siblingPath, errno);
        if (::fsync(fd.get()) != 0)
            fail(QStringLiteral("не удалось записать файл"), siblingPath, errno);
        if (::close(fd.release()) != 0)
            fail(QStringLiteral("не удалось записать файл"), siblingPath, errno);
        if (::rename(siblingName.constData(), targetName.constData()) != 0)
            fail(QStringLiteral("не удалось заменить файл"), target, errno);
    } catch (...) {
        fd.reset();
        ::unlink(siblingName.constData());
        throw;
    }

    // Make the rename itself durable; a failure here loses nothing already written.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace

std::optional<QString> decodeText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    // Looked up once: the lookup takes Qt's own codec lock, which the thread sanitizer cannot see.
    static QTextCodec *const codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

QStringList linesKeepingEnds(const QString &text)
{
    QStringList lines;
    int start = 0;
    while (start < text.size()) {
        const int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            lines << text.mid(start);
            break;
        }
        lines << text.mid(start, end - start + 1);
        start = end + 1;
    }
    return lines;
}

QString replaceLiteral(const QString &text, const QRegularExpression &pattern,
                       const QString &replacement)
{
    QString result;
    int done = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.midRef(done, match.capturedStart() - done);
        result += replacement;
        done = match.capturedEnd();
    }
    result += text.midRef(done);
    return result;
}

QString readTextFile(const QString &path)
{
    struct stat st;
    Fd fd(openRegular(path, O_RDONLY, st));
    const std::optional<QString> text = decodeText(readAll(fd.get(), path));
    if (!text)
        throw VexaError(QStringLiteral("файл не является текстом UTF-8: ") + path);
    return *text;
}

void replaceFile(const QString &path, const QByteArray &content, const QString &sibling,
                 std::optional<mode_t> mode)
{
    const QString target = resolveTarget(path);
    const QByteArray targetName = QFile::encodeName(target);
    Metadata meta;
    struct stat st;
    if (::stat(targetName.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw VexaError(QStringLiteral("не является обычным файлом: ") + target);
        meta.keepOwner = true;
        meta.uid = st.st_uid;
        meta.gid = st.st_gid;
        meta.mode = st.st_mode;
        meta.attributesFrom = targetName;
    } else if (errno != ENOENT) {
        fail(QStringLiteral("не удалось открыть файл"), target, errno);
    }
    if (mode)
        meta.mode = *mode;
    writeThroughSibling(target, content, sibling, meta);
}

void copyFilePreserving(const QString &source, const QString &target)
{
    struct stat st;
    Fd fd(openRegular(source, O_RDONLY, st));
    const QByteArray content = readAll(fd.get(), source);

    Metadata meta;
    meta.keepOwner = true;
    meta.uid = st.st_uid;
    meta.gid = st.st_gid;
    meta.mode = st.st_mode;
    meta.keepTimes = true;
    meta.times[0] = st.st_atim;
    meta.times[1] = st.st_mtim;
    meta.attributesFrom = QFile::encodeName(source);
    writeThroughSibling(resolveTarget(target), content, QString(), meta);
}

void appendToFile(const QString &path, const QString &text)
{
    struct stat st;
    Fd fd(openRegular(path, O_RDWR | O_APPEND | O_CREAT, st));
    QByteArray content = text.toUtf8();
    if (st.st_size > 0) {
        char last = '\n';
        if (::pread(fd.get(), &last, 1, st.st_size - 1) != 1)
            fail(QStringLiteral("не удалось прочитать файл"), path, errno);
        if (last != '\n')
            content.prepend('\n');
    }
    writeAll(fd.get(), content, path);
    if (::fsync(fd.get()) != 0)
        fail(QStringLiteral("не удалось записать файл"), path, errno);
}

} // namespace vexafunc
