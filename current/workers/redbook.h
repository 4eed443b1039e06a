#pragma once
// The Red-Book routine and its check routine. Seven items in a fixed order (boot-menu timeout,
// disk quota, resource limits, kernel parameters, scripting-library and media-player plug-in
// permissions, local-console access) set the six flags of MainData::RedBook. Neither routine
// touches a widget: the start window starts the routine at the lowest priority under the run gate
// and refreshes its status button when the thread has finished. No error leaves run().
#include <QThread>

namespace Threads {

// Applies the items; sets a flag only for an item that is in place afterwards, never clears one.
class RedBook : public QThread {
    Q_OBJECT

public:
    RedBook();
    // The whole routine in the calling thread (start() runs it in the thread).
    void run() override;
};

// Looks at the machine and sets each flag true or false from what it finds; only the media-player
// check changes something (it runs the item's own command). Nothing in the program runs it.
class RedBookCheking : public QThread {
    Q_OBJECT

public:
    RedBookCheking();
    // The seven checks in the calling thread.
    void run() override;
};

} // namespace Threads
