#pragma once
// The window "ПРИНТЕРЫ": the administrator chooses a CUPS printer, types the minimum and maximum
// mandatory level of its print jobs and presses "Настроить". The start window makes it hidden,
// fills its list (Printers_searching), sets its own printers status button
// (Printers_tunestatus) and shows it centred over itself. Everything runs in the GUI thread.
#include "frame/basewindowframe.h"
#include "printers/levelframeline.h"

#include <QPointer>

#include <optional>

class QComboBox;
class QPushButton;

class PrintersSubwindow : public BaseWindowFrame {
    Q_OBJECT

public:
    // The hidden window, 500 x 500 at (400, 300). parentWidg (the start window) gives only the
    // height of its header, for the place of "X"; it does not become the widget parent.
    explicit PrintersSubwindow(const BaseWindowFrame *parentWidg);

    // The reset: hides the CUPS line; both level lines show their fields, as typed, in place of
    // their current marks.
    void UI_clearing();
    // "X": the frame has hidden the window; the lines are reset.
    void CloseWindow();
    // A printer chosen in the list, also the one shown: the lines are reset.
    void Combo_clicked();

    // Records the name of every printer of /etc/cups/printers.conf (in file order) in
    // MainData::Printers and lists the names of the whole table, or
    // "EXPT:ПРИНТЕРЫ НЕ НАЙДЕНЫ!" when it is empty. 1 when the file is missing.
    std::optional<int> Printers_searching();

    // Sets statusButton from the sections of the recorded printers: "НАСТРОЕНЫ" (green) when every
    // section found carries a job level above 0, else "НЕ НАСТРОЕНЫ" (red); a printer whose section
    // is gone is logged and skipped. "ОТСУТСТВУЮТ" (grey, disabled) when the file is missing or no
    // section is found at all (1 for the missing file); with no recorded printer, or an error
    // reading the file, the button stays as it was. The check never enables the button. The
    // window keeps the button and checks it again after a tuning.
    std::optional<int> Printers_tunestatus(QPushButton *statusButton);

    // "Настроить", holding the run gate and under a wait cursor: the level part of the tuning for the chosen printer and
    // the typed levels (vexafunc::printers::tuneLevels), then the status button checked again
    // and both level lines marked; after a successful level part the CUPS part, and the CUPS
    // line marked. A tuning that vexafunc::printers::refusal refuses changes nothing: the
    // reason goes to the console and this window's panel; so does the busy text while another
    // job holds the gate. 1 when it stops early (a refusal or a failed level part).
    std::optional<int> Printers_tuning();

    Frameblock *Frame_preparations = nullptr;
    vexaui::QPushButton *Button_start = nullptr;   // "Настроить"
    QComboBox *Combo_printers = nullptr;
    LevelFrameline *Frame_minlvl = nullptr;
    LevelFrameline *Frame_maxlvl = nullptr;
    LevelFrameline *Frame_tunecups = nullptr;

private:
    // Console line "EXPT:" and the reason (its line breaks as blanks), the reason on the panel.
    void refuse(const QString &reason);

    QPointer<QPushButton> m_statusButton;   // the start window's printers status button
};
