// The bookmarks "Данные" and "Подсистемы" between a start and a finish window, and dragging a
// window by its header.
#include "framefixture.h"

#include "frame/appwindows.h"

#include "vexadata/maindata.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

using frametest::TestWindow;
using frametest::WindowPair;

namespace {

// Adds three rows for single buttons and one for left then right, named after the prefix, for
// example "finish, left and right".
void addButtonRows(const char *prefix)
{
    QTest::newRow(qPrintable(QStringLiteral("%1, left").arg(QLatin1String(prefix)))) << Buttons{Qt::LeftButton};
    QTest::newRow(qPrintable(QStringLiteral("%1, right").arg(QLatin1String(prefix)))) << Buttons{Qt::RightButton};
    QTest::newRow(qPrintable(QStringLiteral("%1, middle").arg(QLatin1String(prefix)))) << Buttons{Qt::MiddleButton};
    QTest::newRow(qPrintable(QStringLiteral("%1, left and right").arg(QLatin1String(prefix))))
        << Buttons{Qt::LeftButton, Qt::RightButton};
}

// Presses the buttons on a widget, lets deferred deletions run, then releases them where the
// toolkit delivers the release.
void click(QWidget *widget, const Buttons &buttons)
{
    // Events go to the top-level window at the widget's centre in window coordinates, so the
    // toolkit's own delivery picks the child under that point.
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    frametest::pressButtons(window, buttons, at);
    // Running deferred deletions between press and release lets widgets dropped by a rebuild on
    // press be deleted before the release is delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frametest::releaseButtons(window, buttons, at);
}

void sendHeaderMove(BaseWindowFrame *w, QPoint pos, Qt::MouseButtons buttons)
{
    // Sent straight to the header rather than through QTest, so a move with a button held can
    // arrive with no press before it.
    QMouseEvent move(QEvent::MouseMove, pos, w->Frame_Header_B->mapToGlobal(pos), Qt::NoButton,
                     buttons, Qt::NoModifier);
    QApplication::sendEvent(w->Frame_Header_B, &move);
}

} // namespace

class TestFrameBookmarks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void dataOnFinishWindow_data();
    void dataOnFinishWindow();
    void dataOnStartWindow_data();
    void dataOnStartWindow();

    void subsystemsFromStartWindow_data();
    void subsystemsFromStartWindow();
    void subsystemsOnFinishWindow();
    void subsystemsIgnoredWhilePanelShows();
    void subsystemsExistingDirectory_data();
    void subsystemsExistingDirectory();
    void missingWindowsAreSkipped();

    void drag_data();
    void drag();
    void moveBeforeAnyPress();
};

void TestFrameBookmarks::initTestCase()
{
    // Every test in this case runs on release 1.5 and logs into one folder.
    frametest::setUp(1.5);
}

void TestFrameBookmarks::init()
{
    // A marker value lets each test see whether a Subsystems press stored the directory field at
    // all.
    MainData::secretDocsPath = QStringLiteral("untouched");
}

void TestFrameBookmarks::dataOnFinishWindow_data()
{
    QTest::addColumn<Buttons>("buttons");
    addButtonRows("finish");
}

void TestFrameBookmarks::dataOnFinishWindow()
{
    QFETCH(Buttons, buttons);
    WindowPair pair;
    pair.start->hide();
    frametest::showWindow(pair.finish);
    frametest::moveWindow(pair.finish, QPoint(150, 120));
    // Kept as a QPointer so the test can check that the rebuild destroyed the old content.
    const QPointer<QWidget> oldContent = pair.finish->content;

    // Every press acts; a second one lands on the rebuilt bookmark.
    click(pair.finish->Lable_Mframe_1_B, buttons);
    QVERIFY(pair.start->isVisible());
    // The start window appears where the finish window was.
    QCOMPARE(pair.start->pos(), QPoint(150, 120));
    QVERIFY(!pair.finish->isVisible());
    // Rows with two buttons expect two finish-window rebuilds; the start window is never rebuilt.
    QCOMPARE(pair.finish->rebuilds, buttons.size());
    QCOMPARE(pair.start->rebuilds, 0);
    QCOMPARE(pair.finish->pos(), QPoint(150, 120));
    QVERIFY(!oldContent);
    // The rebuilt finish window takes its colours at its next show.
    QVERIFY(pair.finish->activeBookmark->styleSheet().isEmpty());
    frametest::showWindow(pair.finish);
    QCOMPARE(pair.finish->activeBookmark->styleSheet(), QStringLiteral("background-color: #40576e;"));
    QVERIFY(pair.finish->bookmarkUnderline->isVisible());
}

