// The confirmation panel on small windows of the start, finish and options kinds, each with its
// veil and panel, registered as the process-wide windows.
#include "frame/appwindows.h"
#include "frame/basewindowframe.h"
#include "panel/warnsubwindow.h"
#include "workers/rungate.h"

#include "support/panelcolour.h"
#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"
#include "vexaui/vexaui.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A window as the panel sees it: a veil made just before its panel, both rebuilt with it.
class Window : public BaseWindowFrame {
    Q_OBJECT

public:
    // The veil and panel are built straight after the base frame. The default 750 x 615 size is
    // the one that every (45, 232) position in these tests assumes.
    Window(Kind kind, QSize size = QSize(750, 615)) : BaseWindowFrame(kind), m_size(size)
    {
        buildContent();
    }

    // The frame is rebuilt first, so the new veil and panel sit on top of it; then all the built
    // widgets are shown. Frame_veil and Warn_subwindow end up pointing at the new widgets.
    void reinit() override
    {
        buildFrame();
        buildContent();
        showBuiltWidgets();
    }

    // The cast holds because buildContent stores a WarnSubwindow in Warn_subwindow every time.
    WarnSubwindow *panel() const { return static_cast<WarnSubwindow *>(Warn_subwindow); }

    // What the start window's directory field holds.
    QString secretDirText() const override { return dirText; }
    // Set by a test that clicks the "Подсистемы" bookmark; until then it is empty.
    QString dirText;

private:
    // The window is resized first so that the veil covers the final area and the panel is placed
    // against the final size. The veil is made before the panel, so the panel is stacked above it.
    // The veil stays hidden until a dialog shows it.
    void buildContent()
    {
        resize(m_size);
        Frame_veil = new QFrame(this);
        Frame_veil->setObjectName(QStringLiteral("veil"));
        Frame_veil->setGeometry(0, 0, width(), height());
        Frame_veil->hide();
        Warn_subwindow = new WarnSubwindow(this);
    }

    QSize m_size;
};

// Each value names one panel entry point; raise() turns the value into that call.
enum class Dialog {
    Processing,
    RollbackDone,
    RollbackFailed,
    DigSigning,
    LevelCheck,
    UserCheck,
    DocpathCheck,
    Docpath,
    UserDeletion,
    SaveDone,
    SaveEmpty,
    StartMessage,
};

} // namespace

// A job's dialog under the busy text, and what takes the busy text away.
enum class Covered { Progress, Wait, Question };
// Covered picks the dialog that is open when the busy text arrives. Uncover picks how the busy
// cover ends: the busy button, the end of the wait, closing the dialog, or a new dialog.
enum class Uncover { BusyOk, EndWait, Close, NewDialog };

// These declarations let the enums and Qt::MouseButton be used as data columns read with QFETCH.
Q_DECLARE_METATYPE(Dialog)
Q_DECLARE_METATYPE(Covered)
Q_DECLARE_METATYPE(Uncover)
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// The existing-directory message is built from this path, and the rows below write it into their
// expected text.
const QString docsPath = QStringLiteral("/tmp/");

// Returns an empty string when the log cannot be opened. In that case the counts below come out 0
// and no "ОШИБКА" is found.
QString logText(const QString &folder)
{
    QFile file(folder + QStringLiteral("/VeXA.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The event is sent straight to the widget with the exact button and button-state pair given. This
// allows cases QTest clicks cannot make, such as a move with the left button held but no press
// before it, or left and right held together.
void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction_data();
    void construction();
    void dialogs_data();
    void dialogs();
    void dialogsBeforeTheWindowsExist();
    void laterDialogReplacesEarlierOne();
    void answersInSequence();
    void okLabelAfterClose();
    void textsAreShownAsTyped_data();
    void textsAreShownAsTyped();
    void okAfterDragCentresAgain();
    void drag_data();
    void drag();
    void dragStepsInTheLog_data();
    void dragStepsInTheLog();
    void moveBeforeAnyPress();
    void reinitRestoresFreshState();
    void reinitInAnotherWindow();
    void processingRebuildKeepsWindowBar();
    void closeWithoutAnswer();
    void buttonColours();
    void busyOnItsOwnWindow();
    void busyCoversAnOpenDialog_data();
    void busyCoversAnOpenDialog();
    void bookmarkAsksOnItsOwnPanel();

private:
    void raise(Dialog dialog, WarnSubwindow *panel);
    Window *window(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_logFolder;
    std::unique_ptr<Window> m_start;
    std::unique_ptr<Window> m_finish;
    std::unique_ptr<Window> m_options;
    std::unique_ptr<QWidget> m_other;   // a window that a savebutton dialog hides
    // Counts the runs of the deletion handler that the dialogs table and the single-question
    // checks expect.
    int m_deletions = 0;
    // Counts the runs of a handler that the checks expect to stay at 0 or 1 on its own, separate
    // from m_deletions.
    int m_otherDeletions = 0;
};

void TestPanel::initTestCase()
{
    OSRelease::release = 1.6;
    vexaui::initialise();
}

void TestPanel::init()
{
    // Each test gets a new log folder. The log is reset and reopened there, with a trailing slash,
    // so logText finds VeXA.log beside it.
    m_logFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_logFolder->isValid());
    vexalog::reset();
    OSRelease::Logging_and_env((m_logFolder->path() + QStringLiteral("/")).toStdString());
    MainData::secretDocsPath = docsPath;

    // All three windows are built and registered as the process-wide windows. Only start and
    // options are shown, and the finish window stays hidden until a test shows it.
    m_start = std::make_unique<Window>(BaseWindowFrame::Kind::Start);
    m_finish = std::make_unique<Window>(BaseWindowFrame::Kind::Finish);
    m_options = std::make_unique<Window>(BaseWindowFrame::Kind::Options);
    m_other = std::make_unique<QWidget>();
    Start_window = m_start.get();
    Finish_window = m_finish.get();
    Options_Window = m_options.get();
    m_start->show();
    m_options->show();
    m_other->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_start.get(), 60000));
    m_deletions = 0;
    m_otherDeletions = 0;
}

void TestPanel::cleanup()
{
    // The widgets are destroyed in reverse order of creation. The deferred deletes are then
    // flushed, so content left by a panel rebuild is gone before the next test, and debug logging
    // is switched off again.
    m_other.reset();
    m_options.reset();
    m_finish.reset();
    m_start.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PARAMS::debug = false;
}

