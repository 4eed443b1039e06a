/*
 * Builds the shell that every window and the panel share, and routes its header events. The
 * constructor runs buildFrame(); on a later build, buildFrame() first retires the previous
 * children, and reinit() then shows the new ones. The event filter sits on the header widgets and
 * header buttons. It colours the active bookmark, moves between Start_window and Finish_window
 * through the shared pointers, drags the window by its header and starts hover shakes. Each shake
 * goes through a ButtonDance child that owns a ButtonAnimation thread. A function-static list
 * keeps every hover worker so that waitForHoverWorkers() can join them at exit.
 */
#include "frame/basewindowframe.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"
#include "frame/slotguard.h"
#include "workers/buttonanimation.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// With margin 9 the bookmark frames come out 60 - 18 = 42 high and the underlines sit at y 56.
const int headerHeight = 60;

// Every hover worker made so far (GUI thread only); deleted ones read as null.
std::vector<QPointer<Threads::ButtonAnimation>> &hoverWorkers()
{
    // A function-local static, so it is made on first use. The QPointer entries read null once a
    // worker is deleted instead of dangling.
    static std::vector<QPointer<Threads::ButtonAnimation>> workers;
    return workers;
}

// One step of a hover: the button moves to the x it had when the pointer entered it plus the
// step, at its present y.
struct Dancing {
    // Runs on the GUI thread through the queued step connection. A worker thread never moves the
    // widget itself.
    QWidget *button;
    // The x recorded on entry, so steps are offsets from a fixed point and do not add up. For x
    // 100, steps 3, -3 and 0 give 103, 97 and 100.
    int x;

    void operator()(int step) const
    {
        const bool moved = AccessoryFunctions::trying(QString(), false, [this, step] {
            button->move(x + step, button->y());
        });
        // A false result from trying() is logged and the step is dropped. The next step still
        // arrives.
        if (!moved)
            VLOG_CRITICAL("СБОЙ! Функция анимации кнопок");
    }
};

// What the frame keeps for one animated push button, as the button's child: its hover worker
// and the one step handler connected to it. A shake lasts from the start of the worker until
// its end has reached the GUI thread, so that every step of a run is delivered before the next
// hover takes the button's x.
class ButtonDance : public QObject {
    Q_OBJECT

public:
    // Parented on the button, so it is deleted with the button.
    explicit ButtonDance(QPushButton *button)
        : QObject(button)
    {
    }

    // A worker that still runs is deleted once it has finished.
    ~ButtonDance() override
    {
        // A null pointer here means the worker was never made or is already deleted, for example
        // by waitForHoverWorkers().
        if (!dance_thread)
            return;
        // Cut first, so no step already queued reaches a button that is being destroyed.
        QObject::disconnect(handler);
        Threads::ButtonAnimation *worker = dance_thread;
        // Uses the worker itself as context, so this connection outlives the ButtonDance. The
        // worker has no parent, so nothing else would delete it.
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        if (!worker->isRunning())
            worker->deleteLater();
    }

    // Makes the worker lazily, on the first animated hover.
    Threads::ButtonAnimation *worker()
    {
        if (!dance_thread) {
            dance_thread = new Threads::ButtonAnimation;
            auto &all = hoverWorkers();
            // Dead entries are pruned before each push, so the list only grows with live workers.
            all.erase(std::remove_if(all.begin(), all.end(), [](const auto &w) { return w.isNull(); }),
                      all.end());
            all.push_back(dance_thread);
            // Queued, so the reset is posted after the steps the run already posted. Its context
            // is this object, so the reset is dropped if the dance dies first.
            connect(dance_thread, &QThread::finished, this, [this] { shaking = false; },
                    Qt::QueuedConnection);
        }
        return dance_thread;
    }

    QPointer<Threads::ButtonAnimation> dance_thread;
    QMetaObject::Connection handler;
    // While true, further hovers are ignored, so a running shake keeps its x.
    bool shaking = false;
};

} // namespace

// m_kind is set in the initialiser list because buildFrame() reads it for the header buttons and
// the build label.
BaseWindowFrame::BaseWindowFrame(Kind kind)
    : QMainWindow(nullptr)
    , m_kind(kind)
{
    buildFrame();
}

BaseWindowFrame::Kind BaseWindowFrame::kind() const
{
    return m_kind;
}

