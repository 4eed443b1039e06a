/*
 * Queues the action as the loop's first event and arms a guard whose timeout ends the loop with
 * -1.
 */
#include "support/eventloop.h"

#include <QCoreApplication>
#include <QTimer>

namespace vexatest {

int runEventLoop(const std::function<void()> &action, int ms)
{
    QTimer::singleShot(0, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(ms);
    return QCoreApplication::exec();
}

} // namespace vexatest
