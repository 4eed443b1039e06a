/*
 * Writes each line to standard output as UTF-8 under one shared static mutex, flushing after every
 * line.
 */
#include "vexafunc/console.h"

#include <cstdio>
#include <mutex>

namespace vexafunc {

void consoleLine(const QString &line)
{
    static std::mutex mutex;
    // The newline is added before locking, so a single fwrite carries the whole line.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void consoleItems(const QStringList &items)
{
    consoleLine(items.join(QLatin1Char(' ')));
}

} // namespace vexafunc
