// OS users and their maximal levels, user creation, the default-password setting and the checks
// shared with the directory tree.
#include "vexafunc/steps/users/users.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/steps/utility/levelnames.h"
#include "vexafunc/library.h"
#include "vexafunc/runner.h"
#include "vexafunc/steps/users/userchecks.h"
#include "vexafunc/wholetext.h"

#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProcessingFunctions {
namespace {

// Only names and describes the reading step for vexawrapper in rebuildUsers; unlike the creation
// action it is given no callable.
const vexafunc::Action system_users_init_action(
    "ProcessingFunctions::system_users_init",
    QStringLiteral("Чтение учетных записей ОС и их максимальных мандатных уровней"));

// Its callable runs users_creation with ALD_status false, so the table is checked and accounts are
// created.
const vexafunc::Action users_creation_action(
    "ProcessingFunctions::users_creation",
    QStringLiteral("Создание пользователей ОС из таблицы стартового окна с их мандатными уровнями"),
    [](const vexafunc::StepCall &call) { users_creation(call.windowObject, false, call.frameline, call.values); });

// Maximal level of one account from the release's level tool; nothing when it cannot be read.
std::optional<int> User_level_mining(const QString &Username)
{
    // Assigned only after a numeric capture, so a throw anywhere in the body, including the
    // checkOperand refusal, leaves the result empty.
    std::optional<int> level;
    AccessoryFunctions::trying(QStringLiteral("Инициализация текущих пользователей"), false, [&] {
        vexafunc::RunOptions options;
        options.captureErrors = false;
        vexafunc::users::checkOperand(Username, ParseCom::usermac);
        const vexafunc::RunResult result = vexafunc::run(ParseCom::usermac, {Username}, options);
        // The second pattern is tried only when the first finds nothing; group 1 of whichever
        // matched holds the level.
        QRegularExpressionMatch match =
            QRegularExpression(ParseCom::regex_get_usermac).match(result.output);
        if (!match.hasMatch())
            match = QRegularExpression(ParseCom::regex_get_usermac_updated_15).match(result.output);
        if (match.hasMatch()) {
            bool ok = false;
            const int value = match.captured(1).toInt(&ok);
            if (!ok)
                throw VexaError(QStringLiteral("уровень \"%1\" не является числом").arg(match.captured(1)));
            level = value;
            return;
        }
        // Neither pattern matched: the output is printed to the console and the level stays empty.
        vexafunc::consoleLine(QStringLiteral("User lvl mining fault"));
        vexafunc::consoleItems({QStringLiteral("Usermac = "), QString()});
        vexafunc::consoleItems({QStringLiteral("output = "), result.output});
    });
    return level;
}

void createAccount(const QString &name)
{
    // The quoted name follows "--", so useradd takes it as the account operand and not as an
    // option.
    const QString quoted = vexafunc::shellQuote(name);
    try {
        bash(QStringLiteral("useradd -m -G video,users,plugdev,dialout,cdrom,audio,lpmac --shell /bin/bash -- ") +
             quoted);
    } catch (const std::exception &) {
        // Any failure of the first useradd leads to this retry without lpmac; a throw from the
        // retry propagates, and the log line is written only when the retry succeeded.
        bash(QStringLiteral("useradd -m -G video,users,plugdev,dialout,cdrom,audio --shell /bin/bash -- ") +
             quoted);
        VLOG_ERROR(QStringLiteral(
            "Пользователи созданы без добавления в группу lpmac, так как её создание не отработано!"));
    }
}

// chpasswd reads "name:password" on its standard input; its outcome is only reported. The
// runner masks the password in whatever chpasswd repeats of its input.
void setPassword(const QString &name, const QString &password)
{
    vexafunc::RunOptions options;
    // One line of the form name:password, terminated by a newline, as chpasswd expects.
    options.input = (name + QLatin1Char(':') + password + QLatin1Char('\n')).toUtf8();
    options.secret = password;
    // A non-zero exit does not throw; the outcome is only logged or printed below.
    options.checkExitStatus = false;
    vexafunc::RunResult result;
    try {
        result = vexafunc::run(QStringLiteral("chpasswd"), {}, options);
    } catch (const std::exception &error) {
        // A failure to start or run chpasswd is folded into errors, so it is reported the same way
        // as its stderr.
        result.errors = vexafunc::errorMessage(error);
    }
    if (!result.output.isEmpty())
        VLOG_INFO(QStringLiteral("bash: chpasswd executed with current output: ") + result.output);
    // stderr that contains this phrase is not printed; any other stderr goes to the console.
    if (!result.errors.isEmpty() && !result.errors.contains(QStringLiteral("НЕУДАЧНЫЙ ПАРОЛЬ")))
        vexafunc::consoleItems({QStringLiteral("chpaswd stderr:+"), result.errors, QStringLiteral("+")});
}

void setLevel(const QString &name, const QString &level)
{
    // For level "2" the tail is " :2 ", then the quoted name, then " >> /dev/null"; the same tail
    // is used with either key.
    const QString tail = QStringLiteral(" :") + level + QLatin1Char(' ') + vexafunc::shellQuote(name) +
                         QStringLiteral(" >> /dev/null");
    try {
        bash(ParseCom::usermac + QLatin1Char(' ') + ParseCom::usermac_key + tail);
    } catch (const std::exception &) {
        // The second key variant is tried only when the first command throws.
        bash(ParseCom::usermac + QLatin1Char(' ') + ParseCom::usermac_key_updated_15 + tail);
    }
}

} // namespace

