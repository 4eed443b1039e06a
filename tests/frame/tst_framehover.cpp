// The hover shake of push buttons: the steps, one worker and one handler per button, buttons
// that stay still, a rebuild during a shake and quitting during one.
#include "framefixture.h"

#include "frame/appwindows.h"
#include "workers/buttonanimation.h"

#include "vexaui/buttonnext.h"
#include "vexaui/pushbutton.h"

#include <QEnterEvent>
#include <QLabel>
#include <QTimer>
#include <QtTest>

using Kind = BaseWindowFrame::Kind;

namespace {

// Watches one widget: the x of each of its moves, and how many queued calls reached it (one per
// step handler call).
class Recorder : public QObject {
public:
    explicit Recorder(QWidget *watched) : m_watched(watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            xs << m_watched->x();
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
    void clear()
    {
        xs.clear();
        calls = 0;
    }
    QList<int> xs;
    int calls = 0;

private:
    QWidget *m_watched;
};

// A frame window with one watched push button in its content.
struct Scene {
    explicit Scene(Kind kind = Kind::Printers)
        : window(kind)
    {
        button = new vexaui::QPushButton(QStringLiteral("Запустить"), &window);
        button->setGeometry(300, 300, 120, 40);
        button->installEventFilter(&window);
        aside = new QLabel(QStringLiteral("в стороне"), &window);
        aside->setGeometry(20, 500, 100, 30);
        frametest::showWindow(&window);
    }
    BaseWindowFrame window;
    vexaui::QPushButton *button;
    QLabel *aside;
};

void enter(QWidget *widget)
{
    const QPoint centre = widget->rect().center();
    QEnterEvent event(centre, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &event);
}

// Waits until the button's run has ended and every step it sent has been handled.
bool waitShakeOver(QPushButton *button)
{
    Threads::ButtonAnimation *worker = BaseWindowFrame::dance_thread(button);
    if (!worker || !worker->wait(60000))
        return false;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return true;
}

const QList<int> kSteps = {-1, 1, -1, 1, 0};

QList<int> shifted(int x)
{
    QList<int> xs;
    for (int step : kSteps)
        xs << x + step;
    return xs;
}

// One whole run reached the button: each step once, the moves from the place it had, and back.
void checkOneShake(const Recorder &rec, const QWidget *button, const QPoint &place)
{
    QCOMPARE(rec.calls, 6);
    QCOMPARE(rec.xs, shifted(place.x()));
    QCOMPARE(button->pos(), place);
}

} // namespace

class TestFrameHover : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void shakeSteps();
    void tenHoversOneWorkerOneHandler();
    void hoversDuringShake();
    void hoverBeforeLastStepsArrived();
    void buttonsThatStayStill_data();
    void buttonsThatStayStill();
    void rebuildDuringShake();
    void buttonGoneDuringShake();
    void quitDuringShake();
};

void TestFrameHover::initTestCase()
{
    frametest::setUp(1.6);
}

void TestFrameHover::cleanup()
{
    BaseWindowFrame::waitForHoverWorkers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFrameHover::shakeSteps()
{
    Scene scene;
    Recorder rec(scene.button);
    QElapsedTimer clock;
    clock.start();
    frametest::hover(scene.button);
    Threads::ButtonAnimation *worker = BaseWindowFrame::dance_thread(scene.button);
    QVERIFY(worker && !worker->parent());
    QCOMPARE(worker->priority(), QThread::LowestPriority);
    QVERIFY(waitShakeOver(scene.button));
    QVERIFY(clock.elapsed() >= 5 * 45);
    // x, x-1, x+1, x-1, x+1, x: the first step leaves the button where it is.
    checkOneShake(rec, scene.button, QPoint(300, 300));
}

void TestFrameHover::tenHoversOneWorkerOneHandler()
{
    Scene scene;
    Recorder rec(scene.button);
    frametest::hover(scene.button);
    Threads::ButtonAnimation *worker = BaseWindowFrame::dance_thread(scene.button);
    QVERIFY(waitShakeOver(scene.button));
    for (int i = 1; i < 10; ++i) {
        frametest::hover(scene.aside);
        rec.clear();
        frametest::hover(scene.button);
        QVERIFY(waitShakeOver(scene.button));
        QCOMPARE(BaseWindowFrame::dance_thread(scene.button), worker);
    }
    // One handler: each step of the tenth run arrives once.
    checkOneShake(rec, scene.button, QPoint(300, 300));
}

void TestFrameHover::hoversDuringShake()
{
    Scene scene;
    Recorder rec(scene.button);
    frametest::hover(scene.button);
    // No event is handled in between, so every one of these comes during the shake.
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(20);
        enter(scene.button);
    }
    QVERIFY(waitShakeOver(scene.button));
    checkOneShake(rec, scene.button, QPoint(300, 300));
}

