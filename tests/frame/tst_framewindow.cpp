// The base window frame: header per window kind, the build and title labels, the header
// buttons, window-system close requests, bookmark colours and the rebuild.
#include "framefixture.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"
#include "workers/buttonanimation.h"
#include "workers/rungate.h"

#include "support/eventloop.h"

#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <optional>
#include <utility>

using Kind = BaseWindowFrame::Kind;
using frametest::TestWindow;
// Tests BaseWindowFrame, the frameless top-level window every screen of the program is built on.
// The tests cover its header widgets per window kind, the build and title labels, the header
// buttons, close requests from the "X" button and the window system, the refusal to quit while a
// run-gate ticket is held, minimising, the options button, bookmark colouring and `reinit`. They
// share process-wide state: `PARAMS::release`, the `Start_window` and `Options_Window` pointers,
// the log read by `frametest::logLines` and the hover workers. Whether the program quit is read
// from `vexatest::runEventLoop` returning 0 rather than -1 and from the count of "APPLICATION
// FINISHED!" log lines.
Q_DECLARE_METATYPE(BaseWindowFrame::Kind)

namespace {

// Colours sampled by the pixel tests: the header background, an active bookmark and the blue
// underline of the first bookmark.
const QColor kHeader("#223754");
const QColor kBookmarkActive("#40576e");
const QColor kUnderline("#52a0ff");

// Returns a count over the whole log, so tests compare it before and after an action instead of
// against a fixed number.
int finishedLines()
{
    return frametest::logLines().filter(QStringLiteral("APPLICATION FINISHED!")).size();
}

// One expected header widget. `name` labels a null-pointer failure, and `text` is checked only for
// labels and push buttons.
struct Member {
    const char *name;
    QWidget *widget;
    QRect geometry;
    const char *objectName;
    QString text;
    bool hidden;
};

} // namespace

class TestFrameWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void header_data();
    void header();
    void buildLabel_data();
    void buildLabel();
    void title();

    void closing_data();
    void closing();
    void closingLastWindowQuitsWithoutLogLine();
    void quitRefusedWhileAJobRuns_data();
    void quitRefusedWhileAJobRuns();
    void minimise();
    void optionsButton();
    void unconnectedBookmarkHandler();

    void bookmarkColoursOnShowAndHide();
    void rebuild();
};

void TestFrameWindow::initTestCase()
{
    frametest::setUp(1.6);
}

void TestFrameWindow::cleanup()
{
    // Restores the flag `buildLabel` sets and runs pending deferred deletions, so widgets released
    // with deleteLater, such as `reinit`'s old build, are gone before the next test.
    PARAMS::release = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFrameWindow::header_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("start") << Kind::Start;
    QTest::newRow("finish") << Kind::Finish;
    QTest::newRow("options") << Kind::Options;
    QTest::newRow("update") << Kind::Update;
    QTest::newRow("printers") << Kind::Printers;
    QTest::newRow("panel") << Kind::Panel;
}

