/*
 * Builds the start window's content on top of its frame and handles the directory field, the next
 * and rollback buttons and the user-table snapshot. The constructor and reinit both end in
 * buildContent, which makes the blocks in a fixed order because the status panel's place is read
 * from the directory frame and the options block's place from the status frame. The directory text
 * is checked live by Secretdir_textcheck, through a dynamic property and a stylesheet rule, and
 * again by SecDir_datacheck. Next stops while the panel is visible, and rollback runs only with a
 * run-gate ticket.
 */
#include "start/startwindow.h"

#include "frame/appwindows.h"
#include "frame/slotguard.h"
#include "frame/waitcursor.h"
#include "panel/warnsubwindow.h"
#include "start/startwindow_p.h"
#include "workers/rungate.h"

#include "vexafunc/accessory.h"
#include "vexafunc/steps/users/tablechecks.h"
#include "vexaui/buttonnext.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uicolors.h"
#include "vexaui/uistylesheet.h"

#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>


using vexaframe::guarded;

namespace {

// Set on the directory field while its text fails the live check. The window sheet's own rule
// for the field paints it white whatever its palette says, so the pink is a rule of its own.
const char *const pinkPathProperty = "pathPink";

// Builds one rule that applies only to the line edit named "secretDir" while its pinkPathProperty
// is "true". It takes the RGBA of the pink palette's Base colour, so this path and the palette set
// in Secretdir_textcheck show the same pink.
QString pinkPathRule()
{
    const QColor pink = UIColors::secretdirPinkBackground.color(QPalette::Base);
    return QStringLiteral("QLineEdit#secretDir[%1=\"true\"]{background-color: rgba(%2, %3, %4, %5);}")
        .arg(QLatin1String(pinkPathProperty))
        .arg(pink.red())
        .arg(pink.green())
        .arg(pink.blue())
        .arg(pink.alpha());
}

} // namespace

StartWindow::StartWindow()
    : BaseWindowFrame(Kind::Start)
{
    buildContent();
}

// buildFrame comes first so the frame exists again before the content is placed on it, and
// showBuiltWidgets comes last, once everything is built.
void StartWindow::reinit()
{
    buildFrame();
    buildContent();
    showBuiltWidgets();
}

// Everything after the frame's own construction, in the order the window is built.
void StartWindow::buildContent()
{
    // The window filters its own events so that eventFilter sees its Show event, which refreshes
    // the ЗПС indicator.
    installEventFilter(this);
    // The pink rule is appended to the base sheet, so it sits in the same window-level cascade as
    // the field's white rule.
    setStyleSheet(UIStyleSheet::baseWindowStyle + pinkPathRule());
    activeBookmark = Lable_Mframe_1_B;
    bookmarkUnderline = Menu_underline_1_B;

    // This order is required: buildStatusPanel reads Frame_secretdir's geometry and
    // buildOptionsBlock reads Frame_statuses', so neither can run before the block it follows.
    buildTableBlock();
    buildTableButtons();
    buildDirectoryBlock();
    buildStatusPanel();
    buildOptionsBlock();

    // The veil lies above every other child and under the panel, made right after it.
    WarnSubwindow::buildVeilAndPanel(this);
}

void StartWindow::buildDirectoryBlock()
{
    Frame_secretdir = new Frameblock(this);
    // The frame is 114 high and starts at y 100, so the status panel below it starts at 100 + 114
    // + 10 = 224.
    Frame_secretdir->setGeometry(405, 100, 300, 114);
    Frame_secretdir->setObjectName(QStringLiteral("frameBlock_red"));
    Frame_secretdir->installEventFilter(this);
    Frame_secretdir->show();

    auto *Label_dirtitle = new QLabel(Frame_secretdir);
    Label_dirtitle->setGeometry(20, 3, 258, 50);
    Label_dirtitle->setText(QStringLiteral("ДИРЕКТОРИЯ"));
    Label_dirtitle->setToolTip(QStringLiteral("Введите каталог для размещения древа защищаемых папок пользователей"));
    Label_dirtitle->setObjectName(QStringLiteral("header"));
    Label_dirtitle->setStyleSheet(QStringLiteral("background-color: ") + UIColors::frame_block_background);
    Label_dirtitle->show();

    LineEdit_secretdir = new QLineEdit(Frame_secretdir);
    // The field sits at the title's x, directly under it: (20, 3 + 50) = (20, 53).
    LineEdit_secretdir->move(Label_dirtitle->x(), Label_dirtitle->y() + Label_dirtitle->height());
    // It starts from the stored path, so a reinit shows the last value Button_Next_click stored.
    LineEdit_secretdir->setText(MainData::secretDocsPath);
    LineEdit_secretdir->setMaxLength(43);
    LineEdit_secretdir->setObjectName(QStringLiteral("secretDir"));
    LineEdit_secretdir->show();
    // Connected after the first text: that text keeps the sheet's look.
    connect(LineEdit_secretdir, &QLineEdit::textChanged, this,
            guarded(QStringLiteral("Стартовое окно, Secretdir_textcheck"), [this] { Secretdir_textcheck(); }));
}

