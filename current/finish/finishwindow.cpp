/*
 * Builds the finish window as a grid of step lines from a static table, with preset buttons that
 * tick sets of checkboxes through the event filter. "Запустить" takes a run ticket from RunGate,
 * checks the user table when the user or folder steps are ticked, and gives a worker a snapshot of
 * the ticked steps. The worker's signals mark lines, disable taken checkboxes and move the
 * progress bar. When its thread finishes, the single-shot m_ending timer ends the panel's wait
 * with "Завершено" one second later; a new click stops that timer first.
 */
#include "finish/finishwindow.h"

#include "frame/appwindows.h"
#include "frame/slotguard.h"
#include "panel/warnsubwindow.h"
#include "start/startwindow.h"
#include "workers/mainprocessing.h"
#include "workers/rungate.h"

#include "vexafunc/accessory.h"
#include "vexafunc/library.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"
#include "vexaui/buttonnext.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uicolors.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>


namespace {

// The step table, in window order. Column 0 is the left one; rows count from 1 in each section.
struct StepRow {
    // Pointer to the FinishWindow member that buildContent fills with this row's line and
    // stepLines reads back, so a line's position in stepRows is its step index for the worker.
    Frameline *FinishWindow::*member;
    const char *name;
    const char *title;
    // buildContent sets no tooltip when this is null.
    const char *tooltip;   // none on the report line
    // Resolved with vexafunc::findAction into the line's bindedProcess, which goes into the run
    // snapshot.
    const char *action;
    // Section 1 or 2, column 0 for the left and 1 for the right, row counted from 1 in the
    // section; placeOf turns these into pixels.
    int section;
    int column;
    int row;
};

// Array order, not screen order, fixes the step indices: snapshot.steps, stepStatus and stepTaken
// all use it, while snapshot.head and snapshot.special look their indices up with indexOf and
// follow any reordering.
const StepRow stepRows[] = {
    {&FinishWindow::Frame_folder_creation, "Frame_folder_creation", "Создать защищаемые папки",
     "Создать древо защищаемых каталогов для введенных в таблицу пользователей",
     "ProcessingFunctions::directories_creation", 1, 0, 1},
    {&FinishWindow::Frame_users_creation, "Frame_users_creation", "Создать пользователей",
     "Создать введенных в таблицу пользователей с присвоением им мандатной метки",
     "ProcessingFunctions::users_creation", 1, 1, 1},
    {&FinishWindow::Frame_memory_subs, "Frame_memory_subs", "Включить подсистему очистки памяти",
     "Включить подсистему очистки освобождаемых блоков файловой системы ОС",
     "SecurityFunctions::Memory_wiping", 1, 1, 2},
    {&FinishWindow::Frame_iCheck_subs, "Frame_iCheck_subs", "Включить подсистему КЦ",
     "Включить подсистему контроля целостности (инициализвация базы эталонных контрольных сумм)",
     "SecurityFunctions::Integritycheck_subsystem", 1, 0, 2},
    {&FinishWindow::Frame_digsig_subs, "Frame_digsig_subs", "Включить подсистему ЗПС",
     "Включить подсистему замкнутой программной среды (проверка цифровой подписи ELF файлов)",
     "SecurityFunctions::Digsig_control", 1, 1, 3},
    {&FinishWindow::Frame_KSZ, "Frame_KSZ", "Эксплуатация ОС",
     "Настройка прочих параметров, необходимых для эксплуатации ОС",
     "SecurityFunctions::KSZ::KSZ_enabling", 1, 0, 3},
    {&FinishWindow::Frame_passwd_polit, "Frame_passwd_polit", "Применить парольную политику",
     "Применить минимально необходимые требования к сложности и ротации паролей",
     "UtilityFunctions::password_policy_changing", 1, 0, 4},
    {&FinishWindow::Frame_storages_prohibit, "Frame_storages_prohibit",
     "Запрет монтирования неучт. носителей",
     "Запрет использования пользователями неучтенных в ОС носителей",
     "UtilityFunctions::Storages_prohibition", 1, 1, 4},
    {&FinishWindow::Frame_mac_lvl_names, "Frame_mac_lvl_names", "Сменить имена мандатных уровней",
     "Сменить имена мандатных уровней (мас) с \"Уровень_х\" на имена, рекомендуемые программой",
     "UtilityFunctions::Levelname_changing", 2, 0, 1},
    {&FinishWindow::Frame_MIC_control, "Frame_MIC_control", "Выключить МКЦ",
     "Выключение механизма мандатного контроля целостности",
     "SecurityFunctions::MacInt::MIC_disabling", 2, 1, 1},
    {&FinishWindow::Frame_Xbite_ban, "Frame_Xbite_ban", "Запрет установки исполняемого бита",
     "Включение запрет установки исполняемого бита (то есть возможности исполнения вновь "
     "созданных в ФС файлов)",
     "UtilityFunctions::Xbite_prohibition", 2, 0, 2},
    {&FinishWindow::Frame_No_Mark, "Frame_No_Mark", "Отключить маркировку печати",
     "Отключение маркировки документов, печатаемых\n в ненулевом мандатном режиме",
     "UtilityFunctions::Marker_disabling", 2, 1, 2},
    {&FinishWindow::Frame_printcontrol_web, "Frame_printcontrol_web",
     "Приложение \"Управление печатью\"", "В разработке, будет доступно в будущих обновлениях",
     "SecurityFunctions::PrintcontrolWeb::printcontrol_seting", 2, 0, 3},
    {&FinishWindow::Frame_get_OSconfig, "Frame_get_OSconfig", "Собрать отчеты", nullptr,
     "UtilityFunctions::OS_config_getting", 2, 1, 3},
};

// The grid: the first line's place, the right column 80 px beyond a line, rows 45 px apart;
// section 2 starts one row below its header, which stands at the fifth row.
const int lineWidth = 250;
const int leftX = 30;
const int firstY = 45;
const int rowStep = 45;
// 30 + 250 + 80 = 360 px.
const int rightX = leftX + lineWidth + 80;
// 45 + 4·45 + 45 = 270: the "ДОПОЛНИТЕЛЬНО" header sits at 225 (the fifth row), and section 2's
// first row is one step below it.
const int secondSectionY = firstY + 4 * rowStep + rowStep;

QPoint placeOf(const StepRow &row)
{
    // Example: Frame_Xbite_ban (section 2, column 0, row 2) lands at (30, 270 + 45) = (30, 315);
    // Frame_memory_subs (section 1, column 1, row 2) at (360, 90).
    const int x = row.column == 0 ? leftX : rightX;
    const int top = row.section == 1 ? firstY : secondSectionY;
    return {x, top + (row.row - 1) * rowStep};
}

} // namespace

