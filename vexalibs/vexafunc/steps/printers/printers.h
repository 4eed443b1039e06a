#pragma once
// The CUPS printers and the mandatory levels of their print jobs: the printer sections of
// /etc/cups/printers.conf, their level lines, and the tuning that writes the levels into one
// section with CUPS stopped and then applies the CUPS server settings.
//
// The file is read and written only through the editor (vexafunc/files.h): its text has LF line
// ends here, and a rewrite keeps each line's own end, the file's mode, owner and extended
// attributes. Everything here runs in the caller's thread; the tuning waits for the commands.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexafunc {
namespace printers {

extern const QString printersConf;    // /etc/cups/printers.conf
extern const QString newPrintersConf; // /etc/cups/newprinters.conf
extern const QString cupsdConf;       // /etc/cups/cupsd.conf

// True when printersConf is an existing regular file (a link to one counts).
bool fileExists();

// The whole text of printersConf, opened for reading and writing (never created; a file that
// cannot be written is an error). Throws when it cannot be read or is not UTF-8 text.
QString readPrinters();

// --- Sections ----------------------------------------------------------------------------------
//
// A header line begins with "<Printer" or "<DefaultPrinter"; the printer's name is the text after
// its first blank up to the ">" that ends the line, and may hold blanks and ">". The section of a
// printer runs from a line that is exactly "<Printer NAME>" or "<DefaultPrinter NAME>" (the name
// compared as text) through the next line that is exactly "</Printer>" or "</DefaultPrinter>".
// Its body has at least one line; its first body line may hold anything but a closing line, a
// later one holds no "<" (so no header line). A header whose body breaks these rules starts no
// section, and the search goes on after it. The first section in the text counts.

// The printer name of each header line, in text order. A header line that does not end in a
// blank, a name and ">" throws, after the names before it were given; `number` in its message
// counts lines from 1.
void forEachPrinter(const QString &text, const std::function<void(const QString &name)> &found);

// Where the section of `name` stands in `text`: from its header through its closing line, the
// closing line's line feed left out.
struct Section {
    int start = 0;
    int length = 0;
};
std::optional<Section> findSection(const QString &text, const QString &name);

// True when the section holds "MacLabelMin " or "MacLabelMax " with a level 1-3, ":" and a digit.
bool levelsSet(const QString &section);

// The section with its job levels: each "MacLabelMin [0-3]:\d" becomes "MacLabelMin <minimum>:0";
// when there is none, each OpPolicy line becomes "OpPolicy parsec" followed by that line. Then
// the same for MacLabelMax with the maximum. The levels are inserted literally.
QString withLevels(const QString &section, const QString &minimum, const QString &maximum);

// How the job levels of the printers `names` stand in the file: Unknown when there is no name;
// Absent when no section of them is found; Set when every section found carries a level
// (levelsSet), else NotSet. A name whose section is not found is logged and skipped. Throws when
// the file cannot be read (readPrinters).
enum class LevelsState { Unknown, Absent, NotSet, Set };
LevelsState levelsState(const QStringList &names);

// --- Tuning -------------------------------------------------------------------------------------

// One tuning as the printers window asks for it: the chosen printer, the two typed levels and the
// printers that the searches recorded.
struct Tuning {
    QString name;
    QString minimum;
    QString maximum;
    QStringList recorded;
};

// Why the tuning cannot start (a missing printer file, no printer recorded, a name that is not
// recorded, a level that is not one digit 0-3, a minimum above the maximum), or nothing. The
// text has line breaks where the panel breaks it.
std::optional<QString> refusal(const Tuning &tuning);

// The level part: one-time backups of printersConf and cupsdConf, "service cups stop", the
// chosen section rewritten with the levels (withLevels) through the kept sibling newPrintersConf,
// "service cups start". Says on the console and in the log how it went and returns true when it
// succeeded. On a failure newPrintersConf is removed and CUPS is started again; printersConf is
// unchanged unless the last start failed. A refused tuning throws VexaError with the reason
// before anything changes.
bool tuneLevels(const Tuning &tuning);

// The CUPS part: "cupsctl MarkerUser=ip", "cupsctl DefaultPolicy=default", "cupsctl MacEnable=ON",
// each after the one before it succeeded; their output goes to the console. A failure is said on
// the console and in the log; the settings applied before it stay. True when all three succeeded.
bool tuneCups();

} // namespace printers
} // namespace vexafunc