void TestFrameBookmarks::dataOnStartWindow_data()
{
    QTest::addColumn<Buttons>("buttons");
    addButtonRows("start");
}

void TestFrameBookmarks::dataOnStartWindow()
{
    QFETCH(Buttons, buttons);
    WindowPair pair;
    // The finish window is only moved, never shown, yet the start window still ends up at its
    // place.
    frametest::moveWindow(pair.finish, QPoint(70, 90));
    pair.start->LineEdit_secretdir->setText(QStringLiteral("/srv/docs"));

    click(pair.start->Lable_Mframe_1_B, buttons);
    QCOMPARE(pair.start->rebuilds, buttons.size());
    QVERIFY(pair.start->isVisible());
    QCOMPARE(pair.start->pos(), QPoint(70, 90));
    QVERIFY(pair.start->LineEdit_secretdir->isVisible());
    // Text typed before the press is gone after the rebuild.
    QVERIFY(pair.start->LineEdit_secretdir->text().isEmpty());
    QVERIFY(!pair.finish->isVisible());
    QCOMPARE(pair.finish->rebuilds, 0);
    // The new header serves input: its bookmark hands over again.
    click(pair.start->Lable_Mframe_1_B, Buttons{Qt::LeftButton});
    QCOMPARE(pair.start->rebuilds, buttons.size() + 1);
}

void TestFrameBookmarks::subsystemsFromStartWindow_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<bool>("onLabel");
    QTest::addColumn<QString>("field");
    // Empty, blank, missing and file paths all switch to the finish window without asking the
    // panel a question.
    QTest::newRow("frame, left, empty field") << Buttons{Qt::LeftButton} << false << QString();
    QTest::newRow("label, left, empty field") << Buttons{Qt::LeftButton} << true << QString();
    QTest::newRow("frame, right, no such folder") << Buttons{Qt::RightButton} << false << QStringLiteral("/nonexistent/секрет");
    QTest::newRow("label, middle, a file") << Buttons{Qt::MiddleButton} << true << QStringLiteral("/etc/hostname");
    QTest::newRow("frame, left and right, blanks") << Buttons{Qt::LeftButton, Qt::RightButton} << false << QStringLiteral("  ");
}

void TestFrameBookmarks::subsystemsFromStartWindow()
{
    QFETCH(Buttons, buttons);
    QFETCH(bool, onLabel);
    QFETCH(QString, field);
    WindowPair pair;
    frametest::moveWindow(pair.start, QPoint(210, 140));
    pair.start->LineEdit_secretdir->setText(field);

    // Either the bookmark frame or its label is pressed; the cast gives the conditional one common
    // type.
    click(onLabel ? static_cast<QWidget *>(pair.start->Lable_Mframe_2_B) : pair.start->Menu_frame_2_B, buttons);
    // The field's text is stored unchanged, blanks included.
    QCOMPARE(MainData::secretDocsPath, field);
    QVERIFY(pair.finish->isVisible());
    QCOMPARE(pair.finish->pos(), QPoint(210, 140));
    // The finish window is rebuilt once however many buttons were pressed, unlike with the Data
    // bookmark.
    QCOMPARE(pair.finish->rebuilds, 1);
    QVERIFY(!pair.start->isVisible());
    QCOMPARE(pair.start->rebuilds, 0);
    QCOMPARE(pair.start->questions, 0);
}

