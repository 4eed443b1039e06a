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

    // Records every printer of /etc/cups/printers.conf (name and section pattern, in file order)
    // in MainData::Printers and lists the names of the whole table, or
    // "EXPT:ПРИНТЕРЫ НЕ НАЙДЕНЫ!" when it is empty. 1 when the file is missing.
    std::optional<int> Printers_searching();

    // Sets statusButton from the sections of the recorded printers: "НАСТРОЕНЫ" (green) when every
    // section found carries a job level above 0, else "НЕ НАСТРОЕНЫ" (red); a printer whose section
    // is gone is logged and skipped. "ОТСУТСТВУЮТ" (grey, disabled) when the file is missing or no
    // section is found at all (1 for the missing file); with no recorded printer, or an error
    // reading the file, the button stays as it was. The check never enables the button. The
    // window keeps the button and checks it again after a tuning.
    std::optional<int> Printers_tunestatus(QPushButton *statusButton);

    // "Настроить": writes the typed levels into the chosen printer's section with CUPS stopped
    // (one-time backups of printers.conf and cupsd.conf first), starts CUPS, checks the status
    // button again and marks both level lines, then applies the CUPS server settings and marks
    // the CUPS line. A missing printer file, no recorded printer, a chosen name that is not
    // recorded, a level that is not one digit 0-3 or a minimum above the maximum is refused
    // before anything changes: the reason goes to the console and this window's panel. 1 when
    // it stops early (a refusal or a failed level part).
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
    // The level part of a tuning; true when it succeeded.
    bool tuneLevels(const QString &name, const QString &minimum, const QString &maximum);
    // The CUPS server settings of a tuning.
    void tuneCups();

    QPointer<QPushButton> m_statusButton;   // the start window's printers status button
};
