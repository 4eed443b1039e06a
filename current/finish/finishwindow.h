#pragma once
// The finish window: the fourteen configuration steps with the presets "КСЗ" and "Все", the run
// button "Запустить" with its progress and completion on the confirmation panel, and the way
// back to the start window.
#include "frame/basewindowframe.h"
#include "workers/rungate.h"

#include <QPointer>
#include <QString>
#include <QTimer>

class ButtonNext;
class WarnSubwindow;

namespace Threads {
class MainProcessing;
}

class FinishWindow : public BaseWindowFrame {
    Q_OBJECT

public:
    // Builds the window hidden, at the start window's place and size (Start_window must exist).
    FinishWindow();
    // A run that still goes on stays with the worker registry.
    ~FinishWindow() override;

    // Builds the whole window again on this object (hidden or not): every line unticked and
    // unmarked, the report line hidden, a new hidden panel, at the start window's place and size.
    // The last runner stays.
    void reinit() override;

    // The presets: "full" ticks (reverse: unticks) every line whose box is enabled, any other
    // text the eight lines of "БЕЗОПАСНОСТЬ"; only boxes that are enabled and visible change.
    void Button_chexkbx_sets(const QString &completeness = QString(), bool reverse = false);

    // Presses on "КСЗ" and "Все" (left ticks, right unticks) and the right press on the back
    // button (shows or hides the report line), after the frame's own filter. Never consumes.
    bool eventFilter(QObject *source, QEvent *event) override;

    // "Запустить": with the user or folder line ticked, the start window's two checks first (a
    // fault stays on the panel and nothing runs); then the processing message with the bar at 0
    // and a new runner on a snapshot of the lines, the user table and the values its steps start
    // from; what they produced is stored once it has run. While another worker holds the run
    // gate it starts nothing and says so. A runner that cannot start (or an error before it
    // does) ends the processing message with the error and "ОК", the gate free again. Either way
    // the last run's "Завершено", still to come, no longer comes.
    void On_finish_click();
    // The bar takes the runner's value; values above 100 leave it as it is.
    void Proggressing(int value);
    // One second after the runner's end: the bar hidden, "ОК" shown, the message 10 px lower,
    // "Завершено".
    void Processing_finished();
    // The start window is shown at this window's place, this one hidden and rebuilt.
    void Back_to_previous();

    // The fourteen step lines, in window order (the order every walk over the lines keeps).
    QList<Frameline *> stepLines() const;

    Frameblock *Frame_checkboxes = nullptr;
    Frameline *Frame_folder_creation = nullptr;
    Frameline *Frame_users_creation = nullptr;
    Frameline *Frame_memory_subs = nullptr;
    Frameline *Frame_iCheck_subs = nullptr;
    Frameline *Frame_digsig_subs = nullptr;
    Frameline *Frame_KSZ = nullptr;
    Frameline *Frame_passwd_polit = nullptr;
    Frameline *Frame_storages_prohibit = nullptr;
    Frameline *Frame_mac_lvl_names = nullptr;
    Frameline *Frame_MIC_control = nullptr;
    Frameline *Frame_Xbite_ban = nullptr;
    Frameline *Frame_No_Mark = nullptr;
    Frameline *Frame_printcontrol_web = nullptr;
    Frameline *Frame_get_OSconfig = nullptr;
    vexaui::QPushButton *Button_Finish = nullptr;
    vexaui::QPushButton *Button_Minimum_set = nullptr;
    vexaui::QPushButton *Button_Full_set = nullptr;
    ButtonNext *Button_Previous = nullptr;

    // The runner of the latest run, until its end handlers have run.
    QPointer<Threads::MainProcessing> thread;

private:
    void buildContent();
    WarnSubwindow *panel() const;
    void startRun(Threads::RunGate::Ticket ticket);

    // "Завершено" a second after the runner's end; the next start, refused or not, stops it.
    QTimer m_ending;
};
