// Password policy in the PAM and login settings, and the random password generator.
#include "vexafunc/steps/passwords/passwords.h"

#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexafunc/readers.h"
#include "vexafunc/wholetext.h"

#include "vexadata/maindata.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>
#include <limits>

namespace UtilityFunctions {
namespace {

const vexafunc::Action password_policy_changing_action(
    "UtilityFunctions::password_policy_changing",
    QStringLiteral("Парольная политика: сложность, история, срок действия и блокировка в PAM и login.defs"),
    [](const vexafunc::StepCall &call) { password_policy_changing(call.frameline); });

const vexafunc::Action passwords_action("UtilityFunctions::Passwords",
                                        QStringLiteral("Генерация случайного пароля"));

const QString kCommonPassword = QStringLiteral("/etc/pam.d/common-password");
const QString kCommonAuth = QStringLiteral("/etc/pam.d/common-auth");
const QString kLoginDefs = QStringLiteral("/etc/login.defs");

// One line of a file: its text and its line end ("\n", or empty on a last line without one).
struct Line {
    QString body;
    QString end;
};

// Value of a run of decimal digits; a number too large for the type counts as the largest.
qulonglong number(const QString &digits)
{
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    return ok ? value : std::numeric_limits<qulonglong>::max();
}

// The policy values, each a decimal number; anything else stops the step before a file changes.
struct Settings {
    QString minLength, minLowCase, minUpperCase, minDigits;
    QString maxDays, minDays, expiredDays;
    QString remember;
    QString deny, unlockTime;
};

QString setting(const QMap<QString, QString> &group, const char *key)
{
    const QString name = QString::fromLatin1(key);
    const QString value = group.value(name);
    static const QRegularExpression pattern = vexafunc::wholeText(QStringLiteral("[0-9]{1,10}"));
    if (!pattern.match(value).hasMatch())
        throw VexaError(QStringLiteral("ОШИБКА! Недопустимое значение парольной политики %1: \"%2\" "
                                       "(ожидается целое число)")
                            .arg(name, value));
    return value;
}

Settings readSettings()
{
    Settings s;
    s.minLength = setting(MainData::Passwords::complexity, "minLength");
    s.minLowCase = setting(MainData::Passwords::complexity, "minLowCase");
    s.minUpperCase = setting(MainData::Passwords::complexity, "minUpperCase");
    s.minDigits = setting(MainData::Passwords::complexity, "minDigits");
    s.maxDays = setting(MainData::Passwords::lasting, "maxDays");
    s.minDays = setting(MainData::Passwords::lasting, "minDays");
    s.expiredDays = setting(MainData::Passwords::lasting, "expiredDays");
    s.remember = setting(MainData::Passwords::history, "remember");
    s.deny = setting(MainData::Passwords::locking, "deny");
    s.unlockTime = setting(MainData::Passwords::locking, "unlock_time");
    return s;
}

VexaError lineError(const QString &file, const QString &module, const QString &option, const QString &line)
{
    return VexaError(QStringLiteral("ОШИБКА! В строке %1 файла %2 за \"%3\" нет числа: \"%4\"")
                         .arg(module, file, option, line));
}

// The digits after the first "<option>" of `words` (with anyFollowedByDigits, after the first one
// that digits follow); an error when there are none.
qulonglong firstValue(const QString &words, const QString &option, const QString &file, const QString &module,
                      bool anyFollowedByDigits = false)
{
    const QString digits = anyFollowedByDigits ? QStringLiteral("([0-9]+)") : QStringLiteral("([0-9]*)");
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::escape(option) + digits).match(words);
    if (!match.hasMatch() || match.captured(1).isEmpty())
        throw lineError(file, module, option, words);
    return number(match.captured(1));
}

QRegularExpression optionPattern(const QString &option, const char *digits = "[0-9]+")
{
    return QRegularExpression(QRegularExpression::escape(option) + QLatin1String(digits));
}

// The rules of the PAM files work on units (vexafunc::pam::Unit): a rule continued over several
// lines is one, and an option goes after the rule's last argument, before a trailing comment.
using vexafunc::pam::Unit;

// pam_cracklib: minlen and the three credits; pam_unix: the password history.
void commonPasswordRules(Unit &unit, const Settings &s)
{
    if (unit.words().contains(QStringLiteral("pam_cracklib.so"))) {
        unit.replace(optionPattern(QStringLiteral("minlen=")), QStringLiteral("minlen=") + s.minLength);
        const struct {
            const char *word;
            const QString &value;
        } credits[] = {{"lcredit", s.minLowCase}, {"ucredit", s.minUpperCase}, {"dcredit", s.minDigits}};
        for (const auto &credit : credits) {
            const QString word = QString::fromLatin1(credit.word);
            const QString option = word + QStringLiteral("=-");
            if (credit.value == QLatin1String("0"))
                unit.replace(optionPattern(QLatin1Char(' ') + option), QString());
            else if (!unit.words().contains(word))
                // A missing credit option ends its line with a line break even on the last line.
                unit.append(QLatin1Char(' ') + option + credit.value, true);
            else
                unit.replace(optionPattern(option), option + credit.value);
        }
    } else if (unit.words().contains(QStringLiteral("pam_unix.so"))) {
        const QString option = QStringLiteral("remember=");
        if (!unit.words().contains(option)) {
            unit.append(QLatin1Char(' ') + option + s.remember);
        } else if (firstValue(unit.words(), option, kCommonPassword, QStringLiteral("pam_unix.so")) < 4) {
            unit.replace(optionPattern(option, "[0-9]*"), option + s.remember);
        }
    }
}

void loginDefsRules(Line &line, const Settings &s)
{
    const struct {
        const char *key;
        const QString &value;
    } keys[] = {{"PASS_MAX_DAYS", s.maxDays}, {"PASS_MIN_DAYS", s.minDays}, {"PASS_WARN_AGE", s.expiredDays}};
    for (const auto &key : keys) {
        if (line.body.contains(QLatin1String(key.key)))
            line.body.replace(QRegularExpression(QStringLiteral("[0-9]+")), key.value);
    }
}

const QString kPrePackageComment = QStringLiteral("# here are the per-package modules (the \"Primary\" block)");
const QString kSecuretty = QStringLiteral("auth\trequired\t\t\tpam_securetty.so");

// pam_tally: the lockout threshold is only lowered, the lock time only raised; the pam_securetty
// rule after the marker comment when the file has none.
void commonAuthRules(Unit &unit, const Settings &s, bool pamSecurettyIncluded)
{
    if (unit.words().contains(QStringLiteral("pam_tally.so"))) {
        const QString module = QStringLiteral("pam_tally.so");
        const QString deny = QStringLiteral("deny=");
        if (firstValue(unit.words(), deny, kCommonAuth, module, true) > number(s.deny))
            unit.replace(optionPattern(deny), deny + s.deny);
        const QString option = QStringLiteral("unlock_time=");
        if (!unit.words().contains(option))
            unit.append(QLatin1Char(' ') + option + s.unlockTime);
        else if (firstValue(unit.words(), option, kCommonAuth, module) < number(s.unlockTime))
            unit.replace(optionPattern(option), option + s.unlockTime);
    }
    if (!pamSecurettyIncluded && !unit.isRule())
        unit.replace(kPrePackageComment, kPrePackageComment + QLatin1Char('\n') + kSecuretty);
}

// Edits a file that must exist and be writable, and replaces it through "<file>.tmp"; a PAM file
// only when every rule stays one libpam takes.
void rewrite(const QString &path, const std::function<QString(const QString &)> &edit, bool pamFile)
{
    vexafunc::EditOptions options;
    options.sibling = path + QStringLiteral(".tmp");
    if (pamFile)
        options.check = vexafunc::pam::wellFormedCheck(path);
    vexafunc::editTextFile(path, edit, options);
}

QString editLines(const QString &text, const std::function<void(Line &)> &rules)
{
    QString result;
    for (const QString &raw : vexafunc::linesKeepingEnds(text)) {
        Line line{raw, QString()};
        if (line.body.endsWith(QLatin1Char('\n'))) {
            line.body.chop(1);
            line.end = QStringLiteral("\n");
        }
        rules(line);
        result += line.body + line.end;
    }
    return result;
}

QString editUnits(const QString &text, const std::function<void(Unit &)> &rules)
{
    QString result;
    for (Unit unit : vexafunc::pam::units(text)) {
        rules(unit);
        result += unit.text();
    }
    return result;
}

} // namespace

