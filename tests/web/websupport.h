#pragma once
// Helpers of the web tests: stand-in state, line matching with wildcards, hiding a tool.
#include <QString>
#include <QStringList>

namespace webtest {

// Lines of the printed texts, as the console shows them (each text ends its own line).
QStringList printed(const QStringList &texts);

// True when `actual` matches `expected` line by line. In `expected`, "*" stands for any run of
// lines (none included) and a line ending in "…" matches any line that starts with the rest.
// On false, *why says where they part.
bool matchLines(const QStringList &actual, const QStringList &expected, QString *why);

// The log lines other than DEBUG ("LEVEL message").
QStringList nonDebug(const QStringList &logLines);

// Writes the blkid stand-in's device lines; an empty text removes them (no disc, no drive).
void setDevices(const QString &lines);
// Writes the dpkg stand-in's package database ("STATE NAME VERSION ARCH DESCRIPTION" lines).
void setPackages(const QStringList &lines);
// The state letters of a package in the dpkg stand-in's database ("ii", "rc"), empty if absent.
QString packageState(const QString &name);

// Calls of one stand-in whose first argument is `firstArg` (all calls when it is empty).
QList<QStringList> calls(const QString &tool, const QString &firstArg = QString());

// Makes a tool unreachable through PATH (the stand-in and any real one) until restore().
class HiddenTool {
public:
    explicit HiddenTool(const QString &tool);
    ~HiddenTool();
    void restore();

private:
    QStringList m_moved;
};

} // namespace webtest
