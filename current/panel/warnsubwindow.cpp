/*
 * Runs one reusable message panel per window. The panel is a child frame laid over the window,
 * holding a text label, an "ОК" button, a "Да"/"Нет" pair and an optional progress bar, and it
 * veils chosen windows while open. openDialog is the single entry behind showMessage, showWait,
 * askQuestion and showProgress: it lifts any busy cover, drops the previous dialog's click
 * handlers, picks the buttons, records the windows to veil and shows the panel. closeDialog undoes
 * that, and every dialog handler closes the dialog before it runs. showBusy covers an open
 * dialog's text and buttons with the run gate's busy message until uncover puts them back. reinit
 * rebuilds the panel from the base frame while keeping widgets other windows added to it.
 */
#include "panel/warnsubwindow.h"

#include "frame/appwindows.h"
#include "workers/rungate.h"

#include "vexafunc/accessory.h"
#include "vexafunc/errors.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"

#include "vexadata/maindata.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRect>


namespace {

// Size of every panel button. Each button sits 20 above the panel's bottom edge.
const int buttonWidth = 70;
const int buttonHeight = 30;
// The label's usual top. progressLift is how far the label moves up to make room for the progress
// bar.
const int labelTop = 10;
const int progressLift = 20;

// Tolerates a null window, or one without a veil, so veil lists may hold such entries.
void showVeil(BaseWindowFrame *window)
{
    if (window && window->Frame_veil)
        window->Frame_veil->show();
}

void hideVeil(BaseWindowFrame *window)
{
    if (window && window->Frame_veil)
        window->Frame_veil->hide();
}

void showWindow(QWidget *window)
{
    if (window)
        window->show();
}

void hideWindow(QWidget *window)
{
    if (window)
        window->hide();
}

// True only when the left button is the sole button held. A left drag with the right button also
// down neither grabs nor moves the panel.
bool isLeftButtonAlone(const QEvent *event)
{
    return static_cast<const QMouseEvent *>(event)->buttons() == Qt::LeftButton;
}

} // namespace

WarnSubwindow::WarnSubwindow(BaseWindowFrame *parentwidget) : BaseWindowFrame(Kind::Panel)
{
    build(parentwidget);
}

WarnSubwindow *WarnSubwindow::buildVeilAndPanel(BaseWindowFrame *window)
{
    // The veil spans the window at its current size and starts hidden. It is created before the
    // panel, so the panel stacks above it when both are shown.
    window->Frame_veil = new QFrame(window);
    window->Frame_veil->setGeometry(0, 0, window->width(), window->height());
    window->Frame_veil->setObjectName(QStringLiteral("veil"));
    window->Frame_veil->hide();
    auto *panel = new WarnSubwindow(window);
    window->Warn_subwindow = panel;
    return panel;
}

void WarnSubwindow::reinit(BaseWindowFrame *parentwidget)
{
    // Saved and restored around the rebuild, so a press made before it still anchors a drag after
    // it.
    const std::optional<QPoint> pressedAt = win_drug_pos;
    // The frame's own construction deletes every child widget: widgets a window added to the
    // panel wait outside meanwhile and come back on top.
    struct Added {
        QPointer<QWidget> widget;
        QRect geometry;
        bool hidden;
    };
    QList<Added> added;
    // The added widgets are the direct children that are neither the panel's own nor left from an
    // earlier build. Only those are taken out and put back.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (m_ownWidgets.contains(child) || m_formerWidgets.contains(child))
            continue;
        added.append({child, child->geometry(), child->isHidden()});
        // Parentless during the rebuild, so the frame's deletion of its children skips them. The
        // QPointer shows whether one was deleted in the meantime.
        child->setParent(nullptr);
    }
    // This build's widgets become former ones, so the next reinit does not mistake them for added
    // widgets. Null entries are dropped.
    m_formerWidgets.append(m_ownWidgets);
    m_formerWidgets.removeAll(nullptr);

    buildFrame();
    build(parentwidget);
    win_drug_pos = pressedAt;

    // Restored with their old geometry and visibility, and raised above the freshly built content.
    for (const Added &a : added) {
        if (!a.widget)
            continue;
        a.widget->setParent(this);
        a.widget->setGeometry(a.geometry);
        a.widget->setHidden(a.hidden);
        a.widget->raise();
    }
}

