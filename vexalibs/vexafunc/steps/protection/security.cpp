// Closed software environment, integrity-control database, memory wiping and restricted file
// permissions.
#include "vexafunc/steps/protection/security.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/library.h"
#include "vexafunc/readers.h"
#include "vexafunc/runner.h"
#include "vexafunc/wholetext.h"

#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vexafunc::replaceLiteral;

const QString kDigsigConf = QStringLiteral("/etc/digsig/digsig_initramfs.conf");
const QString kDigsigSibling = QStringLiteral("/etc/digsig/newdigsig_initramfs.conf");
const QString kAfickConf = QStringLiteral("/etc/afick.conf");
const QString kFstab = QStringLiteral("/etc/fstab");
// The swap wiper's switches are flipped textually: every "=N" anywhere in the file, comments
// included, becomes "=Y".
const QString kSwapWiper = QStringLiteral("/etc/parsec/swap_wiper.conf");

// A configuration with more lines than this already holds the entries below.
constexpr int kAfickLineLimit = 188;
// Integritycheck_subsystem appends these 13 lines in this order, each as its own line, on release
// 1.5 and only while the configuration has at most kAfickLineLimit lines.
const char *const kAfickEntries[] = {
    "/boot/grub/menu.lst GOST",
    "/etc/X11/default-display-manager GOST",
    "/etc/exports GOST",
    "/etc/fstab GOST",
    "/etc/group GOST",
    "/etc/init.d/ GOST",
    "/etc/inittab GOST",
    "/etc/pam.conf GOST",
    "/etc/passwd GOST",
    "/etc/rc* GOST",
    "/etc/securetty GOST",
    "/etc/shells GOST",
    "/etc/sysctl.conf GOST",
};

// Group that chown sets on each path of filesToProhibit. Passing uid_t(-1) for the owner leaves
// the owner as it is.
constexpr gid_t kProhibitGroup = 1001;
// Owner and group may run or read the files; nobody but the owner may change them.
constexpr mode_t kProhibitMode = 0750;

// Step action for the closed environment. Its step body always passes controlkey 1, so a step can
// only switch it on; 0 is reachable only through a direct call.
const vexafunc::Action digsig_control_action(
    "SecurityFunctions::Digsig_control",
    QStringLiteral("Включение или выключение замкнутой программной среды (проверка цифровой "
                   "подписи ELF файлов) в настройках initramfs"),
    [](const vexafunc::StepCall &call) { SecurityFunctions::Digsig_control(1, call.frameline); });

// Has a title but no step body. Digsig_check_state runs its own body under this action with no
// status line.
const vexafunc::Action digsig_check_state_action(
    "SecurityFunctions::Digsig_check_state",
    QStringLiteral("Состояние замкнутой программной среды в работающем ядре"));

const vexafunc::Action integritycheck_action(
    "SecurityFunctions::Integritycheck_subsystem",
    QStringLiteral("Инициализация базы эталонных контрольных сумм контроля целостности (afick)"),
    [](const vexafunc::StepCall &call) {
        SecurityFunctions::Integritycheck_subsystem(call.frameline);
    });

const vexafunc::Action memory_wiping_action(
    "SecurityFunctions::Memory_wiping",
    QStringLiteral("Очистка освобождаемых блоков файловых систем ext4 и области подкачки"),
    [](const vexafunc::StepCall &call) { SecurityFunctions::Memory_wiping(call.frameline); });

// Has a title but no step body. Other_permissions runs its body under this action directly, with
// no status line.
const vexafunc::Action other_permissions_action(
    "SecurityFunctions::Other_permissions",
    QStringLiteral("Ограничение прав на библиотеки профилирования и программы ln"));

// Number of lines as a line reader counts them: a last line without a line break counts too.
int lineCount(const QString &text)
{
    // Examples: "a\nb" gives 1 + 1 = 2, "a\nb\n" gives 2, and "" gives 0.
    int count = text.count(QLatin1Char('\n'));
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        ++count;
    return count;
}

// --- Memory wiping ---------------------------------------------------------------------------

const QString kFstabTwoWipeOptions = QStringLiteral(
    "ERROR: FSTAB: найдена более чем 1 последовательность зачистки освобождаемых областей");

bool isWipeOption(const QString &option)
{
    // Matches wipe options such as "secdel", "secdelrnd", "secdel=2" or "secdelrnd=9". A value of
    // two digits, such as "secdel=10", does not fit the pattern.
    static const QRegularExpression wipe = vexafunc::wholeText(QStringLiteral("secdel(rnd)?(=[0-9])?"));
    return wipe.match(option).hasMatch();
}

