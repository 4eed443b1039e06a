#include "printers/printerfile.h"

#include "vexafunc/errors.h"
#include "vexafunc/files.h"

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
    QFile file(printersConf);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw VexaError(QStringLiteral("не удалось открыть файл для изменения ") + printersConf +
                        QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        throw VexaError(printersConf + QStringLiteral(": содержимое не является текстом UTF-8"));
    return text;
}

std::optional<QString> headerName(const QString &line, int number)
{
    static const QRegularExpression header(QStringLiteral("^<(Default)?Printer"));
    static const QRegularExpression name(QStringLiteral(" (.+)>$"));
    if (!header.match(line).hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch match = name.match(line);
    if (!match.hasMatch())
        throw VexaError(QStringLiteral("строка ") + QString::number(number) + QStringLiteral(" файла ") +
                        printersConf + QStringLiteral(" не оканчивается пробелом, именем принтера и \">\": \"") +
                        shown(line) + QLatin1Char('"'));
    return match.captured(1);
}

QString sectionPattern(const QString &name)
{
    return QStringLiteral("<(?:Default)?Printer ") + QRegularExpression::escape(name) +
           QStringLiteral(">\\n((.+|\\n)[^<]*)</(?:Default)?Printer>");
}

bool levelsSet(const QString &section)
{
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
    return withLevel(withLevel(section, QStringLiteral("MacLabelMin"), minimum),
                     QStringLiteral("MacLabelMax"), maximum);
}

void replaceThroughNewFile(const QString &text)
{
    vexafunc::replaceFile(printersConf, text.toUtf8());
    vexafunc::copyFilePreserving(printersConf, newPrintersConf);
}

} // namespace printerfile
