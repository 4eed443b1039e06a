// Entry point of the windows module, called by the launcher once Qt has been loaded.
#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexaui/vexaui.h"

#include <QApplication>

#include <cstdio>

namespace {

int start(int argc, char** argv)
{
    vexadata::initialise();
    vexaui::initialise();

    OSRelease::Logging_and_env(OSRelease::localAppDataPath);
    OSRelease::Hash_reading();
    ReservedFunctions::main_post_import();

    ReservedFunctions::main_post_windows_defination();
    ReservedFunctions::main_pre_QApp();
    // The windows and the event loop come with the application start-up.
    QApplication app(argc, argv);
    return 0;
}

} // namespace

// No exception leaves this entry: the launcher gets an exit status, 1 for a failed start.
extern "C" __attribute__((visibility("default"))) int vexa_gui_main(int argc, char** argv)
{
    try {
        return start(argc, argv);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        std::fprintf(stderr, "%s\n", vexafunc::detail::currentErrorMessage().toUtf8().constData());
        return 1;
    }
}