// One line of /etc/fstab (with its line break, if any) as it is to be written. Only a line whose
// first field starts with "UUID=" and whose third field is "ext4" changes, and only in its options
// field: its one wipe option becomes `wipeOption`, or `wipeOption` is appended after a comma.
QString wipeFstabLine(const QString &line, const QString &wipeOption)
{
    // The line break is taken off so that no field captures it, and exactly one "\n" is put back
    // at the end when the line had one.
    QString content = line;
    QString lineEnd;
    if (content.endsWith(QLatin1Char('\n'))) {
        content.chop(1);
        lineEnd = QStringLiteral("\n");
    }
    static const QRegularExpression fieldPattern(QStringLiteral("\\S+"));
    QVector<QRegularExpressionMatch> fields;
    QRegularExpressionMatchIterator it = fieldPattern.globalMatch(content);
    // Only device, mount point, type and options are needed, so matching stops after four fields
    // and the dump and pass fields are never examined.
    while (it.hasNext() && fields.size() < 4)
        fields << it.next();
    // Comments, blank lines, devices given as LABEL= or /dev/... and types other than ext4 are
    // returned unchanged, line break included.
    if (fields.size() < 3 || !fields[0].captured().startsWith(QLatin1String("UUID=")) ||
        fields[2].captured() != QLatin1String("ext4"))
        return line;

    if (fields.size() < 4) {
        // No options field: one is added, separated as the type field is from the mount point.
        const int typeEnd = fields[2].capturedEnd();
        // The separator is copied from between the mount point and the type. For
        // "UUID=x\t/data\text4" it is "\t", so the new field also follows a tab.
        const QString separator = content.mid(fields[1].capturedEnd(),
                                              fields[2].capturedStart() - fields[1].capturedEnd());
        const QString options = QStringLiteral("defaults,") + wipeOption;
        VLOG_INFO(QStringLiteral("ВНИМАНИЕ! FSTAB: строка без поля опций \"") + content +
                  QStringLiteral("\", добавлено поле опций ") + options);
        // Anything after the type, such as trailing blanks, stays after the new options. For
        // example, "UUID=x /data ext4\n" with "secdel" becomes "UUID=x /data ext4
        // defaults,secdel\n".
        return content.left(typeEnd) + separator + options + content.mid(typeEnd) + lineEnd;
    }

    // A second wipe option in the same field throws. The error goes up through the fstab scope, so
    // no line of the file is written.
    QStringList options = fields[3].captured().split(QLatin1Char(','));
    int found = -1;
    for (int i = 0; i < options.size(); ++i) {
        if (!isWipeOption(options[i]))
            continue;
        if (found >= 0)
            throw VexaError(kFstabTwoWipeOptions);
        found = i;
    }
    // An existing wipe option is replaced in place. For example, "errors=remount-ro,secdelrnd"
    // with "secdel" becomes "errors=remount-ro,secdel", and "defaults" becomes "defaults,secdel".
    if (found >= 0)
        options[found] = wipeOption;
    else
        options << wipeOption;
    // Everything outside the options field is kept byte for byte, including spacing and the dump
    // and pass fields.
    return content.left(fields[3].capturedStart()) + options.join(QLatin1Char(',')) +
           content.mid(fields[3].capturedEnd()) + lineEnd;
}

// --- Closed software environment -----------------------------------------------------------------

// `key` ("DIGSIG_ENFORCE=") followed by one digit, plain or in quotes, gets `digit` in its place.
QString withDigit(QString text, const QString &key, const QString &digit)
{
    // Three passes: a bare digit, a double-quoted digit and a single-quoted one. Quotes must match
    // on both sides, so KEY="1' is left alone. With digit 0, DIGSIG_ENFORCE="1" becomes
    // DIGSIG_ENFORCE="0".
    for (const QString &quote : {QString(), QStringLiteral("\""), QStringLiteral("'")}) {
        // The key and quote are escaped, so the key's characters are matched literally and never
        // as regex syntax.
        const QRegularExpression pattern(QRegularExpression::escape(key + quote) + QStringLiteral("\\d") +
                                         QRegularExpression::escape(quote));
        text = replaceLiteral(text, pattern, key + quote + digit + quote);
    }
    return text;
}

