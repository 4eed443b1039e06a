// Rollback of the configuration files from their one-time backups.
#include "vexafunc/accessory.h"

#include "vexafunc/console.h"
#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <QFileInfo>

namespace {
const vexafunc::Action rollbacking_action(
    "AccessoryFunctions::Rollbacking",
    QStringLiteral("Откат конфигурационных файлов из резервных копий (%1)")
        .arg(QLatin1String(vexarelease::backupSuffix)));

// Restoring it would leave users that exist now without their groups (and /etc/gshadow keeps
// them), so its backup is kept but never copied back.
const QString kNeverRestored = QStringLiteral("/etc/group");

// A link or anything but a lone regular file at the backup's name is no backup: copying it
// would put another file's content (/etc/shadow, say) in place of the configuration.
void rollbacking(const QString &path)
{
    switch (vexafunc::backupState(path)) {
    case vexafunc::BackupState::Missing:
        return;
    case vexafunc::BackupState::NotABackup:
        VLOG_INFO(QStringLiteral("ВНИМАНИЕ! ") + vexafunc::backupPath(path) +
                  QStringLiteral(" не является резервной копией (ссылка или не обычный файл): ") + path +
                  QStringLiteral(" не восстановлен"));
        return;
    case vexafunc::BackupState::Valid: {
        // Written through, a link would get the backup into the file it points to; the path
        // itself is what gets its content back, and that file stays as it is.
        const QFileInfo info(path);
        const QString linkTarget = info.isSymLink() ? info.symLinkTarget() : QString();
        vexafunc::restoreBackup(path);
        if (!linkTarget.isEmpty())
            VLOG_INFO(QStringLiteral("ВНИМАНИЕ! %1 был ссылкой на %2: ссылка заменена файлом из "
                                     "резервной копии, %2 не изменен")
                          .arg(path, linkTarget));
        return;
    }
    }
}
} // namespace

namespace AccessoryFunctions {

QStringList rollbackFixedFiles()
{
    return {
        QStringLiteral("/etc/parsec/swap_wiper.conf"),
        QStringLiteral("/etc/fstab"),
        QStringLiteral("/etc/digsig/digsig_initramfs.conf"),
        QStringLiteral("/etc/afick.conf"),
        QStringLiteral("/etc/pam.d/common-password"),
        QStringLiteral("/etc/pam.d/common-auth"),
        QStringLiteral("/etc/login.defs"),
        QStringLiteral("/etc/cups/printers.conf"),
        QStringLiteral("/etc/cups/cupsd.conf"),
        QStringLiteral("/etc/default/grub"),
        QStringLiteral("/etc/security/limits.conf"),
        QStringLiteral("/etc/sysctl.conf"),
        QStringLiteral("/etc/rc.local"),
        QStringLiteral("/etc/security/access.conf"),
        QStringLiteral("/etc/pam.d/login"),
        QStringLiteral("/etc/apache2/sites-available/default"),
        QStringLiteral("/etc/php5/cli/php.ini"),
        QStringLiteral("/etc/php5/apache2/php.ini"),
        QStringLiteral("/etc/parsec/privsock.conf"),
        QStringLiteral("/etc/default/cups"),
    };
}

std::optional<int> Rollbacking(ActionWindow *windowObject)
{
    return vexafunc::vexawrapper(rollbacking_action, nullptr, [&]() -> std::optional<int> {
        vexafunc::consoleLine(QStringLiteral("Запуск отката настроек..."));
        try {
            // A copy: the list must not change under the loop.
            const QStringList registered = MainData::DataCollections::bkup_files_collection;
            for (const QString &path : registered)
                if (path != kNeverRestored)
                    rollbacking(path);
            for (const QString &path : rollbackFixedFiles())
                rollbacking(path);
            VLOG_INFO("Откат настроек выполнен успешно");
            if (!windowObject)
                throw VexaError("нет окна для сообщения об откате");
            windowObject->StartWindow_Rollbacking(true);
            vexafunc::consoleLine(QStringLiteral("Откат настроек выполнен успешно"));
            return std::nullopt;
        } catch (...) {
            vexarelease::rethrowForcedUnwind();
            VLOG_ERROR(QStringLiteral("Ошибка! Откат настроек не отработан: \n") +
                       vexafunc::detail::currentErrorMessage());
            if (windowObject)
                windowObject->StartWindow_Rollbacking(false);
            return 1;
        }
    });
}

} // namespace AccessoryFunctions
