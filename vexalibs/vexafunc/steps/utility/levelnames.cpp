/*
 * Returns the first rule a level name breaks, checked in a fixed order, as a message that starts
 * with the level's number, so "-a/b" is reported for its "/" rather than for its leading "-".
 */
#include "vexafunc/steps/utility/levelnames.h"

namespace vexafunc {

std::optional<QString> levelNameProblem(int level, const QString &name)
{
    const auto problem = [level](const QString &what) {
        return QStringLiteral("Наименование мандатного уровня %1\n %2").arg(level).arg(what);
    };
    if (name.isEmpty())
        return problem(QStringLiteral("не должно быть пустым"));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return problem(QStringLiteral("не может быть \".\" или \"..\""));
    if (name.contains(QLatin1Char('/')))
        return problem(QStringLiteral("не должно содержать \"/\""));
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return problem(QStringLiteral("не должно содержать управляющих символов"));
    }
    if (name.startsWith(QLatin1Char('-')))
        return problem(QStringLiteral("не должно начинаться с \"-\""));
    // Counts UTF-8 bytes, not characters: 128 Cyrillic letters take 256 bytes and are refused.
    if (name.toUtf8().size() > 255)
        return problem(QStringLiteral("не должно быть длиннее 255 байт"));
    return std::nullopt;
}

} // namespace vexafunc
