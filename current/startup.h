#pragma once
// Application start-up: the module's entry, which the launcher calls once Qt has been loaded,
// and the values it keeps for the whole run.

// The primary screen's full size in pixels, read once when the application object exists.
extern int screen_width;
extern int screen_height;

// Called once right before the event loop in a build whose PARAMS::release is false; does
// nothing.
void Testing();

// Runs the start-up from the shared data to the event loop and returns the exit status: the
// event loop's result, or 1 when the start fails (the error on the standard error stream). No
// exception leaves it. The launcher has set up vexarelease before.
extern "C" __attribute__((visibility("default"))) int vexa_gui_main(int argc, char **argv);
