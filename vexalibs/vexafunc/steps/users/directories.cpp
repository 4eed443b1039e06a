// The protected directory tree: root, level folders, user folders, labels and audit flags.
#include "vexafunc/steps/users/users.h"

#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexafunc/runner.h"
#include "vexafunc/steps/users/userchecks.h"

#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace ProcessingFunctions {
namespace {

const vexafunc::Action directories_creation_action(
    "ProcessingFunctions::directories_creation",
    QStringLiteral("Создание защищаемых папок по уровням и пользователям с мандатными метками и аудитом"),
    [](const vexafunc::StepCall &call) { directories_creation(call.windowObject, call.frameline); });

VexaError systemError(const QString &what, const QString &path)
{
    return VexaError(vexafunc::systemError(QStringLiteral("ОШИБКА! ") + what, path, errno));
}

// One new folder (its parent must exist) with its mode and owner.
void makeFolder(const QString &path, mode_t mode, uid_t owner, gid_t group)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0)
        throw systemError(QStringLiteral("Не удалось создать директорию"), path);
    if (::chmod(name.constData(), mode) != 0)
        throw systemError(QStringLiteral("Не удалось задать права директории"), path);
    if (::chown(name.constData(), owner, group) != 0)
        throw systemError(QStringLiteral("Не удалось задать владельца директории"), path);
}

// The tree folder of that index (0 the root, k + 1 level k); an error when the tree has none.
QString sharedFolder(int index)
{
    const QStringList &folders = MainData::DataCollections::sharedFolders;
    if (index < 0 || index >= folders.size())
        throw VexaError(QStringLiteral("ОШИБКА! Нет папки мандатного уровня %1 (наибольший уровень таблицы: %2)")
                            .arg(index - 1)
                            .arg(MainData::settedMaxMacLvl));
    return folders.at(index);
}

void label(const QString &labelText, const QString &path)
{
    bash(ParseCom::setmac + labelText + QStringLiteral("-- ") + vexafunc::shellQuote(path));
}

// Everything that can be refused is refused here, before the first change.
void checkInputs(const UserTableSnapshot &table)
{
    vexafunc::users::checkPrivilegedUser();
    const QString &root = MainData::secretDocsPath;
    if (!QFileInfo(root).isAbsolute() || root.contains(QLatin1Char('\n')))
        throw VexaError(QStringLiteral("ОШИБКА! Корень защищаемых папок должен быть абсолютным путем: \"%1\"")
                            .arg(root));
    const QString names[] = {MainData::Parsec::macLvlZeroName, MainData::Parsec::macLvlOneName,
                             MainData::Parsec::macLvlTwoName, MainData::Parsec::macLvlThreeName};
    const int top = MainData::settedMaxMacLvl >= 0 && MainData::settedMaxMacLvl <= 3 ? MainData::settedMaxMacLvl : 3;
    for (int level = 0; level <= top; ++level)
        vexafunc::users::checkLevelName(level, names[level]);
    vexafunc::users::checkTable(table);
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.text(row, 1).toInt() > top)
            throw VexaError(QStringLiteral("ОШИБКА! Уровень пользователя \"%1\" (%2) выше наибольшего уровня "
                                           "таблицы (%3)")
                                .arg(table.text(row, 0), table.text(row, 1))
                                .arg(top));
    }
}

} // namespace

void directories_creation(ActionWindow *windowObject, StepStatusLine *frameline)
{
    vexafunc::vexawrapper(directories_creation_action, frameline, [&] {
        if (!windowObject)
            throw VexaError(QStringLiteral("ОШИБКА! Не передано окно с таблицей пользователей"));
        const UserTableSnapshot table = windowObject->userTableSnapshot();
        checkInputs(table);

        vexafunc::consoleLine(QStringLiteral("Создание защищаемых директорий..."));
        MainData::DataCollections::init_shared_folders();
        QStringList &sharedFoldersCashe = MainData::DataCollections::sharedFolders;
        const int removed = MainData::settedMaxMacLvl == 2   ? 1
                            : MainData::settedMaxMacLvl == 1 ? 2
                            : MainData::settedMaxMacLvl == 0 ? 3
                                                             : 0;
        for (int i = 0; i < removed && !sharedFoldersCashe.isEmpty(); ++i)
            sharedFoldersCashe.removeLast();

        for (const QString &folder : QStringList(sharedFoldersCashe)) {
            if (QFileInfo(folder).isDir())
                continue;
            makeFolder(folder, 01770, 0, vexafunc::users::groupId(QStringLiteral("users")));
            label(QStringLiteral(" 0:0:0:ccnr "), folder);
        }
        vexafunc::consoleLine(QStringLiteral("Выполнено создание базовых дирекорий!"));

        system_users_init();
        PARAMS::userTableRowCount = table.rowCount();
        const int rowCount = PARAMS::userTableRowCount;
        for (int row = 0; row < rowCount; ++row) {
            const QString userName = table.text(row, 0);
            bool ok = false;
            int userLevel = table.text(row, 1).toInt(&ok) + 1;
            if (!ok)
                throw VexaError(QStringLiteral("ОШИБКА! Уровень пользователя \"%1\" не является числом").arg(userName));
            if (!MainData::DataBase::currentUsers.contains(userName))
                continue;
            while (userLevel > 0) {
                const QString userFolderPath = vexafunc::users::joinPath(sharedFolder(userLevel), userName);
                if (QFileInfo(userFolderPath).isDir()) {
                    VLOG_ERROR(QStringLiteral("!! Директория ") + userFolderPath + QStringLiteral(" уже  существует!"));
                } else {
                    const uid_t owner = vexafunc::users::userId(userName);
                    makeFolder(userFolderPath, 0770, owner, 0);
                    vexafunc::consoleItems({QStringLiteral("Создана директория: "), userFolderPath});
                }
                --userLevel;
            }
        }

        vexafunc::consoleLine(QStringLiteral("Задание мандатных меток и меток аудита для созданных директорий..."));
        label(QStringLiteral(" 3:0:0:ccnr "), sharedFolder(0));
        for (int level = 1; level <= 3; ++level) {
            if (MainData::settedMaxMacLvl < level)
                break;
            const QString folder = sharedFolder(level + 1);
            label(QStringLiteral(" -R %1:0:0:ccnr ").arg(level), folder);
            label(QStringLiteral(" -R %1:0:0:0 ").arg(level), folder);
        }
        const QString &audit = ParseCom::audit_file;
        bash(QStringLiteral("setfaud -Rs u:1000:") + audit + QStringLiteral(",g:users:") + audit +
             QStringLiteral(",o:") + audit + QStringLiteral(" -- ") + vexafunc::shellQuote(sharedFolder(0)));
        const QString admin = vexafunc::shellQuote(MainData::privilegedUserName);
        bash(QStringLiteral("usermod -a -G users -- ") + admin);
        bash(QStringLiteral("useraud -m ") + admin + QLatin1Char(' ') + ParseCom::audit_adm +
             QStringLiteral(" >> /dev/null"));
        vexafunc::consoleLine(QStringLiteral("Выполнено"));
    });
}

} // namespace ProcessingFunctions
