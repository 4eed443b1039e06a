/*
 * Holds the storage for the four shared window pointers declared in the header.
 */
#include "frame/appwindows.h"

#include "frame/basewindowframe.h"
#include "frame/middlewindow.h"

QPointer<BaseWindowFrame> Start_window;
QPointer<BaseWindowFrame> Finish_window;
QPointer<BaseWindowFrame> Options_Window;
QPointer<MiddleWindow> Middle_window;
