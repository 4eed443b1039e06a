#pragma once
// Console lines of the actions: standard output, UTF-8, no level and no date.
#include <QString>
#include <QStringList>

namespace vexafunc {
// Prints one line. Safe from any thread; lines never interleave.
void consoleLine(const QString &line);
// Prints the items separated by one blank, as one line.
void consoleItems(const QStringList &items);
}