void WarnSubwindow::reinit()
{
    // Uses the window recorded by build(), or the parent widget when that record is gone.
    reinit(m_owner ? m_owner.data() : qobject_cast<BaseWindowFrame *>(parentWidget()));
}

// The panel's own construction, after the frame's: size and place in its window, content, sheet.
void WarnSubwindow::build(BaseWindowFrame *parentwidget)
{
    // Example: in an 800-wide window the panel is 710 by 150, centred, and its "ОК" sits at (320,
    // 100).
    const int W = parentwidget->width() - 90;
    const int H = 150;
    resize(W, H);
    // Removing the window-type bits makes the panel a plain child widget of parentwidget while
    // keeping its other flags.
    setParent(parentwidget, windowFlags() & ~Qt::WindowType_Mask);
    m_owner = parentwidget;
    centre();

    Menu_frame_1_B->hide();
    Menu_frame_2_B->hide();
    Menu_underline_1_B->hide();
    Menu_underline_2_B->hide();
    Frame_Header_B->resize(W, H);

    // The panel's sheet in place of the frame's, before the content is made. Qt applies a new
    // sheet to a widget's children only once the widget is polished; unpolished, the panel's
    // children would keep the frame's parsed sheet (blue buttons).
    ensurePolished();
    setStyleSheet(UIStyleSheet::warnSubwindow);

    // Inset by 2 pixels on each side. Its events pass through eventFilter, which drags the panel.
    Frame_main = new Frameblock(this);
    Frame_main->setGeometry(2, 2, W - 4, H - 4);
    Frame_main->setObjectName(QStringLiteral("main"));
    Frame_main->installEventFilter(this);

    Lable_warn = new QLabel(Frame_main);
    Lable_warn->setGeometry(5, labelTop, Frame_main->width() - 10, Frame_main->height() - 50);
    Lable_warn->setAlignment(Qt::AlignCenter);
    Lable_warn->setTextFormat(Qt::PlainText);

    Button_confirm = new vexaui::QPushButton(QStringLiteral("ОК"), Frame_main);
    Button_confirm->setGeometry((W - buttonWidth) / 2, H - buttonHeight - 20, buttonWidth, buttonHeight);
    // A NoFocus button leaves keyboard focus where it was when clicked, for instance on a field
    // that a refusal just focused.
    Button_confirm->setFocusPolicy(Qt::NoFocus);
    Button_confirm->show();
    // Connected once per build, ahead of any dialog handler, so "ОК" hides the panel and the
    // owner's veil whatever the dialog adds.
    connect(Button_confirm, &QAbstractButton::clicked, this, &WarnSubwindow::Confirm_clicked);

    Button_accept = new vexaui::QPushButton(QStringLiteral("Да"), Frame_main);
    // The pair is centred as one unit of two buttons and a 10-pixel gap. In a 710-wide panel, "Да"
    // sits at x 280 and "Нет" at x 360.
    const int acceptX = (W - (2 * buttonWidth + 10)) / 2;
    Button_accept->setGeometry(acceptX, H - buttonHeight - 20, buttonWidth, buttonHeight);
    Button_accept->setFocusPolicy(Qt::NoFocus);
    Button_accept->hide();

    Button_decline = new vexaui::QPushButton(QStringLiteral("Нет"), Frame_main);
    Button_decline->setGeometry(acceptX + buttonWidth + 10, H - buttonHeight - 20, buttonWidth,
                                buttonHeight);
    Button_decline->setObjectName(QStringLiteral("decline"));
    Button_decline->setFocusPolicy(Qt::NoFocus);
    Button_decline->hide();

    // In "ОК"'s place; no base answer: a running job's veils stay.
    Button_busy = new vexaui::QPushButton(QStringLiteral("ОК"), Frame_main);
    Button_busy->setGeometry(Button_confirm->geometry());
    Button_busy->setFocusPolicy(Qt::NoFocus);
    Button_busy->hide();
    // Clicking it only restores the covered dialog. No dialog handler runs and no veil changes.
    connect(Button_busy, &QAbstractButton::clicked, this, [this] { uncover(); });
    m_covered.reset();

    hide();

    // The handlers of a former dialog went with its buttons.
    m_dialogHandlers.clear();
    // Listed last, after every child is made, so reinit can tell the panel's own widgets from
    // those other windows added.
    m_ownWidgets.clear();
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!m_formerWidgets.contains(child))
            m_ownWidgets.append(child);
}

