#include "websupport.h"

#include "support/sandbox.h"

#include <QFile>
#include <QStandardPaths>

namespace webtest {

QStringList printed(const QStringList &texts)
{
    // Joining and splitting again breaks texts that hold line breaks into separate lines: {"a\nb",
    // "c"} gives {"a", "b", "c"}, and a text ending in '\n' leaves an empty last line.
    return texts.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
}

namespace {

bool lineMatches(const QString &actual, const QString &expected)
{
    // U+2026 is the ellipsis. Only it is dropped before the prefix test, so "Done…" matches both
    // "Done." and "Done".
    if (expected.endsWith(QChar(0x2026)))
        return actual.startsWith(expected.left(expected.size() - 1));
    return actual == expected;
}

bool matchFrom(const QStringList &actual, int a, const QStringList &expected, int e)
{
    // Once every pattern is used up, the match holds only if every actual line was used up too.
    if (e == expected.size())
        return a == actual.size();
    if (expected.at(e) == QLatin1String("*")) {
        // The wildcard tries every count of lines, from none up to all that remain. Each extra "*"
        // multiplies the backtracking.
        for (int skip = a; skip <= actual.size(); ++skip)
            if (matchFrom(actual, skip, expected, e + 1))
                return true;
        return false;
    }
    return a < actual.size() && lineMatches(actual.at(a), expected.at(e)) &&
           matchFrom(actual, a + 1, expected, e + 1);
}

} // namespace

bool matchLines(const QStringList &actual, const QStringList &expected, QString *why)
{
    if (matchFrom(actual, 0, expected, 0))
        return true;
    if (why)
        *why = QStringLiteral("\n--- actual:\n%1\n--- expected:\n%2")
                   .arg(actual.join(QStringLiteral("\n")), expected.join(QStringLiteral("\n")));
    return false;
}

QStringList nonDebug(const QStringList &logLines)
{
    QStringList result;
    for (const QString &line : logLines)
        if (!line.startsWith(QLatin1String("DEBUG ")))
            result << line;
    return result;
}

void setDevices(const QString &lines)
{
    // An empty text deletes the state file instead of writing an empty one.
    const QString file = vexatest::standinStateFile(QStringLiteral("blkid"), QStringLiteral("devices"));
    if (lines.isEmpty())
        QFile::remove(file);
    else
        vexatest::writeFile(file, lines);
}

void setPackages(const QStringList &lines)
{
    // Every line gets its own '\n'. An empty list writes an empty file.
    vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status")),
                        lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QString packageState(const QString &name)
{
    const QString text =
        vexatest::readTextFile(vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status")));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '));
        // The first line whose second word is the name wins, so "ii quota 4.00-4 …" gives "ii" for
        // "quota".
        if (words.size() > 1 && words.at(1) == name)
            return words.at(0);
    }
    return QString();
}

QList<QStringList> calls(const QString &tool, const QString &firstArg)
{
    QList<QStringList> result;
    for (const QStringList &call : vexatest::journalCalls(tool))
        if (firstArg.isEmpty() || call.value(1) == firstArg)
            result << call;
    return result;
}

HiddenTool::HiddenTool(const QString &tool)
{
    // Each rename uncovers the next tool of that name further down PATH.
    for (int guard = 0; guard < 10; ++guard) {
        // The guard allows at most ten renames. The loop stops earlier when no executable of that
        // name is left on PATH or a rename fails.
        const QString path = QStandardPaths::findExecutable(tool);
        if (path.isEmpty())
            break;
        if (!QFile::rename(path, path + QStringLiteral(".hidden-by-test")))
            break;
        // Only paths that were really renamed are remembered, so restore undoes exactly these.
        m_moved << path;
    }
}

HiddenTool::~HiddenTool()
{
    restore();
}

void HiddenTool::restore()
{
    // takeLast empties the list, so a second call does nothing, for example the destructor after
    // an explicit restore.
    while (!m_moved.isEmpty()) {
        const QString path = m_moved.takeLast();
        QFile::rename(path + QStringLiteral(".hidden-by-test"), path);
    }
}

} // namespace webtest