FinishWindow::FinishWindow()
    : BaseWindowFrame(Kind::Finish)
{
    // A timer, not a sleep: the window keeps painting through the second.
    m_ending.setSingleShot(true);
    // Processing_finished starts it and On_finish_click stops it, so a run started within the
    // second keeps the panel from showing "Завершено".
    m_ending.setInterval(1000);
    connect(&m_ending, &QTimer::timeout, this,
            vexaframe::guarded(QStringLiteral("Завершение конфигурирования"),
                               [this] { panel()->endWait(QStringLiteral("Завершено")); }));
    // Runs once here; reinit repeats it after rebuilding the frame.
    buildContent();
}

FinishWindow::~FinishWindow() = default;

void FinishWindow::reinit()
{
    // Frame, then content, then showing the built widgets: the step lines are created anew, so any
    // checks and disabled checkboxes from earlier runs are gone.
    buildFrame();
    buildContent();
    showBuiltWidgets();
}

// Everything after the frame's own construction.
void FinishWindow::buildContent()
{
    // Without a start window the frame keeps its own geometry.
    if (Start_window)
        setGeometry(Start_window->geometry());
    setWindowTitle(QStringLiteral("VeXA"));
    installEventFilter(this);
    activeBookmark = Lable_Mframe_2_B;
    bookmarkUnderline = Menu_underline_2_B;
    const int W = width();
    const int H = height();

    Frame_checkboxes = new Frameblock(this);
    // Inset 55 px on each side, 479 px tall, placed 40 px below the header frame.
    Frame_checkboxes->setGeometry(55, Frame_Header_B->height() + 40, W - 2 * 55, 479);
    Frame_checkboxes->setObjectName(QStringLiteral("frameBlock_green"));

    // The y values 3 and 225 are the two section header rows that firstY and secondSectionY are
    // laid out around.
    for (const auto &[text, y] : {std::pair<const char *, int>{"БЕЗОПАСНОСТЬ", 3}, {"ДОПОЛНИТЕЛЬНО", 225}}) {
        auto *header = new QLabel(QString::fromUtf8(text), Frame_checkboxes);
        header->setGeometry(20, y, 258, 50);
        header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setObjectName(QStringLiteral("header"));
        header->setStyleSheet(QStringLiteral("background-color: ") + UIColors::frame_block_background +
                              QStringLiteral(";"));
        header->show();
    }

    for (const StepRow &row : stepRows) {
        auto *line = new Frameline(Frame_checkboxes, lineWidth);
        line->move(placeOf(row));
        line->Label_title->setText(QString::fromUtf8(row.title));
        if (row.tooltip)
            line->Label_title->setToolTip(QString::fromUtf8(row.tooltip));
        line->setObjectName(QStringLiteral("statusBar"));
        line->bindedProcess = vexafunc::findAction(QString::fromUtf8(row.action));
        // Stores the line through the table's member pointer.
        this->*row.member = line;
    }
    // The MIC step can be ticked only on release 1.6, and the print-control step never; the report
    // line stays hidden until a right click on the back button reveals it.
    Frame_MIC_control->Checkbx->setEnabled(OSRelease::release == 1.6);
    Frame_printcontrol_web->Checkbx->setEnabled(false);
    Frame_get_OSconfig->hide();

    Button_Finish = new vexaui::QPushButton(QStringLiteral("Запустить"), this);
    Button_Finish->setFocusPolicy(Qt::NoFocus);
    Button_Finish->setToolTip(QStringLiteral("Запустить конфигурирование"));
    Button_Finish->move(565, H - 86);

    // These buttons are handled only through this window's eventFilter, which is why they get the
    // filter and have no clicked connection.
    const auto presetButton = [this, H](const QString &text, const QString &tip) {
        auto *button = new vexaui::QPushButton(text, this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(tip);
        button->move(445, H - 86);
        button->resize(40, button->height());
        button->installEventFilter(this);
        button->checkbxAffilation = true;
        button->setProperty(vexaui::noAnimation, true);
        return button;
    };
    Button_Minimum_set = presetButton(
        QStringLiteral("КСЗ"),
        QStringLiteral("Выбрать минимально необходимый набор для включения КСЗ\n(Комплекса Средств Защиты) ОС"));
    Button_Full_set = presetButton(QStringLiteral("Все"), QStringLiteral("Выбрать все"));
    // Minimum at x 445, Full moved 55 px right to 500.
    Button_Full_set->move(Button_Minimum_set->x() + 55, Button_Minimum_set->y());

    Button_Previous = new ButtonNext(this);
    Button_Previous->setGeometry(70, H - 86, 34, 34);
    Button_Previous->installEventFilter(this);
    Button_Previous->Reverse();
    Button_Previous->setToolTip(QStringLiteral("Назад"));
    Button_Previous->show();

    // Warn_subwindow, which panel() casts back, is the panel built here.
    WarnSubwindow::buildVeilAndPanel(this)->addProgressBar();

    connect(Button_Previous, &QAbstractButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Возврат к окну данных"), [this] { Back_to_previous(); }));
    connect(Button_Finish, &QAbstractButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Запуск конфигурирования"), [this] { On_finish_click(); }));
}

WarnSubwindow *FinishWindow::panel() const
{
    return static_cast<WarnSubwindow *>(Warn_subwindow);
}

QList<Frameline *> FinishWindow::stepLines() const
{
    QList<Frameline *> lines;
    for (const StepRow &row : stepRows)
        lines << this->*row.member;
    return lines;
}

// "full" is every line whose checkbox is enabled; any other text selects the fixed list of eight.
// Only enabled and visible checkboxes change, so right-clicking "Все" (reverse true) unticks them
// all but leaves steps disabled after a run, or the hidden report line, as they are.
void FinishWindow::Button_chexkbx_sets(const QString &completeness, bool reverse)
{
    const QList<Frameline *> minimum = {Frame_users_creation, Frame_folder_creation, Frame_iCheck_subs,
                                        Frame_memory_subs,    Frame_digsig_subs,     Frame_passwd_polit,
                                        Frame_storages_prohibit, Frame_KSZ};
    QList<Frameline *> full;
    for (Frameline *line : stepLines())
        if (line->Checkbx->isEnabled())
            full << line;
    for (Frameline *line : completeness == QLatin1String("full") ? full : minimum)
        if (line->Checkbx->isEnabled() && line->Checkbx->isVisible())
            line->Checkbx->setChecked(!reverse);
}

bool FinishWindow::eventFilter(QObject *source, QEvent *event)
{
    // The base filter's result is dropped; returning false always lets the press reach the button
    // as well.
    BaseWindowFrame::eventFilter(source, event);
    // guarded returns a callable, invoked at once by the trailing () with the same wrapping used
    // for the signal handlers.
    vexaframe::guarded(QStringLiteral("Фильтр событий окна подсистем"), [&] {
        if (event->type() != QEvent::MouseButtonPress)
            return;
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        // In a non-release build a right click on the back button toggles the report line; that
        // press also passes the next test but matches neither preset button.
        if (button == Qt::RightButton && source == Button_Previous && !PARAMS::release)
            Frame_get_OSconfig->setVisible(Frame_get_OSconfig->isHidden());
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return;
        if (source == Button_Full_set)
            Button_chexkbx_sets(QStringLiteral("full"), button == Qt::RightButton);
        else if (source == Button_Minimum_set)
            Button_chexkbx_sets(QStringLiteral("minimum"), button == Qt::RightButton);
    })();
    return false;
}

void FinishWindow::On_finish_click()
{
    // Cancels a pending "Завершено" from the previous run before anything else.
    m_ending.stop();
    Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    // A false ticket means the gate is held by another run.
    if (!ticket) {
        // Over an open dialog (this window's own run, say) the busy text only covers it.
        if (panel()->isHidden()) {
            panel()->FinishWindow_processing();
            panel()->endWait(Threads::RunGate::busyMessage());
        } else {
            panel()->showBusy();
        }
        return;
    }
    // The user table is checked only when a step needs it.
    if (Frame_users_creation->Checkbx->isChecked() || Frame_folder_creation->Checkbx->isChecked()) {
        auto *start = qobject_cast<StartWindow *>(Start_window.data());
        std::optional<int> table;
        if (start) {
            table = start->User_Table_datacheck(this);
            start->SecDir_datacheck(this);
        }
        // A datacheck that found a problem leaves its own warning open; nothing starts and that
        // warning stays.
        if (Warn_subwindow->isVisible())
            return;
        // No start window also lands here, since table stays empty.
        if (!table) {
            panel()->FinishWindow_processing();
            panel()->endWait(QStringLiteral("ОШИБКА! Проверка данных таблицы не выполнена"));
            return;
        }
    }
    startRun(std::move(ticket));
}

// The processing message with its bar, then the runner over a copy of the ticked steps, the user
// table and the values the steps start from; the runner holds ticket.
void FinishWindow::startRun(Threads::RunGate::Ticket ticket)
{
    // Shown before the snapshot is built, so the catch below can end this wait.
    panel()->FinishWindow_processing(true);
    try {
        const QList<Frameline *> lines = stepLines();
        Threads::MainProcessing::Snapshot snapshot;
        for (Frameline *line : lines)
            snapshot.steps.append({line->Checkbx->isChecked(), line->bindedProcess});
        // With the current table order: head is {6, 1} and special {4, 3, 5, 10}.
        snapshot.head = {int(lines.indexOf(Frame_passwd_polit)), int(lines.indexOf(Frame_users_creation))};
        snapshot.special = {int(lines.indexOf(Frame_digsig_subs)), int(lines.indexOf(Frame_iCheck_subs)),
                            int(lines.indexOf(Frame_KSZ)), int(lines.indexOf(Frame_Xbite_ban))};
        if (auto *start = qobject_cast<StartWindow *>(Start_window.data()))
            snapshot.table = start->snapshotUserTable();
        snapshot.values = vexafunc::RunValues::current();

        // The lines of this run: a rebuild of the window meanwhile leaves its new lines unmarked.
        QList<QPointer<Frameline>> runLines;
        // QPointer becomes null if the line is deleted; together with QList::value returning null
        // for an index out of range, statuses for lines that no longer exist are dropped.
        for (Frameline *line : lines)
            runLines << line;
        auto worker = std::make_unique<Threads::MainProcessing>(std::move(snapshot));
        // Keeps a raw pointer; ownership passes to startWorker with the ticket below.
        thread = worker.get();
        connect(thread, &Threads::MainProcessing::stepStatus, this,
                vexaframe::guarded(QStringLiteral("Статус шага"), [runLines](int step, const QString &status) {
                    if (Frameline *line = runLines.value(step))
                        line->Show_result_icon(status);
                }));
        connect(thread, &Threads::MainProcessing::stepTaken, this,
                vexaframe::guarded(QStringLiteral("Шаг принят"), [runLines](int step) {
                    // A taken step can't be ticked again, and Button_chexkbx_sets skips it as
                    // disabled.
                    if (Frameline *line = runLines.value(step))
                        line->Checkbx->setEnabled(false);
                }));
        connect(thread, &Threads::MainProcessing::progress, this,
                vexaframe::guarded(QStringLiteral("Ход конфигурирования"), [this](int value) { Proggressing(value); }));
        connect(thread, &Threads::MainProcessing::valuesLeft, this,
                vexaframe::guarded(QStringLiteral("Итоги конфигурирования"),
                                   [](const vexafunc::RunValues &values) { values.store(); }));
        // The end of the thread, not of the steps, starts the one-second timer, so the end
        // handlers above have already run.
        connect(thread, &QThread::finished, this,
                vexaframe::guarded(QStringLiteral("Конец конфигурирования"), [this] { Processing_finished(); }));
        Threads::startWorker(std::move(worker), std::move(ticket));
    } catch (...) {
        // A forced unwind goes on untouched before anything here runs.
        vexarelease::rethrowForcedUnwind();
        // Nothing runs: the gate goes back first, then the wait ends with the error and its button.
        ticket = Threads::RunGate::Ticket();
        panel()->endWait(Threads::RunGate::notStartedMessage());
        throw;
    }
}

void FinishWindow::Proggressing(int value)
{
    panel()->setProgress(value);
}

void FinishWindow::Processing_finished()
{
    // Restarts the single-shot timer; the panel shows "Завершено" 1000 ms later unless
    // On_finish_click stops it.
    m_ending.start();
}

void FinishWindow::Back_to_previous()
{
    // The switch to the start window needs both windows; the rebuild runs regardless.
    if (Finish_window && Start_window)
        AccessoryFunctions::onNextClick<QWidget>(Finish_window.data(), Start_window.data());
    reinit();
}
