/*
 * Builds and drives the printers window. The constructor lays out the button, the printer list and
 * three level lines, then the window's veil and panel; the start window later fills the list and
 * hands over its status button. "Настроить" takes the run gate, checks the typed levels, records
 * them in MainData::Parsec, tunes the levels and then CUPS, marking each line; choosing a printer
 * or closing resets the marks. MainData::Printers::names is shared by searching, the status check
 * and tuning.
 */
#include "printers/printerssubwindow.h"

#include "frame/slotguard.h"
#include "frame/waitcursor.h"
#include "panel/warnsubwindow.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/steps/printers/printers.h"
#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// An ordinary list entry, so after a failed search currentText() returns it and it reaches a
// tuning as the printer name.
const QString notFound = QStringLiteral("EXPT:ПРИНТЕРЫ НЕ НАЙДЕНЫ!");

const QString comboSheet = QStringLiteral(
    "QComboBox {background-color: white;padding: 7px;border: 2px solid #a3a0a0;border: 2px solid "
    "#9397a3;min-width: 240px;font: 14px;font-family: \"FreeSerif\";font-family: \"Liberation "
    "Serif\";}QComboBox::drop-down {border-top-right-radius: 3px;border-bottom-right-radius: "
    "3px;}QComboBox QAbstractItemView {background-color: white;}");

// The line shows its check mark when `done`, else "X", in place of its field and of the mark it
// showed before.
void showResult(LevelFrameline *line, bool done)
{
    // Label_mark is a pointer that each result redirects to the tick or the "X" label; the label
    // it held is hidden first because nothing reaches it after the switch, and UI_clearing hides
    // whatever it points to now.
    line->Label_mark->hide();
    line->Label_mark = done ? line->Label_mark_checked : line->Label_mark_failure;
    line->LineE_lvl->hide();
    line->Label_mark->show();
}

} // namespace

PrintersSubwindow::PrintersSubwindow(const BaseWindowFrame *parentWidg)
    : BaseWindowFrame(Kind::Printers)
{
    Menu_frame_1_B->hide();
    Menu_frame_2_B->hide();
    Menu_underline_1_B->hide();
    Menu_underline_2_B->hide();
    resize(500, 500);
    // Without a start window the window's own header serves; a 60 px header puts "X" at (455, 16).
    const int headerHeight = (parentWidg ? parentWidg : this)->Frame_Header_B->height();
    Button_Close_app->move(width() - 45, headerHeight / 2 - 14);
    Frame_bottomLine->setGeometry(0, height() - 3, width(), 3);
    Lable_WinTitle_init(QStringLiteral("ПРИНТЕРЫ"));
    connect(Button_Close_app, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно принтеров, CloseWindow"), [this] { CloseWindow(); }));

    Frame_preparations = new Frameblock(this);
    Frame_preparations->setGeometry(30, 120, width() - 60, 270);
    Frame_preparations->setObjectName(QStringLiteral("frameBlock_red"));

    Button_start = new vexaui::QPushButton(QStringLiteral("Настроить"), Frame_preparations);
    Button_start->setGeometry(20, 25, 90, 30);
    Button_start->setFocusPolicy(Qt::NoFocus);
    Button_start->show();
    connect(Button_start, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно принтеров, Printers_tuning"), [this] { Printers_tuning(); }));

    Combo_printers = new QComboBox(Frame_preparations);
    Combo_printers->setGeometry(131, Button_start->y(), 290, 30);
    Combo_printers->setObjectName(QStringLiteral("printers"));
    Combo_printers->setStyleSheet(comboSheet);
    Combo_printers->show();
    // activated fires on every choice by the user, the shown item included, so choosing the same
    // printer again still resets the marks.
    connect(Combo_printers, QOverload<int>::of(&QComboBox::activated), this,
            vexaframe::guarded(QStringLiteral("Окно принтеров, Combo_clicked"), [this] { Combo_clicked(); }));

    // 440 - 40 = 400 px, leaving 20 px on each side; the lines stand at y 100, 150 and 200.
    const int lineWidth = Frame_preparations->width() - 40;
    Frame_minlvl = new LevelFrameline(Frame_preparations, lineWidth);
    Frame_minlvl->move(20, 100);
    Frame_minlvl->Label_title->setText(QStringLiteral("Минимальный уровень задания"));
    Frame_minlvl->setObjectName(QStringLiteral("statusBar"));

    Frame_maxlvl = new LevelFrameline(Frame_preparations, lineWidth);
    Frame_maxlvl->move(Frame_minlvl->x(), Frame_minlvl->y() + 50);
    Frame_maxlvl->Label_title->setText(QStringLiteral("Максимальный уровень задания"));
    Frame_maxlvl->setObjectName(QStringLiteral("statusBar"));
    // With the min field's "0" from LevelFrameline, the form starts at levels 0 to 3.
    Frame_maxlvl->LineE_lvl->setText(QStringLiteral("3"));

    Frame_tunecups = new LevelFrameline(Frame_preparations, lineWidth);
    Frame_tunecups->move(Frame_minlvl->x(), Frame_minlvl->y() + 100);
    Frame_tunecups->Label_title->setText(QStringLiteral("Настройка параметров  CUPS"));
    Frame_tunecups->setObjectName(QStringLiteral("statusBar"));
    // The CUPS line never takes a level, so it shows its mark at once and stays hidden until a
    // tuning reaches the CUPS part.
    Frame_tunecups->LineE_lvl->hide();
    Frame_tunecups->Label_mark->show();
    Frame_tunecups->hide();

    setStyleSheet(UIStyleSheet::updateSubwindow);

    // Made last, the veil and panel are stacked above every widget made before them.
    WarnSubwindow::buildVeilAndPanel(this);

    hide();
}

void PrintersSubwindow::UI_clearing()
{
    // The marks are hidden while Label_mark keeps pointing at the last result label; the fields
    // keep their typed text.
    Frame_tunecups->hide();
    Frame_maxlvl->LineE_lvl->show();
    Frame_maxlvl->Label_mark->hide();
    Frame_minlvl->LineE_lvl->show();
    Frame_minlvl->Label_mark->hide();
}

void PrintersSubwindow::CloseWindow()
{
    hide();
    UI_clearing();
}

void PrintersSubwindow::Combo_clicked()
{
    UI_clearing();
}

std::optional<int> PrintersSubwindow::Printers_searching()
{
    // With no printer file the list gets only the not-found entry and the recorded names stay
    // untouched.
    if (!vexafunc::printers::fileExists()) {
        Combo_printers->addItem(notFound);
        return 1;
    }
    AccessoryFunctions::trying(QStringLiteral("Поиск принтера"), [] {
        vexafunc::printers::forEachPrinter(vexafunc::printers::readPrinters(), [](const QString &name) {
            // A name already recorded is not added again, so repeated searches keep each printer
            // once, in order of first sighting.
            if (!MainData::Printers::names.contains(name))
                MainData::Printers::names.append(name);
        });
    });
    if (MainData::Printers::names.isEmpty())
        Combo_printers->addItem(notFound);
    else
        Combo_printers->addItems(MainData::Printers::names);
    return std::nullopt;
}

std::optional<int> PrintersSubwindow::Printers_tunestatus(QPushButton *statusButton)
{
    using vexafunc::printers::LevelsState;
    // Stored before the null test: a null button replaces the kept one, so later tunings pass null
    // and the re-check returns at once.
    m_statusButton = statusButton;
    if (!statusButton)
        return std::nullopt;
    const auto setAbsent = [statusButton] {
        statusButton->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_passive);
        statusButton->setText(QStringLiteral("ОТСУТСТВУЮТ"));
        statusButton->setEnabled(false);
    };
    if (!vexafunc::printers::fileExists()) {
        setAbsent();
        return 1;
    }
    AccessoryFunctions::trying(QStringLiteral("Проверка настройки принтера"), [&] {
        switch (vexafunc::printers::levelsState(MainData::Printers::names)) {
        // An undecided state leaves the button as it was.
        case LevelsState::Unknown:
            break;
        case LevelsState::Absent:
            setAbsent();
            break;
        case LevelsState::Set:
            statusButton->setText(QStringLiteral("НАСТРОЕНЫ"));
            statusButton->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates);
            break;
        case LevelsState::NotSet:
            statusButton->setText(QStringLiteral("НЕ НАСТРОЕНЫ"));
            statusButton->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_alter);
            break;
        }
    });
    return std::nullopt;
}

