#pragma once
// The process-wide windows, set by start-up as it makes them. Each is null until its window
// exists (and again once it is deleted); every user skips a null one.
#include <QPointer>

class BaseWindowFrame;
class MiddleWindow;

extern QPointer<BaseWindowFrame> Start_window;
extern QPointer<BaseWindowFrame> Finish_window;
extern QPointer<BaseWindowFrame> Options_Window;
extern QPointer<MiddleWindow> Middle_window;
