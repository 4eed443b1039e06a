/*
 * Makes the update image's private copy that ImageCopy stands for. The source is opened once
 * without following a link and checked through that descriptor, then the parent folder is checked.
 * A new mkdtemp folder gets a file made with O_EXCL, and the bytes pass through a 1 MiB buffer.
 * Descriptor closes each descriptor on every way out, and any throw after mkdtemp runs remove()
 * before passing on, so a failed construction leaves neither file nor folder.
 */
#include "vexafunc/steps/update/imagecopy.h"

#include "vexafunc/errors.h"
#include "vexafunc/files.h"

#include <QFile>

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vexafunc {
namespace update {

namespace {

const char kCopyName[] = "image.iso";

// Closes a descriptor on every path out of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    // Skips -1, the value that both a failed open and close() leave, so a descriptor is closed at
    // most once.
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now; false (errno set) when the close reports an error of the writes before it.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

// The needed room rounded up, the free room down, in mebibytes.
[[noreturn]] void noRoom(const QString &parent, qint64 needed, qint64 free)
{
    // Example: 1,500,000 bytes needed gives (1,500,000 + 1,048,575) / 1,048,576 = 2 MB, and
    // 1,000,000 bytes free gives 0, so the message never understates the need.
    const qint64 mebibyte = 1 << 20;
    throw VexaError(QStringLiteral("Недостаточно места для копии образа обновлений в %1:\n"
                                   "нужно %2 МБ, свободно %3 МБ")
                        .arg(parent)
                        .arg((needed + mebibyte - 1) / mebibyte)
                        .arg(free / mebibyte));
}

// Blocks available to an unprivileged user times the fragment size; -1, with errno from fstatvfs,
// when the query fails.
qint64 freeBytes(int fd)
{
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// The parent must not let anyone but root rename or replace what is made in it.
void checkParent(const QString &parent)
{
    struct stat st {};
    // lstat, so a link given as the parent is seen as a link and fails S_ISDIR below.
    if (::lstat(QFile::encodeName(parent).constData(), &st) != 0)
        throw VexaError(systemError(QStringLiteral("Папка для копии образа обновлений недоступна:"), parent, errno));
    const bool owner = st.st_uid == 0 || st.st_uid == ::geteuid();
    // Example: /var/tmp owned by root with mode 01777 is writable by others but sticky, so shared
    // is false; a root-owned folder with mode 0775 is refused.
    const bool shared = (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX);
    if (!S_ISDIR(st.st_mode) || !owner || shared)
        throw VexaError(QStringLiteral("Папка для копии образа обновлений %1 не защищена "
                                       "(не папка, чужая или открыта для записи)")
                            .arg(parent));
}

} // namespace

ImageCopy::ImageCopy(const QString &image, const QString &parent)
{
    // O_NOFOLLOW turns a link at the name into ELOOP; O_NONBLOCK keeps the open from waiting on a
    // FIFO, which the S_ISREG test then refuses.
    const Descriptor source(::open(QFile::encodeName(image).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (source.get() < 0) {
        if (errno == ELOOP)
            throw VexaError(QStringLiteral("Образ обновлений %1 - символическая ссылка: укажите сам файл образа")
                                .arg(image));
        throw VexaError(systemError(QStringLiteral("Образ обновлений не открыт:"), image, errno));
    }
    struct stat st {};
    if (::fstat(source.get(), &st) != 0)
        throw VexaError(systemError(QStringLiteral("Образ обновлений не прочитан:"), image, errno));
    if (!S_ISREG(st.st_mode))
        throw VexaError(QStringLiteral("Образ обновлений %1 не является обычным файлом").arg(image));
    const qint64 size = st.st_size;

    checkParent(parent);
    QByteArray folder = QFile::encodeName(parent);
    if (!folder.endsWith('/'))
        folder += '/';
    folder += "vexa-update.XXXXXX";
    // mkdtemp replaces the six X characters and makes the folder with mode 0700; m_folder is set
    // only once the folder exists, since remove() relies on it.
    if (!::mkdtemp(folder.data()))
        throw VexaError(systemError(QStringLiteral("Папка для копии образа обновлений не создана:"), parent, errno));
    m_folder = QFile::decodeName(folder);
    m_path = m_folder + QLatin1Char('/') + QLatin1String(kCopyName);

    try {
        Descriptor target(::open(QFile::encodeName(m_path).constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (target.get() < 0)
            throw VexaError(systemError(QStringLiteral("Копия образа обновлений не создана:"), m_path, errno));
        const qint64 free = freeBytes(target.get());
        if (free < 0)
            throw VexaError(systemError(QStringLiteral("Свободное место не определено:"), parent, errno));
        // Checked before any byte is written, so a copy that cannot fit fails at once.
        if (free < size)
            noRoom(parent, size, free);

        // Out-of-space and quota errors get the room message with a fresh free figure (0 when it
        // cannot be read); any other errno is reported as a write error.
        const auto writeFailed = [&](int error) {
            if (error == ENOSPC || error == EDQUOT)
                noRoom(parent, size, qMax<qint64>(freeBytes(target.get()), 0));
            throw VexaError(systemError(QStringLiteral("Копия образа обновлений не записана:"), m_path, error));
        };
        std::vector<char> buffer(1 << 20);
        qint64 left = size;
        while (left > 0) {
            const ssize_t got = ::read(source.get(), buffer.data(), size_t(qMin<qint64>(left, qint64(buffer.size()))));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw VexaError(systemError(QStringLiteral("Образ обновлений не прочитан:"), image, errno));
            }
            if (got == 0)
                break; // the file got shorter meanwhile: the copy holds what was read
            // write may take fewer bytes than asked, so the rest is resubmitted; a write of 0
            // bytes counts as ENOSPC so the loop cannot spin.
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(target.get(), buffer.data() + done, size_t(got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    writeFailed(put < 0 ? errno : ENOSPC);
                done += put;
            }
            left -= got;
            m_size += got;
        }
        // Errors of earlier writes can surface only at close, so its result is treated like a
        // write's.
        if (!target.close())
            writeFailed(errno);
    } catch (...) {
        // When the target open failed, m_path does not exist: unlink fails and rmdir still removes
        // the empty folder.
        remove();
        throw;
    }
}

ImageCopy::~ImageCopy()
{
    remove();
}

void ImageCopy::remove() const
{
    ::unlink(QFile::encodeName(m_path).constData());
    ::rmdir(QFile::encodeName(m_folder).constData());
}

} // namespace update
} // namespace vexafunc