void WarnSubwindow::centre()
{
    // Centres the panel in the parent's current size. A panel without a parent stays where it is.
    if (QWidget *owner = parentWidget())
        move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
}

void WarnSubwindow::Confirm_clicked()
{
    // Hides only the owner's veil. closeDialog, run by the dialog handler on the same click, hides
    // the others that dialog named.
    hideVeil(m_owner);
    hide();
    // Re-centred after hiding, so a panel dragged aside opens centred next time.
    centre();
}

bool WarnSubwindow::eventFilter(QObject *source, QEvent *event)
{
    // Only the main frame's events are handled. The filter never consumes an event, so the frame
    // still gets every press and move.
    if (source != Frame_main || !Frame_main)
        return false;
    if (event->type() == QEvent::MouseButtonPress && isLeftButtonAlone(event))
        win_drug_pos = static_cast<QMouseEvent *>(event)->pos();
    if (event->type() == QEvent::MouseMove && isLeftButtonAlone(event)) {
        const QPoint pointer = static_cast<QMouseEvent *>(event)->pos();
        AccessoryFunctions::trying(QStringLiteral("Дрыгающиеся кнопки"), false, [&] {
            // A move with no recorded press is raised as an error inside
            // AccessoryFunctions::trying, and the panel does not move.
            if (!win_drug_pos)
                throw VexaError(QStringLiteral("панель не захвачена: перемещение без нажатия"));
            // Example: panel at (45, 200), pressed at (10, 10), pointer now at (30, 15): the
            // target is (65, 205).
            QPoint target = pos() + pointer - *win_drug_pos;
            // Kept inside its window: a panel dragged out of reach would leave the veil up.
            if (const QWidget *owner = parentWidget()) {
                // qMax keeps the range valid when the panel is wider or taller than its window;
                // the panel is then pinned at 0.
                target.setX(qBound(0, target.x(), qMax(0, owner->width() - width())));
                target.setY(qBound(0, target.y(), qMax(0, owner->height() - height())));
            }
            move(target);
        });
    }
    return false;
}

void WarnSubwindow::dropDialogHandlers()
{
    // Each dialog's handlers are removed before the next dialog's are connected, so a click
    // answers only the dialog on show.
    for (const QMetaObject::Connection &handler : qAsConst(m_dialogHandlers))
        disconnect(handler);
    m_dialogHandlers.clear();
}

void WarnSubwindow::answerWith(QAbstractButton *button, const std::function<void()> &handler)
{
    m_dialogHandlers.append(connect(button, &QAbstractButton::clicked, this, [this, handler] {
        // The dialog closes before the handler runs, so a handler that opens another dialog is not
        // hidden by this close. An empty handler only closes.
        closeDialog();
        if (handler)
            handler();
    }));
}

void WarnSubwindow::openDialog(const QString &message, Buttons buttons,
                               const std::function<void()> &confirm,
                               const std::function<void()> &accept,
                               const std::function<void()> &decline,
                               const QList<BaseWindowFrame *> &veils, bool progress)
{
    // Lifts any busy cover from the previous dialog first, so the busy button and the old text do
    // not linger.
    uncover();
    dropDialogHandlers();
    Lable_warn->setText(message);
    // Buttons::None shows no button but still binds confirm to "ОК". endWait later shows that
    // button, and its click then runs confirm.
    Button_confirm->setVisible(buttons == Buttons::Confirm);
    if (buttons == Buttons::Confirm)
        Button_confirm->setText(QStringLiteral("ОК"));
    Button_accept->setVisible(buttons == Buttons::Question);
    Button_decline->setVisible(buttons == Buttons::Question);
    if (buttons == Buttons::Question) {
        answerWith(Button_accept, accept);
        answerWith(Button_decline, decline);
    } else {
        answerWith(Button_confirm, confirm);
    }
    // The progress bar exists only after addProgressBar; without it the flag is ignored.
    if (m_progressBar) {
        m_progressBar->setVisible(progress);
        if (progress) {
            m_progressBar->setValue(0);
            // Set to an absolute y of -10, so repeated progress dialogs do not move the label
            // further.
            Lable_warn->move(Lable_warn->x(), labelTop - progressLift);
        }
    }
    // Remembered for closeDialog, which hides exactly these veils.
    m_veils.clear();
    for (BaseWindowFrame *window : veils)
        m_veils.append(window);
    show();
    for (BaseWindowFrame *window : veils)
        showVeil(window);
}

