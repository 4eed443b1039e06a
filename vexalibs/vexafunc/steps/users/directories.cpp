// The protected directory tree: root, level folders, user folders, labels and audit flags. The
// tree is built while only root can write into it, and nothing another user put there is taken.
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

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProcessingFunctions {
namespace {

const vexafunc::Action directories_creation_action(
    "ProcessingFunctions::directories_creation",
    QStringLiteral("Создание защищаемых папок по уровням и пользователям с мандатными метками и аудитом"),
    [](const vexafunc::StepCall &call) { directories_creation(call.windowObject, call.frameline, call.values); });

// New root and level folders keep the building mode (root:root) until the tree is complete.
constexpr mode_t kBuildingMode = 01700;
constexpr mode_t kBaseMode = 01770;
constexpr mode_t kUserMode = 0770;

VexaError systemError(const QString &what, const QString &path)
{
    return VexaError(vexafunc::systemError(QStringLiteral("ОШИБКА! ") + what, path, errno));
}

// An opened folder of the tree with the path it was reached by.
class Folder {
public:
    Folder(int fd, const QString &path) : m_fd(fd), m_path(path) {}
    Folder(Folder &&other) noexcept : m_fd(other.m_fd), m_path(other.m_path) { other.m_fd = -1; }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    Folder &operator=(Folder &&) = delete;
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }

    struct stat status() const
    {
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            throw systemError(QStringLiteral("Не удалось прочитать свойства директории"), m_path);
        return info;
    }

private:
    int m_fd;
    QString m_path;
};

QString ownerText(const struct stat &info)
{
    return QStringLiteral("%1:%2, права %3")
        .arg(info.st_uid)
        .arg(info.st_gid)
        .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

// Makes `name` in `parent` (root only) unless it is there, and opens it without following a link.
// `created` tells whether this call made it.
Folder makeOrOpen(const Folder &parent, const QString &name, const QString &path, bool &created)
{
    const QByteArray entry = QFile::encodeName(name);
    created = ::mkdirat(parent.fd(), entry.constData(), 0700) == 0;
    if (!created && errno != EEXIST)
        throw systemError(QStringLiteral("Не удалось создать директорию"), path);
    const int fd = ::openat(parent.fd(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR))
        throw VexaError(QStringLiteral("ОШИБКА! %1 уже существует и не является директорией (ссылка или файл): "
                                       "защищаемая папка не принята")
                            .arg(path));
    if (fd < 0)
        throw systemError(QStringLiteral("Не удалось открыть директорию"), path);
    return Folder(fd, path);
}

// Throws unless the folder's path still leads to the opened folder itself, not through a link
// or to another entry put in its place: the tools below take paths.
void checkUnchanged(const Folder &folder)
{
    const struct stat held = folder.status();
    struct stat byPath {};
    const QByteArray name = QFile::encodeName(QDir::cleanPath(folder.path()));
    if (::lstat(name.constData(), &byPath) != 0 || !S_ISDIR(byPath.st_mode) || byPath.st_dev != held.st_dev ||
        byPath.st_ino != held.st_ino)
        throw VexaError(QStringLiteral("ОШИБКА! Путь %1 больше не ведет к созданной директории (ссылка или "
                                       "подмена): метки и аудит не заданы")
                            .arg(folder.path()));
}

void label(const QString &labelText, const Folder &folder)
{
    checkUnchanged(folder);
    bash(ParseCom::setmac + labelText + vexafunc::shellQuote(folder.path()));
}

void setOwnerAndMode(const Folder &folder, uid_t owner, gid_t group, mode_t mode)
{
    if (::fchmod(folder.fd(), mode) != 0)
        throw systemError(QStringLiteral("Не удалось задать права директории"), folder.path());
    if (::fchown(folder.fd(), owner, group) != 0)
        throw systemError(QStringLiteral("Не удалось задать владельца директории"), folder.path());
}

// The tree folder of that index (0 the root, k + 1 level k); an error when the tree has none.
const Folder &treeFolder(const std::vector<Folder> &base, int index)
{
    if (index < 0 || std::size_t(index) >= base.size())
        throw VexaError(QStringLiteral("ОШИБКА! Нет папки мандатного уровня %1 (наибольший уровень таблицы: %2)")
                            .arg(index - 1)
                            .arg(int(base.size()) - 2));
    return base[std::size_t(index)];
}

// The root or a level folder. A new one gets the building mode and its creation label; an
// existing one is taken only when nobody but root could have written into it: owned by root,
// no write for others, group write only for "users" with the sticky bit.
Folder baseFolder(const Folder &parent, const QString &name, const QString &path, gid_t users)
{
    bool created = false;
    Folder folder = makeOrOpen(parent, name, path, created);
    if (created) {
        setOwnerAndMode(folder, 0, 0, kBuildingMode);
        label(QStringLiteral(" 0:0:0:ccnr "), folder);
        return folder;
    }
    const struct stat info = folder.status();
    const mode_t mode = info.st_mode;
    if (info.st_uid != 0 || (mode & S_IWOTH) || ((mode & S_IWGRP) && (info.st_gid != users || !(mode & S_ISVTX))))
        throw VexaError(QStringLiteral("ОШИБКА! Директория %1 уже существует (владелец %2), но в нее может "
                                       "писать не только root: защищаемая папка не принята")
                            .arg(path, ownerText(info)));
    return folder;
}

// A user's folder in a level folder: made for the user, or taken when it is a directory of that
// user and group root that nobody else may enter.
void userFolder(const Folder &level, const QString &userName)
{
    const QString path = vexafunc::users::joinPath(level.path(), userName);
    const uid_t owner = vexafunc::users::userId(userName);
    bool created = false;
    const Folder folder = makeOrOpen(level, userName, path, created);
    if (created) {
        setOwnerAndMode(folder, owner, 0, kUserMode);
        vexafunc::consoleItems({QStringLiteral("Создана директория: "), path});
        return;
    }
    const struct stat info = folder.status();
    if (info.st_uid != owner || info.st_gid != 0 || (info.st_mode & 07777 & ~kUserMode) != 0)
        throw VexaError(QStringLiteral("ОШИБКА! Директория %1 уже существует (владелец %2), а ожидались "
                                       "владелец %3, группа root и права не шире 0770: папка не принята")
                            .arg(path, ownerText(info))
                            .arg(owner));
    VLOG_ERROR(QStringLiteral("!! Директория ") + path + QStringLiteral(" уже  существует!"));
}

// The table's highest level, 3 when it is out of range.
int topLevel(const UserTableSnapshot &table)
{
    return table.maxLevel() >= 0 && table.maxLevel() <= 3 ? table.maxLevel() : 3;
}

// Everything that can be refused is refused here, before the first change.
void checkInputs(const UserTableSnapshot &table)
{
    vexafunc::users::checkPrivilegedUser();
    const QString &root = table.treeRoot();
    if (!QFileInfo(root).isAbsolute() || root.contains(QLatin1Char('\n')))
        throw VexaError(QStringLiteral("ОШИБКА! Корень защищаемых папок должен быть абсолютным путем: \"%1\"")
                            .arg(root));
    const UserTableSnapshot::LevelNames &names = table.levelNames();
    const int top = topLevel(table);
    for (int level = 0; level <= top; ++level)
        vexafunc::users::checkLevelName(level, names[std::size_t(level)]);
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

void directories_creation(ActionWindow *windowObject, StepStatusLine *frameline, vexafunc::RunValues *values)
{
    vexafunc::vexawrapper(directories_creation_action, frameline, [&] {
        vexafunc::RunValues own;
        vexafunc::RunValues &run = values ? *values : own;
        if (!windowObject)
            throw VexaError(QStringLiteral("ОШИБКА! Не передано окно с таблицей пользователей"));
        const UserTableSnapshot table = windowObject->userTableSnapshot();
        checkInputs(table);

        vexafunc::consoleLine(QStringLiteral("Создание защищаемых директорий..."));
        run.sharedFolders = MainData::DataCollections::init_shared_folders(table.treeRoot(), table.levelNames());
        QStringList &sharedFoldersCashe = *run.sharedFolders;
        const int top = topLevel(table);
        for (int i = top; i < 3 && !sharedFoldersCashe.isEmpty(); ++i)
            sharedFoldersCashe.removeLast();

        const gid_t users = vexafunc::users::groupId(QStringLiteral("users"));
        const QString &rootPath = sharedFoldersCashe.first();
        const QFileInfo rootInfo(QDir::cleanPath(rootPath));
        const QByteArray parentName = QFile::encodeName(rootInfo.path());
        const int parentFd = ::open(parentName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0)
            throw systemError(QStringLiteral("Не удалось создать директорию"), rootPath);
        const Folder parent(parentFd, rootInfo.path());
        // Index 0 the root, k + 1 the folder of level k, as in sharedFolders.
        std::vector<Folder> base;
        base.push_back(baseFolder(parent, rootInfo.fileName(), rootPath, users));
        for (int index = 1; index < sharedFoldersCashe.size(); ++index) {
            const QString &path = sharedFoldersCashe.at(index);
            base.push_back(baseFolder(base.front(), path.section(QLatin1Char('/'), -1), path, users));
        }
        vexafunc::consoleLine(QStringLiteral("Выполнено создание базовых дирекорий!"));

        const MainData::DataBase::UserLevels &existing = system_users_init(run);
        run.userTableRowCount = table.rowCount();
        const int rowCount = table.rowCount();
        for (int row = 0; row < rowCount; ++row) {
            const QString userName = table.text(row, 0);
            bool ok = false;
            int userLevel = table.text(row, 1).toInt(&ok) + 1;
            if (!ok)
                throw VexaError(QStringLiteral("ОШИБКА! Уровень пользователя \"%1\" не является числом").arg(userName));
            if (!existing.contains(userName))
                continue;
            for (; userLevel > 0; --userLevel)
                userFolder(treeFolder(base, userLevel), userName);
        }

        vexafunc::consoleLine(QStringLiteral("Задание мандатных меток и меток аудита для созданных директорий..."));
        label(QStringLiteral(" 3:0:0:ccnr "), base.front());
        for (int level = 1; level <= top; ++level) {
            const Folder &folder = treeFolder(base, level + 1);
            label(QStringLiteral(" -R %1:0:0:ccnr ").arg(level), folder);
            label(QStringLiteral(" -R %1:0:0:0 ").arg(level), folder);
        }
        const QString &audit = ParseCom::audit_file;
        checkUnchanged(base.front());
        bash(QStringLiteral("setfaud -Rs u:1000:") + audit + QStringLiteral(",g:users:") + audit +
             QStringLiteral(",o:") + audit + QStringLiteral(" -- ") + vexafunc::shellQuote(base.front().path()));
        // The tree is complete: the folders still in the building mode are opened to the group.
        for (const Folder &folder : base) {
            const struct stat info = folder.status();
            if (info.st_uid == 0 && info.st_gid == 0 && (info.st_mode & 07777) == kBuildingMode)
                setOwnerAndMode(folder, 0, users, kBaseMode);
        }
        const QString admin = vexafunc::shellQuote(MainData::privilegedUserName);
        bash(QStringLiteral("usermod -a -G users -- ") + admin);
        bash(QStringLiteral("useraud -m ") + admin + QLatin1Char(' ') + ParseCom::audit_adm +
             QStringLiteral(" >> /dev/null"));
        vexafunc::consoleLine(QStringLiteral("Выполнено"));
    });
}

} // namespace ProcessingFunctions