void BaseWindowFrame::buildFrame()
{
    // A non-null header marks a previous build; the first construction skips the teardown.
    if (Frame_Header_B) {
        // A rebuild often starts inside a press on a widget it replaces: the old widgets stay
        // alive until the event is over, but nothing of them shows or takes input.
        for (QWidget *old : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        activeBookmark = nullptr;
        bookmarkUnderline = nullptr;
        Frame_veil = nullptr;
        Warn_subwindow = nullptr;
        // Without this reset, a drag could continue from a point measured on the old header.
        win_drug_pos.reset();
    }

    // Every build resets the place to (400, 300). handOverToStart moves the window back
    // afterwards.
    setGeometry(400, 300, 750, 615);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("VeXA"));
    setStyleSheet(UIStyleSheet::baseWindowStyle);

    Frame_Header_B = new QFrame(this);
    // Sized to the 750 width of this build; the header is not resized later.
    Frame_Header_B->setGeometry(0, 0, width(), headerHeight);
    Frame_Header_B->setObjectName(QStringLiteral("frameHeader"));
    Frame_Header_B->installEventFilter(this);

    const int margin = 9;
    const int bookmarkWidth = 120;
    const int bookmarkHeight = Frame_Header_B->height() - 2 * margin;
    const auto label = [this](const QString &text, QWidget *parent, const QRect &geometry) {
        auto *l = new QLabel(text, parent);
        l->setGeometry(geometry);
        l->setObjectName(QStringLiteral("lableMenu"));
        l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        return l;
    };
    const auto frame = [](QWidget *parent, const QRect &geometry, const char *name) {
        auto *f = new QFrame(parent);
        f->setGeometry(geometry);
        f->setObjectName(QLatin1String(name));
        return f;
    };

    // The bookmarks sit at x 9 and x 129, each 120 wide, at the same y as the margin.
    Menu_frame_1_B = frame(Frame_Header_B, QRect(margin, 9, bookmarkWidth, bookmarkHeight), "frameMenu");
    Menu_frame_1_B->installEventFilter(this);
    Lable_Mframe_1_B = label(QStringLiteral("Данные"), Menu_frame_1_B,
                             QRect(0, 0, bookmarkWidth, bookmarkHeight));
    Lable_Mframe_1_B->installEventFilter(this);
    Menu_underline_1_B = frame(Frame_Header_B,
                               QRect(margin, Frame_Header_B->height() - 4, bookmarkWidth, 4),
                               "menuUnderline_1");
    Menu_underline_1_B->hide();

    Menu_frame_2_B = frame(Frame_Header_B, QRect(margin + bookmarkWidth, 9, bookmarkWidth, bookmarkHeight),
                           "frameMenu");
    Menu_frame_2_B->installEventFilter(this);
    Lable_Mframe_2_B = label(QStringLiteral("Подсистемы"), Menu_frame_2_B,
                             QRect(0, 0, bookmarkWidth, bookmarkHeight));
    Lable_Mframe_2_B->installEventFilter(this);

    // With width 750 the label starts at x 390 and is 200 wide.
    Lable_buildver = label(QStringLiteral("ver.: ") + QString::fromStdString(PARAMS::vexa_build),
                           Frame_Header_B,
                           QRect(Frame_Header_B->width() - 360, 10, bookmarkWidth + 80, bookmarkHeight));
    // Hidden in release builds and on the update window.
    if (PARAMS::release || m_kind == Kind::Update)
        Lable_buildver->hide();

    Menu_underline_2_B = frame(Frame_Header_B,
                               QRect(margin + bookmarkWidth, Frame_Header_B->height() - 4, bookmarkWidth, 4),
                               "menuUnderline_2");
    Menu_underline_2_B->hide();

    // Made hidden, so it stays hidden until Lable_WinTitle_init() shows it.
    Lable_WinTitle = new QLabel(Frame_Header_B);
    Lable_WinTitle->hide();

    // Parented on the window, not the header, at y 30 - 14 = 16. Each button lies fromRight pixels
    // from the right edge, so "X", "—" and "Ω" start at x 705, 665 and 625. The installed filter
    // is what gives these buttons their hover shake.
    const auto headerButton = [this](const QString &text, int fromRight, const QString &tip,
                                      const char *hoverSheet) {
        auto *b = new vexaui::QPushButton(text, this);
        b->setObjectName(QStringLiteral("hintButtons"));
        b->setGeometry(width() - fromRight, Frame_Header_B->height() / 2 - 14, 28, 28);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(tip);
        b->installEventFilter(this);
        b->setStyleSheet(QString::fromUtf8(hoverSheet));
        return b;
    };

    Button_Close_app = headerButton(
        QStringLiteral("X"), 45, QStringLiteral("Закрыть программу"),
        "QPushButton:hover#hintButtons {background-color: #ff4d29;background-color: "
        "qlineargradient(x1:0.5, y1:0.5, x2:0.5, y2:1,stop:0 #ff2626, stop:1 #fc7272);border: 0 "
        "px; }");
    // On the other kinds, "X" only hides the window and the program keeps running.
    if (m_kind == Kind::Start || m_kind == Kind::Finish)
        connect(Button_Close_app, &QPushButton::clicked, this, &BaseWindowFrame::Close_app);
    else
        connect(Button_Close_app, &QPushButton::clicked, this, &QWidget::hide);

    Button_Minimize = headerButton(
        QStringLiteral("—"), 85, QStringLiteral("Свернуть окно"),
        "QPushButton:hover#hintButtons {background-color: qlineargradient(x1:0.5, y1:0.5, x2:0.5, "
        "y2:1,stop:0 #2cade8, stop:1 #87cded);border: 0px; }");
    connect(Button_Minimize, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно, minimizeWindow"), [this] { minimizeWindow(); }));

    // Code that uses Button_Options_B must check it for null on the options window.
    if (m_kind == Kind::Options) {
        Button_Options_B = nullptr;
    } else {
        Button_Options_B = headerButton(
            QStringLiteral("Ω"), 125, QStringLiteral("Настройки по умолчанию"),
            "QPushButton:hover#hintButtons {background-color: qlineargradient(x1:0.5, y1:0.5, "
            "x2:0.5, y2:1,stop:0 #ff6f00, stop:1 #fa8b37);border: 0px; }");
        connect(Button_Options_B, &QPushButton::clicked, this,
                vexaframe::guarded(QStringLiteral("Окно, Options_Window_appear"), [this] { Options_Window_appear(); }));
    }

    // The bottom line spans y 612 to 614.
    Frame_bottomLine = frame(this, QRect(0, height() - 3, width(), 3), "bottomLine");
    Frame_bottomLine->installEventFilter(this);
}

void BaseWindowFrame::reinit()
{
    buildFrame();
    // Qt keeps children added to a window that is already shown hidden until they are shown one by
    // one, so a rebuild on a visible window needs this step.
    showBuiltWidgets();
}

void BaseWindowFrame::showBuiltWidgets()
{
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Skips child windows. Explicitly hidden widgets are also skipped, such as the underlines,
        // the hidden build label and the old children waiting for deletion, so they stay hidden.
        if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
}

void BaseWindowFrame::Lable_WinTitle_init(const QString &title)
{
    Lable_WinTitle->setText(title);
    Lable_WinTitle->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Lable_WinTitle->resize(200, Frame_Header_B->height());
    // With width 750 the title starts at x (750 - 200) / 2 = 275 and spans the 60-pixel header.
    Lable_WinTitle->move((width() - Lable_WinTitle->width()) / 2, 0);
    Lable_WinTitle->setObjectName(QStringLiteral("winTitle"));
    Lable_WinTitle->show();
}

void BaseWindowFrame::Close_app()
{
    // A job that changes the system ends first: quitting would stop it mid-edit.
    if (Threads::RunGate::isHeld()) {
        // When there is no panel, or it is not a WarnSubwindow, nothing is shown, yet the program
        // still does not quit.
        if (auto *panel = qobject_cast<WarnSubwindow *>(Warn_subwindow))
            panel->showBusy();
        return;
    }
    VLOG_INFO("APPLICATION FINISHED!\n");
    QCoreApplication::quit();
}

void BaseWindowFrame::minimizeWindow()
{
    setWindowState(Qt::WindowMinimized);
}

void BaseWindowFrame::Options_Window_appear()
{
    if (!Options_Window)
        return;
    // Without a start window, the options window shows wherever it last stood.
    if (Start_window)
        Options_Window->move(Start_window->pos());
    Options_Window->show();
}

void BaseWindowFrame::Menu_Mframe_1_B_click()
{
    if (Finish_window)
        Finish_window->hide();
    if (Start_window)
        Start_window->show();
}

QString BaseWindowFrame::secretDirText() const
{
    return QString();
}

void BaseWindowFrame::StartWindow_docpath()
{
}

void BaseWindowFrame::closeEvent(QCloseEvent *event)
{
    if (m_kind == Kind::Start || m_kind == Kind::Finish) {
        // Ignored so the window stays open; Close_app() decides whether the program ends.
        event->ignore();
        Close_app();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool BaseWindowFrame::eventFilter(QObject *source, QEvent *event)
{
    try {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Hide) {
            // Only a BaseWindowFrame source counts, so Show and Hide events from header widgets
            // are passed over.
            if (auto *window = qobject_cast<BaseWindowFrame *>(source)) {
                const bool shown = type == QEvent::Show;
                if (window->activeBookmark)
                    window->activeBookmark->setStyleSheet(shown ? QStringLiteral("background-color: #40576e;")
                                                                : QStringLiteral("background-color: #223754;"));
                if (window->bookmarkUnderline)
                    window->bookmarkUnderline->setVisible(shown);
            }
        }
        // The press must land on the "Данные" label itself.
        if (type == QEvent::MouseButtonPress && source == Lable_Mframe_1_B)
            handOverToStart();
        if (type == QEvent::MouseButtonPress && source == Menu_frame_2_B) {
            // While the panel is shown, the second bookmark does nothing and the remaining checks
            // are skipped.
            if (Warn_subwindow && Warn_subwindow->isVisible())
                return QMainWindow::eventFilter(source, event);
            handOverToFinish();
        }
        // The header starts at (0, 0), so its coordinates equal the window's. A press at (100, 20)
        // followed by a move to (130, 25) shifts the window by (30, 5).
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove) && source == Frame_Header_B) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Only the left button alone counts; with another button also held, neither press nor
            // move acts.
            if (mouse->buttons() == Qt::LeftButton) {
                if (type == QEvent::MouseButtonPress)
                    win_drug_pos = mouse->pos();
                else if (win_drug_pos)
                    move(pos() + mouse->pos() - *win_drug_pos);
            }
        }
        if (type == QEvent::Enter) {
            auto *button = qobject_cast<vexaui::QPushButton *>(source);
            // The property's mere presence turns the shake off, whatever its value.
            if (button && !button->property(vexaui::noAnimation).isValid())
                hoverButton(button);
        }
    } catch (const std::exception &e) {
        // Errors are logged and the event still goes on to QMainWindow's filter.
        VLOG_CRITICAL(std::string("СБОЙ! Фильтр событий окна: ") + e.what());
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        VLOG_CRITICAL("СБОЙ! Фильтр событий окна");
    }
    return QMainWindow::eventFilter(source, event);
}