// The worker has ended but none of its steps has reached the button yet: a hover now would take
// a shaken x, so it starts nothing.
void TestFrameHover::hoverBeforeLastStepsArrived()
{
    Scene scene;
    Recorder rec(scene.button);
    enter(scene.button);
    QVERIFY(BaseWindowFrame::dance_thread(scene.button)->wait(60000));
    enter(scene.button);
    QVERIFY(waitShakeOver(scene.button));
    QCOMPARE(rec.calls, 6);
    QCOMPARE(scene.button->pos(), QPoint(300, 300));

    // Once they have, the next hover shakes again.
    rec.clear();
    enter(scene.button);
    QVERIFY(waitShakeOver(scene.button));
    QCOMPARE(rec.calls, 6);
}

void TestFrameHover::buttonsThatStayStill_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("noAnimation true") << 0;
    QTest::newRow("noAnimation false") << 1;
    QTest::newRow("next button") << 2;
    QTest::newRow("plain push button") << 3;
    QTest::newRow("label") << 4;
    QTest::newRow("not watched") << 5;
}

void TestFrameHover::buttonsThatStayStill()
{
    QFETCH(int, kind);
    BaseWindowFrame window(Kind::Options);
    QWidget *w = nullptr;
    switch (kind) {
    case 0:
    case 1:
    case 5:
        w = new vexaui::QPushButton(QStringLiteral("Сохранить"), &window);
        if (kind < 2)
            w->setProperty(vexaui::noAnimation, kind == 0);
        break;
    case 2:
        w = new ButtonNext(&window);
        break;
    case 3:
        w = new QPushButton(QStringLiteral("Qt"), &window);
        break;
    default:
        w = new QLabel(QStringLiteral("метка"), &window);
    }
    w->setGeometry(200, 200, 100, 40);
    if (kind != 5)
        w->installEventFilter(&window);
    frametest::showWindow(&window);
    Recorder rec(w);
    frametest::hover(w);
    QTest::qWait(300);   // a fixed wait: nothing may move
    QCOMPARE(rec.calls, 0);
    QVERIFY(rec.xs.isEmpty());
    if (auto *b = qobject_cast<QPushButton *>(w))
        QVERIFY(!BaseWindowFrame::dance_thread(b));
}

// A rebuild while steps are queued: the old button goes with its queued steps, its worker once
// it has finished, and the new header shakes on its own.
void TestFrameHover::rebuildDuringShake()
{
    BaseWindowFrame window(Kind::Printers);
    frametest::showWindow(&window);
    frametest::hover(window.Button_Close_app);
    const QPointer<Threads::ButtonAnimation> oldWorker = BaseWindowFrame::dance_thread(window.Button_Close_app);
    QVERIFY(oldWorker && oldWorker->isRunning());
    window.reinit();
    QTRY_VERIFY_WITH_TIMEOUT(!oldWorker, 60000);

    Recorder rec(window.Button_Close_app);
    frametest::hover(window.Button_Close_app);
    QVERIFY(waitShakeOver(window.Button_Close_app));
    QCOMPARE(rec.calls, 6);
    QCOMPARE(window.Button_Close_app->pos(), QPoint(705, 16));
}

void TestFrameHover::buttonGoneDuringShake()
{
    Scene scene;
    frametest::hover(scene.button);
    const QPointer<Threads::ButtonAnimation> worker = BaseWindowFrame::dance_thread(scene.button);
    QVERIFY(worker && worker->isRunning());
    delete scene.button;
    QVERIFY(worker);
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 60000);
}

void TestFrameHover::quitDuringShake()
{
    BaseWindowFrame start(Kind::Start);
    frametest::showWindow(&start);
    QPointer<Threads::ButtonAnimation> worker;
    bool runningAtQuit = false;
    QTimer::singleShot(0, [&] {
        frametest::hover(start.Button_Close_app);
        worker = BaseWindowFrame::dance_thread(start.Button_Close_app);
        runningAtQuit = worker && worker->isRunning();
        QTest::mouseClick(start.Button_Close_app, Qt::LeftButton);
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(runningAtQuit);
    BaseWindowFrame::waitForHoverWorkers();
    QVERIFY(!worker);
}

QTEST_MAIN(TestFrameHover)
#include "tst_framehover.moc"
