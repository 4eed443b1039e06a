#pragma once
// The switch of the closed software environment: reads the running system's state and writes the
// opposite one into the boot configuration (SecurityFunctions::Digsig_control). A new object per
// start, no input; the outcome leaves by value through `switched`. Touches no widget.
#include <QThread>

namespace Threads {

class Digsig_control : public QThread {
    Q_OBJECT

public:
    Digsig_control();

signals:
    // The switch has ended: true when the switching action ran through (its wrapper reported no
    // failure), false when it failed or an error left it.
    void switched(bool succeeded);

protected:
    // Emits `switched` exactly once. No error leaves it.
    void run() override;
};

} // namespace Threads