void TestFrameWindow::header()
{
    QFETCH(Kind, kind);
    BaseWindowFrame w(kind);
    // Every kind gets the same 750×615 window at (400, 300), without a central widget.
    QCOMPARE(w.geometry(), QRect(400, 300, 750, 615));
    QCOMPARE(w.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    QCOMPARE(w.windowTitle(), QStringLiteral("VeXA"));
    QVERIFY(!w.isVisible());
    QVERIFY(!w.centralWidget());

    const bool options = kind == Kind::Options;
    const bool buildVisible = kind != Kind::Update;
    // The bookmark labels sit at (0, 0) inside their 120-px menu frames, which lie side by side at
    // x = 9 and 129. The underlines start hidden, and the header buttons step 40 px left from the
    // close button at 705.
    QVector<Member> members = {
        {"Frame_Header_B", w.Frame_Header_B, {0, 0, 750, 60}, "frameHeader", {}, false},
        {"Menu_frame_1_B", w.Menu_frame_1_B, {9, 9, 120, 42}, "frameMenu", {}, false},
        {"Lable_Mframe_1_B", w.Lable_Mframe_1_B, {0, 0, 120, 42}, "lableMenu", QStringLiteral("Данные"), false},
        {"Menu_underline_1_B", w.Menu_underline_1_B, {9, 56, 120, 4}, "menuUnderline_1", {}, true},
        {"Menu_frame_2_B", w.Menu_frame_2_B, {129, 9, 120, 42}, "frameMenu", {}, false},
        {"Lable_Mframe_2_B", w.Lable_Mframe_2_B, {0, 0, 120, 42}, "lableMenu", QStringLiteral("Подсистемы"), false},
        {"Lable_buildver", w.Lable_buildver, {390, 10, 200, 42}, "lableMenu",
         QStringLiteral("ver.: 201105.17m+"), !buildVisible},
        {"Menu_underline_2_B", w.Menu_underline_2_B, {129, 56, 120, 4}, "menuUnderline_2", {}, true},
        {"Button_Close_app", w.Button_Close_app, {705, 16, 28, 28}, "hintButtons", QStringLiteral("X"), false},
        {"Button_Minimize", w.Button_Minimize, {665, 16, 28, 28}, "hintButtons", QStringLiteral("—"), false},
        {"Frame_bottomLine", w.Frame_bottomLine, {0, 612, 750, 3}, "bottomLine", {}, false},
    };
    // The options window has no options button of its own.
    if (options)
        QVERIFY(!w.Button_Options_B);
    else
        members.push_back({"Button_Options_B", w.Button_Options_B, {625, 16, 28, 28}, "hintButtons",
                           QStringLiteral("Ω"), false});

    for (const Member &m : members) {
        QVERIFY2(m.widget, m.name);
        QCOMPARE(m.widget->geometry(), m.geometry);
        QCOMPARE(m.widget->objectName(), QLatin1String(m.objectName));
        QCOMPARE(m.widget->isHidden(), m.hidden);
        // Labels must be centred. Buttons must be the vexaui subclass, take no focus, be parented
        // to the window itself and carry the hover sheet.
        if (auto *label = qobject_cast<QLabel *>(m.widget)) {
            QCOMPARE(label->text(), m.text);
            QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        }
        if (auto *button = qobject_cast<QPushButton *>(m.widget)) {
            QCOMPARE(button->text(), m.text);
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QVERIFY(qobject_cast<vexaui::QPushButton *>(button));
            QCOMPARE(button->parentWidget(), &w);
            QVERIFY(button->styleSheet().startsWith(QStringLiteral("QPushButton:hover#hintButtons {")));
        }
    }
    QCOMPARE(w.Button_Close_app->toolTip(), QStringLiteral("Закрыть программу"));
    QCOMPARE(w.Button_Minimize->toolTip(), QStringLiteral("Свернуть окно"));
    if (!options)
        QCOMPARE(w.Button_Options_B->toolTip(), QStringLiteral("Настройки по умолчанию"));
    QVERIFY(w.Lable_WinTitle->isHidden());
    QVERIFY(w.Lable_WinTitle->text().isEmpty());
    QVERIFY(w.Lable_Mframe_1_B->styleSheet().isEmpty());
    // A fresh window has no active bookmark, underline pointer, veil or warning panel.
    QVERIFY(!w.activeBookmark && !w.bookmarkUnderline && !w.Frame_veil && !w.Warn_subwindow);

    // The header buttons are watched and carry no noAnimation marker: each shakes on hover.
    frametest::showWindow(&w);
    for (QPushButton *b : {static_cast<QPushButton *>(w.Button_Close_app),
                           static_cast<QPushButton *>(w.Button_Minimize),
                           static_cast<QPushButton *>(w.Button_Options_B)}) {
        // Skips the null options button of the options kind.
        if (!b)
            continue;
        QVERIFY(!b->property(vexaui::noAnimation).isValid());
        frametest::hover(b);
        // After a hover, `dash_thread` must give a non-null result for each header button.
        QVERIFY2(BaseWindowFrame::dance_thread(b), qPrintable(b->text()));
    }
    // Waits for the hover workers before `w` goes out of scope at the end of the test.
    BaseWindowFrame::waitForHoverWorkers();
}

void TestFrameWindow::buildLabel_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("release");
    // The build label shows unless `PARAMS::release` is set or the kind is Update. Its text is the
    // same in every row.
    QTest::addColumn<bool>("shown");
    QTest::newRow("start") << Kind::Start << false << true;
    QTest::newRow("options") << Kind::Options << false << true;
    QTest::newRow("printers") << Kind::Printers << false << true;
    QTest::newRow("panel") << Kind::Panel << false << true;
    QTest::newRow("update") << Kind::Update << false << false;
    QTest::newRow("start, release") << Kind::Start << true << false;
    QTest::newRow("finish, release") << Kind::Finish << true << false;
    QTest::newRow("update, release") << Kind::Update << true << false;
}

