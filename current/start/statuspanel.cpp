// The start window's status panel "СТАТУСЫ": its four rows, the indicators and the click handlers.
#include "start/startwindow.h"

#include "frame/slotguard.h"
#include "panel/warnsubwindow.h"
#include "printers/printerssubwindow.h"
#include "start/startwindow_p.h"
#include "update/updatesubwindow.h"
#include "update/updating.h"
#include "workers/digsigcontrol.h"
#include "workers/redbook.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/steps/protection/security.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uicolors.h"
#include "vexaui/uistylesheet.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVariant>

#include <memory>

using vexaframe::guarded;

namespace {

// Each tooltip is shared by its row's button and label.
const QString kDigsignTooltip = QStringLiteral("Статус и кнопка управления замкнутой программной средой");
// updatesTooltip appends the installed update's name to this text.
const QString kUpdatesTooltip =
    QStringLiteral("Статус актуальности обновлений безопасности и доступ к интерфейсу их установки\n"
                   "Сейчас в системе установлено обновление: ");
const QString kRedbookTooltip = QStringLiteral("Статус настройки рекомендаций Astra Linux Red-Book");
const QString kPrintersTooltip =
    QStringLiteral("Статус и интерфейс настройки принтеров для печати \"грифованных\" документов");
// This is the first text of the printers and Red-Book buttons, until their checks replace it.
const QString kNotTuned = QStringLiteral("НЕ  НАСТРОЕН");

QString labelSheet()
{
    return QStringLiteral("background-color: ") + UIColors::frame_block_background + QStringLiteral(";");
}

QString updatesTooltip()
{
    // The tooltip is built at each call, so it names whatever update OSRelease reports at that
    // moment.
    return kUpdatesTooltip + QString::fromStdString(OSRelease::SyState::installedSecurityUpdate);
}

// Starts a status job's worker, then veils the window with its wait. A worker that does not start
// leaves the error on the panel instead, with the gate free again.
void startWithWait(WarnSubwindow *warn, std::unique_ptr<QThread> worker, Threads::RunGate::Ticket ticket)
{
    try {
        // The ticket goes with the worker, so a worker that does start keeps the gate held.
        Threads::startWorker(std::move(worker), std::move(ticket));
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        // On failure the panel gets the not-started message, and the exception is rethrown to the
        // caller's guard. In that case the wait panel is never shown.
        warn->StartWindow_message(Threads::RunGate::notStartedMessage(), QStringLiteral("Закрыть"));
        throw;
    }
    // Its end handlers are queued behind this one: the wait comes first.
    warn->StartWindow_dig_signing();
}

} // namespace

QFrame *StartWindow::statusRow(int y)
{
    auto *row = new QFrame(Frame_statuses);
    // Each row is 280×57 at x 10 inside the status frame, and rows stack with no gap.
    row->setGeometry(10, y, 280, 57);
    row->setLineWidth(0);
    row->setObjectName(QStringLiteral("statusBar"));
    row->show();
    return row;
}

vexaui::QPushButton *StartWindow::statusButton(QFrame *row, const QString &tooltip)
{
    auto *button = new vexaui::QPushButton(row);
    // This is the default place. Once the ЗПС button exists, every later button is moved to its x
    // and to y_align_button, so all rows line up.
    button->setGeometry(155, 11, 120, 30);
    button->setFocusPolicy(Qt::NoFocus);
    button->installEventFilter(this);
    // All status buttons share this object name, so one window-sheet rule styles them all.
    button->setObjectName(QStringLiteral("showStatus_updates"));
    button->setToolTip(tooltip);
    button->setProperty(vexaui::noAnimation, true);
    // Button_digsign_check is null while the first row's own button is made, because
    // retireStatusObjects has cleared it. That button keeps the default place until it is aligned
    // after creation.
    if (Button_digsign_check)
        button->move(Button_digsign_check->x(), int(y_align_button));
    button->show();
    return button;
}

QLabel *StartWindow::statusLabel(QFrame *row, const QString &text, const QString &tooltip, int width)
{
    auto *label = new QLabel(row);
    label->setGeometry(20, 11, width, 31);
    label->setText(text);
    label->setToolTip(tooltip);
    label->setStyleSheet(labelSheet());
    label->show();
    return label;
}

