#include "update/updating.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"
#include "update/updatesubwindow.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/runner.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/hash.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QRegularExpression>

#include <functional>
#include <utility>

namespace {

const QString mountPoint = QStringLiteral("/media/cdrom");

// Queues a change of the run's window to the GUI thread, behind every change sent before it
// (the step lines' relays queue to the same object); dropped when the window has gone.
void inGui(const QPointer<UpdateSubwindow> &window, std::function<void(UpdateSubwindow &)> change)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window, change = std::move(change)] {
            if (window)
                change(*window);
        },
        Qt::QueuedConnection);
}

// The failure of a check on the window's own panel, over its veil.
void showMessage(const QPointer<UpdateSubwindow> &window, const QString &text)
{
    inGui(window, [text](UpdateSubwindow &w) {
        if (auto *panel = qobject_cast<WarnSubwindow *>(w.Warn_subwindow))
            panel->showMessage(text, {&w});
    });
}

// The start window's wait message while the checksum is computed; the update window hides.
void showChecksumWait(const QPointer<UpdateSubwindow> &window)
{
    inGui(window, [](UpdateSubwindow &w) {
        if (Start_window) {
            if (auto *panel = qobject_cast<WarnSubwindow *>(Start_window->Warn_subwindow))
                panel->StartWindow_dig_signing([update = QPointer<UpdateSubwindow>(&w)] {
                    if (update)
                        update->show();
                }, QStringLiteral("Контрольное суммирование образа. Ожидайте..."));
        }
        w.hide();
    });
}

void endChecksumWait(const QPointer<UpdateSubwindow> &window)
{
    inGui(window, [](UpdateSubwindow &w) {
        if (Start_window) {
            if (auto *panel = qobject_cast<WarnSubwindow *>(Start_window->Warn_subwindow))
                panel->closeDialog();
        }
        w.show();
    });
}