void BaseWindowFrame::handOverToStart()
{
    // Read before any window moves or hides.
    std::optional<QPoint> finishAt;
    if (Finish_window)
        finishAt = Finish_window->pos();
    if (Start_window) {
        if (finishAt)
            Start_window->move(*finishAt);
        Start_window->show();
    }
    if (Finish_window)
        Finish_window->hide();
    // Rebuilds the window whose bookmark was pressed. When the finish window is pressed, it is
    // rebuilt already hidden.
    reinit();
    // The rebuild put the window back at its first place: it stays where the finish window was.
    if (this == Start_window && finishAt)
        move(*finishAt);
}

void BaseWindowFrame::handOverToFinish()
{
    // Copies the start window's field before the check, so the stored path follows the field on
    // every press.
    if (Start_window)
        MainData::secretDocsPath = Start_window->secretDirText();
    const QString path = MainData::secretDocsPath;
    // An existing directory stops the hand-over: the panel asks its question and both windows stay
    // as they are. An empty path or one that is not a directory goes on.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        if (Warn_subwindow)
            Warn_subwindow->StartWindow_docpath();
        return;
    }
    if (Finish_window) {
        if (Start_window)
            Finish_window->move(Start_window->pos());
        // A visible finish window is not rebuilt, so its ticks survive.
        if (!Finish_window->isVisible())
            Finish_window->reinit();
        Finish_window->show();
    }
    if (Start_window)
        Start_window->hide();
}

