// Saved user table: the file "database" in the data folder, as JSON.
//
// Form: {"User_base": {"ivanov": ["2"], "петров": ["0"]}} - an object of user maps, each an
// object from user name to a non-empty list of texts (the first one the level as the table held
// it). The import accepts nothing else.
#include "vexafunc/accessory.h"

#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexarelease/osrelease.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Both actions are listed in the library's member table, which fixes their order.
const vexafunc::Action database_importing_action(
    "AccessoryFunctions::Database_importing",
    QStringLiteral("Загрузка сохраненной таблицы пользователей"));
const vexafunc::Action database_exporting_action(
    "AccessoryFunctions::Database_exporting",
    QStringLiteral("Сохранение таблицы пользователей"));

using Base = QMap<QString, MainData::DataBase::UserTable>;

// Far above any real table; a bigger file is refused before it is read.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
// Limits on each key, user name and value (counted in UTF-16 units) and on the number of values
// per user.
constexpr int kMaxTextLength = 256;
constexpr int kMaxListLength = 16;

QString databasePath()
{
    // No separator is added here, so the data folder path is used as if it ends with one.
    return QString::fromStdString(OSRelease::localAppDataPath) + QStringLiteral("database");
}

// Table cells never hold control characters; a text that does comes from somewhere else.
void checkText(const QString &text, const QString &what)
{
    if (text.size() > kMaxTextLength)
        throw VexaError(QStringLiteral("слишком длинный текст (%1)").arg(what));
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            throw VexaError(QStringLiteral("недопустимый символ в тексте (%1)").arg(what));
}

// Checks run in order of size, JSON syntax, top-level object, then each entry; the first failure
// throws and no partial table is returned.
Base decodeBase(const QByteArray &bytes)
{
    if (bytes.size() > kMaxFileSize)
        throw VexaError("сохраненная таблица слишком велика");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw VexaError(QStringLiteral("файл не является сохраненной таблицей: ") +
                        parseError.errorString());
    if (!document.isObject())
        throw VexaError("файл не является сохраненной таблицей: нет объекта верхнего уровня");
    Base base;
    const QJsonObject root = document.object();
    for (auto entry = root.begin(); entry != root.end(); ++entry) {
        checkText(entry.key(), QStringLiteral("ключ"));
        if (!entry.value().isObject())
            throw VexaError(QStringLiteral("запись \"%1\" не является таблицей пользователей")
                                .arg(entry.key()));
        MainData::DataBase::UserTable table;
        const QJsonObject users = entry.value().toObject();
        for (auto user = users.begin(); user != users.end(); ++user) {
            checkText(user.key(), QStringLiteral("имя пользователя"));
            if (!user.value().isArray())
                throw VexaError(QStringLiteral("у пользователя \"%1\" нет списка значений")
                                    .arg(user.key()));
            const QJsonArray values = user.value().toArray();
            // A list must hold 1 to 16 values; an empty list or 17 values is refused.
            if (values.isEmpty() || values.size() > kMaxListLength)
                throw VexaError(QStringLiteral("у пользователя \"%1\" неверный список значений")
                                    .arg(user.key()));
            QStringList texts;
            for (const QJsonValue &value : values) {
                if (!value.isString())
                    throw VexaError(QStringLiteral("у пользователя \"%1\" значение не является текстом")
                                        .arg(user.key()));
                checkText(value.toString(), QStringLiteral("уровень"));
                texts << value.toString();
            }
            table.insert(user.key(), texts);
        }
        base.insert(entry.key(), table);
    }
    return base;
}

// QJsonObject keeps its keys sorted, so the saved file lists tables and users in key order
// whatever the map held.
QByteArray encodeBase(const Base &base)
{
    QJsonObject root;
    for (auto entry = base.begin(); entry != base.end(); ++entry) {
        QJsonObject users;
        for (auto user = entry.value().begin(); user != entry.value().end(); ++user)
            users.insert(user.key(), QJsonArray::fromStringList(user.value()));
        root.insert(entry.key(), users);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
} // namespace

namespace AccessoryFunctions {

bool Database_exporting()
{
    // The result is what trying reports, or false when the wrapper gives no value.
    const std::optional<bool> written = vexafunc::vexawrapper(database_exporting_action, nullptr, [&] {
        return trying(QStringLiteral("Экспорт базы"), false, [&] {
            const QByteArray bytes = encodeBase(MainData::DataBase::base);
            // What the import would refuse is never written: every saved table loads back.
            decodeBase(bytes);
            // Mode 0600 is set for a new file and also overrides the mode of an existing one.
            vexafunc::replaceFile(databasePath(), bytes, mode_t(0600));
        });
    });
    return written.value_or(false);
}

// A missing file counts as a clean import and returns the base unchanged; on a failed decode the
// assignment never happens, so the base in memory stays as it was and nullopt is returned.
std::optional<Base> Database_importing()
{
    return vexafunc::vexawrapper(database_importing_action, nullptr, [&]() -> std::optional<Base> {
        const bool clean = trying(QStringLiteral("Импорт базы"), false, [&] {
            const QString path = databasePath();
            if (!QFileInfo(path).isFile())
                return;
            MainData::DataBase::base =
                decodeBase(vexafunc::readRegularFile(path, vexafunc::Access::Read, kMaxFileSize));
        });
        if (!clean)
            return std::nullopt;
        return MainData::DataBase::base;
    });
}

} // namespace AccessoryFunctions