void StartWindow::buildOptionsBlock()
{
    Frame_options = new Frameblock(this);
    // This frame goes 10 px under the status frame: 224 + 280 + 10 = 514.
    Frame_options->setGeometry(405, Frame_statuses->y() + Frame_statuses->height() + 10, 300, 65);
    Frame_options->setLineWidth(0);
    Frame_options->setObjectName(QStringLiteral("frameBlock_reversed_red"));
    Frame_options->show();

    Button_Next = new ButtonNext(Frame_options);
    Button_Next->setGeometry(245, 19, 34, 34);
    Button_Next->installEventFilter(this);
    Button_Next->show();

    Button_Rollback = new vexaui::QPushButton(QStringLiteral("Откатить"), Frame_options);
    Button_Rollback->move(20, 21);
    Button_Rollback->installEventFilter(this);
    Button_Rollback->setProperty(vexaui::noAnimation, true);
    Button_Rollback->setToolTip(QStringLiteral("Вернуть первоначальные настройки ОС"));
    Button_Rollback->show();

    connect(Button_Next, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Button_Next_click"), [this] { Button_Next_click(); }));
    connect(Button_Rollback, &QPushButton::clicked, this,
            guarded(QStringLiteral("Стартовое окно, Button_Rollback_click"), [this] { Button_Rollback_click(); }));
}

QString StartWindow::secretDirText() const
{
    // Gives an empty string when the field has not been built yet.
    return LineEdit_secretdir ? LineEdit_secretdir->text() : QString();
}

WarnSubwindow *StartWindow::panel() const
{
    // Gives null when Warn_subwindow is null or is not a WarnSubwindow, which is why callers such
    // as StartWindow_Rollbacking test the result.
    return qobject_cast<WarnSubwindow *>(Warn_subwindow);
}

UserTableSnapshot StartWindow::snapshotUserTable()
{
    // The copy is taken from the table and the MainData values as they are at this call and is
    // kept, so later userTableSnapshot calls return this same copy even if the table changes.
    m_snapshot = UserTableSnapshot(startwindow::tableCells(User_table).rows(), MainData::settedMaxMacLvl,
                                   MainData::secretDocsPath, MainData::Parsec::levelNames());
    return m_snapshot;
}

UserTableSnapshot StartWindow::userTableSnapshot() const
{
    return m_snapshot;
}

void StartWindow::StartWindow_Rollbacking(bool successfull)
{
    if (WarnSubwindow *warn = panel())
        warn->StartWindow_Rollbacking(successfull);
}

void StartWindow::Secretdir_textcheck()
{
    const bool valid = vexafunc::users::matchesDirectoryPath(LineEdit_secretdir->text());
    // The property is true when the text fails the check, which switches on the pink rule.
    LineEdit_secretdir->setProperty(pinkPathProperty, !valid);
    // Qt re-evaluates property selectors only on repolish, so without unpolish/polish the field
    // would keep its previous look after the property changed.
    LineEdit_secretdir->style()->unpolish(LineEdit_secretdir);
    LineEdit_secretdir->style()->polish(LineEdit_secretdir);
    LineEdit_secretdir->setPalette(valid ? UIColors::secretdirWhiteBackground
                                         : UIColors::secretdirPinkBackground);
}

void StartWindow::SecDir_datacheck(BaseWindowFrame *window)
{
    // A valid home folder gets its own white sheet and returns without raising any dialog.
    if (vexafunc::users::matchesHomeDirectory(LineEdit_secretdir->text())) {
        LineEdit_secretdir->setStyleSheet(QStringLiteral("background-color: white;"));
        return;
    }
    // The panel used is that of the window passed in, not this one's. A null window skips the
    // dialog, but the field still turns pink.
    if (auto *warn = qobject_cast<WarnSubwindow *>(window ? window->Warn_subwindow : nullptr))
        warn->StartWindow_docpath_datacheck();
    LineEdit_secretdir->setStyleSheet(QStringLiteral("background-color: #ff9b9b;"));
}

void StartWindow::Button_Next_click()
{
    // While the panel shows a dialog, the click does nothing.
    if (Warn_subwindow && Warn_subwindow->isVisible())
        return;
    // The text is stored before the check, so it is kept even when the click stops at the
    // existing-directory question.
    MainData::secretDocsPath = LineEdit_secretdir->text();
    // An existing directory raises the question on the panel instead of moving on. Any other path
    // goes on to the finish window.
    if (QFileInfo(MainData::secretDocsPath).isDir()) {
        if (WarnSubwindow *warn = panel())
            warn->StartWindow_docpath();
        return;
    }
    // No finish window yet: the start window stays.
    if (Finish_window)
        AccessoryFunctions::onNextClick<QWidget>(this, Finish_window);
}

void StartWindow::Button_Rollback_click()
{
    // An empty ticket means another job holds the run gate: the panel shows busy and nothing runs.
    const Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
    if (!ticket) {
        panel()->showBusy();
        return;
    }
    // The cursor and the ticket both live until this function returns, so they cover the whole
    // synchronous rollback.
    const vexaframe::WaitCursor wait;
    AccessoryFunctions::Rollbacking(this);
}