void BaseWindowFrame::hoverButton(vexaui::QPushButton *button)
{
    // Read before the worker runs, so the shake is centred on where the button stands now.
    const int x = button->x();
    auto *dance = button->findChild<ButtonDance *>(QString(), Qt::FindDirectChildrenOnly);
    if (!dance)
        dance = new ButtonDance(button);
    Threads::ButtonAnimation *worker = dance->worker();
    // The worker is made even when the hover is ignored, so dance_thread() is non-null from the
    // first hover on.
    if (dance->shaking)
        return;
    // The previous connection carried an older x. Replacing it keeps exactly one step handler per
    // button.
    QObject::disconnect(dance->handler);
    dance->handler = connect(worker, &Threads::ButtonAnimation::movebutton, button, Dancing{button, x},
                             Qt::QueuedConnection);
    dance->shaking = true;
    worker->start(QThread::LowestPriority);
}

Threads::ButtonAnimation *BaseWindowFrame::dance_thread(const QPushButton *button)
{
    const auto *dance = button->findChild<ButtonDance *>(QString(), Qt::FindDirectChildrenOnly);
    // Null before the first hover and again once the worker is deleted.
    return dance ? dance->dance_thread.data() : nullptr;
}

void BaseWindowFrame::waitForHoverWorkers()
{
    for (const QPointer<Threads::ButtonAnimation> &worker : hoverWorkers()) {
        if (worker) {
            // Blocks until each run returns. The direct delete is needed because the workers have
            // no parent, and the later ButtonDance destructors then find null and do nothing.
            worker->wait();
            delete worker.data();
        }
    }
    hoverWorkers().clear();
}

#include "basewindowframe.moc"