void WarnSubwindow::showMessage(const QString &text, const QList<BaseWindowFrame *> &veils,
                                const std::function<void()> &onClosed, const QString &button)
{
    openDialog(text, Buttons::Confirm, onClosed, {}, {}, veils);
    // Set after openDialog, which resets the text to "ОК".
    Button_confirm->setText(button);
}

void WarnSubwindow::showBusy()
{
    // With no dialog open, the busy note is a plain message that veils the owner window.
    if (isHidden()) {
        showMessage(Threads::RunGate::busyMessage(), {m_owner});
        return;
    }
    // A refusal already says it.
    if (Lable_warn->text() == Threads::RunGate::busyMessage())
        return;
    // Saved only when nothing is covered yet. Only the visible buttons are listed, so uncover
    // shows just those.
    if (!m_covered) {
        Covered covered{Lable_warn->text(), {}};
        for (QWidget *button : {Button_confirm, Button_accept, Button_decline}) {
            if (!button->isHidden())
                covered.buttons.append(button);
            button->hide();
        }
        m_covered = covered;
    }
    // The busy button takes the place of "ОК". The dialog's own handlers stay connected for when
    // the dialog is uncovered.
    Lable_warn->setText(Threads::RunGate::busyMessage());
    Button_busy->show();
}

void WarnSubwindow::uncover()
{
    if (!m_covered)
        return;
    Lable_warn->setText(m_covered->message);
    // Buttons deleted in the meantime are skipped through their QPointer.
    for (const QPointer<QWidget> &button : qAsConst(m_covered->buttons))
        if (button)
            button->show();
    m_covered.reset();
    Button_busy->hide();
}

void WarnSubwindow::showWait(const QString &text, const QList<BaseWindowFrame *> &veils,
                             const std::function<void()> &onClosed)
{
    openDialog(text, Buttons::None, onClosed, {}, {}, veils);
}

void WarnSubwindow::askQuestion(const QString &text, const QList<BaseWindowFrame *> &veils,
                                const std::function<void()> &onAccept,
                                const std::function<void()> &onDecline)
{
    openDialog(text, Buttons::Question, {}, onAccept, onDecline, veils);
}

void WarnSubwindow::showProgress(const QString &text, const QList<BaseWindowFrame *> &veils,
                                 const std::function<void()> &onClosed)
{
    openDialog(text, Buttons::None, onClosed, {}, {}, veils, m_progressBar != nullptr);
}

void WarnSubwindow::setProgress(int value)
{
    if (m_progressBar)
        m_progressBar->setValue(value);
}

void WarnSubwindow::endWait(const QString &text, const QString &button)
{
    uncover();
    // Hiding the bar moves the label down by 10, half the lift, from wherever it stands.
    if (m_progressBar && !m_progressBar->isHidden()) {
        m_progressBar->hide();
        Lable_warn->move(Lable_warn->x(), Lable_warn->y() + progressLift / 2);
    }
    Lable_warn->setText(text);
    // Clicking it runs the confirm handler that the opening call bound.
    Button_confirm->setText(button);
    Button_confirm->show();
}

void WarnSubwindow::closeDialog()
{
    uncover();
    // Hides only this dialog's veils, then clears the list so a later close does not hide them
    // again.
    for (BaseWindowFrame *window : qAsConst(m_veils))
        hideVeil(window);
    m_veils.clear();
    hide();
}

void WarnSubwindow::addProgressBar()
{
    if (m_progressBar)
        return;
    // Created once at a fixed place for the standard panel width, with a range of 0 to 100, and
    // shown at once. The label moves up 20 from where it stands to make room.
    m_progressBar = new QProgressBar(this);
    m_progressBar->setGeometry(130, 72, 385, 20);
    m_progressBar->setRange(0, 100);
    m_progressBar->show();
    Lable_warn->move(Lable_warn->x(), Lable_warn->y() - progressLift);
}

QString WarnSubwindow::text() const
{
    return Lable_warn->text();
}

const QProgressBar *WarnSubwindow::progressBar() const
{
    return m_progressBar;
}

