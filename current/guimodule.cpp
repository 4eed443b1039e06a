// Entry point of the windows module, called by the launcher once Qt has been loaded.
#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexarelease/osrelease.h"
#include "vexaui/vexaui.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) int vexa_gui_main(int argc, char** argv)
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
