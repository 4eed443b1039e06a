#include "startup.h"

#include "finish/finishwindow.h"
#include "frame/appwindows.h"
#include "frame/basewindowframe.h"
#include "frame/middlewindow.h"
#include "frame/slotguard.h"
#include "options/optionswindow.h"
#include "start/startwindow.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/steps/users/users.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"
#include "vexaui/vexaui.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include <unistd.h>

int screen_width = 0;
int screen_height = 0;

void Testing()
{
}

namespace {

QtMessageHandler toolkitHandler = nullptr;

// Qt ends the process with abort() after a fatal message (a core file and status 134): without
// a display that happens while the application object is made. The start ends with status 1.
void startMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    toolkitHandler(type, context, message);
    if (type == QtFatalMsg) {
        std::fflush(nullptr);
        _exit(1);
    }
}

// Fatal toolkit messages end the start with status 1 while it lives.
class FatalMessagesEndTheStart {
public:
    FatalMessagesEndTheStart() { toolkitHandler = qInstallMessageHandler(startMessageHandler); }
    ~FatalMessagesEndTheStart() { qInstallMessageHandler(toolkitHandler); }
    FatalMessagesEndTheStart(const FatalMessagesEndTheStart &) = delete;
    FatalMessagesEndTheStart &operator=(const FatalMessagesEndTheStart &) = delete;
};

// After the event loop: no window shows any more and the windows are gone, newest first. The
// quit is refused while a job runs, so no worker is registered here unless the loop ended
// some other way; a running thread is never destroyed.
void closeDown()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    BaseWindowFrame::waitForHoverWorkers();
    Threads::waitForWorkers();
    delete Options_Window.data();
    delete Finish_window.data();
    delete Middle_window.data();
    delete Start_window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int startUp(int argc, char **argv)
{
    vexadata::initialise();
    vexaui::initialise();

    OSRelease::Logging_and_env(OSRelease::localAppDataPath);
    OSRelease::Hash_reading();
    ReservedFunctions::main_post_import();

    ReservedFunctions::main_post_windows_defination();
    ReservedFunctions::main_pre_QApp();
    ProcessingFunctions::system_users_init();

    int appArgc = argc;
    std::unique_ptr<QApplication> app;
    {
        FatalMessagesEndTheStart fatalEndsTheStart;
        app = std::make_unique<QApplication>(appArgc, argv);
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            throw std::runtime_error("no screen to show the windows on");
        screen_width = screen->size().width();
        screen_height = screen->size().height();
    }

    try {
        ReservedFunctions::main_pre_windows_init();
        Start_window = new StartWindow;
        Start_window->move((screen_width - Start_window->width()) / 2,
                           (screen_height - Start_window->height()) / 2);
        Start_window->show();
        // The start window paints before the other windows are built. Input and timers wait for
        // the event loop; no worker runs yet.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
        Middle_window = new MiddleWindow;
        Finish_window = new FinishWindow;
        Options_Window = new OptionsWindow;
        ReservedFunctions::main_post_windows_init();

        if (!PARAMS::release)
            Testing();
        QTimer::singleShot(1500, Start_window.data(), vexaframe::guarded(QStringLiteral("RedBook_indication"), [] {
            if (auto *start = qobject_cast<StartWindow *>(Start_window.data()))
                start->RedBook_indication();
        }));
        const int status = app->exec();
        closeDown();
        return status;
    } catch (...) {
        closeDown();
        throw;
    }
}

} // namespace

int vexa_gui_main(int argc, char **argv)
{
    try {
        return startUp(argc, argv);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        std::fprintf(stderr, "%s\n", vexafunc::detail::currentErrorMessage().toUtf8().constData());
    }
    return 1;
}