// Made between the directory block and the options block.
void StartWindow::buildStatusPanel()
{
    // This runs before the new frame is made. It drops the earlier build's non-child windows and
    // clears Button_digsign_check, so the first new button is not aligned to a stale one.
    retireStatusObjects();

    Frame_statuses = new Frameblock(this);
    Frame_statuses->setGeometry(405, Frame_secretdir->y() + Frame_secretdir->height() + 10, 300, 280);
    Frame_statuses->setObjectName(QStringLiteral("frameBlock_blue"));
    Frame_statuses->setLineWidth(0);
    Frame_statuses->show();

    auto *title = new QLabel(Frame_statuses);
    title->setGeometry(20, 3, 258, 50);
    title->setText(QStringLiteral("СТАТУСЫ"));
    title->setAlignment(Qt::AlignVCenter);
    title->setObjectName(QStringLiteral("header"));
    title->setStyleSheet(labelSheet());
    title->show();

    // "ЗПС": its button and label fix the places of every later row's button and label.
    Frame_digsign_check = statusRow(title->height());
    Button_digsign_check = statusButton(Frame_digsign_check, kDigsignTooltip);
    connect(Button_digsign_check, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Digsign_check_click"), [this] { Digsign_check_click(); }));
    QLabel *Label_digsign_check = statusLabel(Frame_digsign_check, QStringLiteral("ЗПС"), kDigsignTooltip, 40);
    // For example, row height 57 and button height 30 give 28.5 − 15 = 13.5, applied as 13. A
    // label of 31 gives 28.5 − 15.5 = 13.
    y_align_button = Frame_digsign_check->height() / 2.0 - Button_digsign_check->height() / 2.0;
    y_align_label = Frame_digsign_check->height() / 2.0 - Label_digsign_check->height() / 2.0;
    Button_digsign_check->move(Button_digsign_check->x(), int(y_align_button));
    Label_digsign_check->move(Label_digsign_check->x(), int(y_align_label));
    // The lambda captures the first label by reference, so it is valid only inside this function.
    const auto placeLabel = [&](QLabel *label) {
        label->move(Label_digsign_check->x(), int(y_align_label));
    };

    // "Обновления".
    Frame_updates_check = statusRow(Frame_digsign_check->y() + Frame_digsign_check->height());
    Button_updates_check = statusButton(Frame_updates_check, updatesTooltip());
    // An update window kept by retireStatusObjects during a running update is reused, so its hook
    // and closing connection are made only once.
    if (!Update_subwindow) {
        Update_subwindow = new UpdateSubwindow(this);
        Update_subwindow->setChecksumWait([this](bool waiting) { Updates_checksum_wait(waiting); });
        connect(Update_subwindow, &UpdateSubwindow::closing, this,
                guarded(QStringLiteral("Стартовое окно, Updates_check"), [this] { Updates_check(); }));
    }
    // This is called right after the button exists, to give it its text, colour and tooltip. It is
    // called again whenever the update window closes.
    Updates_check();
    connect(Button_updates_check, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Updates_check_click"), [this] { Updates_check_click(); }));
    placeLabel(statusLabel(Frame_updates_check, QStringLiteral("Обновления"),
                           QStringLiteral("Статус обновлений безопасности и доступ к интерфейсу их установки"), 80));

    // "Принтеры".
    Frame_printers_check = statusRow(Frame_updates_check->y() + Frame_updates_check->height());
    Button_printers_check = statusButton(Frame_printers_check, kPrintersTooltip);
    Button_printers_check->setText(kNotTuned);
    // A new printers window is made on each build. The search runs before tunestatus sets the
    // button's text from its result.
    Printers_subwindow = new PrintersSubwindow(this);
    Printers_subwindow->Printers_searching();
    Printers_subwindow->Printers_tunestatus(Button_printers_check);
    connect(Button_printers_check, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Printers_check_click"), [this] { Printers_check_click(); }));
    placeLabel(statusLabel(Frame_printers_check, QStringLiteral("Принтеры"), kPrintersTooltip, 80));

    // "Red-Book": no separator under the last row.
    Frame_redbook = statusRow(Frame_printers_check->y() + Frame_printers_check->height());
    // The last row's bottom border takes the block's background colour, so no separator shows.
    Frame_redbook->setStyleSheet(QStringLiteral("border-bottom-color: ") + UIColors::frame_block_background +
                                 QStringLiteral(";"));
    Button_redbook = statusButton(Frame_redbook, kRedbookTooltip);
    Button_redbook->setText(kNotTuned);
    Button_redbook->setStyleSheet(QStringLiteral("border-bottom-color: gray;"));
    Button_redbook->update();
    // With PARAMS::release set, the button is fixed at "В РАЗРАБОТКЕ", passive and disabled,
    // whatever the flags say.
    if (PARAMS::release) {
        Button_redbook->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_passive);
        Button_redbook->setText(QStringLiteral("В РАЗРАБОТКЕ"));
        Button_redbook->setEnabled(false);
    }
    connect(Button_redbook, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Redbook_click"), [this] { Redbook_click(); }));
    placeLabel(statusLabel(Frame_redbook, QStringLiteral("Red-Book"), kRedbookTooltip, 80));
}

StartWindow::~StartWindow()
{
    // The update window is not deleted here but handed to its own retire().
    delete Printers_subwindow;
    if (Update_subwindow)
        Update_subwindow->retire();
}

// The objects of an earlier build that are not children of the window. A running update keeps
// its window, with everything it shows: the run reports there until its end.
void StartWindow::retireStatusObjects()
{
    // The update window is deleted only when no update thread is running. The printers window is
    // always dropped.
    if (Update_subwindow && !Update_subwindow->updateThread) {
        Update_subwindow->deleteLater();
        Update_subwindow = nullptr;
    }
    if (Printers_subwindow)
        Printers_subwindow->deleteLater();
    Printers_subwindow = nullptr;
    Button_digsign_check = nullptr;
}

bool StartWindow::eventFilter(QObject *source, QEvent *event)
{
    // The base filter runs first and its result is ignored, so this filter always returns false.
    BaseWindowFrame::eventFilter(source, event);
    guarded(QStringLiteral("Стартовое окно, Digsign_indication"), [&] {
        // The check runs only for this window's own Show, and only after the ЗПС button has been
        // built.
        if (event->type() == QEvent::Show && source == this && Button_digsign_check)
            Digsign_indication();
    })();
    return false;
}

void StartWindow::Digsign_indication()
{
    const std::optional<int> state = SecurityFunctions::Digsig_check_state();
    // A missing state and a zero state both show "НЕ ВКЛЮЧЕНА".
    const bool on = state && *state != 0;
    Button_digsign_check->setText(on ? QStringLiteral("ВКЛЮЧЕНА") : QStringLiteral("НЕ ВКЛЮЧЕНА"));
    Button_digsign_check->setStyleSheet(on ? UIStyleSheet::QPushButton::showStatus_updates
                                           : UIStyleSheet::QPushButton::showStatus_updates_alter);
}

void StartWindow::Updates_check()
{
    if (OSRelease::release == 1.4) {
        Button_updates_check->setText(QStringLiteral("НЕ НУЖНЫ"));
        Button_updates_check->setStyleSheet(QStringLiteral("background-color: ") + UIColors::printers_button_grey);
        Button_updates_check->setEnabled(false);
        return;
    }
    const std::optional<QString> installed = AccessoryFunctions::Updates_defining();
    // No installed update, or a different one, shows "ОТСУТСТВУЮТ".
    const bool current = installed && *installed == MainData::Updates::last_upd;
    Button_updates_check->setText(current ? QStringLiteral("УСТАНОВЛЕНЫ") : QStringLiteral("ОТСУТСТВУЮТ"));
    Button_updates_check->setStyleSheet(current ? UIStyleSheet::QPushButton::showStatus_updates
                                                : UIStyleSheet::QPushButton::showStatus_updates_alter);
    Button_updates_check->setToolTip(updatesTooltip());
}

void StartWindow::RedBook_indication()
{
    if (PARAMS::release) {
        Button_redbook->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_passive);
        Button_redbook->setText(QStringLiteral("В РАЗРАБОТКЕ"));
        Button_redbook->setToolTip(QStringLiteral("(Будет доступно в скором времени) \n") + Button_redbook->toolTip());
        Button_redbook->setEnabled(false);
        return;
    }
    // The flags are a running job's results: read once it is through.
    if (Threads::RunGate::isHeld()) {
        // This re-runs itself once the gate is free, with this window as the context. By then the
        // job's end handlers have stored the flags.
        Threads::RunGate::whenFree(this, guarded(QStringLiteral("Стартовое окно, RedBook_indication"),
                                                 [this] { RedBook_indication(); }));
        return;
    }
    showRedBookCount(MainData::RedBook::countSet());
}

void StartWindow::showRedBookCount(int applied)
{
    // For example, 0 flags set shows "НЕ НАСТРОЕН", 3 shows "ЧАСТИЧНО", and 6 or more shows
    // "НАСТРОЕН".
    if (applied == 0) {
        Button_redbook->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_alter);
        Button_redbook->setText(QStringLiteral("НЕ НАСТРОЕН"));
    } else if (applied < 6) {
        Button_redbook->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_warning);
        Button_redbook->setText(QStringLiteral("ЧАСТИЧНО"));
    } else {
        Button_redbook->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates);
        Button_redbook->setText(QStringLiteral("НАСТРОЕН"));
    }
}