void TestFrameWindow::buildLabel()
{
    QFETCH(Kind, kind);
    QFETCH(bool, release);
    QFETCH(bool, shown);
    // Read while the window is built; `cleanup` puts it back to false.
    PARAMS::release = release;
    BaseWindowFrame w(kind);
    frametest::showWindow(&w);
    QCOMPARE(w.Lable_buildver->isVisible(), shown);
    QCOMPARE(w.Lable_buildver->text(), QStringLiteral("ver.: 201105.17m+"));
}

void TestFrameWindow::title()
{
    BaseWindowFrame w(Kind::Update);
    frametest::showWindow(&w);
    QVERIFY(!w.Lable_WinTitle->isVisible());
    // With no argument the title reads "WinTile".
    w.Lable_WinTitle_init();
    QVERIFY(w.Lable_WinTitle->isVisible());
    QCOMPARE(w.Lable_WinTitle->text(), QStringLiteral("WinTile"));
    // Centred in the window width: (750 − 200) / 2 = 275.
    QCOMPARE(w.Lable_WinTitle->geometry(), QRect(275, 0, 200, 60));
    QCOMPARE(w.Lable_WinTitle->objectName(), QStringLiteral("winTitle"));
    QCOMPARE(w.Lable_WinTitle->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);

    // The width of the moment counts; the header stays laid out for 750.
    w.resize(500, 400);
    w.Lable_WinTitle_init(QStringLiteral("Обновление ОС"));
    QCOMPARE(w.Lable_WinTitle->text(), QStringLiteral("Обновление ОС"));
    // (500 − 200) / 2 = 150, while the close button keeps its 750-layout x of 705.
    QCOMPARE(w.Lable_WinTitle->geometry(), QRect(150, 0, 200, 60));
    QCOMPARE(w.Button_Close_app->geometry(), QRect(705, 16, 28, 28));
}

void TestFrameWindow::closing_data()
{
    // Alt+F4 does what "X" does on that window; the panel lives inside its window, so the
    // window system never asks it to close.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("windowSystem");
    QTest::addColumn<bool>("quits");
    // Only the start and finish windows end the program when closed. The other kinds just hide.
    const struct {
        const char *name;
        Kind kind;
        bool quits;
    } windows[] = {{"start", Kind::Start, true},       {"finish", Kind::Finish, true},
                   {"options", Kind::Options, false},  {"update", Kind::Update, false},
                   {"printers", Kind::Printers, false}, {"panel", Kind::Panel, false}};
    for (const auto &window : windows) {
        QTest::addRow("X %s", window.name) << window.kind << false << window.quits;
        if (window.kind != Kind::Panel)
            QTest::addRow("Alt+F4 %s", window.name) << window.kind << true << window.quits;
    }
}

