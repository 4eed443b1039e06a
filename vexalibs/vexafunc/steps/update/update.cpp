/*
 * Runs one update from a disc image. Updating checks for the installation disc with blkid and for
 * the image file, then makes an ImageCopy and hashes and mounts only that copy, so every later
 * step reads the same bytes. checksumMatches compares gostsum's digest with
 * OSRelease::Hash::updISO. installFromImage mounts the copy read-only on /media/cdrom, hands it to
 * apt-cdrom, runs apt-get update, the dist-upgrade and the dependency repair, and unmounts.
 * Progress leaves only through the Reporter callbacks and the Result fields, and the copy, held in
 * an optional, is removed when Updating leaves.
 */
#include "vexafunc/steps/update/update.h"

#include "vexafunc/steps/update/imagecopy.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/runner.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/hash.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace vexafunc {
namespace update {

namespace {

const QString mountPoint = QStringLiteral("/media/cdrom");

// "blkid /dev/cdrom" ends with status 0 and names the installation disc's label.
bool installationDiscInserted()
{
    // Any failure to run blkid counts as no disc, once vexarelease::rethrowForcedUnwind has had
    // the chance to pass its exception on.
    try {
        RunOptions options;
        options.captureErrors = false;
        const RunResult result = run(QStringLiteral("blkid"), {QStringLiteral("/dev/cdrom")}, options);
        // An exact, case-sensitive substring test, so a disc with any other label counts as
        // missing.
        return result.output.contains(QStringLiteral("LABEL=\"Astra smolensk amd64\""));
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        return false;
    }
}

// The image's digest: the first word of gostsum's first line when gostsum ended with status 0
// and that word is exactly 64 hexadecimal digits. Otherwise the digest is empty and `problem`
// says why.
struct ImageDigest {
    QString digest;
    QString problem;
};

ImageDigest imageDigest(const QString &image)
{
    RunResult result;
    try {
        RunOptions options;
        // A non-zero status comes back in the result and is reported below with gostsum's error
        // text.
        options.checkExitStatus = false;
        result = run(QStringLiteral("gostsum"), {image}, options);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        return {QString(), detail::currentErrorMessage()};
    }
    if (result.exitStatus != 0)
        return {QString(), QStringLiteral("gostsum завершился с кодом %1: %2")
                               .arg(result.exitStatus)
                               .arg(result.errors.trimmed())};
    const QString firstLine = result.output.section(QLatin1Char('\n'), 0, 0);
    // Example: a first line of "<64 hex digits>  /var/tmp/vexa-update.AbC123/image.iso" gives word
    // as the 64 digits; SectionSkipEmpty skips leading spaces, and the anchored pattern rejects 63
    // or 65 digits.
    const QString word = firstLine.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{64}")));
    if (!hex.match(word).hasMatch())
        return {QString(), QStringLiteral("в выводе gostsum нет хэша: \"%1\"").arg(firstLine)};
    return {word, QString()};
}

// The checksum step on the copy. True when the test was skipped or the digest matched; a match
// is noted in `result`.
bool checksumMatches(const Request &request, const ImageCopy &copy, const Reporter &reporter, Result &result)
{
    bool matched = false;
    // matched is set only on the skip and match branches, so the result needs both the block to
    // finish and one of those branches.
    const bool clean = AccessoryFunctions::trying(QStringLiteral("Сверка хэша образа"), true, nullptr, true, [&] {
        VLOG_INFO("*** Вывод установки обновлений: Начало ***");
        if (request.skipChecksum) {
            VLOG_INFO("ВНИМАНИЕ! Проверка контрольной суммы образа обновлений пропущена");
            reporter.stepStatus(Step::Checksum, QStringLiteral("pass"));
            matched = true;
            return;
        }
        const ImageDigest image = imageDigest(copy.path());
        const QString reference = QString::fromStdString(OSRelease::Hash::updISO);
        // The digests are shown only when gostsum produced one and PARAMS::viewSubsysPriority is
        // set.
        if (image.problem.isEmpty() && PARAMS::viewSubsysPriority) {
            const QString source = OSRelease::Hash::hashGottenFromHashfile ? QStringLiteral("файла \"hash\"")
                                                                           : QStringLiteral("Векса");
            consoleLine(QStringLiteral("##!! Хэши обновлений:\nТекущий образ: %1\nХэш из %2: %3")
                            .arg(image.digest, source, reference));
        }
        // The skip branch returns before this line, which fits Updating: it turns the wait on only
        // when the checksum is not skipped.
        reporter.checksumWait(false);
        if (!image.problem.isEmpty()) {
            VLOG_ERROR(QStringLiteral("ОШИБКА! Сверка хэша образа: ") + image.problem);
        } else if (reference.isEmpty()) {
            VLOG_ERROR("ОШИБКА! Сверка хэша образа: нет эталонного хэша для релиза");
        } else if (image.digest != reference) {
            VLOG_ERROR(QStringLiteral("ОШИБКА! Сверка хэша образа: хэш образа ") + image.digest +
                       QStringLiteral(" не совпадает с эталоном ") + reference);
        } else {
            result.checksumMatched = true;
            reporter.stepStatus(Step::Checksum, QStringLiteral("fine"));
            matched = true;
        }
    });
    return clean && matched;
}

// Example: first "A", command "C" and log "/x/Update.log" give echo -e "\n*** A ***\n"; C | tee -a
// /x/Update.log; the closing banner; then sleep 30, which keeps the terminal readable for half a
// minute before exit.
QString terminalScript(const QString &first, const QString &command, const QString &updateLog)
{
    return QStringLiteral("echo -e \"\\n*** ") + first + QStringLiteral(" ***\\n\"; ") + command +
           QStringLiteral(" | tee -a ") + updateLog +
           QStringLiteral("; echo -e \"\\n*** Обновление системы закончено ***\\n\"; sleep 30; exit; exec bash");
}

// Appends the run's header to the update log, which is created when missing.
void writeLogHeader(const QString &updateLog)
{
    const QString header = QStringLiteral("\n\n ## Updating output from ") +
                           updateLogStamp(std::chrono::system_clock::now()) + QStringLiteral(": ##\n");
    // replaceFile for a missing log, editTextFile to append to an existing one, so the header
    // follows what the log already holds.
    if (!pathExists(updateLog)) {
        replaceFile(updateLog, header.toUtf8());
        return;
    }
    editTextFile(updateLog, [&](const QString &text) { return text + header; });
}

// Everything after the checksum step: the mount of the copy, then the repository block. True
// when the copy is still mounted on /media/cdrom at the end (a step after the mount failed). The
// image's hand-over to apt-cdrom is noted in `result`.
bool installFromImage(const Request &request, const ImageCopy &copy, const Reporter &reporter, Result &result)
{
    const QString folder = QString::fromStdString(OSRelease::localAppDistribPath);
    const QString updateLog = folder + QStringLiteral("Update.log");

    // Frees /media/cdrom from whatever was mounted there before the copy goes on it.
    bash(QStringLiteral("umount ") + mountPoint, true);

    const bool mounted = AccessoryFunctions::trying(QStringLiteral("Монтирование образа обновлений"), true, nullptr, [&] {
        // -o ro keeps the copy unchanged while mounted; "--" stops a path that begins with '-'
        // from being read as an option.
        run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("ro"), QStringLiteral("--"), copy.path(), mountPoint});
    });
    reporter.stepStatus(Step::Mount, mounted ? QStringLiteral("fine") : QStringLiteral("failure"));
    if (!mounted)
        return false;

