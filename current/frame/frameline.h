#pragma once
// The status line of one step: its title on the left and, in a 34 x 34 cell at the right end,
// either its check box or its result mark (a dash, the painted check mark or "X").
#include "vexafunc/interfaces.h"

#include <QFrame>
#include <QString>

#include <utility>

class CheckLabel;
class QCheckBox;
class QLabel;

namespace vexafunc {
class Action;
}

class Frameline : public QFrame, public StepStatusLine {
    Q_OBJECT

public:
    // A child of parentWidg at (0, 0, width, height), named "statusBar": title, hidden marks
    // (the dash is the current one) and a shown, unticked, enabled check box.
    explicit Frameline(QWidget *parentWidg, int width = 500, int height = 40);

    // "fine": the check mark becomes the current mark; "failure": the current mark is hidden and
    // "X" becomes current; "pass": the current mark shows "-" in the pass look; "reset": the
    // check box is unticked, enabled and shown and the current mark hidden. Every status but
    // "reset" (any other text too; case and blanks count) then shows the current mark and hides
    // the check box. GUI thread only.
    void Show_result_icon(const QString &status = QString()) override;

    // Presses of any button on the title tick an unticked, enabled check box, or untick a
    // ticked one (enabled or not).
    bool eventFilter(QObject *source, QEvent *event) override;

    // Calls func with args; its result is dropped and its errors go on to the caller.
    template <class Func, class... Args>
    void Run_func(Func &&func, Args &&...args)
    {
        std::forward<Func>(func)(std::forward<Args>(args)...);
    }

    // Hides the check box and shows the current mark.
    void Checkbx_checked();
    // Shows the check box and hides the current mark.
    void Mark_label_clicked();

    QLabel *Label_title;
    QLabel *Label_mark;           // the current mark: the dash label at first
    QLabel *Label_mark_first;     // the dash label, whatever the current mark is
    QLabel *Label_mark_failure;
    CheckLabel *Label_mark_checked;
    QCheckBox *Checkbx;

    // The step's action in the action library, set by the window that owns the line for the
    // step runner's snapshot. Null elsewhere.
    const vexafunc::Action *bindedProcess = nullptr;
};