// What the shell reads from the written settings: every key the file assigns holds the number
// `expected`, and at least one of them is assigned.
void requireSwitched(const QString &text, const QStringList &keys, int expected)
{
    // This word goes into both error messages, so the report names the state that was requested.
    const QString state = expected ? QStringLiteral("включена") : QStringLiteral("выключена");
    QStringList names;
    bool assigned = false;
    for (const QString &key : keys) {
        // shellAssignment is given the bare variable name. For example, "DIGSIG_ENFORCE=" becomes
        // "DIGSIG_ENFORCE", and that name is also used in the messages.
        const QString name = key.endsWith(QLatin1Char('=')) ? key.left(key.size() - 1) : key;
        names << name;
        // A key the file does not assign is skipped. Only the keys that are assigned must hold
        // `expected`.
        const std::optional<QString> value = vexafunc::shellAssignment(text, name);
        if (!value)
            continue;
        assigned = true;
        // At most nine digits keeps toInt from overflowing. "01" reads as 1 and passes for
        // expected 1; "on", "" and "-1" fail.
        static const QRegularExpression digits = vexafunc::wholeText(QStringLiteral("[0-9]{1,9}"));
        if (!digits.match(*value).hasMatch() || value->toInt() != expected)
            throw VexaError(QStringLiteral("ОШИБКА! %1: после изменения %2=\"%3\" вместо %4; ЗПС не %5")
                                .arg(kDigsigConf, name, *value, QString::number(expected), state));
    }
    // Throws when neither key is assigned at all, because then the shell would see no setting.
    if (!assigned)
        throw VexaError(QStringLiteral("ОШИБКА! %1: не задан ни %2; ЗПС не %3")
                            .arg(kDigsigConf, names.join(QStringLiteral(", ни ")), state));
}

} // namespace