void TestFrameWindow::closing()
{
    QFETCH(Kind, kind);
    QFETCH(bool, windowSystem);
    QFETCH(bool, quits);
    // A second window stays open, so Qt's last-window rule can't end the loop and any quit must
    // come from the close handler.
    BaseWindowFrame other(Kind::Options);
    frametest::showWindow(&other);
    BaseWindowFrame w(kind);
    frametest::showWindow(&w);
    const int before = finishedLines();

    // Without a quit, a fixed half second: nothing may end the loop.
    const int result = vexatest::runEventLoop([&w, windowSystem] {
        if (windowSystem)
            w.windowHandle()->close();
        else
            QTest::mouseClick(w.Button_Close_app, Qt::LeftButton);
    }, quits ? 60000 : 500);
    // `runEventLoop` returns 0 when the loop is quit and -1 when its timeout runs out.
    QCOMPARE(result, quits ? 0 : -1);
    QCOMPARE(finishedLines(), before + (quits ? 1 : 0));
    // A quitting window is left shown while the program ends, and a non-quitting one is hidden.
    QCOMPARE(w.isVisible(), quits);
    QVERIFY(other.isVisible());
    if (quits)
        QVERIFY(frametest::logLines().indexOf(QRegularExpression(
                    QStringLiteral(R"(^# INFO \[[^]]+\]  APPLICATION FINISHED!$)"))) >= 0);
}

void TestFrameWindow::closingLastWindowQuitsWithoutLogLine()
{
    // The options window doesn't quit on close, yet as the only window its closing ends the loop
    // without the finish log line.
    BaseWindowFrame w(Kind::Options);
    frametest::showWindow(&w);
    const int before = finishedLines();
    QCOMPARE(vexatest::runEventLoop([&w] { w.windowHandle()->close(); }), 0);
    QCOMPARE(finishedLines(), before);
    QVERIFY(!w.isVisible());
}

void TestFrameWindow::quitRefusedWhileAJobRuns_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("windowSystem");
    for (const auto &window : {std::make_pair("start", Kind::Start), std::make_pair("finish", Kind::Finish)}) {
        QTest::addRow("X %s", window.first) << window.second << false;
        QTest::addRow("Alt+F4 %s", window.first) << window.second << true;
    }
}

// While a job holds the run gate the quit would stop it mid-edit: nothing quits, nothing is
// hidden, the window's panel says why; once the job is through the same press quits.
void TestFrameWindow::quitRefusedWhileAJobRuns()
{
    QFETCH(Kind, kind);
    QFETCH(bool, windowSystem);
    BaseWindowFrame w(kind);
    // Builds the veil and warning panel the refusal is shown on.
    WarnSubwindow *panel = WarnSubwindow::buildVeilAndPanel(&w);
    frametest::showWindow(&w);
    const int before = finishedLines();
    const auto close = [&w, windowSystem] {
        if (windowSystem)
            w.windowHandle()->close();
        else
            QTest::mouseClick(w.Button_Close_app, Qt::LeftButton);
    };

    // Holding the ticket marks a job as running until `job` is reset.
    std::optional<Threads::RunGate::Ticket> job = Threads::RunGate::Ticket::take();
    QVERIFY(*job);
    QCOMPARE(vexatest::runEventLoop(close, 500), -1);   // a fixed wait: nothing may quit
    QCOMPARE(finishedLines(), before);
    QVERIFY(w.isVisible());
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->Lable_warn->text(), Threads::RunGate::busyMessage());

    // Releasing the ticket ends the job. The panel is then dismissed, and a second close uses the
    // default timeout.
    job.reset();
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QCOMPARE(vexatest::runEventLoop(close), 0);
    QCOMPARE(finishedLines(), before + 1);
}