void TestFrameBookmarks::subsystemsOnFinishWindow()
{
    WindowPair pair;
    frametest::moveWindow(pair.start, QPoint(33, 44));
    pair.start->LineEdit_secretdir->setText(QStringLiteral("/nonexistent"));
    pair.start->hide();
    frametest::showWindow(pair.finish);
    frametest::moveWindow(pair.finish, QPoint(300, 100));

    click(pair.finish->Menu_frame_2_B, Buttons{Qt::LeftButton});
    QCOMPARE(MainData::secretDocsPath, QStringLiteral("/nonexistent"));
    QVERIFY(pair.finish->isVisible());
    // Pressed on the finish window, the bookmark moves that window to the start window's place
    // (33, 44) without rebuilding it.
    QCOMPARE(pair.finish->pos(), QPoint(33, 44));
    QCOMPARE(pair.finish->rebuilds, 0);
    QVERIFY(!pair.start->isVisible());
}

void TestFrameBookmarks::subsystemsIgnoredWhilePanelShows()
{
    WindowPair pair;
    pair.start->LineEdit_secretdir->setText(QStringLiteral("/nonexistent"));
    pair.start->Warn_subwindow->show();
    click(pair.start->Menu_frame_2_B, Buttons{Qt::LeftButton});
    // While the start window's own panel is visible, the press changes nothing and the marker
    // stays.
    QCOMPARE(MainData::secretDocsPath, QStringLiteral("untouched"));
    QVERIFY(pair.start->isVisible());
    QVERIFY(!pair.finish->isVisible());
    QCOMPARE(pair.finish->rebuilds, 0);

    // The finish window's panel does not stop the start window's bookmark.
    pair.start->Warn_subwindow->hide();
    pair.finish->Warn_subwindow->show();
    click(pair.start->Menu_frame_2_B, Buttons{Qt::LeftButton});
    QVERIFY(pair.finish->isVisible());
}

void TestFrameBookmarks::subsystemsExistingDirectory_data()
{
    QTest::addColumn<bool>("onFinish");
    QTest::newRow("start window") << false;
    QTest::newRow("finish window") << true;
}

void TestFrameBookmarks::subsystemsExistingDirectory()
{
    QFETCH(bool, onFinish);
    // A directory that really exists makes the press ask the pressing window's panel instead of
    // switching windows.
    QTemporaryDir dir;
    WindowPair pair;
    pair.start->LineEdit_secretdir->setText(dir.path());
    TestWindow *pressed = pair.start;
    if (onFinish) {
        pair.start->hide();
        frametest::showWindow(pair.finish);
        pressed = pair.finish;
    }
    const QPoint finishAt = pair.finish->pos();

    click(pressed->Menu_frame_2_B, Buttons{Qt::LeftButton});
    QCOMPARE(MainData::secretDocsPath, dir.path());
    QCOMPARE(pressed->questions, 1);
    // Only the pressing window's panel is asked.
    QCOMPARE((onFinish ? pair.start : pair.finish)->questions, 0);
    QCOMPARE(pair.start->isVisible(), !onFinish);
    QCOMPARE(pair.finish->isVisible(), onFinish);
    // Neither window moves or rebuilds when the question is asked.
    QCOMPARE(pair.finish->pos(), finishAt);
    QCOMPARE(pair.finish->rebuilds, 0);
}

void TestFrameBookmarks::missingWindowsAreSkipped()
{
    TestWindow finish(BaseWindowFrame::Kind::Finish);
    // Only a finish window is registered: the Subsystems press is skipped, while the Data press
    // still rebuilds and hides it.
    Finish_window = &finish;
    Start_window = nullptr;
    frametest::showWindow(&finish);
    frametest::moveWindow(&finish, QPoint(10, 10));
    click(finish.Menu_frame_2_B, Buttons{Qt::LeftButton});
    QCOMPARE(MainData::secretDocsPath, QStringLiteral("untouched"));
    QVERIFY(finish.isVisible());
    click(finish.Lable_Mframe_1_B, Buttons{Qt::LeftButton});
    QCOMPARE(finish.rebuilds, 1);
    QVERIFY(!finish.isVisible());

    TestWindow start(BaseWindowFrame::Kind::Start);
    Start_window = &start;
    Finish_window = nullptr;
    frametest::showWindow(&start);
    click(start.Lable_Mframe_1_B, Buttons{Qt::LeftButton});
    QCOMPARE(start.rebuilds, 1);
    // With no finish window to take a place from, the rebuilt start window ends at (400, 300).
    QCOMPARE(start.pos(), QPoint(400, 300));
    click(start.Menu_frame_2_B, Buttons{Qt::LeftButton});
    // The Subsystems press hides the start window even though no finish window is registered.
    QVERIFY(!start.isVisible());
}