namespace SecurityFunctions {

// --- Closed software environment -----------------------------------------------------------------

void Digsig_control(int controlkey, StepStatusLine *frameline)
{
    vexafunc::vexawrapper(digsig_control_action, frameline, [&] {
        // The value is checked before the backup and the edit, so a bad controlkey leaves both the
        // file and the initramfs untouched.
        if (controlkey != 0 && controlkey != 1)
            throw VexaError(QStringLiteral("ОШИБКА! недопустимое значение controlkey: %1 "
                                           "(1 - включить, 0 - выключить)")
                                .arg(controlkey));
        // An empty key would make every digit of the file a match.
        if (ParseCom::digsig_control_value.isEmpty() ||
            ParseCom::digsig_control_additional_value.isEmpty())
            throw VexaError(QStringLiteral("ОШИБКА! ключи настроек ЗПС не заданы"));
        const QString digit = QString::number(controlkey);

        // The backup is taken before the edit, so the file as it was stays available even when the
        // check below fails.
        AccessoryFunctions::Backuping_files({kDigsigConf});
        // Written to the sibling with the configuration's mode and owner, renamed over it, only
        // when the shell that sources it can still parse it.
        vexafunc::EditOptions sibling;
        sibling.sibling = kDigsigSibling;
        // The check runs on the sibling before it replaces the configuration, so a text the shell
        // cannot parse never reaches the real path.
        sibling.check = vexafunc::shellSyntaxCheck(kDigsigConf);
        vexafunc::editTextFile(kDigsigConf, [&](const QString &text) {
            // Both keys are replaced in one edit by nested calls, so the file is written only
            // once.
            return withDigit(withDigit(text, ParseCom::digsig_control_value, digit),
                             ParseCom::digsig_control_additional_value, digit);
        }, sibling);
        // What the initramfs hooks will read.
        requireSwitched(vexafunc::readTextFile(kDigsigConf),
                        {ParseCom::digsig_control_value, ParseCom::digsig_control_additional_value}, controlkey);

        // The initramfs is rebuilt only after requireSwitched passed. Any throw above skips the
        // rebuild.
        bash(QStringLiteral("update-initramfs -u -k all"));
    });
}

std::optional<int> Digsig_check_state()
{
    // The lambda's int becomes the optional's value. A throw inside it becomes an empty result, as
    // the header describes.
    return vexafunc::vexawrapper(digsig_check_state_action, nullptr, [&]() -> int {
        const vexafunc::RunResult result = vexafunc::runShell(ParseCom::digsig_check_com);
        const QString value = result.output.trimmed();
        // Examples: "1" gives 1 and "+0" gives 0. "on" fails the pattern. "99999999999" fits the
        // pattern but overflows int, so ok stays false and the call throws.
        static const QRegularExpression integer = vexafunc::wholeText(QStringLiteral("[+-]?[0-9]+"));
        bool ok = false;
        const int state = integer.match(value).hasMatch() ? value.toInt(&ok) : 0;
        if (!ok)
            throw VexaError(QStringLiteral("ОШИБКА! состояние ЗПС не прочитано: команда \"") +
                            ParseCom::digsig_check_com + QStringLiteral("\" вывела \"") + value +
                            QStringLiteral("\" вместо числа"));
        return state;
    });
}

// --- Integrity control ---------------------------------------------------------------------------

void Integritycheck_subsystem(StepStatusLine *frameline)
{
    vexafunc::vexawrapper(integritycheck_action, frameline, [&] {
        vexafunc::makeBackup(kAfickConf);

        // Entries are added only on release 1.5. On other releases the configuration is left as it
        // is and only the database is initialised.
        if (OSRelease::release == 1.5) {
            vexafunc::editTextFile(kAfickConf, [](const QString &text) {
                // A file of 188 lines gets the entries; one of 189 lines is returned as it is.
                if (lineCount(text) > kAfickLineLimit)
                    return text;
                QString entries;
                for (const char *entry : kAfickEntries)
                    entries += QString::fromUtf8(entry) + QLatin1Char('\n');
                return vexafunc::withLinesAppended(text, entries);
            });
        }

        // Runs after the edit, so afick reads the configuration as edited.
        bash(QStringLiteral("afick -i"));
    });
}

// --- Memory wiping -------------------------------------------------------------------------------

void Memory_wiping(StepStatusLine *frameline)
{
    vexafunc::vexawrapper(memory_wiping_action, frameline, [&] {
        const QString wipe_sequence = ParseCom::memory_wipe_sequence;
        const QString wipe_times = ParseCom::memory_wipe_times;
        // Sequence and count are joined into one option. An empty count leaves just the sequence.
        const QString wipeOption = wipe_sequence + wipe_times;
        if (wipe_sequence.isEmpty())
            throw VexaError(QStringLiteral("ОШИБКА! опция очистки памяти не задана"));

        AccessoryFunctions::ConfigProcessing fstab(kFstab, true);
        fstab.run([&](AccessoryFunctions::ConfigProcessing &scope) {
            // An error leaves the file as it was: the scope writes nothing then.
            for (const QString &line : scope.sourcelines)
                scope.finallines << wipeFstabLine(line, wipeOption);
        });

        // The scope writes finaltext, so the edited sourcetext is copied into it. Without that
        // copy the replacement would not be written.
        AccessoryFunctions::ConfigProcessing swap(kSwapWiper);
        swap.run([&](AccessoryFunctions::ConfigProcessing &scope) {
            scope.sourcetext.replace(QLatin1String("=N"), QLatin1String("=Y"));
            scope.finaltext = scope.sourcetext;
        });
    });
}

// --- Restricted file permissions -----------------------------------------------------------------

void Other_permissions()
{
    vexafunc::vexawrapper(other_permissions_action, nullptr, [&] {
        // Paths that do not exist are reported on the console and skipped, not treated as errors.
        for (const QString &node : MainData::DataCollections::filesToProhibit) {
            if (!QFileInfo::exists(node)) {
                vexafunc::consoleLine(QStringLiteral("Директория или файл ") + node +
                                      QStringLiteral(" не существуют"));
                continue;
            }
            // Each path runs in its own trying, so a failure on one path does not stop the paths
            // after it.
            AccessoryFunctions::trying(
                QStringLiteral("Модуль расстановки прав на прочие файлы"), false, [&] {
                    // The path is converted to the local file-name encoding that chown and chmod
                    // expect.
                    const QByteArray name = QFile::encodeName(node);
                    if (::chown(name.constData(), uid_t(-1), kProhibitGroup) != 0)
                        throw VexaError(vexafunc::systemError(
                            QStringLiteral("не удалось сменить группу"), node, errno));
                    // chmod runs last, so the final mode is 0750 whatever chown did to the mode
                    // bits.
                    if (::chmod(name.constData(), kProhibitMode) != 0)
                        throw VexaError(vexafunc::systemError(
                            QStringLiteral("не удалось сменить права"), node, errno));
                });
        }
    });
}

} // namespace SecurityFunctions