namespace {

// system_users_init on `users`.
const MainData::DataBase::UserLevels &rebuildUsers(MainData::DataBase::UserLevels &users)
{
    // The body runs under the reading action; the map is refilled in place, so references to it
    // stay valid.
    vexafunc::vexawrapper(system_users_init_action, nullptr, [&users] {
        AccessoryFunctions::trying(QStringLiteral("Инициализация текущих пользователей passwd"), false, [&users] {
            const QString path = QStringLiteral("/etc/passwd");
            const QByteArray passwd = vexafunc::readRegularFile(path, vexafunc::Access::ReadWrite);
            // Cleared only after the file has been read, so a read failure leaves the previous
            // map; a decode failure further on leaves the rows added up to that point.
            users = MainData::DataBase::UserLevels();
            // Each line is decoded on its own: a line that is not text ends the walk there.
            const QList<QByteArray> lines = passwd.split('\n');
            // A trailing newline yields a final empty element; its id field is empty and it is
            // skipped.
            for (int number = 0; number < lines.size(); ++number) {
                const std::optional<QString> line = vexafunc::decodeText(lines.at(number));
                if (!line)
                    throw VexaError(
                        QStringLiteral("файл не является текстом UTF-8: %1, строка %2").arg(path).arg(number + 1));
                // Field 2 is the user id; only ids 1001 to 2999 are kept, so root, system accounts
                // and id 1000 are left out.
                if (!vexafunc::users::isTableAccountId(line->section(QLatin1Char(':'), 2, 2)))
                    continue;
                const QString name = line->section(QLatin1Char(':'), 0, 0);
                // An account whose level could not be read is still listed, with an empty level,
                // so users_creation treats it as existing.
                users[name] = {User_level_mining(name)};
            }
        });
    });
    // A reference to the caller's map, valid as long as that map lives.
    return users;
}

} // namespace

const MainData::DataBase::UserLevels &system_users_init(vexafunc::RunValues &values)
{
    // Marked as read before the rebuild, and the mark stays even when the rebuild fails.
    values.usersRead = true;
    return rebuildUsers(values.currentUsers);
}

const MainData::DataBase::UserLevels &system_users_init()
{
    // Rebuilds the shared MainData map instead of a run's own values.
    return rebuildUsers(MainData::DataBase::currentUsers);
}

