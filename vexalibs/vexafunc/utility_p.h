#pragma once
// Helpers shared by the utility actions (utility.cpp, passwords.cpp).
#include <QString>

namespace vexafunc {
namespace utility {

// Text of a file that must exist and be writable (the open never creates it): UTF-8 with CR LF /
// CR turned into LF. Throws VexaError "ОШИБКА! Не удалось открыть файл <path>: <reason>" or
// "ОШИБКА! Файл <path> не в кодировке UTF-8".
QString readForEdit(const QString &path);

} // namespace utility
} // namespace vexafunc