void password_policy_changing(StepStatusLine *frameline)
{
    vexafunc::vexawrapper(password_policy_changing_action, frameline, [] {
        const Settings settings = readSettings();
        for (const QString &path : {kCommonPassword, kCommonAuth, kLoginDefs})
            vexafunc::makeBackup(path);
        vexafunc::consoleLine(QStringLiteral("Применение новых парольных политик:"));
        rewrite(kCommonPassword, [&](const QString &text) {
            return editUnits(text, [&](Unit &unit) { commonPasswordRules(unit, settings); });
        }, true);
        rewrite(kLoginDefs, [&](const QString &text) {
            return editLines(text, [&](Line &line) { loginDefsRules(line, settings); });
        }, false);
        rewrite(kCommonAuth, [&](const QString &text) {
            const bool included =
                QRegularExpression(QStringLiteral("auth\\s*required\\s*pam_securetty\\.so\\s*")).match(text).hasMatch();
            return editUnits(text, [&](Unit &unit) { commonAuthRules(unit, settings, included); });
        }, true);
    });
}

const QString &defaultPasswordChars()
{
    static const QString chars = QStringLiteral("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return chars;
}

std::optional<QString> Passwords(int size, const QString &chars)
{
    return vexafunc::vexawrapper(passwords_action, nullptr, [&]() -> QString {
        QString drawn;
        for (int i = 0; i < size; ++i) {
            if (chars.isEmpty())
                throw VexaError(QStringLiteral("ОШИБКА! Пустой набор символов для пароля"));
            drawn += chars.at(int(QRandomGenerator::system()->bounded(quint32(chars.size()))));
        }
        if (drawn.contains(QRegularExpression(QStringLiteral("\\d"))))
            return drawn;
        return Passwords().value_or(QString());
    });
}

} // namespace UtilityFunctions
