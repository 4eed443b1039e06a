#pragma once
// The update image as the update run uses it: a private copy that only root can reach, so the
// bytes that are hashed are the bytes that are mounted, whoever owns the chosen file or its folder.
#include <QString>

namespace vexafunc {
namespace update {

class ImageCopy {
public:
    // Opens `image` once (a symbolic link at its name is refused), checks with fstat that it is a
    // regular file, and copies at most the size it had then into "image.iso" in a new folder
    // (mode 0700, mkdtemp) in `parent`. `parent` must be a real folder owned by root (or by this
    // process) that no one else can rename entries in: not writable by group or others, or sticky.
    // Before copying, fstatvfs must show room for the whole image. Throws VexaError with a
    // message for the administrator (no room, a short write, a link, not a regular file, ...);
    // nothing is left behind then.
    ImageCopy(const QString &image, const QString &parent);
    // Removes the copy and its folder.
    ~ImageCopy();

    ImageCopy(const ImageCopy &) = delete;
    ImageCopy &operator=(const ImageCopy &) = delete;

    const QString &path() const { return m_path; }
    qint64 size() const { return m_size; }

private:
    void remove() const;

    QString m_folder;
    QString m_path;
    qint64 m_size = 0;
};

} // namespace update
} // namespace vexafunc