void users_creation(ActionWindow *windowObject, bool ALD_status, StepStatusLine *frameline,
                    vexafunc::RunValues *values)
{
    vexafunc::vexawrapper(users_creation_action, frameline, [&] {
        vexafunc::RunValues own;
        // Without caller values, a local set is filled and then dropped when the body ends.
        vexafunc::RunValues &run = values ? *values : own;
        if (!windowObject)
            throw VexaError(QStringLiteral("ОШИБКА! Не передано окно с таблицей пользователей"));
        const UserTableSnapshot table = windowObject->userTableSnapshot();
        // checkTable throws at the first bad row, before any group or account is touched; with
        // ALD_status true nothing is checked.
        if (!ALD_status)
            vexafunc::users::checkTable(table);

        QString groups;
        AccessoryFunctions::ConfigProcessing group(QStringLiteral("/etc/group"));
        group.run([&](AccessoryFunctions::ConfigProcessing &scope) { groups = scope.sourcetext; });
        // The group is created before any account, because createAccount first asks useradd for
        // lpmac.
        if (!groups.contains(QStringLiteral("lpmac"))) {
            bash(QStringLiteral("groupadd lpmac"));
            VLOG_INFO(QStringLiteral("Группа 'lpmac' успешно создана"));
        }

        // existing refers into run.currentUsers and is the state before this run's changes.
        const MainData::DataBase::UserLevels &existing = system_users_init(run);

        // Recorded before any account work, so it is set even if creation fails later.
        run.userTableRowCount = table.rowCount();
        const int rowCount = table.rowCount();
        if (ALD_status) {
            for (int row = 0; row < rowCount; ++row) {
                table.text(row, 0);
                table.text(row, 1);
            }
        } else {
            // Read at most once per call, and only when a new account is needed; if it throws, the
            // rows before have already had their levels set.
            std::optional<QString> password;
            for (int row = 0; row < rowCount; ++row) {
                const QString name = table.text(row, 0);
                const QString level = table.text(row, 1);
                // Accounts already present keep their password and audit settings; only their
                // level is set below.
                if (!existing.contains(name)) {
                    if (!password)
                        password = vexafunc::defaultPassword();
                    createAccount(name);
                    setPassword(name, *password);
                    // Auditing is skipped only when the flag is set and the release is 1.6.
                    if (!(PARAMS::skip_user_audit_16 && OSRelease::release == 1.6))
                        bash(QStringLiteral("useraud -m ") + vexafunc::shellQuote(name) + QLatin1Char(' ') +
                             ParseCom::audit_usr + QStringLiteral(" >> /dev/null"));
                }
                // Runs for every row, new or existing, so a table re-run updates levels.
                setLevel(name, level);
            }
            vexafunc::consoleLine(QStringLiteral("Создание пользователей: выполнено!"));
        }

        // Re-read so that run.currentUsers shows the created accounts and their new levels.
        system_users_init(run);
    });
}

} // namespace ProcessingFunctions

namespace vexafunc {
namespace {
// Written into the setting when it is missing; read from the setting afterwards.
const char kBuiltinPassword[] = "40917362";
} // namespace

QString defaultPasswordFile()
{
    // Joined without a separator, so localAppDataPath must end in "/"; when it is empty the result
    // is relative and defaultPassword refuses it.
    return QString::fromStdString(OSRelease::localAppDataPath) + QStringLiteral("default_password");
}

QString defaultPassword()
{
    // The first call creates the setting with the built-in value; later calls only read it, so an
    // edited file wins.
    const QString file = defaultPasswordFile();
    if (!QFileInfo(file).isAbsolute())
        throw VexaError(QStringLiteral("ОШИБКА! Папка данных программы не задана: нет файла пароля по умолчанию"));
    const QByteArray path = QFile::encodeName(file);
    const auto failure = [&file](const char *what) {
        return VexaError(vexafunc::systemError(QStringLiteral("ОШИБКА! Файл пароля по умолчанию ") +
                                                   QString::fromUtf8(what),
                                               file, errno));
    };

    // The result is not checked; a missing directory shows up as the open below failing.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // O_EXCL creates the file only when it is absent, so an existing setting is read and never
    // overwritten; O_NOFOLLOW refuses a symbolic link at the path.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const QByteArray value = QByteArray(kBuiltinPassword) + '\n';
        // The mode is set to exactly 0600 whatever the umask left, and the value is flushed to
        // disk before it counts as written.
        const bool written = ::fchmod(fd, 0600) == 0 &&
                             ::write(fd, value.constData(), std::size_t(value.size())) == value.size() &&
                             ::fsync(fd) == 0;
        ::close(fd);
        // A partly written file is removed, so the next call creates it again instead of reading a
        // cut value.
        if (!written) {
            ::unlink(path.constData());
            throw failure("не создан");
        }
    } else if (errno != EEXIST) {
        throw failure("не создан");
    }