    bool copyMounted = true;
    const bool updated = AccessoryFunctions::trying(
        QStringLiteral("Добавление образа обн. в репозиторий, апдейт"), true, nullptr, [&] {
            RunOptions cdrom;
            // The name from updateName plus a newline goes to apt-cdrom's standard input as its
            // answer to the prompt for the disc name.
            cdrom.input = (updateName(request.image) + QLatin1Char('\n')).toUtf8();
            cdrom.captureErrors = false;
            const QString added = run(QStringLiteral("apt-cdrom"), {QStringLiteral("-m"), QStringLiteral("add")}, cdrom).output;
            if (!added.isEmpty())
                VLOG_INFO(QStringLiteral("bash: \"apt-cdrom -m add\" executed with current output: ") + added);
            // Set only after run returned for apt-cdrom.
            result.imageAdded = true;

            writeLogHeader(updateLog);
            bash(QStringLiteral("apt-get update | tee -a ") + updateLog + QLatin1Char(';'));

            const QString upgraded =
                runInTerminal(terminalScript(QStringLiteral("Далее будет приведен вывод процеса обновления"),
                                             QStringLiteral("sleep 3; DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -yq"),
                                             updateLog))
                    .output;
            consoleLine(QStringLiteral("##!! dist-upgrade stdout:  ") + upgraded + QStringLiteral(" !!##"));
            if (!upgraded.isEmpty())
                VLOG_INFO(QStringLiteral("bash: \"dist-upgrade\" executed with current output: ") + upgraded);

            // The copy is unmounted and copyMounted cleared before /dev/sr0 takes the mount point,
            // so the dependency repair reads the installation disc. If anything before this
            // throws, copyMounted stays true and Updating unmounts the copy.
            bash(QStringLiteral("umount ") + mountPoint, true);
            copyMounted = false;
            bash(QStringLiteral("mount -o ro /dev/sr0 ") + mountPoint);

            QString repaired =
                runInTerminal(terminalScript(QStringLiteral("Далее будет приведен вывод процесса исправления зависимостей пакетов"),
                                             QStringLiteral("sleep 3;DEBIAN_FRONTEND=noninteractive apt-get -fyy install"),
                                             updateLog))
                    .output;
            if (repaired.endsWith(QLatin1Char('\n')))
                repaired.chop(1);
            if (!repaired.isEmpty())
                consoleLine(repaired);

            bash(QStringLiteral("umount ") + mountPoint, true);
        });
    reporter.stepStatus(Step::Upgrade, updated ? QStringLiteral("fine") : QStringLiteral("failure"));
    return copyMounted;
}

} // namespace