void StartWindow::Digsign_check_click()
{
    WarnSubwindow *warn = panel();
    // While another job holds the gate, the panel says it is busy and no worker is made.
    Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    if (!ticket) {
        warn->showBusy();
        return;
    }
    auto worker = std::make_unique<Threads::Digsig_control>();
    connect(worker.get(), &Threads::Digsig_control::switched, this,
            guarded(QStringLiteral("Стартовое окно, Finished"), [this](bool succeeded) { Finished(succeeded); }));
    // The QPointer becomes null once the worker object is destroyed.
    thread = worker.get();
    startWithWait(warn, std::move(worker), std::move(ticket));
}

void StartWindow::Finished(bool succeeded)
{
    WarnSubwindow *warn = panel();
    // Shown again: the update's checksum wait may have hidden panel and veil meanwhile.
    warn->StartWindow_message(
        succeeded ? QStringLiteral("Готово!\nДля вступления изменений в силу необходимо перезагрузить операционную систему")
                  : QStringLiteral("ОШИБКА! Переключение замкнутой программной среды не выполнено,\n"
                                   "подробности в журнале программы"),
        QStringLiteral("Закрыть"));
}

namespace {

// x = X + (W - w) / 2, y = Y + (H - h) / 2, each cut toward zero.
void showCentredOver(const QWidget *over, QWidget *window)
{
    // For example, over at (100, 50) sized 800×600 and a window of 400×300 gives (100 + 200, 50 +
    // 150) = (300, 200).
    window->move(int(over->x() + (over->width() - window->width()) / 2.0),
                 int(over->y() + (over->height() - window->height()) / 2.0));
    window->show();
}

} // namespace