// Any name other than "start" or "finish" gives the options window.
Window *TestPanel::window(const QString &name) const
{
    if (name == QLatin1String("start"))
        return m_start.get();
    if (name == QLatin1String("finish"))
        return m_finish.get();
    return m_options.get();
}

// Both handlers given here can be seen from the test: the deletion question counts into
// m_deletions, and the saved message hides the options window when ОК is pressed.
void TestPanel::raise(Dialog dialog, WarnSubwindow *panel)
{
    switch (dialog) {
    case Dialog::Processing:
        panel->FinishWindow_processing();
        break;
    case Dialog::RollbackDone:
        panel->StartWindow_Rollbacking(true);
        break;
    case Dialog::RollbackFailed:
        panel->StartWindow_Rollbacking(false);
        break;
    case Dialog::DigSigning:
        panel->StartWindow_dig_signing();
        break;
    case Dialog::LevelCheck:
        panel->StartWindow_table_levelcheck();
        break;
    case Dialog::UserCheck:
        panel->StartWindow_table_usercheck();
        break;
    case Dialog::DocpathCheck:
        panel->StartWindow_docpath_datacheck();
        break;
    case Dialog::Docpath:
        panel->StartWindow_docpath();
        break;
    case Dialog::UserDeletion:
        panel->StartWindow_user_deletion(QStringLiteral("user1"), [this] { ++m_deletions; });
        break;
    case Dialog::SaveDone:
        panel->OptionsWindow_savebutton(QStringLiteral("Настройки успешно сохранены!"), m_options.get());
        break;
    case Dialog::SaveEmpty:
        panel->OptionsWindow_savebutton();
        break;
    case Dialog::StartMessage:
        panel->StartWindow_message(QStringLiteral("ОШИБКА! Таблица пользователей не сохранена"));
        break;
    }
}

void TestPanel::construction_data()
{
    // owner is the window size. panel is the panel geometry in the window, label is the message
    // geometry in Frame_main, and ok, yes and no are the button positions.
    QTest::addColumn<QSize>("owner");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QRect>("label");
    QTest::addColumn<QPoint>("ok");
    QTest::addColumn<QPoint>("yes");
    QTest::addColumn<QPoint>("no");
    // (615 - 150) / 2 = 232.5 is cut to 232.
    QTest::newRow("750 x 615") << QSize(750, 615) << QRect(45, 232, 660, 150) << QRect(5, 10, 646, 96)
                               << QPoint(295, 100) << QPoint(255, 100) << QPoint(335, 100);
    // 500 - 90 = 410 wide and (500 - 150) / 2 = 175 high. ОК sits at (410 - 70) / 2 = 170, with Да
    // 40 px to its left and Нет 40 px to its right.
    QTest::newRow("500 x 500") << QSize(500, 500) << QRect(45, 175, 410, 150) << QRect(5, 10, 396, 96)
                               << QPoint(170, 100) << QPoint(130, 100) << QPoint(210, 100);
    // Odd widths lose the half pixel in every formula.
    QTest::newRow("501 x 401") << QSize(501, 401) << QRect(45, 125, 411, 150) << QRect(5, 10, 397, 96)
                               << QPoint(170, 100) << QPoint(130, 100) << QPoint(210, 100);
}

