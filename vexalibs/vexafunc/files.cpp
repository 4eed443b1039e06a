/*
 * Qt-side wrappers over the vexarelease file functions: paths become native byte names,
 * vexarelease::FileError becomes VexaError, and file bytes are decoded as strict UTF-8 with LF
 * line ends. editTextFile is the core path: it takes the account-files lock, removes stale
 * siblings, reads and decodes the file, runs the transform, puts the original line ends back, and
 * then either keeps the file unchanged or runs the check and replaces it. The line helpers
 * (linesKeepingEnds, withLinesAppended, replaceLiteral) are meant for use inside transforms.
 */
#include "vexafunc/files.h"

#include "vexafunc/errors.h"

#include <QFile>
#include <QTextCodec>

#include <string>

namespace vexafunc {
namespace {

// QFile::encodeName turns the path into the local 8-bit form the vexarelease calls take.
std::string nativeName(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Runs a vexarelease file operation; its failure becomes a VexaError with the same text.
template <class Operation>
auto translated(Operation &&operation) -> decltype(operation())
{
    // Only vexarelease::FileError is translated; any other exception passes through unchanged.
    try {
        return operation();
    } catch (const vexarelease::FileError &error) {
        throw VexaError(QString::fromLocal8Bit(error.withAction().c_str()));
    }
}

QString notText(const QString &path)
{
    return QStringLiteral("файл не является текстом UTF-8: ") + path;
}

} // namespace

QString backupPath(const QString &path)
{
    return path + QLatin1String(vexarelease::backupSuffix);
}

QString systemError(const QString &what, const QString &subject, int error)
{
    const QString text = QString::fromLocal8Bit(vexarelease::systemError(error, nativeName(subject)).c_str());
    return what.isEmpty() ? text : what + QLatin1Char(' ') + text;
}

bool pathExists(const QString &path)
{
    return vexarelease::pathExists(nativeName(path));
}

std::optional<QString> decodeText(const QByteArray &bytes)
{
    // Empty bytes give the empty text, not "nothing", so an empty file counts as valid text.
    if (bytes.isEmpty())
        return QString();
    const std::string text = vexarelease::withLfLineEnds(bytes.toStdString());
    // Looked up once: the lookup takes Qt's own codec lock, which the thread sanitizer cannot see.
    static QTextCodec *const codec = QTextCodec::codecForName("UTF-8");
    // IgnoreHeader keeps a leading byte-order mark as a character; invalidChars counts bad
    // sequences, and remainingChars counts a multibyte sequence cut off at the end, so either one
    // rejects the whole file.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString decoded = codec->toUnicode(text.data(), int(text.size()), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return decoded;
}

// Example: "a\nb" gives ["a\n", "b"], "a\n" gives ["a\n"], and the empty text gives an empty list,
// so joining the result with no separator rebuilds the text exactly.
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

QString withLinesAppended(const QString &text, const QString &lines)
{
    // Example: "x" with "y\n" gives "x\ny\n", and "" with "y\n" gives "y\n"; no break is added to
    // an empty text.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        return text + QLatin1Char('\n') + lines;
    return text + lines;
}

// The result is built piece by piece from the match spans, so the replacement is never scanned for
// backreferences the way QString::replace with a pattern would scan it.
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

QByteArray readRegularFile(const QString &path, Access access, qint64 limit)
{
    return QByteArray::fromStdString(translated(
        [&] { return vexarelease::readRegularFile(nativeName(path), access, std::size_t(limit)); }));
}

QString readTextFile(const QString &path, Access access)
{
    const std::optional<QString> text = decodeText(readRegularFile(path, access));
    if (!text)
        throw VexaError(notText(path));
    return *text;
}

bool editTextFile(const QString &path, const std::function<QString(const QString &)> &transform,
                  const EditOptions &options)
{
    const vexarelease::Sibling sibling{nativeName(options.sibling), options.keepSibling};
    const std::string name = nativeName(path);
    // From the read to the replace: a useradd or groupadd meanwhile waits instead of being lost.
    const vexarelease::AccountFilesLock accounts =
        translated([&] { return vexarelease::AccountFilesLock(name); });
    vexarelease::removeStaleSiblings(name, sibling);
    const std::string original =
        translated([&] { return vexarelease::readRegularFile(name, options.access); });
    const std::optional<QString> text = decodeText(QByteArray::fromStdString(original));
    if (!text)
        throw VexaError(notText(path));
    // withLineEndsOf gives each line of the transform's output the line end of the original, so a
    // transform that only works with LF still yields byte-identical output when it changes
    // nothing.
    const std::string edited =
        vexarelease::withLineEndsOf(original, transform(*text).toUtf8().toStdString());
    // Compared with what was read, not with the file as it is now.
    if (edited == original) {
        // Even when nothing changed, keepUnchanged gets the sibling, so a kept sibling that lacks
        // the content can still be written.
        translated([&] { vexarelease::keepUnchanged(name, original, sibling); });
        return false;
    }
    // The check sees the final bytes, line ends included, decoded as UTF-8; if it throws, the
    // replace below never runs.
    if (options.check)
        options.check(QString::fromStdString(edited));
    return translated([&] { return vexarelease::replaceFile(name, edited, sibling); });
}

bool replaceFile(const QString &path, const QByteArray &content, std::optional<mode_t> mode)
{
    return translated([&] {
        return vexarelease::replaceFile(nativeName(path), content.toStdString(), vexarelease::Sibling(), mode);
    });
}

void copyFilePreserving(const QString &source, const QString &target)
{
    translated([&] { vexarelease::copyFile(nativeName(source), nativeName(target)); });
}

BackupState backupState(const QString &path)
{
    return translated([&] { return vexarelease::backupState(nativeName(path)); });
}

void makeBackup(const QString &path)
{
    translated([&] { vexarelease::makeBackup(nativeName(path)); });
}

void restoreBackup(const QString &path)
{
    translated([&] { vexarelease::restoreBackup(nativeName(path)); });
}

} // namespace vexafunc