// "blkid /dev/cdrom" ends with status 0 and names the installation disc's label.
bool installationDiscInserted()
{
    try {
        vexafunc::RunOptions options;
        options.captureErrors = false;
        const vexafunc::RunResult result =
            vexafunc::run(QStringLiteral("blkid"), {QStringLiteral("/dev/cdrom")}, options);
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
    vexafunc::RunResult result;
    try {
        vexafunc::RunOptions options;
        options.checkExitStatus = false;
        result = vexafunc::run(QStringLiteral("gostsum"), {image}, options);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        return {QString(), vexafunc::detail::currentErrorMessage()};
    }
    if (result.exitStatus != 0)
        return {QString(), QStringLiteral("gostsum завершился с кодом %1: %2")
                               .arg(result.exitStatus)
                               .arg(result.errors.trimmed())};
    const QString firstLine = result.output.section(QLatin1Char('\n'), 0, 0);
    const QString word = firstLine.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{64}")));
    if (!hex.match(word).hasMatch())
        return {QString(), QStringLiteral("в выводе gostsum нет хэша: \"%1\"").arg(firstLine)};
    return {word, QString()};
}

// Starts a terminal window through the shell and waits until it closes. A shell that cannot
// start the terminal (status 126 or 127) is an error.
QString runTerminal(const QString &commandLine)
{
    vexafunc::RunOptions options;
    options.captureErrors = false;
    options.checkExitStatus = false;
    const vexafunc::RunResult result = vexafunc::runShell(commandLine, options);
    if (result.exitStatus == 126 || result.exitStatus == 127)
        throw VexaError(QStringLiteral("терминал не запущен (код %1): ").arg(result.exitStatus) +
                        commandLine);
    return result.output;
}

QString terminalLine(const QString &script)
{
    return QStringLiteral("/usr/bin/fly-term -e bash -c '") + script + QLatin1Char('\'');
}

// Everything after the checksum step: mount block and repository block.
void installFromImage(const UpdateRun &run)
{
    const QString folder = QString::fromStdString(OSRelease::localAppDistribPath);
    const QString updateLog = folder + QStringLiteral("Update.log");

    bash(QStringLiteral("umount ") + mountPoint, true);

    const bool mounted =
        AccessoryFunctions::trying(QStringLiteral("Монтирование образа обновлений"), true, nullptr, [&] {
            vexafunc::RunOptions options;
            vexafunc::run(QStringLiteral("mount"),
                          {QStringLiteral("-o"), QStringLiteral("ro"), QStringLiteral("--"),
                           run.image, mountPoint},
                          options);
        });
    run.mountLine->Show_result_icon(mounted ? QStringLiteral("fine") : QStringLiteral("failure"));
    if (!mounted)
        return;

    const bool updated = AccessoryFunctions::trying(
        QStringLiteral("Добавление образа обн. в репозиторий, апдейт"), true, nullptr, [&] {
            const QString name = updateName(run.image);
            vexafunc::RunOptions cdrom;
            cdrom.input = (name + QLatin1Char('\n')).toUtf8();
            cdrom.captureErrors = false;
            const QString added =
                vexafunc::run(QStringLiteral("apt-cdrom"), {QStringLiteral("-m"), QStringLiteral("add")},
                              cdrom)
                    .output;
            if (!added.isEmpty())
                VLOG_INFO(QStringLiteral("bash: \"apt-cdrom -m add\" executed with current output: ") + added);
            MainData::Updates::apt_cdrom = true;

            QFile log(updateLog);
            if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
                throw VexaError(QStringLiteral("не открыт журнал обновления ") + updateLog + QStringLiteral(": ") +
                                log.errorString());
            const QByteArray header = (QStringLiteral("\n\n ## Updating output from ") +
                                       updateLogStamp(std::chrono::system_clock::now()) +
                                       QStringLiteral(": ##\n"))
                                          .toUtf8();
            if (log.write(header) != header.size() || !log.flush())
                throw VexaError(QStringLiteral("не записан журнал обновления ") + updateLog + QStringLiteral(": ") +
                                log.errorString());
            log.close();

            bash(QStringLiteral("apt-get update | tee -a ") + folder + QStringLiteral("Update.log;"));

            const QString upgraded = runTerminal(terminalLine(
                QStringLiteral("echo -e \"\\n*** Далее будет приведен вывод процеса обновления ***\\n\"; "
                               "sleep 3; DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -yq | tee -a ") +
                folder +
                QStringLiteral("Update.log; echo -e \"\\n*** Обновление системы закончено ***\\n\"; sleep 30; "
                               "exit; exec bash")));
            vexafunc::consoleLine(QStringLiteral("##!! dist-upgrade stdout:  ") + upgraded + QStringLiteral(" !!##"));
            if (!upgraded.isEmpty())
                VLOG_INFO(QStringLiteral("bash: \"dist-upgrade\" executed with current output: ") + upgraded);

            bash(QStringLiteral("umount ") + mountPoint, true);
            bash(QStringLiteral("mount -o ro /dev/sr0 ") + mountPoint);

            QString repaired = runTerminal(terminalLine(
                QStringLiteral("echo -e \"\\n*** Далее будет приведен вывод процесса исправления зависимостей "
                               "пакетов ***\\n\"; sleep 3;DEBIAN_FRONTEND=noninteractive apt-get -fyy install | "
                               "tee -a ") +
                folder +
                QStringLiteral("Update.log; echo -e \"\\n*** Обновление системы закончено ***\\n\"; sleep 30; "
                               "exit; exec bash")));
            if (repaired.endsWith(QLatin1Char('\n')))
                repaired.chop(1);
            if (!repaired.isEmpty())
                vexafunc::consoleLine(repaired);

            bash(QStringLiteral("umount ") + mountPoint, true);
        });
    run.updateLine->Show_result_icon(updated ? QStringLiteral("fine") : QStringLiteral("failure"));
}

} // namespace