    // O_NONBLOCK keeps the open from waiting when a FIFO sits at the path; fstat then rejects
    // anything that is not a regular file.
    fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw failure("не открыт");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // fstat may have succeeded, so errno is set to give the message a reason.
        errno = EINVAL;
        throw failure("не является обычным файлом");
    }
    // Any group or other permission bit is cleared again; the result of fchmod is not checked.
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, 0600); // the setting stays readable by root only
    QByteArray content;
    char buffer[1024];
    ssize_t got;
    // Reading goes on while data arrives and the content is under 65536 bytes; read errors are
    // told apart from end of file by got.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() < 65536)
        content.append(buffer, int(got));
    const bool readFailed = got < 0;
    ::close(fd);
    if (readFailed)
        throw failure("не прочитан");
    // Only the first line counts: "abc\r\nxyz" gives "abc\r", and the chop below makes it "abc".
    QString value = QString::fromUtf8(content.left(content.indexOf('\n') < 0 ? content.size()
                                                                             : content.indexOf('\n')));
    if (value.endsWith(QLatin1Char('\r')))
        value.chop(1);
    if (value.isEmpty())
        throw VexaError(QStringLiteral("ОШИБКА! Файл пароля по умолчанию %1 пуст").arg(file));
    return value;
}

void checkNotSystemAccount(const QString &name)
{
    const uid_t id = users::userId(name);
    // Ids below 1000 are refused; userId has already thrown when the account does not exist.
    if (id < 1000)
        throw VexaError(QStringLiteral("ОШИБКА! Учетная запись \"%1\" системная (идентификатор пользователя %2): "
                                       "программа ее не разблокирует и не удаляет")
                            .arg(name)
                            .arg(id));
}

namespace users {
namespace {

// Rows count from 0 in code and from 1 in messages: row 0 gives "1".
QString rowText(int row) { return QString::number(row + 1); }

// Runs getgrnam_r / getpwnam_r with a buffer that grows until the entry fits.
template <class Entry, class Lookup>
bool lookUp(const QString &name, Entry &entry, std::vector<char> &buffer, Lookup lookup)
{
    // The database is searched by the UTF-8 bytes of the name.
    const QByteArray key = name.toUtf8();
    buffer.resize(4096);
    for (;;) {
        Entry *found = nullptr;
        const int error = lookup(key.constData(), &entry, buffer.data(), buffer.size(), &found);
        // The buffer starts at 4096 bytes and doubles on each ERANGE up to 16 MiB (1 << 24); an
        // ERANGE at that size returns false.
        if (error == ERANGE && buffer.size() < (1u << 24)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // Both a lookup error and a clean "not found" (error 0, found null) give false.
        return error == 0 && found;
    }
}

} // namespace

void checkUserName(const QString &name, int row)
{
    static const QRegularExpression pattern =
        vexafunc::wholeText(QStringLiteral("[a-zA-Z0-9_-]{2,32}|[А-яа-я0-9_-]{2,32}"));
    // A hyphen is allowed by the pattern but not first: "-ab" matches the pattern and is still
    // refused.
    if (!pattern.match(name).hasMatch() || name.startsWith(QLatin1Char('-')))
        throw VexaError(QStringLiteral("ОШИБКА! Недопустимое имя пользователя в строке %1: \"%2\" "
                                       "(2-32 латинские или русские буквы, цифры, \"_\" и \"-\", не в начале)")
                            .arg(rowText(row), name));
}

void checkLevel(const QString &level, const QString &name, int row)
{
    static const QRegularExpression pattern = vexafunc::wholeText(QStringLiteral("[0-3]"));
    if (!pattern.match(level).hasMatch())
        throw VexaError(QStringLiteral("ОШИБКА! Недопустимый мандатный уровень пользователя \"%1\" в строке %2: "
                                       "\"%3\" (допустимы 0-3)")
                            .arg(name, rowText(row), level));
}

void checkTable(const UserTableSnapshot &table)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            // Both cells of a row are checked for presence before its texts are read, and the name
            // cell is reported before the level cell.
            if (!table.item(row, column))
                throw VexaError(QStringLiteral("ОШИБКА! Не заполнена строка %1 таблицы пользователей (столбец %2)")
                                    .arg(rowText(row), column == 0 ? QStringLiteral("ИМЯ")
                                                                   : QStringLiteral("УРОВЕНЬ")));
        }
        const QString name = table.text(row, 0);
        checkUserName(name, row);
        checkLevel(table.text(row, 1), name, row);
    }
}