void PrintersSubwindow::refuse(const QString &reason)
{
    QString line = reason;
    // line is a copy: replace changes only the console text, and the panel gets the reason with
    // its line breaks.
    vexafunc::consoleLine(QStringLiteral("EXPT:") + line.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (auto *panel = qobject_cast<WarnSubwindow *>(Warn_subwindow))
        panel->PrintersWindow_tuningcheck(reason);
}

std::optional<int> PrintersSubwindow::Printers_tuning()
{
    const Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    // An empty ticket means another job holds the gate; its busy text is shown like any refusal
    // reason.
    if (!ticket) {
        refuse(Threads::RunGate::busyMessage());
        return 1;
    }
    // Built from the list's shown text and the fields as typed; refusal judges it before anything
    // is recorded or tuned.
    const vexafunc::printers::Tuning tuning{Combo_printers->currentText(), Frame_minlvl->LineE_lvl->text(),
                                            Frame_maxlvl->LineE_lvl->text(), MainData::Printers::names};
    if (const std::optional<QString> reason = vexafunc::printers::refusal(tuning)) {
        refuse(*reason);
        return 1;
    }
    // The levels are recorded before the file work, so they stay in MainData even when tuneLevels
    // fails.
    MainData::Parsec::minMacLvl = tuning.minimum;
    MainData::Parsec::maxMacLvl = tuning.maximum;

    const vexaframe::WaitCursor wait;
    const bool levels = vexafunc::printers::tuneLevels(tuning);
    if (levels)
        Printers_tunestatus(m_statusButton);
    showResult(Frame_minlvl, levels);
    showResult(Frame_maxlvl, levels);
    // A failed level part leaves both lines at "X", keeps the CUPS line hidden and skips CUPS.
    if (!levels)
        return 1;
    // The CUPS result marks only its own line; a CUPS failure still returns nullopt.
    showResult(Frame_tunecups, vexafunc::printers::tuneCups());
    Frame_tunecups->show();
    return std::nullopt;
}
