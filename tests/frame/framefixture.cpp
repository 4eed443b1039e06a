/*
 * Shared helpers for the frame tests. setUp gives each test case the release, a built look library
 * and a log in a new temporary folder, and logLines reads that log back, so setUp must run first.
 * TestWindow and TestPanel stand in for the real start and finish windows and their panels.
 * WindowPair registers the two windows in Start_window and Finish_window and deletes them when it
 * goes. The remaining helpers move, show, grab, press and hover through QTest.
 */
#include "framefixture.h"

#include "frame/appwindows.h"

#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"
#include "vexaui/vexaui.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

namespace frametest {

namespace {
// Replaced on each setUp, so every test case logs into its own empty folder; it is null until the
// first setUp.
QTemporaryDir *logFolder = nullptr;

// Counts the Enter events of one widget while it lives.
class EnterCounter : public QObject {
public:
    // The QPointer makes the destructor skip removing the filter when the widget has already been
    // destroyed.
    explicit EnterCounter(QObject *watched) : m_watched(watched) { watched->installEventFilter(this); }
    ~EnterCounter() override
    {
        if (m_watched)
            m_watched->removeEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Enter)
            ++count;
        // Returning false lets the Enter event still reach the widget.
        return false;
    }
    int count = 0;

private:
    QPointer<QObject> m_watched;
};
} // namespace

void setUp(double release)
{
    OSRelease::release = release;
    vexaui::initialise();
    // Deleting the previous folder removes it together with its log; on the first call this
    // deletes null, which does nothing.
    delete logFolder;
    logFolder = new QTemporaryDir;
    QVERIFY(logFolder->isValid());
    vexalog::reset();
    // Logging is pointed at the folder with a trailing slash added; logLines reads VeXA.log from
    // that same folder.
    OSRelease::Logging_and_env((logFolder->path() + QStringLiteral("/")).toStdString());
}

QStringList logLines()
{
    QFile file(logFolder->path() + QStringLiteral("/VeXA.log"));
    // A log that was never written gives an empty list rather than a list holding one empty line.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Dropping one final newline keeps split from adding an empty last entry: "a\nb\n" gives {"a",
    // "b"}.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

TestPanel::TestPanel(QWidget *owner, int *questions)
    : BaseWindowFrame(Kind::Panel)
    , m_questions(questions)
{
    // Passing the current flags back keeps the panel's window flags while making it a child of the
    // owner.
    setParent(owner, windowFlags());
}

void TestPanel::StartWindow_docpath()
{
    // The counter belongs to the owning window, so a test reads the questions as that window's
    // field.
    ++*m_questions;
}

TestWindow::TestWindow(Kind kind)
    : BaseWindowFrame(kind)
{
    buildContent();
}

void TestWindow::reinit()
{
    buildFrame();
    // The finish window takes the start window's place and size, as the real one does.
    if (kind() == Kind::Finish && Start_window)
        setGeometry(Start_window->geometry());
    buildContent();
    showBuiltWidgets();
    // Counted after the rebuild is done, so tests can compare rebuilds with the number of bookmark
    // presses.
    ++rebuilds;
}

QString TestWindow::secretDirText() const
{
    return LineEdit_secretdir ? LineEdit_secretdir->text() : QString();
}

void TestWindow::buildContent()
{
    installEventFilter(this);
    if (kind() == Kind::Start) {
        activeBookmark = Lable_Mframe_1_B;
        bookmarkUnderline = Menu_underline_1_B;
        LineEdit_secretdir = new QLineEdit(this);
        LineEdit_secretdir->setGeometry(20, 100, 300, 30);
        // Each build makes a new, empty field, which is why a rebuilt start window shows none of
        // the text typed before.
        content = LineEdit_secretdir;
    } else {
        activeBookmark = Lable_Mframe_2_B;
        bookmarkUnderline = Menu_underline_2_B;
        content = new Frameblock(this);
        content->setGeometry(10, 100, 690, 400);
    }
    // The panel counts into this window's questions field.
    Warn_subwindow = new TestPanel(this, &questions);
}

WindowPair::WindowPair()
    : start(new TestWindow(BaseWindowFrame::Kind::Start))
    , finish(new TestWindow(BaseWindowFrame::Kind::Finish))
{
    // These process-wide pointers are how the frame code finds the other window.
    Start_window = start.data();
    Finish_window = finish.data();
    showWindow(start);
}

WindowPair::~WindowPair()
{
    // Deleting through the QPointers also works when a test has already destroyed a window,
    // because a destroyed one reads as null.
    delete start.data();
    delete finish.data();
    // Deletions deferred during the test run now, before the next test builds its windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void moveWindow(QWidget *window, QPoint pos)
{
    window->move(pos);
    // Processing events lets the move reach the widget before the test reads its position.
    QCoreApplication::processEvents();
}

void showWindow(QWidget *window)
{
    window->show();
    // QVERIFY inside a void helper only returns from the helper; the failure is recorded, but the
    // calling test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(window, 60000));
}

QImage shot(QWidget *window)
{
    // ARGB32 makes pixel() values comparable whatever format grab produced.
    return window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QColor pixelAt(const QImage &image, QPoint point)
{
    return QColor::fromRgba(image.pixel(point));
}

void pressButtons(QWidget *widget, const Buttons &buttons, QPoint pos)
{
    for (Qt::MouseButton button : buttons)
        QTest::mousePress(widget, button, Qt::NoModifier, pos);
}

void releaseButtons(QWidget *widget, const Buttons &buttons, QPoint pos)
{
    for (Qt::MouseButton button : buttons)
        QTest::mouseRelease(widget, button, Qt::NoModifier, pos);
}

void hover(QWidget *widget)
{
    EnterCounter entered(widget);
    QTest::mouseMove(widget);
    // When QTest's move produced no Enter and the pointer is not over the widget, an Enter at the
    // widget's centre is sent directly.
    if (entered.count == 0 && !widget->underMouse()) {
        const QPoint centre(widget->width() / 2, widget->height() / 2);
        QEnterEvent enter(centre, centre, widget->mapToGlobal(centre));
        QApplication::sendEvent(widget, &enter);
    }
}

} // namespace frametest