bool isTableAccountId(const QString &field)
{
    // "1000" is excluded by the lookahead; "1001" and "2999" match, while "999", "3000" and
    // "10010" do not.
    static const QRegularExpression pattern = vexafunc::wholeText(QStringLiteral("(?!1000)[12]\\d{3}"));
    return pattern.match(field).hasMatch();
}

void checkOperand(const QString &value, const QString &tool)
{
    if (value.startsWith(QLatin1Char('-')))
        throw VexaError(QStringLiteral("ОШИБКА! Значение \"%1\" начинается с \"-\": команда %2 приняла бы его "
                                       "за ключ, она не запущена")
                            .arg(value, tool));
}

void checkLevelName(int level, const QString &name)
{
    if (const std::optional<QString> problem = vexafunc::levelNameProblem(level, name))
        throw VexaError(QStringLiteral("ОШИБКА! Недопустимое наименование мандатного уровня %1: \"%2\"\n")
                            .arg(level)
                            .arg(name) +
                        *problem);
}

void checkPrivilegedUser()
{
    const QString &name = MainData::privilegedUserName;
    if (name.isEmpty())
        throw VexaError(QStringLiteral("ОШИБКА! В системе нет учетной записи администратора "
                                       "(идентификатор пользователя 1000)"));
    // Refused when it begins with "-" or has any whitespace, control character, ":" (the passwd
    // field separator) or "/" anywhere.
    bool bad = name.startsWith(QLatin1Char('-'));
    for (const QChar c : name)
        bad = bad || c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char(':') ||
              c == QLatin1Char('/');
    if (bad)
        throw VexaError(QStringLiteral("ОШИБКА! Недопустимое имя учетной записи администратора: \"%1\"").arg(name));
}

gid_t groupId(const QString &name)
{
    struct group entry {};
    std::vector<char> buffer;
    if (!lookUp(name, entry, buffer, ::getgrnam_r))
        throw VexaError(QStringLiteral("ОШИБКА! Группа \"%1\" не найдена").arg(name));
    return entry.gr_gid;
}

uid_t userId(const QString &name)
{
    struct passwd entry {};
    std::vector<char> buffer;
    if (!lookUp(name, entry, buffer, ::getpwnam_r))
        throw VexaError(QStringLiteral("ОШИБКА! Пользователь \"%1\" не найден").arg(name));
    return entry.pw_uid;
}

bool isGroupMember(const QString &name, const QString &group)
{
    struct group entry {};
    std::vector<char> buffer;
    if (!lookUp(group, entry, buffer, ::getgrnam_r))
        return false;
    const QByteArray key = name.toUtf8();
    // gr_mem is a null-terminated list of names compared byte for byte with the UTF-8 name; the
    // group id of users' primary groups is not consulted.
    for (char **member = entry.gr_mem; member && *member; ++member) {
        if (key == *member)
            return true;
    }
    return false;
}

QString joinPath(const QString &base, const QString &name)
{
    // "/home" and "u" give "/home/u", "/home/" and "u" give "/home/u", and an empty base gives
    // just "u".
    if (base.isEmpty() || base.endsWith(QLatin1Char('/')))
        return base + name;
    return base + QLatin1Char('/') + name;
}

} // namespace users
} // namespace vexafunc
