// Configuration-file editing scope and one-time backups.
#include "vexafunc/accessory.h"

#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexarelease/vexalog.h"

#include <QFileInfo>

namespace {
const vexafunc::Action backuping_files_action(
    "AccessoryFunctions::Backuping_files",
    QStringLiteral("Создание однократных резервных копий файлов (.VeXAbackup)"));

const QString kBackupSuffix = QStringLiteral(".VeXAbackup");
} // namespace

namespace AccessoryFunctions {

ConfigProcessing::ConfigProcessing(const QString &sourcefile, bool lines)
    : lines(lines), sourcefile(sourcefile), backupfile(sourcefile + kBackupSuffix)
{
}

void ConfigProcessing::run(const std::function<void(ConfigProcessing &)> &block)
{
    if (!QFileInfo(sourcefile).isFile()) {
        const QString message = QStringLiteral("ERRROR occured when open file") + sourcefile +
                                QStringLiteral(" with ChangeConfigFile: file doesnt exist");
        VLOG_ERROR(message);
        throw VexaError(message);
    }
    if (!QFileInfo(backupfile).isFile())
        vexafunc::copyFilePreserving(sourcefile, backupfile);
    QStringList &registered = MainData::DataCollections::bkup_files_collection;
    if (!registered.contains(sourcefile))
        registered << sourcefile;

    const QString content = vexafunc::readTextFile(sourcefile);
    if (lines) {
        sourcelines = vexafunc::linesKeepingEnds(content);
        finallines.clear();
    } else {
        sourcetext = content;
        finaltext.reset();
    }

    block(*this);

    QString result;
    if (lines)
        result = (finallines.isEmpty() ? sourcelines : finallines).join(QString());
    else
        result = (finaltext && !finaltext->isEmpty()) ? *finaltext : sourcetext;
    vexafunc::replaceFile(sourcefile, result.toUtf8());
}

void Backuping_files(const QStringList &paths)
{
    vexafunc::vexawrapper(backuping_files_action, nullptr, [&] {
        for (const QString &path : paths) {
            const QString backup = path + kBackupSuffix;
            if (QFileInfo::exists(path) && !QFileInfo::exists(backup))
                vexafunc::copyFilePreserving(path, backup);
        }
    });
}

} // namespace AccessoryFunctions