QString updateName(const QString &image)
{
    // Example: "/x/12345678ab34_full.iso" gives "12345678ab34": a slash, six to eight digits, two
    // word characters and two digits, then anything up to a dot.
    static const QRegularExpression pattern(QStringLiteral("\\/(\\d{6,8}\\w\\w\\d{2}).*\\."),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // The file name is tried first, with a slash put in front, so a match in its own name wins
    // over one in the folders above it.
    for (const QString &text : {QLatin1Char('/') + QFileInfo(image).fileName(), image}) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch())
            return match.captured(1);
    }
    return MainData::Updates::last_upd;
}

QString updateLogStamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(when.time_since_epoch());
    // Example: 1.000250 s after the epoch gives seconds 1 and micro 250, so the stamp ends
    // ".000250". floor keeps micro within 0 to 999,999 for times before the epoch too.
    const qint64 seconds = floor<std::chrono::seconds>(sinceEpoch).count();
    const qint64 micro = (sinceEpoch - std::chrono::seconds(seconds)).count();
    QString stamp = QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (micro != 0)
        stamp += QStringLiteral(".%1").arg(micro, 6, 10, QLatin1Char('0'));
    return stamp;
}

Result Updating(const Request &request, const Reporter &reporter)
{
    Result result;
    // Reports to the console and the panel and returns result with end still Stopped.
    const auto stop = [&](const QString &console, const QString &panel) {
        consoleLine(console);
        reporter.failure(panel);
        return result;
    };
    if (!installationDiscInserted())
        return stop(QStringLiteral("Диск Астра не вставлен"), QStringLiteral("Вставьте диск Astra Linux"));
    if (!QFileInfo(request.image).isFile())
        return stop(QStringLiteral("ISO file not found"), QStringLiteral("Образ файла обновлений не найден"));

    // The run works on a copy only root can reach: the image's owner cannot change the bytes
    // between their checksum and their mount.
    if (!request.skipChecksum)
        reporter.checksumWait(true);
    // An optional, so the copy is made inside the try below yet lives, and is removed, with this
    // function's scope.
    std::optional<ImageCopy> copy;
    try {
        copy.emplace(request.image, request.copyParent);
    } catch (const VexaError &error) {
        if (!request.skipChecksum)
            reporter.checksumWait(false);
        VLOG_ERROR(QStringLiteral("ОШИБКА! Копия образа обновлений: ") + error.message());
        return stop(error.message(), error.message());
    }
    VLOG_INFO(QStringLiteral("Образ обновлений %1 скопирован в %2 (%3 байт): проверяется и монтируется копия")
                  .arg(request.image, copy->path())
                  .arg(copy->size()));

    // Marks the checksum step "failure" whatever checksumMatches reported.
    if (!checksumMatches(request, *copy, reporter, result)) {
        reporter.stepStatus(Step::Checksum, QStringLiteral("failure"));
        reporter.failure(QStringLiteral("Хэш-сумма образа обновлений не совпадает с эталоном\n"));
        return result;
    }

    // The copy is unmounted here only when installFromImage left it mounted. The run counts as
    // Finished even when the mount or upgrade failed, because their marks tell that.
    if (installFromImage(request, *copy, reporter, result))
        AccessoryFunctions::trying(QStringLiteral("Размонтирование копии образа обновлений"), false,
                                   [] { bash(QStringLiteral("umount ") + mountPoint, true); });
    result.end = End::Finished;
    return result;
}

} // namespace update
} // namespace vexafunc