void StartWindow::Updates_check_click()
{
    showCentredOver(this, Update_subwindow);
}

void StartWindow::Updates_checksum_wait(bool waiting)
{
    // The wait reuses the panel's waiting dialog with a checksum text. The end of the wait closes
    // the dialog.
    if (waiting)
        panel()->StartWindow_dig_signing({}, QStringLiteral("Контрольное суммирование образа. Ожидайте..."));
    else
        panel()->closeDialog();
}

void StartWindow::Printers_check_click()
{
    showCentredOver(this, Printers_subwindow);
}

void StartWindow::Redbook_click()
{
    WarnSubwindow *warn = panel();
    Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    if (!ticket) {
        warn->showBusy();
        return;
    }
    // The routine works on a copy of the flags; its end handlers store what it left.
    auto worker = std::make_unique<Threads::RedBook>(MainData::RedBook::flags());
    connect(worker.get(), &Threads::RedBook::flagsSet, this,
            guarded(QStringLiteral("Стартовое окно, RedBook_finished"),
                    [this](const vexafunc::redbook::Flags &flags) { RedBook_finished(flags); }));
    connect(worker.get(), &Threads::RedBook::failed, this,
            guarded(QStringLiteral("Стартовое окно, RedBook_failed"),
                    [this](const QString &, const vexafunc::redbook::Flags &flags) { RedBook_failed(flags); }));
    Test_Book = worker.get();
    startWithWait(warn, std::move(worker), std::move(ticket));
}

void StartWindow::RedBook_finished(const vexafunc::redbook::Flags &flags)
{
    // The flags are stored before counting, so the indicator shows the routine's result.
    MainData::RedBook::setFlags(flags);
    if (WarnSubwindow *warn = panel())
        warn->closeDialog();
    // The count is shown at once, without waiting for the gate.
    showRedBookCount(MainData::RedBook::countSet());
}

void StartWindow::RedBook_failed(const vexafunc::redbook::Flags &flags)
{
    MainData::RedBook::setFlags(flags);
    panel()->StartWindow_message(QStringLiteral("ОШИБКА! Настройка Red-Book не завершена,\n"
                                                "подробности в журнале программы"),
                                 QStringLiteral("Закрыть"));
    // Unlike the finished path, this goes through RedBook_indication, so the count waits until the
    // gate is free.
    RedBook_indication();
}