void WarnSubwindow::FinishWindow_processing(bool withProgress)
{
    const QString text = QStringLiteral("Идет конфигурирование, ожидайте...");
    // Once the panel is confirmed closed, it is rebuilt back to its standard content and buttons.
    const auto rebuild = [this] { reinit(); };
    if (withProgress)
        showProgress(text, {Finish_window}, rebuild);
    else
        showWait(text, {Finish_window}, rebuild);
}

void WarnSubwindow::StartWindow_Rollbacking(bool successfull)
{
    showMessage(successfull ? QStringLiteral("Откат конфигурации выполнен успешно")
                            : QStringLiteral("ОШИБКА! Откат конфигурации не завершен!"),
                {Start_window});
}

void WarnSubwindow::StartWindow_dig_signing(const std::function<void()> &onClosed, const QString &text)
{
    showWait(text, {Start_window}, onClosed);
    Button_confirm->setText(QString());
}

void WarnSubwindow::StartWindow_table_levelcheck()
{
    showMessage(QStringLiteral("Значение Уровня доступа в таблице введено неверно\n"
                               "Уровень указывается исключительно одной из цифр:\n 0 1 2 3"),
                {Start_window, Finish_window});
}

void WarnSubwindow::StartWindow_table_usercheck()
{
    showMessage(QStringLiteral("Имя пользователя в таблице введено некорректно\n"
                               "Попробуйте в формате: \n"
                               " \"Латинские литеры и/или цифры\", \"Кириллические литеры и/или цифры\""),
                {Start_window, Finish_window});
}

void WarnSubwindow::StartWindow_docpath_datacheck()
{
    showMessage(QStringLiteral("Грифованная директория должна распологаться непосредственно в каталоге\n"
                               " \"/home/\" и иметь формат пути: /home/директория/"),
                {Start_window, Finish_window});
}

void WarnSubwindow::StartWindow_docpath()
{
    // Asked on the start window's panel, or on the finish window's for its own "Подсистемы":
    // either way the panel's own window is veiled and the panel stays in it.
    askQuestion(QStringLiteral("Директория ") + MainData::secretDocsPath +
                    QStringLiteral(" уже существует.\n"
                                   " Если директория не пуста, выполнение программы может вызвать ошибки и\n"
                                   " изменить мандатные атрибуты текущего содержимого папки.\n"
                                   " Bсе равно продолжить?"),
                {m_owner},
                [this] {
                    // Accepting moves from the start window to the finish window, then rebuilds
                    // the panel; declining only rebuilds it.
                    showWindow(Finish_window);
                    hideWindow(Start_window);
                    reinit();
                },
                [this] { reinit(); });
}

void WarnSubwindow::StartWindow_user_deletion(const QString &user,
                                              const std::function<void()> &deletefunction)
{
    askQuestion(QStringLiteral("Действительно удалить пользователя \"") + user +
                    QStringLiteral("\"\n и его домашний каталог из операционной системы?"),
                {Start_window},
                [this, deletefunction] {
                    // A failed deletion is logged and goes no further, so the start window is
                    // shown and the panel rebuilt either way.
                    try {
                        deletefunction();
                    } catch (const std::exception &error) {
                        VLOG_ERROR(QStringLiteral("ОШИБКА!: Удаление пользователя: ") +
                                   vexafunc::errorMessage(error));
                    } catch (...) {
                        vexarelease::rethrowForcedUnwind();
                        VLOG_ERROR(QStringLiteral("ОШИБКА!: Удаление пользователя"));
                    }
                    showWindow(Start_window);
                    reinit();
                },
                [this] {
                    showWindow(Start_window);
                    reinit();
                });
}

void WarnSubwindow::OptionsWindow_savebutton(const QString &text, QWidget *parenttohide)
{
    // Held by QPointer: if that window is deleted before "ОК" is clicked, the handler gets null
    // and hides nothing. With no window given, it hides nothing either.
    const QPointer<QWidget> toHide(parenttohide);
    showMessage(text, {Options_Window}, [toHide] { hideWindow(toHide); });
}

void WarnSubwindow::PrintersWindow_tuningcheck(const QString &text)
{
    // Veils only the panel's own window.
    showMessage(text, {m_owner});
}

void WarnSubwindow::StartWindow_message(const QString &text, const QString &button)
{
    // Lets the caller name the confirm button.
    showMessage(text, {Start_window}, {}, button);
}
