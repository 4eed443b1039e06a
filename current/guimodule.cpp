// Entry point of the windows module, called by the launcher once Qt has been loaded.
#include "vexarelease/osrelease.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) int vexa_gui_main(int argc, char** argv)
{
    OSRelease::Logging_and_env(OSRelease::localAppDataPath);
    OSRelease::Hash_reading();
    QApplication app(argc, argv);
    return 0;
}