void TestFrameWindow::minimise()
{
    BaseWindowFrame a(Kind::Start);
    BaseWindowFrame b(Kind::Printers);
    frametest::showWindow(&a);
    frametest::showWindow(&b);
    // Maximised first, to check that minimising works from that state too.
    a.setWindowState(Qt::WindowMaximized);
    QTest::mouseClick(a.Button_Minimize, Qt::LeftButton);
    // The toolkit keeps "maximised" beside "minimised", to restore it later.
    QVERIFY(a.windowState().testFlag(Qt::WindowMinimized));
    // Pressing minimise on one window leaves the other window alone.
    QCOMPARE(b.windowState(), Qt::WindowNoState);
    QTest::mouseClick(b.Button_Minimize, Qt::LeftButton);
    QCOMPARE(b.windowState(), Qt::WindowMinimized);
}

void TestFrameWindow::optionsButton()
{
    BaseWindowFrame start(Kind::Start);
    BaseWindowFrame finish(Kind::Finish);
    BaseWindowFrame options(Kind::Options);
    // The handler works through these global pointers, not through the window it is pressed on.
    Start_window = &start;
    Options_Window = &options;
    start.move(120, 80);
    frametest::showWindow(&finish);
    finish.move(300, 200);

    // Pressed on another window while the start window is hidden.
    QTest::mouseClick(finish.Button_Options_B, Qt::LeftButton);
    QVERIFY(options.isVisible());
    // The options window opens at the start window's position even while the start window is
    // hidden, and the pressing window stays where it was.
    QCOMPARE(options.pos(), QPoint(120, 80));
    QCOMPARE(finish.pos(), QPoint(300, 200));
    QVERIFY(finish.isVisible());

    // Pressed again while the options window is open elsewhere: it comes back.
    options.move(10, 10);
    QTest::mouseClick(finish.Button_Options_B, Qt::LeftButton);
    QCOMPARE(options.pos(), QPoint(120, 80));

    // Without a start window the options window only shows; without one nothing happens.
    Start_window = nullptr;
    options.hide();
    QTest::mouseClick(finish.Button_Options_B, Qt::LeftButton);
    QVERIFY(options.isVisible());
    // Both globals end null, so neither points at these windows after they are destroyed at scope
    // end.
    Options_Window = nullptr;
    QTest::mouseClick(finish.Button_Options_B, Qt::LeftButton);
    QVERIFY(finish.isVisible());
}

void TestFrameWindow::unconnectedBookmarkHandler()
{
    frametest::WindowPair pair;
    frametest::showWindow(pair.finish);
    pair.start->hide();
    // Called directly: it shows the start window and hides the finish window.
    pair.finish->Menu_Mframe_1_B_click();
    QVERIFY(pair.start->isVisible());
    QVERIFY(!pair.finish->isVisible());
}

void TestFrameWindow::bookmarkColoursOnShowAndHide()
{
    frametest::WindowPair pair;
    TestWindow *w = pair.start;
    // Sample points in window coordinates: just inside each bookmark label, and the middle of the
    // 120×4 underline.
    const QPoint bookmark = w->Lable_Mframe_1_B->mapTo(w, QPoint(4, 4));
    const QPoint underline = w->Menu_underline_1_B->mapTo(w, QPoint(60, 2));
    const QPoint otherBookmark = w->Lable_Mframe_2_B->mapTo(w, QPoint(4, 4));

    QImage image = frametest::shot(w);
    QCOMPARE(frametest::pixelAt(image, bookmark), kBookmarkActive);
    QCOMPARE(frametest::pixelAt(image, underline), kUnderline);
    QCOMPARE(frametest::pixelAt(image, otherBookmark), kHeader);

    // Hiding clears the colouring: the bookmark and its underline area read the header colour, and
    // the underline widget is hidden.
    w->hide();
    image = frametest::shot(w);
    QCOMPARE(frametest::pixelAt(image, bookmark), kHeader);
    QCOMPARE(frametest::pixelAt(image, underline), kHeader);
    QVERIFY(w->Menu_underline_1_B->isHidden());

    // The finish window colours its own bookmark, "Подсистемы", with the orange underline.
    frametest::showWindow(pair.finish);
    image = frametest::shot(pair.finish);
    QCOMPARE(frametest::pixelAt(image, otherBookmark), kBookmarkActive);
    QCOMPARE(frametest::pixelAt(image, pair.finish->Menu_underline_2_B->mapTo(pair.finish, QPoint(60, 2))),
             QColor("#fa6616"));
    QCOMPARE(frametest::pixelAt(image, bookmark), kHeader);

    // A window that names no bookmark shows none.
    BaseWindowFrame plain(Kind::Options);
    // The window filters its own events, yet both bookmark points keep the header colour.
    plain.installEventFilter(&plain);
    frametest::showWindow(&plain);
    image = frametest::shot(&plain);
    QCOMPARE(frametest::pixelAt(image, bookmark), kHeader);
    QCOMPARE(frametest::pixelAt(image, otherBookmark), kHeader);
}