void TestFrameBookmarks::drag_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<bool>("moves");
    // Only the left button alone drags; adding the right one, in either order, stops the drag.
    QTest::newRow("left") << Buttons{Qt::LeftButton} << true;
    QTest::newRow("right") << Buttons{Qt::RightButton} << false;
    QTest::newRow("middle") << Buttons{Qt::MiddleButton} << false;
    QTest::newRow("left and right") << Buttons{Qt::LeftButton, Qt::RightButton} << false;
    QTest::newRow("right and left") << Buttons{Qt::RightButton, Qt::LeftButton} << false;
}

void TestFrameBookmarks::drag()
{
    QFETCH(Buttons, buttons);
    QFETCH(bool, moves);
    BaseWindowFrame w(BaseWindowFrame::Kind::Printers);
    frametest::showWindow(&w);
    frametest::moveWindow(&w, QPoint(100, 100));
    // Press point in window coordinates, taken as lying on the header.
    const QPoint grab(400, 30);

    frametest::pressButtons(&w, buttons, grab);
    QTest::mouseMove(&w, grab + QPoint(40, 15));
    // A pointer move of (40, 15) moves the window by the same amount, from (100, 100) to (140,
    // 115).
    QCOMPARE(w.pos(), moves ? QPoint(140, 115) : QPoint(100, 100));
    // The point under the pointer stays where it was grabbed.
    QTest::mouseMove(&w, grab + QPoint(-5, 1));
    // QTest maps (395, 31) with the window's new position to global (535, 146); keeping the
    // grabbed (400, 30) under it puts the window at (135, 116).
    QCOMPARE(w.pos(), moves ? QPoint(135, 116) : QPoint(100, 100));
    frametest::releaseButtons(&w, buttons, grab);

    // Moves without a button move nothing.
    QTest::mouseMove(&w, grab + QPoint(30, 10));
    // After the release, the window stays where the drag left it.
    QCOMPARE(w.pos(), moves ? QPoint(135, 116) : QPoint(100, 100));
}

void TestFrameBookmarks::moveBeforeAnyPress()
{
    BaseWindowFrame w(BaseWindowFrame::Kind::Options);
    frametest::showWindow(&w);
    frametest::moveWindow(&w, QPoint(50, 60));
    // A move that reports the left button held but had no press before it leaves the window in
    // place and sets no drag position.
    sendHeaderMove(&w, QPoint(300, 20), Qt::LeftButton);
    QCOMPARE(w.pos(), QPoint(50, 60));
    QVERIFY(!w.win_drug_pos);

    // A rebuild forgets the press of the old header.
    frametest::pressButtons(&w, Buttons{Qt::LeftButton}, QPoint(300, 20));
    frametest::releaseButtons(&w, Buttons{Qt::LeftButton}, QPoint(300, 20));
    // The press and release leave a drag position recorded.
    QVERIFY(w.win_drug_pos);
    w.reinit();
    QVERIFY(!w.win_drug_pos);
    frametest::moveWindow(&w, QPoint(50, 60));
    // After the rebuild, the same kind of move again leaves the window where moveWindow put it.
    sendHeaderMove(&w, QPoint(310, 30), Qt::LeftButton);
    QCOMPARE(w.pos(), QPoint(50, 60));
}

QTEST_MAIN(TestFrameBookmarks)
#include "tst_framebookmarks.moc"
