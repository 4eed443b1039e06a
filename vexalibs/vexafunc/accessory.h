#pragma once
// The toolkit shared by the actions and the main program: guarded block, log helper, editing
// scope, one-time backups, rollback, saved user table, installed update, window hand-over, and
// the start-up hooks.
#include "vexafunc/errors.h"
#include "vexafunc/interfaces.h"

#include "vexadata/maindata.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace AccessoryFunctions {

// Configuration-file editing scope. Make one per edit and call run() once:
//
//   AccessoryFunctions::ConfigProcessing cfg("/etc/fstab", true);   // line mode
//   cfg.run([&](AccessoryFunctions::ConfigProcessing &c) {
//       for (const QString &line : c.sourcelines)
//           c.finallines << edited(line);
//   });
//
// Entering (inside run): a missing path (or not a regular file) logs "ERRROR occured when open
// file<path> with ChangeConfigFile: file doesnt exist" and throws VexaError without running the
// block; otherwise the one-time backup <path>.VeXAbackup is made unless there is one
// (vexafunc::makeBackup), the path is registered in MainData::DataCollections::bkup_files_collection,
// and the file is read (UTF-8, CR LF / CR -> LF).
// Writes the process-wide MainData::DataCollections::bkup_files_collection: only the steps use
// the scope, inside the step runner, which holds the run gate.
// Leaving after the block returned: the file gets finaltext (finallines), or the source content
// when that is empty, through vexafunc::editTextFile: only when the text differs from what was
// read (a scope that only reads writes nothing), each line with its own line end, through a
// sibling renamed over it. When the block throws nothing is written and the error goes on. For an
// account file (/etc/group, ...) the shadow tools' lock is held from the read until then: a
// groupadd started inside the block without waiting for it waits for the scope's end; one run
// inside the block and waited for there waits for this very lock, 15 s, and fails.
class ConfigProcessing {
public:
    explicit ConfigProcessing(const QString &sourcefile, bool lines = false);

    void run(const std::function<void(ConfigProcessing &)> &block);

    const bool lines;         // line mode
    const QString sourcefile; // the configuration file
    const QString backupfile; // sourcefile + ".VeXAbackup"

    // Whole-text mode.
    QString sourcetext;                // the content read on entry
    std::optional<QString> finaltext;  // the new content; none or empty: keep sourcetext

    // Line mode: the file's lines, each keeping its "\n" (the last one may have none).
    QStringList sourcelines;
    QStringList finallines; // written one after another as given; empty: keep sourcelines
};

// One-time backups of files that an action then changes by other means: for each path in order,
// when it exists and has no backup yet, vexafunc::makeBackup (content, mode, owner, times).
// Registers nothing. Wrapped: a failing copy is logged and ends the call.
void Backuping_files(const QStringList &paths);

// Saved user table: the file OSRelease::localAppDataPath + "database", JSON, mode 0600, replaced
// through a sibling. Export writes MainData::DataBase::base and returns whether it was written;
// it writes nothing that the import would refuse (a text over 256 characters or holding a
// control or format character, a file over 4 MiB). Import replaces the base with the file's
// mapping after checking every type and value; a missing file leaves it unchanged. Both wrapped
// and guarded ("Экспорт базы" / "Импорт базы"); import returns nothing after a failure.
bool Database_exporting();
std::optional<QMap<QString, MainData::DataBase::UserTable>> Database_importing();

// One log line and the same console line: with an error "ОШИБКА!: <text><error>" at error
// level, otherwise "<text>... Успешно." at info level.
void justloging(const QString &text = QString(), const QString &error = QString());
void justloging(const QString &text, const std::exception &error);

// Hand-over between two top-level windows: move nextWindow to previousWindow's position (frame
// included), show nextWindow, then hide previousWindow. A template so that this library needs no
// widget module: any type with x(), y(), move(int, int), show() and hide() (QWidget) will do.
template <class Window>
void onNextClick(Window *previousWindow, Window *nextWindow)
{
    nextWindow->move(previousWindow->x(), previousWindow->y());
    nextWindow->show();
    previousWindow->hide();
}

// Restores the registered files, then the fixed list, from their .VeXAbackup copies (the copies
// stay). A link or anything but a lone regular file at a backup's name is not restored; the log
// gets a warning line for it. Reports on windowObject->StartWindow_Rollbacking. Returns 1 when a
// copy failed (the files after it are left as they are), nothing on success. Wrapped.
// "/etc/group" is never restored, even when registered: users created since would lose their
// groups.
std::optional<int> Rollbacking(ActionWindow *windowObject);

// The fixed list of files that rollback restores after the registered ones, in order.
QStringList rollbackFixedFiles();

// Guarded block: runs block(); any error is printed ("ОШИБКА!: " <title> <message>), logged at
// error level ("ОШИБКА!: <title>: <message>"), the line gets the empty status, and the error goes
// no further. After a clean block: the line gets "fine" unless passcheck, "Выполнено!: <title>"
// at info level when infolog, then "<title>. Выполненно!" at debug level. A `return` inside the
// block ends it cleanly. Returns true when the block ended without error.
bool trying(const QString &text, bool infolog, StepStatusLine *frameline, bool passcheck,
            const std::function<void()> &block);
bool trying(const QString &text, bool infolog, StepStatusLine *frameline,
            const std::function<void()> &block);
bool trying(const QString &text, bool infolog, const std::function<void()> &block);
bool trying(const QString &text, const std::function<void()> &block);
bool trying(const std::function<void()> &block);

// The installed security update: the first "\d{6,8}[SCE]{2}\d{2}" in ParseCom::update_version_file,
// also stored in OSRelease::SyState::installedSecurityUpdate. Nothing when the file is missing,
// holds none, or cannot be read. Wrapped.
std::optional<QString> Updates_defining();

} // namespace AccessoryFunctions

// Empty extension points that start-up calls at fixed places; they do nothing.
namespace ReservedFunctions {
void main_post_import();
void main_pre_windows_init();
void main_post_windows_init();
void main_post_windows_defination();
void main_pre_QApp();
} // namespace ReservedFunctions