void TestFrameWindow::rebuild()
{
    frametest::WindowPair pair;
    TestWindow *w = pair.start;
    // A hover worker is started on the old close button before the rebuild.
    frametest::hover(w->Button_Close_app);
    QVERIFY(BaseWindowFrame::dance_thread(w->Button_Close_app));
    // Changed geometry and field text, to show that `reinit` returns them to a fresh window's
    // values.
    w->setGeometry(20, 30, 600, 500);
    w->LineEdit_secretdir->setText(QStringLiteral("/tmp/x"));
    // QPointer goes null once its widget is deleted, which shows when the old build is actually
    // freed.
    const QPointer<QWidget> oldHeader = w->Frame_Header_B;
    const QPointer<QWidget> oldClose = w->Button_Close_app;
    const QPointer<QWidget> oldContent = w->content;
    const QPointer<QWidget> oldPanel = w->Warn_subwindow;

    w->reinit();
    // `reinit` restores the default geometry and keeps the window shown.
    QCOMPARE(w->geometry(), QRect(400, 300, 750, 615));
    QVERIFY(w->isVisible());
    QVERIFY(w->Frame_Header_B != oldHeader);
    QVERIFY(w->Button_Close_app != oldClose);
    // Nothing of the old build shows, even before it is deleted.
    QVERIFY(oldHeader && !oldHeader->isVisible() && !oldClose->isVisible());
    QVERIFY(oldContent && !oldContent->isVisible());
    // The new build looks like a fresh one.
    QVERIFY(w->Frame_Header_B->isVisible());
    QVERIFY(w->Button_Close_app->isVisible() && w->Lable_buildver->isVisible());
    QVERIFY(!w->Menu_underline_1_B->isVisible() && !w->Menu_underline_2_B->isVisible());
    QVERIFY(!w->Lable_WinTitle->isVisible());
    QVERIFY(w->content->isVisible());
    QVERIFY(w->LineEdit_secretdir->text().isEmpty());
    QVERIFY(!w->Warn_subwindow->isVisible());
    // After the rebuild the start window again marks its first bookmark as active.
    QCOMPARE(w->activeBookmark, w->Lable_Mframe_1_B);

    // The old widgets go by deferred deletion, so the pointers become null only after these events
    // run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!oldHeader && !oldClose && !oldContent && !oldPanel);
    // The only header buttons left are the new ones.
    QCOMPARE(w->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly).size(), 3);

    // The new header answers: "X" still ends the program.
    QCOMPARE(vexatest::runEventLoop([w] { QTest::mouseClick(w->Button_Close_app, Qt::LeftButton); }), 0);
    // Lets the hover workers finish before the windows are destroyed.
    BaseWindowFrame::waitForHoverWorkers();
}

QTEST_MAIN(TestFrameWindow)
#include "tst_framewindow.moc"
