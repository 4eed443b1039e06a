// The installed security update.
#include "vexafunc/accessory.h"

#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
const vexafunc::Action updates_defining_action(
    "AccessoryFunctions::Updates_defining",
    QStringLiteral("Определение установленного обновления безопасности ОС"));
}

namespace AccessoryFunctions {

std::optional<QString> Updates_defining()
{
    return vexafunc::vexawrapper(updates_defining_action, nullptr, [&]() -> std::optional<QString> {
        const QString path = ParseCom::update_version_file;
        // A missing file is not an error: the result is no identifier, and
        // OSRelease::SyState::installedSecurityUpdate is left as it was.
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        // Stays empty when the guarded block fails before storing the match, so the result then
        // has no value.
        std::optional<QString> found;
        trying(QStringLiteral("Анализ /etc/astra-update-version"), false, [&] {
            // Opened for reading and writing, as the OS tools expect of this check; never changed.
            const QString text = vexafunc::readTextFile(path, vexafunc::Access::ReadWrite);
            // Six to eight digits, two letters from S, C and E, then two digits; the pattern is
            // unanchored, so the first such run anywhere in the text is taken.
            static const QRegularExpression identifier(QStringLiteral("\\d{6,8}[SCE]{2}\\d{2}"));
            const QRegularExpressionMatch match = identifier.match(text);
            if (!match.hasMatch())
                throw VexaError(QStringLiteral("в файле ") + path +
                                QStringLiteral(" нет идентификатора обновления"));
            // The shared state is set before found, so both hold the same matched text.
            OSRelease::SyState::installedSecurityUpdate = match.captured(0).toStdString();
            found = match.captured(0);
        });
        return found;
    });
}

} // namespace AccessoryFunctions