QString updateName(const QString &image)
{
    static const QRegularExpression pattern(QStringLiteral("\\/(\\d{6,8}\\w\\w\\d{2}).*\\."),
                                            QRegularExpression::UseUnicodePropertiesOption);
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
    const qint64 seconds = floor<std::chrono::seconds>(sinceEpoch).count();
    const qint64 micro = (sinceEpoch - std::chrono::seconds(seconds)).count();
    QString stamp = QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (micro != 0)
        stamp += QStringLiteral(".%1").arg(micro, 6, 10, QLatin1Char('0'));
    return stamp;
}

std::optional<int> Updating(const UpdateRun &run)
{
    if (!installationDiscInserted()) {
        vexafunc::consoleLine(QStringLiteral("Диск Астра не вставлен"));
        showMessage(run.window, QStringLiteral("Вставьте диск Astra Linux"));
        return 1;
    }
    if (!QFileInfo(run.image).isFile()) {
        vexafunc::consoleLine(QStringLiteral("ISO file not found"));
        showMessage(run.window, QStringLiteral("Образ файла обновлений не найден"));
        return 1;
    }

    bool matched = false;
    const bool clean = AccessoryFunctions::trying(QStringLiteral("Сверка хэша образа"), true, nullptr, true, [&] {
        VLOG_INFO("*** Вывод установки обновлений: Начало ***");
        if (run.skipHash) {
            VLOG_INFO("ВНИМАНИЕ! Проверка контрольной суммы образа обновлений пропущена");
            run.hashLine->Show_result_icon(QStringLiteral("pass"));
            matched = true;
            return;
        }
        showChecksumWait(run.window);
        const ImageDigest image = imageDigest(run.image);
        const QString reference = QString::fromStdString(OSRelease::Hash::updISO);
        if (image.problem.isEmpty() && PARAMS::viewSubsysPriority) {
            const QString source = OSRelease::Hash::hashGottenFromHashfile
                                       ? QStringLiteral("файла \"hash\"")
                                       : QStringLiteral("Векса");
            vexafunc::consoleLine(QStringLiteral("##!! Хэши обновлений:\nТекущий образ: %1\nХэш из %2: %3")
                                      .arg(image.digest, source, reference));
        }
        endChecksumWait(run.window);
        if (!image.problem.isEmpty()) {
            VLOG_ERROR(QStringLiteral("ОШИБКА! Сверка хэша образа: ") + image.problem);
        } else if (reference.isEmpty()) {
            VLOG_ERROR("ОШИБКА! Сверка хэша образа: нет эталонного хэша для релиза");
        } else if (image.digest != reference) {
            VLOG_ERROR(QStringLiteral("ОШИБКА! Сверка хэша образа: хэш образа ") + image.digest +
                       QStringLiteral(" не совпадает с эталоном ") + reference);
        } else {
            MainData::Updates::hashsum = true;
            run.hashLine->Show_result_icon(QStringLiteral("fine"));
            matched = true;
        }
    });
    if (!clean || !matched) {
        run.hashLine->Show_result_icon(QStringLiteral("failure"));
        showMessage(run.window, QStringLiteral("Хэш-сумма образа обновлений не совпадает с эталоном\n"));
        return 1;
    }

    installFromImage(run);
    return std::nullopt;
}

namespace Threads {

Updating::Updating(UpdateRun run)
    : m_run(std::move(run))
{
}

void Updating::run()
{
    const bool console = PARAMS::debug || !PARAMS::release;
    try {
        if (console)
            vexafunc::consoleLine(QStringLiteral("Updating Thread start:"));
        VLOG_INFO("Updating Thread start:");
        ::Updating(m_run);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        VLOG_ERROR(QStringLiteral("ОШИБКА! Обновление прервано: ") + vexafunc::detail::currentErrorMessage());
    }
    try {
        if (console)
            vexafunc::consoleLine(QStringLiteral("Updating Tread finished!"));
        VLOG_INFO("*** Вывод установки обновлений: Конец ***");
        VLOG_INFO("Updating Tread finished!");
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
    }
}

} // namespace Threads
