#pragma once
// The switch of the closed software environment: reads the running system's state and writes the
// opposite one into the boot configuration (SecurityFunctions::Digsig_control). Touches no widget;
// its end is QThread::finished.
#include <QThread>

#include <atomic>

namespace Threads {

class Digsig_control : public QThread {
    Q_OBJECT

public:
    Digsig_control();

    // After finished: true when the switching action ran through (its wrapper reported no
    // failure). Safe from any thread.
    bool succeeded() const;

protected:
    void run() override;

private:
    std::atomic<bool> m_succeeded{false};
};

} // namespace Threads
