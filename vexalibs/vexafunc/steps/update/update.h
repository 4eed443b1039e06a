#pragma once
// The update from a disc image. The procedure checks the installation disc and the image, makes a
// private copy of the image (ImageCopy), compares the copy's checksum with the reference, mounts
// the copy, registers it with apt-cdrom and runs the upgrade and the repair of dependencies in
// two terminal windows, appending the package tools' output to "Update.log" in the install
// folder. It touches no window and nothing shared: what the window shows comes through the
// reporter's callbacks, called in the thread that runs the procedure, and what the run found comes
// back in its result.
#include <QString>

#include <chrono>
#include <functional>

namespace vexafunc {
namespace update {

// The three step lines of the update window.
enum class Step { Checksum, Mount, Upgrade };

// How a run ended: stopped by a check (no installation disc, no image, no copy of it, a checksum
// that does not match or cannot be taken), or gone on to its end, whatever the mount and upgrade
// steps did (their marks tell).
enum class End { Stopped, Finished };

// How a run ended and what it found, for the process-wide flags of MainData::Updates that the
// window sets from it.
struct Result {
    End end = End::Stopped;
    bool checksumMatched = false; // the image's checksum equals the reference (Updates::hashsum)
    bool imageAdded = false;      // the image was handed to apt-cdrom (Updates::apt_cdrom)
};

// What one run works on, taken when "Запуск" is pressed.
struct Request {
    QString image;
    bool skipChecksum = false;
    // The folder in which the private copy of the image is made.
    QString copyParent = QStringLiteral("/var/tmp");
};

struct Reporter {
    // A step line's mark: "fine", "pass" (checksum skipped) or "failure".
    std::function<void(Step step, const QString &status)> stepStatus;
    // true while the image is copied and its checksum taken (the wait message is shown), then
    // false.
    std::function<void(bool waiting)> checksumWait;
    // A check stopped the run: the text for the update window's panel.
    std::function<void(const QString &text)> failure;
};

// One update run. Errors of the steps are logged and shown as marks; an error outside them (the
// console or the log failing) leaves the call.
Result Updating(const Request &request, const Reporter &reporter);

// The name the image is registered under with apt-cdrom: group 1 of the first match of
// "/(\d{6,8}\w\w\d{2}).*\." in "/" + the file name, else in the whole path, else
// MainData::Updates::last_upd.
QString updateName(const QString &image);

// The time stamp of the update log's header: YYYY-MM-DD HH:MM:SS.ffffff in local time, without
// the point and the fraction when the microseconds are zero.
QString updateLogStamp(std::chrono::system_clock::time_point when);

} // namespace update
} // namespace vexafunc
