/*
 * Builds the hidden update window and drives one update run from it. UpdateOS takes the
 * process-wide run gate, resets the three step lines and hands an Updating worker the image path
 * and the skip box. The worker's signals come back on this window: they mark the step lines
 * (markStep), show or hide the opener's wait message (showChecksumWait), put failures on the panel
 * and set MainData::Updates flags. The end of the worker's thread calls runEnded. retire and
 * runEnded share m_retired and updateThread, so a window retired during a run is deleted only
 * after that run has ended.
 */
#include "update/updatesubwindow.h"

#include "frame/slotguard.h"
#include "panel/warnsubwindow.h"
#include "update/updating.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/runner.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uicolors.h"
#include "vexaui/uistylesheet.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

// The line shows its first mark ("-") again, hidden, with its check box hidden.
void toFirstMark(Frameline *line)
{
    // The current mark is hidden before Label_mark points back at Label_mark_first, so a result
    // mark from the last run does not stay visible. The first mark loses any style sheet it was
    // given.
    line->Label_mark->hide();
    line->Label_mark = line->Label_mark_first;
    line->Label_mark->setStyleSheet(QString());
    line->Label_mark->hide();
    line->Checkbx->hide();
}

} // namespace

UpdateSubwindow::UpdateSubwindow(BaseWindowFrame *parentWidg)
    : BaseWindowFrame(Kind::Update)
{
    Menu_frame_1_B->hide();
    Menu_frame_2_B->hide();
    Menu_underline_1_B->hide();
    Menu_underline_2_B->hide();

    resize(500, 500);

    // parentWidg is read only here, for its header height, and must not be null.
    Button_Close_app->move(width() - 45, parentWidg->Frame_Header_B->height() / 2 - 14);
    Frame_bottomLine->setGeometry(0, height() - 3, width(), 3);

    Lable_WinTitle_init(QStringLiteral("ОБНОВЛЕНИЯ"));

    connect(Button_Close_app, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно обновлений, CloseWindow"), [this] { CloseWindow(); }));

    Frame_statusbars = new Frameblock(this);
    Frame_statusbars->setGeometry(30, 220, width() - 60, 240);
    Frame_statusbars->setObjectName(QStringLiteral("frameBlock_green"));
    Frame_preparations = new Frameblock(this);
    Frame_preparations->setGeometry(30, 101, width() - 60, 99);
    Frame_preparations->setObjectName(QStringLiteral("frameBlock_red"));

    Button_start = new vexaui::QPushButton(QStringLiteral("Запуск"), Frame_preparations);
    Button_start->setGeometry(20, 25, 70, 30);

    // Release 1.5 gets other offsets for the path field, the skip box and its label. Other
    // releases use a 32-px field one pixel higher.
    const bool release15 = OSRelease::release == 1.5;
    LineE_updPath = new QLineEdit(Frame_preparations);
    if (release15)
        LineE_updPath->setGeometry(131, Button_start->y(), 240, 30);
    else
        LineE_updPath->setGeometry(131, Button_start->y() - 1, 240, 32);
    // FindISO runs during construction. With no image found, the field is empty and shows its
    // placeholder.
    LineE_updPath->setText(FindISO());
    LineE_updPath->setPlaceholderText(QStringLiteral("Укажите путь к файлу обновлений ..."));
    LineE_updPath->setReadOnly(true);
    LineE_updPath->setObjectName(QStringLiteral("updPath"));

    Button_browse = new vexaui::QPushButton(QStringLiteral("+"), Frame_preparations);
    Button_browse->setGeometry(LineE_updPath->x() + LineE_updPath->width(), Button_start->y(), 30,
                               Button_start->height());

    Checkbx_SkipHash = new QCheckBox(Frame_preparations);
    Checkbx_SkipHash->move(LineE_updPath->x(), Button_start->y() + (release15 ? 45 : 41));
    Checkbx_SkipHash->setFocusPolicy(Qt::NoFocus);
    Label_SkipHash = new QLabel(Frame_preparations);
    if (release15)
        Label_SkipHash->setGeometry(Checkbx_SkipHash->x() + 25, Checkbx_SkipHash->y() - 5, 250, 25);
    else
        Label_SkipHash->setGeometry(Checkbx_SkipHash->x() + 40, Checkbx_SkipHash->y() - 2, 250, 25);
    Label_SkipHash->setText(QStringLiteral("Пропустить проверку контрольных сумм"));
    Label_SkipHash->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label_SkipHash->setStyleSheet(QStringLiteral("background-color: ") + UIColors::frame_block_background);

    // The first line is made while Frame_hash is still null and gets x 20; later lines take
    // Frame_hash's x. The lines sit at y 50, 100 and 150, each 40 px narrower than the block.
    const auto stepLine = [this](int y, const QString &title) {
        auto *line = new Frameline(Frame_statusbars, Frame_statusbars->width() - 40);
        line->Checkbx->hide();
        line->move(Frame_hash ? Frame_hash->x() : 20, y);
        line->Label_title->setText(title);
        return line;
    };
    Frame_hash = stepLine(50, QStringLiteral("Контрольное суммирование"));
    Frame_mount = stepLine(100, QStringLiteral("Монтирование образа"));
    Frame_update = stepLine(150, QStringLiteral("Обновление"));

    connect(Button_start, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно обновлений, UpdateOS"), [this] { UpdateOS(); }));
    connect(Button_browse, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно обновлений, BroseISO"), [this] { BroseISO(); }));

    setStyleSheet(UIStyleSheet::updateSubwindow);

    WarnSubwindow::buildVeilAndPanel(this);

    hide();
}

UpdateSubwindow::~UpdateSubwindow() = default;

void UpdateSubwindow::CloseWindow()
{
    emit closing();
    hide();
    // Only the current marks are hidden; the next start puts the lines back to their first mark
    // through toFirstMark.
    for (Frameline *line : {Frame_hash, Frame_mount, Frame_update})
        line->Label_mark->hide();
}

QString UpdateSubwindow::FindISO()
{
    QString found;
    AccessoryFunctions::trying(QStringLiteral("Поиск образа обновлений"), [&found] {
        vexafunc::RunOptions options;
        // find's error output is not captured.
        options.captureErrors = false;
        const QString output =
            vexafunc::runShell(QStringLiteral("find ") +
                                   vexafunc::shellQuote(QString::fromStdString(OSRelease::localAppDistribPath)) +
                                   QStringLiteral(" -name '*.iso'"),
                               options)
                .output;
        // Only the first line of output is taken: for "/a.iso\n/b.iso" the result is "/a.iso". An
        // empty result leaves updateISO unchanged.
        found = output.section(QLatin1Char('\n'), 0, 0);
        if (!found.isEmpty())
            MainData::Updates::updateISO = found;
    });
    return found;
}

void UpdateSubwindow::BroseISO()
{
    // The "(*)" filter lists every file. A cancelled dialog gives an empty path, which clears both
    // the field and updateISO.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Укажите директорию"),
                                                      QStringLiteral("/opt/"), QStringLiteral("ISO Files (*)"));
    LineE_updPath->setText(path);
    MainData::Updates::updateISO = path;
}

void UpdateSubwindow::UpdateOS()
{
    Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    if (!ticket) {
        panel()->showBusy();
        return;
    }

    // The lines are reset and the request built only once the ticket is held.
    for (Frameline *line : {Frame_hash, Frame_mount, Frame_update})
        toFirstMark(line);

    vexafunc::update::Request request;
    request.image = MainData::Updates::updateISO;
    request.skipChecksum = Checkbx_SkipHash->isChecked();

    using vexaframe::guarded;
    // The worker stays owned here until startWorker takes it together with the ticket. Its signals
    // are connected before its thread starts.
    auto worker = std::make_unique<Threads::Updating>(std::move(request));
    connect(worker.get(), &Threads::Updating::stepMarked, this,
            guarded(QStringLiteral("Окно обновлений, markStep"),
                    [this](vexafunc::update::Step step, const QString &status) { markStep(step, status); }));
    connect(worker.get(), &Threads::Updating::checksumWait, this,
            guarded(QStringLiteral("Окно обновлений, showChecksumWait"), [this](bool waiting) { showChecksumWait(waiting); }));
    connect(worker.get(), &Threads::Updating::failed, this,
            guarded(QStringLiteral("Окно обновлений, failed"), [this](const QString &text) { panel()->showMessage(text, {this}); }));
    connect(worker.get(), &Threads::Updating::ranThrough, this,
            guarded(QStringLiteral("Окно обновлений, ranThrough"), [](const vexafunc::update::Result &result) {
                // What the run found, for the process-wide flags; nothing clears them.
                if (result.checksumMatched)
                    MainData::Updates::hashsum = true;
                if (result.imageAdded)
                    MainData::Updates::apt_cdrom = true;
            }));
    connect(worker.get(), &QThread::finished, this,
            guarded(QStringLiteral("Окно обновлений, runEnded"), [this] { runEnded(); }));
    // updateThread is set before the start, so a retire during the run waits for runEnded. The
    // QPointer clears itself once the worker object is destroyed.
    updateThread = worker.get();
    try {
        // If the start throws, a forced unwind is passed on untouched. Otherwise the panel says
        // the run did not start and the exception is rethrown.
        Threads::startWorker(std::move(worker), std::move(ticket));
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        panel()->showMessage(Threads::RunGate::notStartedMessage(), {this});
        throw;
    }
}

void UpdateSubwindow::markStep(vexafunc::update::Step step, const QString &status)
{
    // Each step has its own line; the status goes to Show_result_icon as it is.
    switch (step) {
    case vexafunc::update::Step::Checksum:
        Frame_hash->Show_result_icon(status);
        break;
    case vexafunc::update::Step::Mount:
        Frame_mount->Show_result_icon(status);
        break;
    case vexafunc::update::Step::Upgrade:
        Frame_update->Show_result_icon(status);
        break;
    }
}

WarnSubwindow *UpdateSubwindow::panel() const
{
    // Unchecked cast: Warn_subwindow must be a WarnSubwindow.
    return static_cast<WarnSubwindow *>(Warn_subwindow);
}

void UpdateSubwindow::setChecksumWait(std::function<void(bool)> show)
{
    m_checksumWait = std::move(show);
}

void UpdateSubwindow::showChecksumWait(bool waiting)
{
    // The opener's callback runs before this window hides or shows. On false, a retired window
    // stays hidden.
    m_waiting = waiting;
    if (m_checksumWait)
        m_checksumWait(waiting);
    if (waiting)
        hide();
    else if (!m_retired)
        show();
}

void UpdateSubwindow::runEnded()
{
    // A run that ends while the wait message is shown has it taken away here. A retired window is
    // then deleted through deleteLater.
    if (m_waiting)
        showChecksumWait(false);
    if (m_retired)
        deleteLater();
}

void UpdateSubwindow::retire()
{
    // With no worker, the window is deleted at once. Otherwise it is marked and hidden, and
    // runEnded deletes it.
    if (!updateThread) {
        deleteLater();
        return;
    }
    m_retired = true;
    hide();
}
