#pragma once
// The confirmation panel: a frameless panel inside its window, (window width - 90) x 150 and
// centred, on which the program asks its questions and shows its messages over the veil of one
// or two windows. It holds a message and either "ОК" or the pair "Да" / "Нет"; it is visible
// exactly while a question or message is open. The named dialogs below fill and show it.
#include "frame/basewindowframe.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QProgressBar;

class WarnSubwindow : public BaseWindowFrame {
    Q_OBJECT

public:
    // Builds the hidden panel inside parentwidget, which must have made its Frame_veil.
    explicit WarnSubwindow(BaseWindowFrame *parentwidget);
    // Makes window's Frame_veil (the whole window, hidden) and then its hidden panel above it,
    // which becomes window's Warn_subwindow and is returned.
    static WarnSubwindow *buildVeilAndPanel(BaseWindowFrame *window);

    // Builds the panel again on this object, inside parentwidget: the state of a fresh
    // construction (empty message, "ОК" with only the base answer, "Да" and "Нет" hidden with
    // nothing connected), hidden and centred. The former content is deleted later; widgets that
    // a window added to the panel stay, above the new content. The drag's press position stays.
    void reinit(BaseWindowFrame *parentwidget);
    // The same in the panel's present window.
    void reinit() override;

    // The base answer of "ОК", before any dialog's own: hides the veil of the window the panel
    // was built in, hides the panel and centres it there again.
    void Confirm_clicked();

    // Drags the panel by Frame_main (and the message) with the left button alone, kept inside
    // its window. Never consumes an event.
    bool eventFilter(QObject *source, QEvent *event) override;

    // The dialogs. Each drops the handlers of the dialog raised before it (never the base
    // answer), sets the message, shows its buttons, connects its answers, shows the panel where
    // it stands and then the veils it blocks; a window that does not exist yet is skipped.
    // Every answer first closes the dialog (hides the panel and the veils it showed), then runs
    // the handler the caller gave.

    // A message with one button, labelled `button`.
    void showMessage(const QString &text, const QList<BaseWindowFrame *> &veils,
                     const std::function<void()> &onClosed = {},
                     const QString &button = QStringLiteral("ОК"));
    // The run gate's busy text with "ОК", over the panel's own window. Over an open dialog (a
    // running job's wait or progress, say) the text covers that dialog's message and buttons
    // only: its bar, veils and handlers stay, its "ОК" (Button_busy) brings the dialog back, and
    // the dialog's next change (endWait, closeDialog, a new dialog) takes the cover away.
    void showBusy();
    // A wait without a button; it ends by endWait() or closeDialog(). onClosed runs on the
    // button endWait() shows.
    void showWait(const QString &text, const QList<BaseWindowFrame *> &veils,
                  const std::function<void()> &onClosed = {});
    // "Да" / "Нет".
    void askQuestion(const QString &text, const QList<BaseWindowFrame *> &veils,
                     const std::function<void()> &onAccept, const std::function<void()> &onDecline);
    // A wait with the progress bar at 0 under a message lifted 20 px; setProgress() fills it.
    void showProgress(const QString &text, const QList<BaseWindowFrame *> &veils,
                      const std::function<void()> &onClosed = {});
    void setProgress(int value);
    // Ends a wait with `text` and the button: a shown progress bar goes and the message drops
    // 10 px into the room it leaves.
    void endWait(const QString &text, const QString &button = QStringLiteral("ОК"));
    // Hides the panel and the veils its dialog showed, without an answer.
    void closeDialog();

    // Puts the progress bar on the panel (once, by the window that shows progress) and lifts
    // the message 20 px over it. Bar and lift stay through reinit().
    void addProgressBar();

    // What the panel shows, for reading.
    QString text() const;
    const QProgressBar *progressBar() const;

    // The named dialogs, as the program raises them.

    // "Идет конфигурирование, ожидайте..." without a button; finish window veiled; with the
    // progress bar when withProgress. Its "ОК", shown by endWait(), rebuilds the panel.
    void FinishWindow_processing(bool withProgress = false);
    // The outcome of a rollback; start window veiled.
    void StartWindow_Rollbacking(bool successfull);
    // "Ожидайте...." (or `text`) without a button ("ОК" emptied); start window veiled.
    // onClosed runs on the button that endWait() shows.
    void StartWindow_dig_signing(const std::function<void()> &onClosed = {},
                                 const QString &text = QStringLiteral("Ожидайте...."));
    // The user table's checks and the directory check; start and finish windows veiled.
    void StartWindow_table_levelcheck();
    void StartWindow_table_usercheck();
    void StartWindow_docpath_datacheck();
    // The protected directory exists: go on? The panel's own window is veiled, and both answers
    // rebuild the panel there. "Да" shows the finish window and hides the start window.
    void StartWindow_docpath() override;
    // Delete an OS user? "Да" calls deletefunction. Start window veiled; both answers show the
    // start window and rebuild the panel.
    void StartWindow_user_deletion(const QString &user, const std::function<void()> &deletefunction);
    // A message of the options window; its "ОК" also hides parenttohide when given.
    void OptionsWindow_savebutton(const QString &text = QString(), QWidget *parenttohide = nullptr);
    // Why the printers window refused a tuning; the panel's own window is veiled.
    void PrintersWindow_tuningcheck(const QString &text);
    // A plain message of the start window with one button (default "ОК"); start window veiled.
    void StartWindow_message(const QString &text, const QString &button = QStringLiteral("ОК"));

    // The panel's widgets; only the panel sets them.
    Frameblock *Frame_main = nullptr;   // the inner area, by which the panel is dragged
    QLabel *Lable_warn = nullptr;       // the message, plain text
    vexaui::QPushButton *Button_confirm = nullptr;   // "ОК"
    vexaui::QPushButton *Button_accept = nullptr;    // "Да"
    vexaui::QPushButton *Button_decline = nullptr;   // "Нет"
    vexaui::QPushButton *Button_busy = nullptr;      // "ОК" of the busy text over a dialog

private:
    enum class Buttons { None, Confirm, Question };

    void build(BaseWindowFrame *parentwidget);
    void centre();
    // Raises a dialog: drops the former dialog's handlers, sets message and buttons, connects
    // the answers (each closes the dialog, then runs its handler; empty ones only close), shows
    // the panel where it stands and then the veils. The progress bar shows only for progress.
    void openDialog(const QString &message, Buttons buttons, const std::function<void()> &confirm,
                    const std::function<void()> &accept, const std::function<void()> &decline,
                    const QList<BaseWindowFrame *> &veils, bool progress = false);
    void answerWith(QAbstractButton *button, const std::function<void()> &handler);
    void dropDialogHandlers();
    // Takes the busy text's cover away: the covered dialog's message and buttons come back.
    void uncover();

    QPointer<BaseWindowFrame> m_owner;   // the window of the last construction
    QList<QMetaObject::Connection> m_dialogHandlers;
    QList<QPointer<QWidget>> m_ownWidgets;   // direct children made by the last construction
    QList<QPointer<QWidget>> m_formerWidgets;   // of earlier constructions, deleted later
    QList<QPointer<BaseWindowFrame>> m_veils;   // the veils the open dialog showed
    QPointer<QProgressBar> m_progressBar;

    // What the busy text covers: the dialog's message and which of its buttons showed.
    struct Covered {
        QString message;
        QList<QPointer<QWidget>> buttons;
    };
    std::optional<Covered> m_covered;
};
