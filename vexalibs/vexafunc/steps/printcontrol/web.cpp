// The web server with PAM authentication and the print-control web application.
#include "vexafunc/steps/printcontrol/web.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexafunc/readers.h"
#include "vexafunc/runner.h"
#include "vexafunc/wholetext.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/osrelease.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace SecurityFunctions {
namespace PrintcontrolWeb {

void printcontrol_seting(StepStatusLine *frameline);

namespace {

const vexafunc::Action apache_pam_setting_action(
    "SecurityFunctions::PrintcontrolWeb::apache_pam_setting",
    QStringLiteral("Установка веб-сервера apache2 с аутентификацией PAM"));

const vexafunc::Action printcontrol_seting_action(
    "SecurityFunctions::PrintcontrolWeb::printcontrol_seting",
    QStringLiteral("Установка и настройка web-приложения \"Управление печатью\""),
    [](const vexafunc::StepCall &call) { printcontrol_seting(call.frameline); });

const QString kSite = QStringLiteral("/etc/apache2/sites-available/default");
const QString kSiteSibling = QStringLiteral("/etc/apache2/sites-available/newdefault");
const QString kPamService = QStringLiteral("/etc/pam.d/apache2");
const QString kTimezone = QStringLiteral("/etc/timezone");
const QString kZoneinfo = QStringLiteral("/usr/share/zoneinfo");

const QString kDirectoryOpen = QStringLiteral("<Directory /var/www/>");
const QString kInsertAfter = QStringLiteral("<Directory /var/www/>\n\t\t");
const QString kPamTally = QStringLiteral("account required pam_tally.so");

// The edited text goes to the sibling ("newdefault", "newphp.ini"), which gets the original's mode,
// owner and extended attributes, replaces the original and stays in place.
vexafunc::EditOptions keptSibling(const QString &sibling)
{
    vexafunc::EditOptions options;
    options.sibling = sibling;
    options.keepSibling = true;
    return options;
}

// A line of `text` that holds exactly `directive`, between blanks at most (not commented).
bool hasActiveLine(const QString &text, const QString &directive)
{
    const QRegularExpression line(QStringLiteral("^[ \\t]*") + QRegularExpression::escape(directive) +
                                      QStringLiteral("[ \\t]*$"),
                                  QRegularExpression::MultilineOption);
    return line.match(text).hasMatch();
}

// The <Directory /var/www/> section of the first port-80 host with the four PAM directives.
// Throws, with nothing written, when there is no such section, its </Directory> does not stand
// on a line of its own, or the edited section does not hold the four directives as active lines.
QString protectedSite(const QString &text)
{
    static const QRegularExpression host(QStringLiteral(
        "<VirtualHost \\*:80>([\\s\\S]*?(<Directory \\/var\\/www\\/>[\\s\\S]*?<\\/Directory>)[\\s\\S]*?)</VirtualHost>"));
    const QRegularExpressionMatch match = host.match(text);
    if (!match.hasMatch())
        throw VexaError(QStringLiteral("в файле %1 нет секции <Directory /var/www/> внутри <VirtualHost *:80>; "
                                       "файл не изменен")
                            .arg(kSite));
    const QString found = match.captured(2);
    // "AuthType None</Directory>": apache2 reads no closing tag there, and the directive rewrite
    // below would drop it with the rest of the line.
    static const QRegularExpression closesOwnLine(QStringLiteral("\n[ \t]*</Directory>\\z"));
    if (!closesOwnLine.match(found).hasMatch())
        throw VexaError(QStringLiteral("в файле %1 секция <Directory /var/www/> закрывается не на отдельной строке "
                                       "(</Directory> после директивы на той же строке): apache2 не читает такой "
                                       "файл; файл не изменен")
                            .arg(kSite));
    QString section = found;

    struct Directive {
        QString search;
        QString line;
        bool rewrite; // every match becomes the line
    };
    const Directive directives[] = {
        {QStringLiteral("AuthPAM_Enabled.*"), QStringLiteral("AuthPAM_Enabled on"), true},
        {QStringLiteral("AuthType.*"), QStringLiteral("AuthType Basic"), true},
        {QStringLiteral("AuthName.*"), QStringLiteral("AuthName \"PAM authentication\""), true},
        {QStringLiteral("require valid-user\n"), QStringLiteral("require valid-user"), false},
    };
    for (const Directive &d : directives) {
        const QRegularExpression search(d.search);
        if (search.match(section).hasMatch()) {
            if (d.rewrite)
                section = vexafunc::replaceLiteral(section, search, d.line);
        } else {
            section.replace(kInsertAfter, kInsertAfter + d.line + QStringLiteral("\n\t\t"));
        }
    }

    QStringList missing;
    for (const Directive &d : directives)
        if (!hasActiveLine(section, d.line))
            missing << QLatin1Char('"') + d.line + QLatin1Char('"');
    if (!missing.isEmpty())
        throw VexaError(QStringLiteral("в секции <Directory /var/www/> файла %1 нет действующих директив %2 "
                                       "(закомментированы или не вставлены из-за отступа); файл не изменен")
                            .arg(kSite, missing.join(QStringLiteral(", "))));
    // Apache 2.4 grants a request when any Require of the section does: the login would be void.
    static const QRegularExpression grantToAll(QStringLiteral("^[ \\t]*Require[ \\t]+all[ \\t]+granted[ \\t]*$"),
                                               QRegularExpression::MultilineOption |
                                                   QRegularExpression::CaseInsensitiveOption);
    if (grantToAll.match(section).hasMatch())
        throw VexaError(QStringLiteral("в секции <Directory /var/www/> файла %1 остается \"Require all granted\": "
                                       "сайт был бы открыт без входа; файл не изменен")
                            .arg(kSite));

    QString result = text;
    result.replace(found, section);
    return result;
}

void editSite()
{
    vexafunc::editTextFile(kSite, protectedSite, keptSibling(kSiteSibling));
}

void addPamTally()
{
    vexafunc::makeBackup(kPamService);
    vexafunc::EditOptions options;
    options.check = vexafunc::pam::wellFormedCheck(kPamService);
    vexafunc::editTextFile(kPamService, [](const QString &text) {
        static const QRegularExpression present(QStringLiteral("account required pam_tally\\.so"));
        if (present.match(text).hasMatch())
            return text;
        return vexafunc::withLinesAppended(text, kPamTally + QLatin1Char('\n'));
    }, options);
    bash(QStringLiteral("service apache2 restart"));
}

// A zone file of the time-zone database: named by the path's parts (no "." or ".."), beginning
// with the "TZif" mark.
bool isKnownZone(const QString &zone)
{
    for (const QString &part : zone.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    try {
        return vexafunc::readRegularFile(kZoneinfo + QLatin1Char('/') + zone, vexafunc::Access::Read, 1 << 20)
            .startsWith("TZif");
    } catch (const VexaError &) {
        return false;
    }
}

// The OS time zone: the first line of /etc/timezone that holds more than blanks, as it stands;
// "Europe/Moscow" when there is none. A name that is not a time zone is refused.
QString systemTimeZone()
{
    QString zone = QStringLiteral("Europe/Moscow");
    const QString text = vexafunc::readTextFile(kTimezone, vexafunc::Access::ReadWrite);
    for (QString line : vexafunc::linesKeepingEnds(text)) {
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (!line.trimmed().isEmpty()) {
            zone = line;
            break;
        }
    }
    static const QRegularExpression name = vexafunc::wholeText(QStringLiteral("[A-Za-z0-9._+/-]+"));
    if (!name.match(zone.trimmed()).hasMatch())
        throw VexaError(QStringLiteral("файл %1 не содержит допустимого имени часового пояса: \"%2\"")
                            .arg(kTimezone, zone));
    // PHP takes a zone it does not know for UTC.
    if (!isKnownZone(zone.trimmed()))
        throw VexaError(QStringLiteral("ОШИБКА! часового пояса \"%1\" из %2 нет в %3; php.ini не изменены")
                            .arg(zone.trimmed(), kTimezone, kZoneinfo));
    return zone;
}

// The value of the last active "date.timezone = ..." line (the one PHP uses), or nothing.
std::optional<QString> effectiveTimeZone(const QString &text)
{
    static const QRegularExpression active(QStringLiteral("^[ \\t]*date\\.timezone[ \\t]*=([^\\n]*)$"),
                                           QRegularExpression::MultilineOption);
    std::optional<QString> value;
    QRegularExpressionMatchIterator it = active.globalMatch(text);
    while (it.hasNext()) {
        QString v = it.next().captured(1).trimmed();
        if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
            v = v.mid(1, v.size() - 2);
        else
            v = v.section(QLatin1Char(';'), 0, 0).trimmed();
        value = v;
    }
    return value;
}

void editPhpIni(const QString &ini, const QString &sibling, const QString &zone)
{
    vexafunc::editTextFile(ini, [&](const QString &text) {
        // Only a line's own directive, commented out: not a comment that names it after another one.
        static const QRegularExpression commented(
            QStringLiteral("^[ \\t]*;[ \\t]*date\\.timezone[ \\t]*=[^\\n]*"), QRegularExpression::MultilineOption);
        const QString edited = vexafunc::replaceLiteral(text, commented, QStringLiteral("date.timezone = ") + zone);
        const std::optional<QString> effective = effectiveTimeZone(edited);
        if (!effective)
            throw VexaError(QStringLiteral("в файле %1 нет строки date.timezone; файл не изменен").arg(ini));
        if (*effective != zone.trimmed())
            throw VexaError(QStringLiteral("в файле %1 действует другая строка date.timezone (\"%2\"); "
                                           "файл не изменен")
                                .arg(ini, *effective));
        return edited;
    }, keptSibling(sibling));
}

} // namespace

std::optional<int> apache_pam_setting()
{
    return vexafunc::vexawrapper(apache_pam_setting_action, nullptr, []() -> std::optional<int> {
        Installing_packs(apacheVariant(), OSRelease::release, QString::fromStdString(OSRelease::apache_path));

        if (!QFileInfo(kSite).isFile()) {
            vexafunc::consoleLine(QStringLiteral("EXPT:Файл /etc/apache2/sites-available/default не найден!"));
            return 1;
        }
        vexafunc::makeBackup(kSite);

        AccessoryFunctions::trying(QStringLiteral("Корректировка сайта default (apache)"), editSite);

        AccessoryFunctions::trying(QStringLiteral("Выдача прав www-data на чтение БД PAM (apache)"), [] {
            // What PAM authentication of the site needs: the shadow database, the MAC labels of
            // the accounts and the failed-login counter.
            bash(QStringLiteral("usermod -a -G shadow www-data"));
            bash(QStringLiteral("setfacl -d -m u:www-data:r /etc/parsec/macdb"));
            bash(QStringLiteral("setfacl -R -m u:www-data:r /etc/parsec/macdb"));
            bash(QStringLiteral("setfacl -m u:www-data:rx /etc/parsec/macdb"));
            bash(QStringLiteral("setfacl -m u:www-data:rw /var/log/faillog"));
        });

        AccessoryFunctions::trying(QStringLiteral("Внесение pam_tally в /etc/pam.d/apache2"), addPamTally);
        return std::nullopt;
    });
}

void printcontrol_seting(StepStatusLine *frameline)
{
    vexafunc::vexawrapper(printcontrol_seting_action, frameline, [] {
        apache_pam_setting();
        Installing_packs(printctlVariant(), OSRelease::release, QString::fromStdString(OSRelease::printCtl_path));
        bash(QStringLiteral("a2enmod php5"));
        const QString zone = systemTimeZone();

        const struct {
            QString ini;
            QString sibling;
            QString title;
        } pairs[] = {
            {QStringLiteral("/etc/php5/apache2/php.ini"), QStringLiteral("/etc/php5/apache2/newphp.ini"),
             QStringLiteral("Корректировка времени /etc/php5/apache2/php.ini")},
            {QStringLiteral("/etc/php5/cli/php.ini"), QStringLiteral("/etc/php5/cli/newphp.ini"),
             QStringLiteral("Корректировка времени /etc/php5/cli/php.ini")},
        };
        for (const auto &pair : pairs) {
            if (vexafunc::pathExists(pair.ini))
                vexafunc::makeBackup(pair.ini);
            AccessoryFunctions::trying(pair.title, [&] { editPhpIni(pair.ini, pair.sibling, zone); });
        }

        bash(QStringLiteral("chown www-data -R /var/www/printcontrol"));
    });
}

} // namespace PrintcontrolWeb
} // namespace SecurityFunctions
