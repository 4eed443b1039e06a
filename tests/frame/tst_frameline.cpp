// The step status line and the section strip: construction, the outcome of each status, presses
// on the title.
#include "framefixture.h"

#include "vexarelease/osrelease.h"
#include "vexaui/checklabel.h"
#include "vexaui/uistylesheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

using Frameline = BaseWindowFrame::Frameline;
using Frameblock = BaseWindowFrame::Frameblock;

namespace {

// Tests the two strips a frame window carries: the step status line (Frameline) and the section
// strip (Frameblock). Each test builds a BaseWindowFrame, places one strip on it, drives it
// through its public members and checks geometry, visibility, box state or rendered pixels. The
// data-driven tests pair each `_data` table with a body that fetches one row at a time.
// `OSRelease::release` is shared global state: `initTestCase` sets it to 1.5 and `construction`
// changes it only around the constructor. `markName` turns a mark label pointer back into the name
// the tables use, by pointer identity.
QString markName(const Frameline &line, QLabel *mark)
{
    // Any label other than the checked and failure marks maps to "dash", the original `Label_mark`
    // included.
    if (mark == line.Label_mark_checked)
        return QStringLiteral("check");
    if (mark == line.Label_mark_failure)
        return QStringLiteral("X");
    return QStringLiteral("dash");
}

} // namespace

class TestFrameline : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void construction_data();
    void construction();
    void statuses_data();
    void statuses();
    void titlePress_data();
    void titlePress();
    void directOperations();

    void sectionStrip();

private:
    std::unique_ptr<QWidget> m_host;
};

void TestFrameline::initTestCase()
{
    // Gives 1.5 as the baseline release; `construction` restores this value after every row.
    frametest::setUp(1.5);
}

void TestFrameline::construction_data()
{
    // A width of 0 selects the one-argument constructor, and the expected size becomes 500×40.
    // `box` is the expected top-left of the tick box.
    QTest::addColumn<double>("release");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("box");
    // The box x is width − height/2 − 6, so 500 − 20 − 6 = 474 and 250 − 20 − 6 = 224. The box y
    // is 14 only on release 1.5 and 10 on both 1.4 and 1.6.
    QTest::newRow("defaults, 1.5") << 1.5 << 0 << 0 << QPoint(474, 14);
    QTest::newRow("defaults, 1.4") << 1.4 << 0 << 0 << QPoint(474, 10);
    QTest::newRow("defaults, 1.6") << 1.6 << 0 << 0 << QPoint(474, 10);
    QTest::newRow("finish line, 1.5") << 1.5 << 250 << 40 << QPoint(224, 14);
    QTest::newRow("finish line, 1.6") << 1.6 << 250 << 40 << QPoint(224, 10);
    // Halves are exact and the fraction is dropped: 500 - 20.5 - 6 = 473.5.
    QTest::newRow("odd height, 1.5") << 1.5 << 500 << 41 << QPoint(473, 14);
    QTest::newRow("odd height, 1.6") << 1.6 << 500 << 41 << QPoint(473, 10);
}

