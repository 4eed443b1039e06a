/*
 * Reads and rewrites /etc/cups/printers.conf and drives the CUPS service. One line walker,
 * forEachLine, feeds both the header parser (forEachPrinter) and the section finder (findSection),
 * so listed names and found sections come from the same line split. levelsState reads the file
 * once and checks each named section with levelsSet. tuneLevels first asks refusal, then backs up
 * both files, stops CUPS, rewrites the one section with withLevels inside editTextFile and starts
 * CUPS again. tuneCups only runs cupsctl; both tunings turn a failure into a console line, a log
 * entry and false.
 */
#include "vexafunc/steps/printers/printers.h"

#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/runner.h"
#include "vexafunc/wholetext.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vexafunc {
namespace printers {

const QString printersConf = QStringLiteral("/etc/cups/printers.conf");
const QString newPrintersConf = QStringLiteral("/etc/cups/newprinters.conf");
const QString cupsdConf = QStringLiteral("/etc/cups/cupsd.conf");

namespace {

// Both tags end in a blank, so isHeaderOf matches only a header whose name follows exactly one
// space after the tag.
const QLatin1String headerTags[] = {QLatin1String("<Printer "), QLatin1String("<DefaultPrinter ")};

// Calls `line` with each line of `text` (without its line feed) and the line's start; stops when
// it returns false.
template <class Visit>
void forEachLine(const QString &text, Visit line)
{
    // Each pass takes one line and moves start past its line feed; a final line feed ends the loop
    // without an empty last line, and an empty text gives no lines. Example: "ab\ncd" gives ("ab",
    // 0) then ("cd", 3).
    for (int start = 0; start < text.size();) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (!line(text.midRef(start, end - start), start))
            return;
        start = end + 1;
    }
}

bool isHeader(const QStringRef &line)
{
    // Only the prefix is checked, so "<PrinterX" also counts as a header here; forEachPrinter then
    // requires the blank and the closing ">".
    return line.startsWith(QLatin1String("<Printer")) || line.startsWith(QLatin1String("<DefaultPrinter"));
}

bool isClosing(const QStringRef &line)
{
    // Exact comparison: a closing tag with trailing blanks or a CR does not close a section.
    return line == QLatin1String("</Printer>") || line == QLatin1String("</DefaultPrinter>");
}

bool isHeaderOf(const QStringRef &line, const QString &name)
{
    for (const QLatin1String &tag : headerTags) {
        // The sizes must add up to tag, name and one ">": for name "hp", "<Printer hp>" has 9 + 2
        // + 1 = 12 characters, so a longer name that merely starts with "hp" does not match.
        if (line.size() == tag.size() + name.size() + 1 && line.startsWith(tag) &&
            line.mid(tag.size(), name.size()) == name && line.endsWith(QLatin1Char('>')))
            return true;
    }
    return false;
}

// A line shown in a message: tabs written as escapes.
QString shown(const QStringRef &line)
{
    return line.toString().replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

QString withLevel(const QString &section, const QString &keyword, const QString &level)
{
    // The OpPolicy line must end in a line feed, since "." does not cross lines; label takes
    // exactly one digit after the colon.
    static const QRegularExpression policy(QStringLiteral("OpPolicy .+\\n"));
    const QRegularExpression label(keyword + QStringLiteral(" [0-3]:\\d"));
    const QString line = keyword + QLatin1Char(' ') + level + QStringLiteral(":0");
    if (label.match(section).hasMatch())
        return replaceLiteral(section, label, line);
    return replaceLiteral(section, policy, QStringLiteral("OpPolicy parsec\n") + line + QLatin1Char('\n'));
}

// The CUPS commands' error streams go to the program's own; a non-zero exit status throws.
RunOptions commandOptions()
{
    RunOptions options;
    options.captureErrors = false;
    return options;
}

} // namespace

bool fileExists()
{
    return QFileInfo(printersConf).isFile();
}

QString readPrinters()
{
    return readTextFile(printersConf, Access::ReadWrite);
}

void forEachPrinter(const QString &text, const std::function<void(const QString &name)> &found)
{
    // Counts every line, header or not, from 1, for the error message.
    int number = 0;
    forEachLine(text, [&](const QStringRef &line, int) {
        ++number;
        if (!isHeader(line))
            return true;
        const int blank = line.indexOf(QLatin1Char(' '));
        // blank is the first space, and size - blank - 2 is the name's length without that space
        // and ">". "<Printer hp>" gives 12 - 8 - 2 = 2 and the name "hp"; "<Printer >" gives 0 and
        // throws.
        if (blank < 0 || !line.endsWith(QLatin1Char('>')) || line.size() - blank - 2 < 1)
            throw VexaError(QStringLiteral("строка ") + QString::number(number) + QStringLiteral(" файла ") +
                            printersConf +
                            QStringLiteral(" не оканчивается пробелом, именем принтера и \">\": \"") +
                            shown(line) + QLatin1Char('"'));
        found(line.mid(blank + 1, line.size() - blank - 2).toString());
        return true;
    });
}

std::optional<Section> findSection(const QString &text, const QString &name)
{
    std::optional<Section> section;
    int header = -1; // start of the header whose section is open, -1 when none is
    int bodyLines = 0;
    forEachLine(text, [&](const QStringRef &line, int start) {
        // While a header is open, a closing line ends the section only after at least one body
        // line; a closing line right after the header, or a later body line holding "<", drops the
        // header and falls through so that this same line may start a new section.
        if (header >= 0) {
            if (isClosing(line)) {
                if (bodyLines > 0) {
                    // The length stops at the closing line's last character: for "<Printer
                    // hp>\nX\n</Printer>\n" the section is start 0, length 15 + 10 = 25.
                    section = Section{header, start + line.size() - header};
                    return false;
                }
                header = -1;
            } else if (bodyLines > 0 && line.contains(QLatin1Char('<'))) {
                header = -1;
            } else {
                // Any other line is body, including a header line right after the header, which is
                // then not checked as a header of its own.
                ++bodyLines;
                return true;
            }
        }
        // Reached only with no section open; a later matching header restarts the body count, so
        // the first complete section wins.
        if (isHeaderOf(line, name)) {
            header = start;
            bodyLines = 0;
        }
        return true;
    });
    return section;
}

bool levelsSet(const QString &section)
{
    // Level 0 does not count as set: a section holding only "MacLabelMin 0:0" leaves levelsSet
    // false, though withLevels writes level 0.
    static const QRegularExpression minimum(QStringLiteral("MacLabelMin [1-3]:\\d"));
    static const QRegularExpression maximum(QStringLiteral("MacLabelMax [1-3]:\\d"));
    return minimum.match(section).hasMatch() || maximum.match(section).hasMatch();
}

QString withLevels(const QString &section, const QString &minimum, const QString &maximum)
{
    // Minimum first, then maximum. Example: a section with "OpPolicy default\n" and no labels,
    // levels 1 and 3, becomes "OpPolicy parsec\nMacLabelMin 1:0\n"; the second pass matches the
    // new OpPolicy line again, giving "OpPolicy parsec\nMacLabelMax 3:0\nMacLabelMin 1:0\n".
    return withLevel(withLevel(section, QStringLiteral("MacLabelMin"), minimum), QStringLiteral("MacLabelMax"),
                     maximum);
}

LevelsState levelsState(const QStringList &names)
{
    // The file is read before the empty-names check, so an unreadable file throws even for an
    // empty list.
    const QString text = readPrinters();
    int found = 0;
    bool allSet = true;
    for (const QString &name : names) {
        const std::optional<Section> section = findSection(text, name);
        if (!section) {
            VLOG_INFO(QStringLiteral("ВНИМАНИЕ! Раздел принтера \"") + name + QStringLiteral("\" не найден в ") +
                      printersConf);
            continue;
        }
        ++found;
        // Only found sections decide Set or NotSet; a missing one changes nothing but is left out
        // of found.
        allSet = allSet && levelsSet(text.mid(section->start, section->length));
    }
    if (names.isEmpty())
        return LevelsState::Unknown;
    if (found == 0)
        return LevelsState::Absent;
    return allSet ? LevelsState::Set : LevelsState::NotSet;
}

std::optional<QString> refusal(const Tuning &tuning)
{
    // The checks run in this order and the first failing one is returned.
    static const QRegularExpression level = wholeText(QStringLiteral("[0-3]"));
    if (!fileExists())
        return QStringLiteral("ОШИБКА! Файл принтеров\n") + printersConf + QStringLiteral(" не найден");
    if (tuning.recorded.isEmpty())
        return QStringLiteral("ПРИНТЕРЫ НЕ НАЙДЕНЫ!");
    if (!tuning.recorded.contains(tuning.name))
        return QStringLiteral("ОШИБКА! Принтер\n\"") + tuning.name +
               QStringLiteral("\"\nотсутствует в списке найденных принтеров");
    if (!level.match(tuning.minimum).hasMatch())
        return QStringLiteral("ОШИБКА! Минимальный уровень задания принтера\nуказывается одной из цифр: 0 1 2 3");
    if (!level.match(tuning.maximum).hasMatch())
        return QStringLiteral("ОШИБКА! Максимальный уровень задания принтера\nуказывается одной из цифр: 0 1 2 3");
    // Plain string comparison suffices here: both levels have passed the one-digit check, so the
    // strings order like the numbers.
    if (tuning.minimum > tuning.maximum)
        return QStringLiteral("ОШИБКА! Минимальный уровень задания принтера\n"
                              "не может быть больше его максимального уровня");
    return std::nullopt;
}

bool tuneLevels(const Tuning &tuning)
{
    // Refusal is checked outside the try so its VexaError reaches the caller instead of being
    // turned into false.
    if (const std::optional<QString> reason = refusal(tuning))
        throw VexaError(*reason);
    try {
        // A backup failure jumps to the catch before CUPS is stopped; the start after the catch
        // then runs on a service that was never stopped.
        makeBackup(printersConf);
        makeBackup(cupsdConf);
        runShell(QStringLiteral("service cups stop > /dev/null"), commandOptions());
        EditOptions options;
        options.sibling = newPrintersConf;
        options.keepSibling = true;
        editTextFile(
            printersConf,
            [&](const QString &text) {
                // The section is searched again in the text the editor read; its absence throws
                // into the catch below.
                const std::optional<Section> section = findSection(text, tuning.name);
                if (!section)
                    throw VexaError(QStringLiteral("раздел принтера \"") + tuning.name +
                                    QStringLiteral("\" не найден в ") + printersConf);
                QString edited = text;
                // Only the section's span is replaced; text before and after it, line feeds
                // included, stays as read.
                return edited.replace(section->start, section->length,
                                      withLevels(text.mid(section->start, section->length), tuning.minimum,
                                                 tuning.maximum));
            },
            options);
        runShell(QStringLiteral("service cups start> /dev/null"), commandOptions());
        const QString done = QStringLiteral("Конфигурация принтера (уровни) выполнена!");
        consoleLine(done);
        VLOG_INFO(done);
        return true;
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        consoleLine(QStringLiteral("EXPT:Ошибка! Конфигурация принтера не отработана(printers): ") +
                    detail::currentErrorMessage());
        VLOG_ERROR(QStringLiteral("Конфигурация принтера не отработана(printers)"));
    }
    // Reached only after a failure: the sibling is dropped and CUPS is started whether or not the
    // stop had run.
    QFile::remove(newPrintersConf);
    // A failed restart is only reported; the result stays false.
    try {
        runShell(QStringLiteral("service cups start > /dev/null"), commandOptions());
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        const QString failed =
            QStringLiteral("EXPT:Ошибка! CUPS не запущен(printers): ") + detail::currentErrorMessage();
        consoleLine(failed);
        VLOG_ERROR(failed);
    }
    return false;
}

bool tuneCups()
{
    try {
        // The settings are applied in this order; a throw skips the remaining ones.
        for (const char *setting : {"MarkerUser=ip", "DefaultPolicy=default", "MacEnable=ON"}) {
            QString output = runShell(QStringLiteral("cupsctl ") + QLatin1String(setting), commandOptions()).output;
            // One trailing line feed is dropped; output that was only that line feed is then not
            // shown.
            if (output.endsWith(QLatin1Char('\n')))
                output.chop(1);
            if (!output.isEmpty())
                consoleLine(output);
        }
        return true;
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        consoleLine(QStringLiteral("EXPT:Ошибка! Конфигурация Cups не отработана(printers): ") +
                    detail::currentErrorMessage());
        VLOG_ERROR(QStringLiteral("Конфигурация Cups не отработана(printers)"));
    }
    return false;
}

} // namespace printers
} // namespace vexafunc
