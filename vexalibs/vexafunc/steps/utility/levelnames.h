#pragma once
// The rule for the names of the mandatory levels, shared by the options window, the level-name
// step and the protected-folder step: a name becomes one folder name and one argument of the
// level tool.
#include <QString>

#include <optional>

namespace vexafunc {

// Why `name` cannot be the name of level `level`, as a message that names the level; none when
// it can. Refused: an empty name, "." and "..", a "/" or a control character, a leading "-" (the
// level tool would read an option), more than 255 bytes in UTF-8 (a folder name's limit). Blanks,
// quotes and shell characters are allowed: the steps quote a name into one argument.
std::optional<QString> levelNameProblem(int level, const QString &name);

} // namespace vexafunc
