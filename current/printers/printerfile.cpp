/*
 * Reads, checks and rewrites the CUPS printer file for the printers window. A caller reads the
 * whole text once, takes printer names header by header, cuts one printer's section out with
 * sectionPattern, tests or sets its MacLabel lines and writes the edited text back through the new
 * file; the errors raised here are VexaError messages.
 */
#include "printers/printerfile.h"

#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexarelease/files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace printerfile {

const QString printersConf = QStringLiteral("/etc/cups/printers.conf");
const QString newPrintersConf = QStringLiteral("/etc/cups/newprinters.conf");
const QString cupsdConf = QStringLiteral("/etc/cups/cupsd.conf");

namespace {

// A line shown in a message: control characters written as escapes.
QString shown(QString line)
{
    // Only a final line feed goes; a CR stays visible as \r, so a CR LF header line shows why it
    // failed.
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    line.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    line.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return line;
}

} // namespace

bool exists()
{
    return QFileInfo(printersConf).isFile();
}

QString readForUpdate()
{
    const QByteArray bytes = vexafunc::readRegularFile(printersConf, vexafunc::Access::ReadWrite);
    const QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to replacement characters, which encode back to different bytes, so
    // equal bytes are the UTF-8 test.
    if (text.toUtf8() != bytes)
        throw VexaError(QStringLiteral("файл не является текстом UTF-8: ") + printersConf);
    return text;
}

std::optional<QString> headerName(const QString &line, int number)
{
    static const QRegularExpression header(QStringLiteral("^<(Default)?Printer"));
    // The match is leftmost, so the name starts after the first blank: "<Printer My lp>" gives "My
    // lp"; the ">" must end the line.
    static const QRegularExpression name(QStringLiteral(" (.+)>$"));
    if (!header.match(line).hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch match = name.match(line);
    if (!match.hasMatch())
        throw VexaError(QStringLiteral("строка ") + QString::number(number) + QStringLiteral(" файла ") +
                        printersConf +
                        QStringLiteral(" не оканчивается пробелом, именем принтера и \">\": \"") +
                        shown(line) + QLatin1Char('"'));
    return match.captured(1);
}

QString sectionPattern(const QString &name)
{
    // The body's first line may hold anything, "<" too, while later lines may hold no "<"; the
    // escaped name "a.b" matches only itself.
    return QStringLiteral("<(?:Default)?Printer ") + QRegularExpression::escape(name) +
           QStringLiteral(">\\n((.+|\\n)[^<]*)</(?:Default)?Printer>");
}

bool levelsSet(const QString &section)
{
    // Level 0 does not count: a section holding only "MacLabelMin 0:0" and "MacLabelMax 0:0" is
    // not set.
    static const QRegularExpression minimum(QStringLiteral("MacLabelMin [1-3]:\\d"));
    static const QRegularExpression maximum(QStringLiteral("MacLabelMax [1-3]:\\d"));
    return minimum.match(section).hasMatch() || maximum.match(section).hasMatch();
}

namespace {

QString withLevel(const QString &section, const QString &keyword, const QString &level)
{
    static const QRegularExpression policy(QStringLiteral("OpPolicy .+\\n"));
    const QRegularExpression label(keyword + QStringLiteral(" [0-3]:\\d"));
    const QString line = keyword + QLatin1Char(' ') + level + QStringLiteral(":0");
    if (label.match(section).hasMatch())
        return vexafunc::replaceLiteral(section, label, line);
    return vexafunc::replaceLiteral(section, policy,
                                    QStringLiteral("OpPolicy parsec\n") + line + QLatin1Char('\n'));
}

} // namespace

QString withLevels(const QString &section, const QString &minimum, const QString &maximum)
{
    // Min goes first, so when neither label exists the max lands after the rewritten policy line,
    // ahead of the min: levels 1 and 3 turn "OpPolicy default" into "OpPolicy parsec",
    // "MacLabelMax 3:0", "MacLabelMin 1:0".
    return withLevel(withLevel(section, QStringLiteral("MacLabelMin"), minimum),
                     QStringLiteral("MacLabelMax"), maximum);
}

void replaceThroughNewFile(const QString &text)
{
    try {
        vexarelease::replaceFile(QFile::encodeName(printersConf).toStdString(), text.toUtf8().toStdString(),
                                 {QFile::encodeName(newPrintersConf).toStdString(), true});
    } catch (const vexarelease::FileError &error) {
        // Only vexarelease::FileError is converted; its message, action included, is decoded from
        // the local 8-bit encoding.
        throw VexaError(QString::fromLocal8Bit(error.withAction().c_str()));
    }
}

} // namespace printerfile