void TestFrameline::construction()
{
    QFETCH(double, release);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, box);
    // The release is set just for the constructor and put back before any check. A failing
    // QCOMPARE returns early, so restoring it afterwards could leave the wrong value for later
    // tests.
    OSRelease::release = release;
    BaseWindowFrame window(BaseWindowFrame::Kind::Finish);
    Frameline *line = width ? new Frameline(&window, width, height) : new Frameline(&window);
    const int w = width ? width : 500;
    const int h = width ? height : 40;
    OSRelease::release = 1.5;

    QCOMPARE(line->parentWidget(), &window);
    QCOMPARE(line->geometry(), QRect(0, 0, w, h));
    QCOMPARE(line->objectName(), QStringLiteral("statusBar"));
    // The title leaves 50 px on the right for the marks and the box, and one row at the bottom:
    // 500 − 50 = 450 wide, 40 − 1 = 39 high.
    QCOMPARE(line->Label_title->geometry(), QRect(0, 0, w - 50, h - 1));
    QCOMPARE(line->Label_title->objectName(), QStringLiteral("updProgress"));
    QVERIFY(line->Label_title->text().isEmpty());
    QCOMPARE(line->Label_title->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QVERIFY(line->Label_title->testAttribute(Qt::WA_TranslucentBackground));
    // All three marks share one 34×34 cell flush with the right edge, for example x = 500 − 34 =
    // 466, and every mark starts hidden.
    const QRect cell(w - 34, 0, 34, 34);
    // `Label_mark_checked` has its own label type, so it is cast to share the list with the plain
    // QLabel marks.
    for (QLabel *mark : {line->Label_mark, line->Label_mark_failure, static_cast<QLabel *>(line->Label_mark_checked)}) {
        QCOMPARE(mark->geometry(), cell);
        QVERIFY(mark->isHidden());
    }
    QCOMPARE(line->Label_mark->text(), QStringLiteral("-"));
    QCOMPARE(line->Label_mark_failure->text(), QStringLiteral("X"));
    for (QLabel *mark : {line->Label_mark, line->Label_mark_failure}) {
        QCOMPARE(mark->objectName(), QStringLiteral("updXV"));
        QCOMPARE(mark->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // Unlike the dash and the cross, the checked mark carries no object name.
    QVERIFY(line->Label_mark_checked->objectName().isEmpty());
    QCOMPARE(line->Checkbx->pos(), box);
    // Only moved: showing it gives it the toolkit's own size.
    QCOMPARE(line->Checkbx->size(), line->Checkbx->sizeHint());
    QCOMPARE(line->Checkbx->focusPolicy(), Qt::NoFocus);
    QVERIFY(!line->Checkbx->isHidden() && !line->Checkbx->isChecked() && line->Checkbx->isEnabled());
    QVERIFY(!line->bindedProcess);
}

void TestFrameline::statuses_data()
{
    // `ticked` and `enabled` are the box state before any status is applied. `statuses` are
    // applied in order. `current` is the mark `Label_mark` names afterwards. The last four columns
    // are the expected box visibility, tick, enabled state and whether `Label_mark` carries the
    // pass sheet.
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("shown");   // marks shown afterwards
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("boxTicked");
    QTest::addColumn<bool>("boxEnabled");
    QTest::addColumn<bool>("passLook");

    const QString dash = QStringLiteral("dash"), check = QStringLiteral("check"), cross = QStringLiteral("X");
    QTest::newRow("fine") << true << false << QStringList{"fine"} << check << QStringList{check} << false << true << false << false;
    QTest::newRow("failure") << false << true << QStringList{"failure"} << cross << QStringList{cross} << false << false << true << false;
    // A failure after a fine hides the check mark. A fine after a failure (next row) leaves the
    // cross showing beside the check.
    QTest::newRow("fine then failure") << false << true << QStringList{"fine", "failure"} << cross << QStringList{cross}
                                       << false << false << true << false;
    QTest::newRow("failure then fine") << false << true << QStringList{"failure", "fine"} << check
                                       << QStringList{cross, check} << false << false << true << false;
    QTest::newRow("pass") << false << true << QStringList{"pass"} << dash << QStringList{dash} << false << false << true << true;
    QTest::newRow("pass on a checked line") << true << true << QStringList{"pass"} << dash << QStringList{dash}
                                            << false << true << true << true;
    // "pass" restyles whichever mark is current, here the check mark, and gives it the text "-"
    // (see the text check at the end of `statuses`).
    QTest::newRow("pass restyles the check mark") << false << true << QStringList{"fine", "pass"} << check
                                                  << QStringList{check} << false << false << true << true;
    // "reset" is the only status here that touches the box: it shows it, unticks and enables it,
    // and hides every mark. `Label_mark` still points at the check mark.
    QTest::newRow("reset") << true << false << QStringList{"fine", "reset"} << check << QStringList{} << true << false << true << false;
    // An empty status shows the current mark again and hides the box.
    QTest::newRow("reset then empty") << true << false << QStringList{"fine", "reset", ""} << check << QStringList{check}
                                      << false << false << true << false;
    QTest::newRow("empty on a fresh line") << false << true << QStringList{""} << dash << QStringList{dash}
                                           << false << false << true << false;
    // Statuses match exactly. Other case, added blanks or a split word fall into the same branch
    // as the empty status: the current mark shows, the box hides, and its tick and enabled state
    // stay as they were.
    QTest::newRow("other case") << false << true << QStringList{"Fine", "FAILURE", "Pass"} << dash
                                << QStringList{dash} << false << false << true << false;
    QTest::newRow("blanks") << true << true << QStringList{" fine", "failure ", "re set"} << dash << QStringList{dash}
                            << false << true << true << false;
    QTest::newRow("reset differing by case") << true << false << QStringList{"Reset"} << dash << QStringList{dash}
                                             << false << true << false << false;
}

void TestFrameline::statuses()
{
    QFETCH(bool, ticked);
    QFETCH(bool, enabled);
    QFETCH(QStringList, statuses);
    QFETCH(QString, current);
    QFETCH(QStringList, shown);
    QFETCH(bool, box);
    QFETCH(bool, boxTicked);
    QFETCH(bool, boxEnabled);
    QFETCH(bool, passLook);

    BaseWindowFrame window(BaseWindowFrame::Kind::Finish);
    auto *line = new Frameline(&window, 250);
    // Keeps the dash label, because `Show_result_icon` repoints `Label_mark` at whichever mark is
    // current.
    QLabel *const dash = line->Label_mark;
    line->move(20, 100);
    line->Checkbx->setChecked(ticked);
    line->Checkbx->setEnabled(enabled);
    // Shown first, because `isVisible` is false for every child of a window that was never shown.
    frametest::showWindow(&window);
    for (const QString &s : statuses)
        line->Show_result_icon(s);

    QCOMPARE(markName(*line, line->Label_mark), current);
    QStringList visible;
    for (QLabel *mark : {line->Label_mark_failure, static_cast<QLabel *>(line->Label_mark_checked)})
        if (mark->isVisible())
            visible << markName(*line, mark);
    // The dash is checked through the saved pointer, since `Label_mark` may now be the check or
    // the cross.
    if (dash->isVisible())
        visible << QStringLiteral("dash");
    // Both lists are sorted, so the order in which visible marks were collected doesn't matter.
    std::sort(visible.begin(), visible.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(visible, shown);
    QCOMPARE(line->Checkbx->isVisible(), box);
    QCOMPARE(line->Checkbx->isChecked(), boxTicked);
    QCOMPARE(line->Checkbx->isEnabled(), boxEnabled);
    QCOMPARE(line->Label_mark->styleSheet() == UIStyleSheet::QLabel::showStatus_pass, passLook);
    // Expected text: the cross keeps "X", and a check mark without the pass sheet is empty. The
    // dash and any pass-styled mark read "-"; for example "fine" then "pass" gives "-".
    QCOMPARE(line->Label_mark->text(), current == QLatin1String("X") ? QStringLiteral("X")
                                       : current == QLatin1String("check") && !passLook ? QString()
                                                                                       : QStringLiteral("-"));
}

void TestFrameline::titlePress_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<bool>("onTitle");
    QTest::addColumn<bool>("after");
    // Any single button toggles the tick. A hidden box still toggles, and a disabled one never
    // does.
    QTest::newRow("unticked, left") << false << true << false << Buttons{Qt::LeftButton} << true << true;
    QTest::newRow("unticked, right") << false << true << false << Buttons{Qt::RightButton} << true << true;
    QTest::newRow("unticked, middle") << false << true << false << Buttons{Qt::MiddleButton} << true << true;
    QTest::newRow("ticked, left") << true << true << false << Buttons{Qt::LeftButton} << true << false;
    QTest::newRow("ticked, disabled, right") << true << false << false << Buttons{Qt::RightButton} << true << false;
    QTest::newRow("ticked, disabled, hidden") << true << false << true << Buttons{Qt::LeftButton} << true << false;
    QTest::newRow("unticked, hidden") << false << true << true << Buttons{Qt::LeftButton} << true << true;
    QTest::newRow("unticked, disabled") << false << false << false << Buttons{Qt::LeftButton} << true << false;
    // Two buttons make two presses, so the tick flips twice and ends where it started.
    QTest::newRow("left and right: two presses") << false << true << false << Buttons{Qt::LeftButton, Qt::RightButton}
                                                 << true << false;
    // x = 205 lies right of the 200-px title (250 − 50) and left of the mark cell at 216, so the
    // press misses the title.
    QTest::newRow("beside the title") << false << true << false << Buttons{Qt::LeftButton} << false << false;
}

void TestFrameline::titlePress()
{
    QFETCH(bool, ticked);
    QFETCH(bool, enabled);
    QFETCH(bool, hidden);
    QFETCH(Buttons, buttons);
    QFETCH(bool, onTitle);
    QFETCH(bool, after);

    BaseWindowFrame window(BaseWindowFrame::Kind::Finish);
    auto *line = new Frameline(&window, 250);
    line->move(20, 100);
    line->Label_title->setText(QStringLiteral("Затирание памяти"));
    line->Checkbx->setChecked(ticked);
    line->Checkbx->setEnabled(enabled);
    line->Checkbx->setHidden(hidden);
    frametest::showWindow(&window);

    // Points are in the line's own coordinates, the title's centre or the gap beside it.
    const QPoint at = onTitle ? line->Label_title->geometry().center() : QPoint(205, 37);
    frametest::pressButtons(line, buttons, at);
    frametest::releaseButtons(line, buttons, at);
    // A press may only change the tick, never the box's enabled or hidden state.
    QCOMPARE(line->Checkbx->isChecked(), after);
    QCOMPARE(line->Checkbx->isEnabled(), enabled);
    QCOMPARE(line->Checkbx->isHidden(), hidden);
}

void TestFrameline::directOperations()
{
    BaseWindowFrame window(BaseWindowFrame::Kind::Finish);
    auto *line = new Frameline(&window);
    frametest::showWindow(&window);
    // These two slots swap the box and the dash directly: the first hides the box and shows
    // `Label_mark`, the second reverses it.
    line->Checkbx_checked();
    QVERIFY(!line->Checkbx->isVisible() && line->Label_mark->isVisible());
    line->Mark_label_clicked();
    QVERIFY(line->Checkbx->isVisible() && !line->Label_mark->isVisible());

    int sum = 0;
    // `Run_func` forwards its extra arguments to the callable: 2 + 3 = 5.
    line->Run_func([&sum](int a, int b) { sum = a + b; return sum; }, 2, 3);
    QCOMPARE(sum, 5);
    // An exception thrown by the callable reaches the caller.
    QVERIFY_EXCEPTION_THROWN(line->Run_func([] { throw std::runtime_error("сбой"); }), std::runtime_error);
}

void TestFrameline::sectionStrip()
{
    BaseWindowFrame window(BaseWindowFrame::Kind::Start);
    auto *strip = new Frameblock(&window);
    QCOMPARE(strip->parentWidget(), &window);
    // The strip sits at (10, 10) and its width is the parent's width minus 60: 750 − 60 = 690. It
    // is sized once, so the later resize to 500 leaves it at 690.
    QCOMPARE(strip->geometry(), QRect(10, 10, 690, 20));
    QCOMPARE(strip->objectName(), QStringLiteral("frameBlock"));
    QVERIFY(strip->styleSheet().isEmpty());
    window.resize(500, 400);
    QCOMPARE(strip->width(), 690);

    // Drawn by the window sheet's rule for its name: a green top edge over the strip colour.
    auto *inner = new QFrame(&window);
    inner->setGeometry(100, 100, 300, 200);
    auto *placed = new Frameblock(inner);
    // Inside a 300-wide frame the same rule gives 300 − 60 = 240.
    QCOMPARE(placed->geometry(), QRect(10, 10, 240, 20));
    // Raised to 60 px, so there are strip rows well clear of the top edge.
    placed->setGeometry(10, 10, 240, 60);
    frametest::showWindow(&window);
    QVERIFY(placed->isVisible());
    const QImage image = frametest::shot(&window);
    // The strip starts at window (110, 110), the frame's 100 plus the strip's 10. Row 111 falls in
    // its top edge, row 140 inside it, and column 110 is its first column.
    QCOMPARE(frametest::pixelAt(image, QPoint(200, 111)), QColor("#58d8ab"));
    QCOMPARE(frametest::pixelAt(image, QPoint(200, 140)), QColor("#f7f4f4"));
    QCOMPARE(frametest::pixelAt(image, QPoint(110, 140)), QColor("#d1d1d1"));
}

QTEST_MAIN(TestFrameline)
#include "tst_frameline.moc"
