// Configuration-file editing scope and one-time backups.
#include "vexafunc/accessory.h"

#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexarelease/vexalog.h"

#include <QFileInfo>

namespace {
// Built at load time, this registers itself in the library under a name listed in the member
// table, which fixes its order.
const vexafunc::Action backuping_files_action(
    "AccessoryFunctions::Backuping_files",
    QStringLiteral("Создание однократных резервных копий файлов (%1)")
        .arg(QLatin1String(vexarelease::backupSuffix)));
} // namespace

namespace AccessoryFunctions {

// The backup path is fixed at construction; `lines` decides whether the block works on a list of
// lines or on the whole text.
ConfigProcessing::ConfigProcessing(const QString &sourcefile, bool lines)
    : lines(lines), sourcefile(sourcefile), backupfile(vexafunc::backupPath(sourcefile))
{
}

void ConfigProcessing::run(const std::function<void(ConfigProcessing &)> &block)
{
    // A missing path or a non-regular one, such as a folder, is refused before any backup is made
    // or registered.
    if (!QFileInfo(sourcefile).isFile()) {
        const QString message = QStringLiteral("ERRROR occured when open file") + sourcefile +
                                QStringLiteral(" with ChangeConfigFile: file doesnt exist");
        VLOG_ERROR(message);
        throw VexaError(message);
    }
    // The backup is made before the edit, and the path is registered only once, so a repeated run
    // adds no duplicate.
    vexafunc::makeBackup(sourcefile);
    QStringList &registered = MainData::DataCollections::bkup_files_collection;
    if (!registered.contains(sourcefile))
        registered << sourcefile;

    // Read access replaces the default ReadWrite, so the open does not require a writable file.
    vexafunc::EditOptions options;
    options.access = vexafunc::Access::Read;
    vexafunc::editTextFile(
        sourcefile,
        [&](const QString &content) {
            // Before the block runs, the fields are set from the text just read and the old
            // results are cleared, so a result from an earlier run is never written.
            if (lines) {
                sourcelines = vexafunc::linesKeepingEnds(content);
                finallines.clear();
            } else {
                sourcetext = content;
                finaltext.reset();
            }
            block(*this);
            // If the block leaves the result empty, the source is returned unchanged and
            // editTextFile writes nothing, so this path can never empty a file.
            if (lines)
                return (finallines.isEmpty() ? sourcelines : finallines).join(QString());
            return (finaltext && !finaltext->isEmpty()) ? *finaltext : sourcetext;
        },
        options);
}

void Backuping_files(const QStringList &paths)
{
    vexafunc::vexawrapper(backuping_files_action, nullptr, [&] {
        for (const QString &path : paths) {
            // Paths that do not exist are skipped; makeBackup leaves an existing backup in place.
            if (vexafunc::pathExists(path))
                vexafunc::makeBackup(path);
        }
    });
}

} // namespace AccessoryFunctions
