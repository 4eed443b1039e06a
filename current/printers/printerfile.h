#pragma once
// The CUPS printer file as the printers window reads and rewrites it: printer sections from a
// "<Printer NAME>" (or "<DefaultPrinter NAME>") line to "</Printer>" (or "</DefaultPrinter>"),
// the job-level lines inside them, and the rewrite through "/etc/cups/newprinters.conf".
#include <QString>

#include <optional>

namespace printerfile {

extern const QString printersConf;    // /etc/cups/printers.conf
extern const QString newPrintersConf; // /etc/cups/newprinters.conf
extern const QString cupsdConf;       // /etc/cups/cupsd.conf

// True when printersConf is an existing regular file (a link to one counts).
bool exists();

// The whole text of printersConf, opened for reading and writing (never created; a file that
// cannot be written is an error). Line ends stay as they are. Throws when it cannot be read or
// is not UTF-8 text.
QString readForUpdate();

// The printer name of a header line (a line that begins with "<Printer" or "<DefaultPrinter"):
// the text after its first blank up to the ">" that ends the line (the line feed aside); it may
// hold blanks and ">". Nothing for any other line. Throws for a header line that does not end in
// a blank, a name and ">" (a CR before the line feed included); `number` counts from 1.
std::optional<QString> headerName(const QString &line, int number);

// The pattern whose first match in the text is the whole section of `name`, header through the
// closing line without its line feed; the name is escaped. It finds nothing when the body holds
// "<" after its first line, when the body is empty, or when the lines end in CR LF.
QString sectionPattern(const QString &name);

// True when the section holds "MacLabelMin " or "MacLabelMax " with a level 1-3, ":" and a digit.
bool levelsSet(const QString &section);

// The section with its job levels: each "MacLabelMin [0-3]:\d" becomes "MacLabelMin <minimum>:0";
// when there is none, each OpPolicy line becomes "OpPolicy parsec" followed by that line. Then
// the same for MacLabelMax with the maximum. The levels are inserted literally.
QString withLevels(const QString &section, const QString &minimum, const QString &maximum);

// Writes `text` to newPrintersConf with the mode, owner and extended attributes of
// printersConf, then replaces printersConf by it through a sibling, so that a crash leaves the old
// or the new printer file; newPrintersConf stays. Throws; printersConf is then unchanged and
// newPrintersConf does not remain.
void replaceThroughNewFile(const QString &text);

} // namespace printerfile