void TestPanel::construction()
{
    QFETCH(QSize, owner);
    QFETCH(QRect, panel);
    QFETCH(QRect, label);
    QFETCH(QPoint, ok);
    QFETCH(QPoint, yes);
    QFETCH(QPoint, no);

    // An Update-kind window is not registered as any process-wide window, so only its own geometry
    // is in play.
    Window w(BaseWindowFrame::Kind::Update, owner);
    w.show();
    WarnSubwindow *p = w.panel();
    QCOMPARE(p->parentWidget(), &w);
    QVERIFY(!p->isWindow());
    QVERIFY(!p->isVisible());
    QCOMPARE(p->geometry(), panel);
    // Frame_main is inset 2 px on each side: for a 660 x 150 panel that gives 656 x 146 at (2, 2).
    QCOMPARE(p->Frame_main->geometry(), QRect(2, 2, panel.width() - 4, 146));
    QCOMPARE(p->Frame_main->objectName(), QStringLiteral("main"));
    QCOMPARE(p->Frame_Header_B->geometry(), QRect(QPoint(0, 0), panel.size()));
    QVERIFY(p->Menu_frame_1_B->isHidden());
    QVERIFY(p->Menu_frame_2_B->isHidden());
    QCOMPARE(p->styleSheet(), UIStyleSheet::warnSubwindow);

    QCOMPARE(p->Lable_warn->parentWidget(), p->Frame_main);
    QCOMPARE(p->Lable_warn->geometry(), label);
    QCOMPARE(p->Lable_warn->text(), QString());
    QCOMPARE(p->Lable_warn->alignment(), Qt::AlignCenter);
    QVERIFY(!p->Lable_warn->wordWrap());

    // All three buttons are 70 x 30 and take no focus. A fresh panel shows only ОК, and Да and Нет
    // stay hidden until a question.
    const struct {
        vexaui::QPushButton *button;
        QPoint at;
        QString text;
        bool shown;
    } buttons[] = {{p->Button_confirm, ok, QStringLiteral("ОК"), true},
                   {p->Button_accept, yes, QStringLiteral("Да"), false},
                   {p->Button_decline, no, QStringLiteral("Нет"), false}};
    for (const auto &b : buttons) {
        QCOMPARE(b.button->parentWidget(), p->Frame_main);
        QCOMPARE(b.button->geometry(), QRect(b.at, QSize(70, 30)));
        QCOMPARE(b.button->text(), b.text);
        QCOMPARE(b.button->isVisibleTo(p), b.shown);
        QCOMPARE(b.button->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(p->Button_decline->objectName(), QStringLiteral("decline"));

    // Shown, the panel lies above the veil and above everything the window made before.
    w.Frame_veil->show();
    p->show();
    // childAt hits the label and the ОК button inside the panel, and hits the veil just above the
    // panel, which shows the stacking order.
    QCOMPARE(w.childAt(panel.center()), p->Lable_warn);
    QCOMPARE(w.childAt(panel.topLeft() + ok + QPoint(35, 15)), p->Button_confirm);
    QCOMPARE(w.childAt(QPoint(10, panel.top() - 10)), w.Frame_veil);
}

void TestPanel::dialogs_data()
{
    // shownBefore and shownAfter list the visible windows; veils lists the windows whose veil the
    // dialog shows. answer names the pressed button, rebuilt says whether the panel's content is
    // replaced, and deletions is the expected handler count.
    QTest::addColumn<QString>("panelOf");
    QTest::addColumn<QStringList>("shownBefore");
    QTest::addColumn<Dialog>("dialog");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QStringList>("veils");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("shownAfter");
    QTest::addColumn<bool>("rebuilt");
    QTest::addColumn<int>("deletions");

    const QStringList none;
    const QStringList ok{QStringLiteral("ОК")};
    const QStringList question{QStringLiteral("Да"), QStringLiteral("Нет")};
    const QString docpathMessage =
        QStringLiteral("Директория ") + docsPath +
        QStringLiteral(" уже существует.\n Если директория не пуста, выполнение программы может вызвать "
                       "ошибки и\n изменить мандатные атрибуты текущего содержимого папки.\n Bсе равно "
                       "продолжить?");
    const QString levelMessage = QStringLiteral(
        "Значение Уровня доступа в таблице введено неверно\nУровень указывается исключительно одной из "
        "цифр:\n 0 1 2 3");
    const QString userMessage = QStringLiteral(
        "Имя пользователя в таблице введено некорректно\nПопробуйте в формате: \n \"Латинские литеры "
        "и/или цифры\", \"Кириллические литеры и/или цифры\"");
    const QString pathMessage = QStringLiteral(
        "Грифованная директория должна распологаться непосредственно в каталоге\n \"/home/\" и иметь "
        "формат пути: /home/директория/");
    const QStringList start{QStringLiteral("start")};
    const QStringList finish{QStringLiteral("finish")};
    const QStringList both{QStringLiteral("start"), QStringLiteral("finish")};
    const QStringList startOptions{QStringLiteral("start"), QStringLiteral("options")};

    // A dialog without a button is answered once its caller shows "ОК" (as the finish window
    // does when the run ends).
    QTest::newRow("processing: ОК rebuilds the finish panel")
        << "finish" << finish << Dialog::Processing << "Идет конфигурирование, ожидайте..." << none
        << "ОК" << finish << "ОК" << finish << true << 0;
    QTest::newRow("rollback done")
        << "start" << start << Dialog::RollbackDone << "Откат конфигурации выполнен успешно" << ok
        << "ОК" << start << "ОК" << start << false << 0;
    QTest::newRow("rollback failed")
        << "start" << start << Dialog::RollbackFailed << "ОШИБКА! Откат конфигурации не завершен!" << ok
        << "ОК" << start << "ОК" << start << false << 0;
    QTest::newRow("dig signing: wait, ОК emptied")
        << "start" << start << Dialog::DigSigning << "Ожидайте...." << none << "" << start << "ОК"
        << start << false << 0;
    // The level message veils both the start and the finish window, even when only one of them is
    // shown.
    QTest::newRow("level check from the finish window")
        << "finish" << finish << Dialog::LevelCheck << levelMessage << ok << "ОК" << both << "ОК"
        << finish << false << 0;
    QTest::newRow("level check from the start window")
        << "start" << start << Dialog::LevelCheck << levelMessage << ok << "ОК" << both << "ОК" << start
        << false << 0;
    QTest::newRow("user check") << "start" << start << Dialog::UserCheck << userMessage << ok << "ОК"
                                << both << "ОК" << start << false << 0;
    QTest::newRow("path check from the finish window")
        << "finish" << finish << Dialog::DocpathCheck << pathMessage << ok << "ОК" << both << "ОК"
        << finish << false << 0;
    // Да hides the start window and shows the finish window; Нет keeps the start window. Both
    // answers rebuild the panel.
    QTest::newRow("existing directory: Да") << "start" << start << Dialog::Docpath << docpathMessage
                                            << question << "ОК" << start << "Да" << finish << true << 0;
    QTest::newRow("existing directory: Нет") << "start" << start << Dialog::Docpath << docpathMessage
                                             << question << "ОК" << start << "Нет" << start << true << 0;
    // Asked on the finish window's own panel: the finish window is veiled and keeps its panel.
    QTest::newRow("existing directory on the finish window: Да")
        << "finish" << finish << Dialog::Docpath << docpathMessage << question << "ОК" << finish << "Да"
        << finish << true << 0;
    QTest::newRow("existing directory on the finish window: Нет")
        << "finish" << finish << Dialog::Docpath << docpathMessage << question << "ОК" << finish << "Нет"
        << finish << true << 0;
    QTest::newRow("user deletion: Да")
        << "start" << start << Dialog::UserDeletion
        << "Действительно удалить пользователя \"user1\"\n и его домашний каталог из операционной системы?"
        << question << "ОК" << start << "Да" << start << true << 1;
    QTest::newRow("user deletion: Нет")
        << "start" << start << Dialog::UserDeletion
        << "Действительно удалить пользователя \"user1\"\n и его домашний каталог из операционной системы?"
        << question << "ОК" << start << "Нет" << start << true << 0;
    // Only the options window is veiled, and ОК hides it, leaving just the start window shown.
    QTest::newRow("saved: ОК closes the options window")
        << "options" << startOptions << Dialog::SaveDone << "Настройки успешно сохранены!" << ok << "ОК"
        << QStringList{"options"} << "ОК" << start << false << 0;
    QTest::newRow("start window message")
        << "start" << start << Dialog::StartMessage << "ОШИБКА! Таблица пользователей не сохранена" << ok
        << "ОК" << start << "ОК" << start << false << 0;
    // Without arguments the message is empty and ОК hides nothing, so start and options both stay
    // shown.
    QTest::newRow("options message without arguments")
        << "options" << startOptions << Dialog::SaveEmpty << "" << ok << "ОК" << QStringList{"options"}
        << "ОК" << startOptions << false << 0;
}

void TestPanel::dialogs()
{
    QFETCH(QString, panelOf);
    QFETCH(QStringList, shownBefore);
    QFETCH(Dialog, dialog);
    QFETCH(QString, message);
    QFETCH(QStringList, buttons);
    QFETCH(QString, okText);
    QFETCH(QStringList, veils);
    QFETCH(QString, answer);
    QFETCH(QStringList, shownAfter);
    QFETCH(bool, rebuilt);
    QFETCH(int, deletions);

    const QStringList names{QStringLiteral("start"), QStringLiteral("finish"), QStringLiteral("options")};
    for (const QString &name : names)
        window(name)->setVisible(shownBefore.contains(name));
    Window *owner = window(panelOf);
    WarnSubwindow *panel = owner->panel();
    // This guard turns null once a rebuild has deleted the old content, which is how the rebuilt
    // column is checked.
    QPointer<QWidget> formerContent = panel->Frame_main;

    raise(dialog, panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->Lable_warn->text(), message);
    QStringList shownButtons;
    // Buttons are read in ОК, Да, Нет order, so the expected list must follow that order.
    for (QPushButton *b : {static_cast<QPushButton *>(panel->Button_confirm),
                           static_cast<QPushButton *>(panel->Button_accept),
                           static_cast<QPushButton *>(panel->Button_decline)})
        if (b->isVisible())
            shownButtons << b->text();
    QCOMPARE(shownButtons, buttons);
    QCOMPARE(panel->Button_confirm->text(), okText);
    for (const QString &name : names)
        QCOMPARE(window(name)->Frame_veil->isVisibleTo(window(name)), veils.contains(name));

    // A wait is ended by its caller with a button.
    if (buttons.isEmpty())
        panel->endWait(message);
    QPushButton *pressed = answer == QStringLiteral("Да")    ? panel->Button_accept
                           : answer == QStringLiteral("Нет") ? panel->Button_decline
                                                            : panel->Button_confirm;
    QTest::mouseClick(pressed, Qt::LeftButton);
    // Any deleteLater from a rebuild inside the click handler must run before formerContent is
    // tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!panel->isVisible());
    for (const QString &name : names) {
        QVERIFY2(window(name)->Frame_veil->isHidden(), qPrintable(name));
        QCOMPARE(window(name)->isVisible(), shownAfter.contains(name));
    }
    QCOMPARE(m_deletions, deletions);
    // Every panel stays (or is rebuilt) in its own window, centred.
    QCOMPARE(panel->parentWidget(), owner);
    QCOMPARE(owner->Warn_subwindow, panel);
    // The panel is back at x 45, centred vertically: for 615 high, (615 - 150) / 2 = 232.
    QCOMPARE(panel->pos(), QPoint(45, (owner->height() - 150) / 2));
    QCOMPARE(formerContent.isNull(), rebuilt);
    // After a rebuild the content is fresh: empty text, ОК shown, and the question buttons hidden.
    if (rebuilt) {
        QCOMPARE(panel->Lable_warn->text(), QString());
        QVERIFY(panel->Button_confirm->isVisibleTo(panel));
        QVERIFY(panel->Button_accept->isHidden());
        QVERIFY(panel->Button_decline->isHidden());
    }
}

void TestPanel::dialogsBeforeTheWindowsExist()
{
    // The start window's panel raises the table messages before the finish window exists.
    m_finish.reset();
    QVERIFY(!Finish_window);
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_table_levelcheck();
    QVERIFY(panel->isVisible());
    QVERIFY(m_start->Frame_veil->isVisible());
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QVERIFY(!m_start->Frame_veil->isVisible());

    panel->StartWindow_docpath();
    // With no finish window to show, Да still hides the start window and leaves its veil hidden.
    QTest::mouseClick(panel->Button_accept, Qt::LeftButton);
    QVERIFY(!m_start->isVisible());
    QVERIFY(!m_start->Frame_veil->isVisibleTo(m_start.get()));
}

void TestPanel::laterDialogReplacesEarlierOne()
{
    WarnSubwindow *panel = m_start->panel();
    // Two questions without an answer: "Да" deletes the user of the second question, once.
    panel->StartWindow_user_deletion(QStringLiteral("first"), [this] { ++m_otherDeletions; });
    // The second question replaces the first one's handler, so a single Да runs only the second
    // handler.
    panel->StartWindow_user_deletion(QStringLiteral("second"), [this] { ++m_deletions; });
    QTest::mouseClick(panel->Button_accept, Qt::LeftButton);
    QCOMPARE(m_otherDeletions, 0);
    QCOMPARE(m_deletions, 1);

    // Two messages without an answer: only the second one's "ОК" handler runs.
    QWidget *hiddenBySecond = m_options.get();
    WarnSubwindow *options = m_options->panel();
    // The same holds for messages: only the second dialog's hide target is hidden, and m_other
    // stays shown.
    options->OptionsWindow_savebutton(QStringLiteral("a"), m_other.get());
    options->OptionsWindow_savebutton(QStringLiteral("b"), hiddenBySecond);
    QTest::mouseClick(options->Button_confirm, Qt::LeftButton);
    QVERIFY(m_other->isVisible());
    QVERIFY(!hiddenBySecond->isVisible());

    // The table message replaced by the path message: its "ОК" leaves no window veiled.
    m_finish->show();
    WarnSubwindow *finish = m_finish->panel();
    finish->StartWindow_table_levelcheck();
    // The level message veiled the start window too; the path message that replaces it must still
    // lift that veil when ОК is pressed.
    finish->StartWindow_docpath_datacheck();
    QVERIFY(m_start->Frame_veil->isVisibleTo(m_start.get()));
    QVERIFY(m_finish->Frame_veil->isVisible());
    QTest::mouseClick(finish->Button_confirm, Qt::LeftButton);
    QVERIFY(m_start->Frame_veil->isHidden());
    QVERIFY(m_finish->Frame_veil->isHidden());
}

void TestPanel::answersInSequence()
{
    // Each "Да" deletes the user of its own question, once.
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_user_deletion(QStringLiteral("first"), [this] { ++m_otherDeletions; });
    // Each Да is answered before the next question opens, so each handler runs exactly once.
    QTest::mouseClick(panel->Button_accept, Qt::LeftButton);
    panel->StartWindow_user_deletion(QStringLiteral("second"), [this] { ++m_deletions; });
    QTest::mouseClick(panel->Button_accept, Qt::LeftButton);
    QCOMPARE(m_otherDeletions, 1);
    QCOMPARE(m_deletions, 1);

    // "Да" to the directory question shows the finish window where it stands, wherever the start
    // window was dragged meanwhile.
    m_finish->move(10, 20);
    m_start->move(300, 200);
    panel->StartWindow_docpath();
    QTest::mouseClick(panel->Button_accept, Qt::LeftButton);
    QCOMPARE(m_finish->pos(), QPoint(10, 20));
    QVERIFY(m_finish->isVisible());
    QVERIFY(!m_start->isVisible());

    // Saved: "ОК" closes the options window. Reopened, a field message's "ОК" leaves it open.
    WarnSubwindow *options = m_options->panel();
    options->OptionsWindow_savebutton(QStringLiteral("Настройки успешно сохранены!"), m_options.get());
    QTest::mouseClick(options->Button_confirm, Qt::LeftButton);
    QVERIFY(!m_options->isVisible());
    m_options->show();
    // A message given no window to hide closes only itself, and the options window and its veil
    // come back uncovered.
    options->OptionsWindow_savebutton(QStringLiteral("Значение поля введено неверно"));
    QTest::mouseClick(options->Button_confirm, Qt::LeftButton);
    QVERIFY(m_options->isVisible());
    QVERIFY(!options->isVisible());
    QVERIFY(m_options->Frame_veil->isHidden());
}

void TestPanel::okLabelAfterClose()
{
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_dig_signing();
    // The switch has ended: the start window's message with "Закрыть".
    panel->StartWindow_message(QStringLiteral("Готово!"), QStringLiteral("Закрыть"));
    QCOMPARE(panel->Button_confirm->text(), QStringLiteral("Закрыть"));
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QVERIFY(!m_start->Frame_veil->isVisible());

    panel->StartWindow_Rollbacking(true);
    QCOMPARE(panel->Button_confirm->text(), QStringLiteral("ОК"));
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel->isVisible());

    panel->StartWindow_message(QStringLiteral("Готово!"), QStringLiteral("Закрыть"));
    panel->reinit();
    QCOMPARE(panel->Button_confirm->text(), QStringLiteral("ОК"));
}

void TestPanel::textsAreShownAsTyped_data()
{
    QTest::addColumn<QString>("text");
    // Markup, quotes, a run of 43 Cyrillic letters, and a path with tags and an entity must all
    // appear exactly as given.
    QTest::newRow("markup") << QStringLiteral("<b>user</b>");
    QTest::newRow("quotes") << QStringLiteral("o'brien \"x\"");
    QTest::newRow("43 Cyrillic letters") << QString(43, QChar(0x0416));
    QTest::newRow("path with markup") << QStringLiteral("/home/<i>док</i> &amp;/");
}

void TestPanel::textsAreShownAsTyped()
{
    QFETCH(QString, text);
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_user_deletion(text, [] {});
    // With plain text format, tags and entities are shown as characters rather than being
    // rendered.
    QCOMPARE(panel->Lable_warn->textFormat(), Qt::PlainText);
    QCOMPARE(panel->Lable_warn->text(), QStringLiteral("Действительно удалить пользователя \"") + text +
                                            QStringLiteral("\"\n и его домашний каталог из операционной системы?"));
    // Plain text: a line is as wide as all its characters, markup included.
    const QFontMetrics metrics(panel->Lable_warn->font());
    // The label is at least as wide as the whole first line drawn character by character, tags
    // included, so nothing is clipped or wrapped.
    QVERIFY(panel->Lable_warn->sizeHint().width() >=
            metrics.horizontalAdvance(QStringLiteral("Действительно удалить пользователя \"") + text + "\""));

    // The same text is used as the document path, to check the existing-directory message as well.
    MainData::secretDocsPath = text;
    panel->StartWindow_docpath();
    QVERIFY(panel->Lable_warn->text().startsWith(QStringLiteral("Директория ") + text + " уже"));
}

void TestPanel::okAfterDragCentresAgain()
{
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_Rollbacking(true);
    // The press is at (50, 50) and the move to (30, 20), a shift of (-20, -30): the panel goes
    // from (45, 232) to (25, 202).
    sendMouse(panel->Frame_main, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
    sendMouse(panel->Frame_main, QEvent::MouseMove, QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(panel->pos(), QPoint(25, 202));
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    // ОК recentres the panel, and the next dialog opens at the centred position.
    QCOMPARE(panel->pos(), QPoint(45, 232));
    panel->StartWindow_Rollbacking(false);
    QCOMPARE(panel->pos(), QPoint(45, 232));
}

void TestPanel::drag_data()
{
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<Qt::MouseButton>("pressButton");
    QTest::addColumn<Qt::MouseButtons>("held");
    QTest::addColumn<QPoint>("moveBy");
    QTest::addColumn<QPoint>("expected");

    // The panel's range is 750 - 660 = 90 wide and 615 - 150 = 465 high.
    const Qt::MouseButtons left = Qt::LeftButton;
    // The panel starts at (45, 232) in a 750 x 615 window: it can go from (0, 0) to (90, 465).
    QTest::newRow("left button") << "main" << Qt::LeftButton << left << QPoint(-20, 30) << QPoint(25, 262);
    QTest::newRow("from the message") << "label" << Qt::LeftButton << left << QPoint(10, -40)
                                      << QPoint(55, 192);
    // Presses on ОК or on the header frame start no drag, so the panel stays at (45, 232).
    QTest::newRow("press on ОК") << "ok" << Qt::LeftButton << left << QPoint(10, 10) << QPoint(45, 232);
    QTest::newRow("press on the header ring") << "header" << Qt::LeftButton << left << QPoint(10, 10)
                                              << QPoint(45, 232);
    // Only the left button moves the panel. Right, middle, or left held together with right leave
    // it where it is.
    QTest::newRow("right button") << "main" << Qt::RightButton << Qt::MouseButtons(Qt::RightButton)
                                  << QPoint(10, 10) << QPoint(45, 232);
    QTest::newRow("middle button") << "main" << Qt::MiddleButton << Qt::MouseButtons(Qt::MiddleButton)
                                   << QPoint(10, 10) << QPoint(45, 232);
    QTest::newRow("left and right") << "main" << Qt::LeftButton
                                    << Qt::MouseButtons(Qt::LeftButton | Qt::RightButton) << QPoint(10, 10)
                                    << QPoint(45, 232);
    // 45 - 300 clamps to 0 and 45 + 300 clamps to 90. 232 - 400 clamps to 0, and 232 + 900 clamps
    // to 465 while x becomes 45 + 5 = 50.
    QTest::newRow("past the left edge") << "main" << Qt::LeftButton << left << QPoint(-300, 0)
                                        << QPoint(0, 232);
    QTest::newRow("past the right edge") << "main" << Qt::LeftButton << left << QPoint(300, 0)
                                         << QPoint(90, 232);
    QTest::newRow("past the top edge") << "main" << Qt::LeftButton << left << QPoint(0, -400)
                                       << QPoint(45, 0);
    QTest::newRow("past the bottom edge") << "main" << Qt::LeftButton << left << QPoint(5, 900)
                                          << QPoint(50, 465);
}

void TestPanel::drag()
{
    QFETCH(QString, pressOn);
    QFETCH(Qt::MouseButton, pressButton);
    QFETCH(Qt::MouseButtons, held);
    QFETCH(QPoint, moveBy);
    QFETCH(QPoint, expected);

    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_Rollbacking(true);
    // Any name that is not label, ok or header presses on Frame_main itself.
    QWidget *target = pressOn == QLatin1String("label")    ? static_cast<QWidget *>(panel->Lable_warn)
                      : pressOn == QLatin1String("ok")     ? panel->Button_confirm
                      : pressOn == QLatin1String("header") ? static_cast<QWidget *>(panel->Frame_Header_B)
                                                           : panel->Frame_main;
    const QPoint at(10, 10);
    sendMouse(target, QEvent::MouseButtonPress, at, pressButton, held);
    // The moves reach Frame_main (the message and the buttons pass them on, or the pointer is
    // over it), always in its coordinates.
    const QPoint grabbed = target->mapTo(panel, at) - panel->Frame_main->pos();
    // The first step is moveBy / 2, which QPoint rounds. The second is moveBy - moveBy / 2, so the
    // two always add up to moveBy: (5, 900) splits into (3, 450) and (2, 450).
    sendMouse(panel->Frame_main, QEvent::MouseMove, grabbed + moveBy / 2, Qt::NoButton, held);
    // Each step is measured from where the panel stands then.
    sendMouse(panel->Frame_main, QEvent::MouseMove, grabbed + moveBy - moveBy / 2, Qt::NoButton, held);
    QCOMPARE(panel->pos(), expected);
    QVERIFY(panel->isVisible());
}

void TestPanel::dragStepsInTheLog_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal run") << false;
    QTest::newRow("debug run") << true;
}

void TestPanel::dragStepsInTheLog()
{
    QFETCH(bool, debug);
    // Debug is set before the log is reset and reopened, so the counts below see only this run's
    // lines.
    PARAMS::debug = debug;
    vexalog::reset();
    OSRelease::Logging_and_env((m_logFolder->path() + QStringLiteral("/")).toStdString());
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_Rollbacking(true);
    sendMouse(panel->Frame_main, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
    // The pointer goes right one pixel at a time and the grabbed point follows it.
    for (int i = 1; i <= 3; ++i)
        sendMouse(panel->Frame_main, QEvent::MouseMove, QPoint(51, 50), Qt::NoButton, Qt::LeftButton);
    // Each move is one pixel right of the grabbed point, so three moves take x from 45 to 48.
    QCOMPARE(panel->pos(), QPoint(48, 232));
    // A normal run writes one line per move only in debug, and writes no error line in either
    // case.
    QCOMPARE(logText(m_logFolder->path()).count(QStringLiteral("> Дрыгающиеся кнопки. Выполненно! \n")),
             debug ? 3 : 0);
    QVERIFY(!logText(m_logFolder->path()).contains(QStringLiteral("ОШИБКА")));
}

void TestPanel::moveBeforeAnyPress()
{
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_Rollbacking(true);
    // A move with the left button held but no press before it leaves the panel in place and logs
    // an error line as the last log entry.
    sendMouse(panel->Frame_main, QEvent::MouseMove, QPoint(80, 60), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(panel->pos(), QPoint(45, 232));
    QVERIFY(panel->isVisible());
    const QStringList lines = logText(m_logFolder->path()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.last().startsWith(QStringLiteral("# ERROR [")), qPrintable(lines.last()));
    QVERIFY2(lines.last().contains(QStringLiteral("]  ОШИБКА!: Дрыгающиеся кнопки: ")), qPrintable(lines.last()));
    // The answer still works.
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
}

void TestPanel::reinitRestoresFreshState()
{
    WarnSubwindow *panel = m_start->panel();
    panel->OptionsWindow_savebutton(QStringLiteral("message"), m_other.get());
    // The panel is dragged by (-10, -10) so that reinit can be shown to restore the centred
    // position.
    sendMouse(panel->Frame_main, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
    sendMouse(panel->Frame_main, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    const QPointer<QWidget> oldMain = panel->Frame_main;
    const QPointer<QPushButton> oldOk = panel->Button_confirm;

    // reinit hides the old content at once and deletes it later: the guards turn null only after
    // the deferred deletes run.
    panel->reinit();
    QVERIFY(oldMain->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(oldMain.isNull());
    QVERIFY(oldOk.isNull());
    QVERIFY(!panel->isVisible());
    QVERIFY(!panel->isWindow());
    QCOMPARE(panel->parentWidget(), m_start.get());
    QCOMPARE(panel->geometry(), QRect(45, 232, 660, 150));
    QCOMPARE(panel->Lable_warn->text(), QString());

    // The press position survives: a move goes on from it.
    panel->show();
    sendMouse(panel->Frame_main, QEvent::MouseMove, QPoint(60, 50), Qt::NoButton, Qt::LeftButton);
    // The press at (50, 50) is still remembered, so a move to (60, 50) shifts the recentred panel
    // by (10, 0) to (55, 232).
    QCOMPARE(panel->pos(), QPoint(55, 232));

    // Only the base answer is left: it hides the start window's veil, and the former dialog's
    // handler (hide m_other) is gone.
    m_start->Frame_veil->show();
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QVERIFY(m_start->Frame_veil->isHidden());
    QVERIFY(m_other->isVisible());
    QCOMPARE(panel->pos(), QPoint(45, 232));
}

void TestPanel::reinitInAnotherWindow()
{
    // A 500 x 500 window gives a panel of 410 x 150 at (45, 175).
    Window small(BaseWindowFrame::Kind::Printers, QSize(500, 500));
    small.show();
    WarnSubwindow *panel = m_start->panel();
    panel->reinit(&small);
    QCOMPARE(panel->parentWidget(), &small);
    QCOMPARE(panel->geometry(), QRect(45, 175, 410, 150));
    // The panel moves to the other window, but the start window still holds the same pointer to
    // it.
    QCOMPARE(m_start->Warn_subwindow, panel);
    panel->show();
    small.Frame_veil->show();
    m_start->Frame_veil->show();
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    // ОК lifts only the veil of the window the panel now lives in; the start window's veil stays
    // shown.
    QVERIFY(small.Frame_veil->isHidden());
    QVERIFY(m_start->Frame_veil->isVisible());
    // The panel is moved back before small is destroyed on return, so it is not deleted as small's
    // child while m_start still holds it.
    panel->reinit(m_start.get());
}

void TestPanel::processingRebuildKeepsWindowBar()
{
    // The finish window's panel: a progress bar, and the message lifted over it.
    m_finish->show();
    WarnSubwindow *panel = m_finish->panel();
    const int plainTop = panel->Lable_warn->y();
    // The bar is added once. The message is lifted 20 px to make room for it.
    panel->addProgressBar();
    const QPointer<const QProgressBar> bar(panel->progressBar());
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), panel);
    QCOMPARE(bar->geometry(), QRect(130, 72, 385, 20));
    QCOMPARE(panel->Lable_warn->y(), plainTop - 20);

    // Three runs show that the bar survives each rebuild of the panel and keeps its parent and
    // geometry.
    for (int run = 0; run < 3; ++run) {
        panel->FinishWindow_processing(true);
        QCOMPARE(bar->value(), 0);
        panel->setProgress(40);
        QCOMPARE(bar->value(), 40);
        QCOMPARE(panel->childAt(bar->geometry().center()), bar.data());
        QVERIFY(bar->isVisible());
        QCOMPARE(panel->Lable_warn->y(), plainTop - 20);
        QVERIFY(panel->Button_confirm->isHidden());
        // The run ends: the bar goes, the message drops 10 px and "ОК" shows.
        panel->endWait(QStringLiteral("Завершено"));
        QVERIFY(bar->isHidden());
        QCOMPARE(panel->Lable_warn->y(), plainTop - 10);
        QCOMPARE(panel->text(), QStringLiteral("Завершено"));
        // The click rebuilds the panel from inside its own handler.
        QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!bar.isNull());
        QCOMPARE(bar->parentWidget(), panel);
        QCOMPARE(bar->geometry(), QRect(130, 72, 385, 20));
        QVERIFY(bar->isHidden());
        QVERIFY(!panel->isVisible());
        QVERIFY(m_finish->Frame_veil->isHidden());
        QCOMPARE(panel->parentWidget(), m_finish.get());
        QCOMPARE(panel->text(), QString());
    }

    // A dialog without progress shows no bar, and its end moves no message.
    panel->showBusy();
    QVERIFY(bar->isHidden());
    const int top = panel->Lable_warn->y();
    panel->FinishWindow_processing();
    // A processing dialog without progress ends without moving the message.
    panel->endWait(QStringLiteral("ОШИБКА! Проверка данных таблицы не выполнена"));
    QVERIFY(bar->isHidden());
    QCOMPARE(panel->Lable_warn->y(), top);
}

void TestPanel::closeWithoutAnswer()
{
    // The checksum wait: its caller closes the panel, which lifts the veils the wait showed.
    m_start->show();
    m_finish->show();
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_table_levelcheck();
    QVERIFY(m_finish->Frame_veil->isVisible());
    bool answered = false;
    // The wait replaces the level message on the same panel. Its handler is never run, because the
    // panel is closed without an answer.
    panel->StartWindow_dig_signing([&answered] { answered = true; },
                                   QStringLiteral("Контрольное суммирование образа. Ожидайте..."));
    QCOMPARE(panel->text(), QStringLiteral("Контрольное суммирование образа. Ожидайте..."));
    QVERIFY(panel->Button_confirm->isHidden());
    panel->closeDialog();
    QVERIFY(!panel->isVisible());
    QVERIFY(m_start->Frame_veil->isHidden());
    // The level message's veil on the finish window was the earlier dialog's; it stays.
    QVERIFY(m_finish->Frame_veil->isVisible());
    QVERIFY(!answered);
}

void TestPanel::buttonColours()
{
    // The first dialog on a panel built in a window with its own sheet.
    WarnSubwindow *panel = m_start->panel();
    panel->StartWindow_Rollbacking(true);
    // The expected colours are the ones the window's own sheet gives the first dialog's buttons.
    QCOMPARE(vexatest::buttonColour(m_start.get(), panel->Button_confirm), QStringLiteral("#77d856"));
    panel->StartWindow_user_deletion(QStringLiteral("user1"), [] {});
    QCOMPARE(vexatest::buttonColour(m_start.get(), panel->Button_accept), QStringLiteral("#77d856"));
    QCOMPARE(vexatest::buttonColour(m_start.get(), panel->Button_decline), QStringLiteral("#ff7a7a"));
}

void TestPanel::busyOnItsOwnWindow()
{
    m_options->show();
    WarnSubwindow *panel = m_options->panel();
    // With no dialog open, the busy text becomes a dialog of its own: ОК is shown, and only the
    // options window is veiled.
    panel->showBusy();
    QCOMPARE(panel->text(), Threads::RunGate::busyMessage());
    QVERIFY(panel->Button_confirm->isVisible());
    QCOMPARE(panel->Button_confirm->text(), QStringLiteral("ОК"));
    QVERIFY(m_options->Frame_veil->isVisible());
    QVERIFY(m_start->Frame_veil->isHidden());
    // A second refusal adds nothing to the first one's: one "ОК" closes it.
    panel->showBusy();
    // The second refusal does not switch to the cover button, so one ОК still closes the dialog.
    QVERIFY(panel->Button_busy->isHidden());
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QVERIFY(m_options->Frame_veil->isHidden());
}

void TestPanel::busyCoversAnOpenDialog_data()
{
    QTest::addColumn<Covered>("covered");
    QTest::addColumn<Uncover>("uncover");
    const struct {
        const char *name;
        Covered covered;
    } dialogs[] = {{"progress", Covered::Progress}, {"wait", Covered::Wait}, {"question", Covered::Question}};
    const struct {
        const char *name;
        Uncover uncover;
    } ends[] = {{"busy ОК", Uncover::BusyOk}, {"end of the wait", Uncover::EndWait},
                {"closed", Uncover::Close}, {"next dialog", Uncover::NewDialog}};
    // Three dialogs times four ends makes 12 rows. The question has no wait to end, so 11 rows
    // remain.
    for (const auto &dialog : dialogs)
        for (const auto &end : ends)
            if (!(dialog.covered == Covered::Question && end.uncover == Uncover::EndWait))
                QTest::addRow("%s, %s", dialog.name, end.name) << dialog.covered << end.uncover;
}

// A refusal over an open dialog covers its message and buttons only: the bar goes on, the veils
// stay, and the dialog comes back with its answers.
void TestPanel::busyCoversAnOpenDialog()
{
    QFETCH(Covered, covered);
    QFETCH(Uncover, uncover);
    // The progress case needs the finish window's panel; the other cases use the start window.
    Window *window = covered == Covered::Progress ? m_finish.get() : m_start.get();
    window->show();
    WarnSubwindow *panel = window->panel();
    // The bar is added in every case, but only the progress dialog shows it.
    panel->addProgressBar();
    const QProgressBar *bar = panel->progressBar();
    switch (covered) {
    case Covered::Progress:
        panel->FinishWindow_processing(true);
        panel->setProgress(40);
        break;
    case Covered::Wait:
        panel->StartWindow_dig_signing();
        break;
    case Covered::Question:
        panel->StartWindow_user_deletion(QStringLiteral("user1"), [this] { ++m_deletions; });
        break;
    }
    // The dialog's text and shown buttons are recorded so they can be compared once the cover
    // goes.
    const QString message = panel->text();
    const QList<QWidget *> buttons = {panel->Button_confirm, panel->Button_accept, panel->Button_decline};
    QList<bool> shownButtons;
    for (QWidget *button : buttons)
        shownButtons << button->isVisible();

    // Twice, as a second refusal comes: the first one's cover stays.
    for (int refusal = 0; refusal < 2; ++refusal) {
        panel->showBusy();
        QCOMPARE(panel->text(), Threads::RunGate::busyMessage());
        QVERIFY(panel->Button_busy->isVisible());
        for (QWidget *button : buttons)
            QVERIFY(button->isHidden());
        QVERIFY(window->Frame_veil->isVisible());
        // Under the cover the bar stays visible only for the progress dialog, and the veil stays
        // up in every case.
        QCOMPARE(bar->isVisible(), covered == Covered::Progress);
    }
    // Progress set while the dialog is covered still reaches the bar.
    panel->setProgress(70);
    QCOMPARE(bar->value(), 70);

    switch (uncover) {
    case Uncover::BusyOk:
        // The busy button uncovers the dialog with its own text, buttons and bar, and leaves it
        // open and veiled.
        QTest::mouseClick(panel->Button_busy, Qt::LeftButton);
        QVERIFY(panel->isVisible());
        QVERIFY(window->Frame_veil->isVisible());
        QCOMPARE(panel->text(), message);
        for (int i = 0; i < buttons.size(); ++i)
            QCOMPARE(buttons.at(i)->isVisible(), shownButtons.at(i));
        QCOMPARE(bar->isVisible(), covered == Covered::Progress);
        // The dialog's own answer is still its own.
        if (covered == Covered::Question) {
            QTest::mouseClick(panel->Button_accept, Qt::LeftButton);
            QCOMPARE(m_deletions, 1);
        } else {
            panel->endWait(QStringLiteral("Завершено"));
            QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
        }
        QVERIFY(!panel->isVisible());
        QVERIFY(window->Frame_veil->isHidden());
        return;
    case Uncover::EndWait:
        // Ending the wait under the cover removes the cover too: the end text and ОК show, the bar
        // hides, and the veil stays until ОК is pressed.
        panel->endWait(QStringLiteral("Завершено"));
        QCOMPARE(panel->text(), QStringLiteral("Завершено"));
        QVERIFY(panel->Button_confirm->isVisible());
        QVERIFY(bar->isHidden());
        QVERIFY(window->Frame_veil->isVisible());
        break;
    case Uncover::Close:
        // Closing the panel removes both the cover and the dialog, and the next busy text is a
        // plain dialog of its own.
        panel->closeDialog();
        QVERIFY(!panel->isVisible());
        QVERIFY(window->Frame_veil->isHidden());
        // Nothing open: the busy text is a dialog of its own again.
        panel->showBusy();
        QVERIFY(panel->Button_confirm->isVisible());
        QVERIFY(window->Frame_veil->isVisible());
        break;
    case Uncover::NewDialog:
        // A new dialog takes the place of both the cover and the covered dialog, and the bar is
        // hidden.
        panel->StartWindow_message(QStringLiteral("Готово!"));
        QCOMPARE(panel->text(), QStringLiteral("Готово!"));
        QVERIFY(panel->Button_confirm->isVisible());
        QVERIFY(panel->Button_accept->isHidden());
        QVERIFY(bar->isHidden());
        break;
    }
    // For every end that falls through to here, the cover button is gone, ОК closes the panel, and
    // the question's handler never ran.
    QVERIFY(panel->Button_busy->isHidden());
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QCOMPARE(m_deletions, 0);
}

void TestPanel::bookmarkAsksOnItsOwnPanel()
{
    // "Подсистемы" on the start window with an existing directory: the start window's panel asks.
    m_start->dirText = docsPath;
    // With the stored path cleared, the message can only take its path from the start window's
    // directory field.
    MainData::secretDocsPath.clear();
    QTest::mouseClick(m_start->Menu_frame_2_B, Qt::LeftButton);
    WarnSubwindow *panel = m_start->panel();
    QVERIFY(panel->isVisible());
    QVERIFY(panel->Lable_warn->text().startsWith(QStringLiteral("Директория ") + docsPath));
    QVERIFY(m_start->Frame_veil->isVisible());
    // A second press while the question is open does nothing.
    QTest::mouseClick(m_start->Menu_frame_2_B, Qt::LeftButton);
    QVERIFY(!m_finish->isVisible());
    QTest::mouseClick(panel->Button_accept, Qt::LeftButton);
    QVERIFY(m_finish->isVisible());
    QVERIFY(!m_start->isVisible());
}

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
