#pragma once
// The update window "ОБНОВЛЕНИЯ" (500 x 500): the update image's path with "+" to choose it, the
// skip box of the checksum test, "Запуск", and the step lines of the checksum, the mount and the
// upgrade. A separate top-level window of the start window, which passes itself only for the
// height of its header.
#include "frame/basewindowframe.h"

#include "vexafunc/steps/update/update.h"

#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class WarnSubwindow;
class QLabel;
class QLineEdit;

namespace Threads {
class Updating;
}

class UpdateSubwindow : public BaseWindowFrame {
    Q_OBJECT

public:
    // Builds the window hidden; runs the image search once (FindISO).
    explicit UpdateSubwindow(BaseWindowFrame *parentWidg);
    ~UpdateSubwindow() override;

    // "X", after the frame has hidden the window: emits closing(), hides the window and the
    // three lines' current marks.
    void CloseWindow();
    // The first "*.iso" under the install folder (find); stored in MainData::Updates::updateISO
    // when there is one. Empty when none or when find fails (logged).
    QString FindISO();
    // "+": the chosen file (empty when cancelled) goes into the path field and
    // MainData::Updates::updateISO.
    void BroseISO();
    // "Запуск": puts the three lines back to their first mark and starts a run on the image path
    // and the skip box as they stand now; the run holds the process-wide run gate, and what it
    // found goes into MainData::Updates when it has run through. While the gate is held (by any
    // job) it starts nothing and says so on the panel; a run whose thread cannot start says so
    // there too.
    void UpdateOS();

    // The wait message of the window that opens this one, shown (true) while the run copies the
    // image and takes its checksum and taken away (false) after; this window hides meanwhile.
    void setChecksumWait(std::function<void(bool waiting)> show);

    // For the start window's end: the window is deleted now, or hidden and deleted once its
    // run's end has been handled.
    void retire();

    Frameblock *Frame_statusbars = nullptr;
    Frameblock *Frame_preparations = nullptr;
    vexaui::QPushButton *Button_start = nullptr;
    QLineEdit *LineE_updPath = nullptr;
    vexaui::QPushButton *Button_browse = nullptr;
    QCheckBox *Checkbx_SkipHash = nullptr;
    QLabel *Label_SkipHash = nullptr;
    Frameline *Frame_hash = nullptr;
    Frameline *Frame_mount = nullptr;
    Frameline *Frame_update = nullptr;

    // The worker of the last accepted start, until its end handlers have run.
    QPointer<Threads::Updating> updateThread;

private:
    // What the run reports, on this window: a step line's mark, the wait message while the
    // checksum is taken, a failure on the panel.
    void markStep(vexafunc::update::Step step, const QString &status);
    void showChecksumWait(bool waiting);
    WarnSubwindow *panel() const;
    // The run's thread has ended: a wait message still shown goes; a retired window goes too.
    void runEnded();

    std::function<void(bool)> m_checksumWait;
    bool m_waiting = false;
    bool m_retired = false;

signals:
    // "X" was clicked; the start window reads the installed update again.
    void closing();
};
