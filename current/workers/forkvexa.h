#pragma once
// Runs another program and waits for it to end, in a thread of its own.
#include <QString>
#include <QThread>

namespace Threads {

class ForkVexa : public QThread {
    Q_OBJECT

public:
    explicit ForkVexa(const QString &program);

protected:
    // Starts the program without arguments and without a shell and waits for it; a program that
    // cannot be started is logged. The exit status is not looked at.
    void run() override;

private:
    const QString m_program;
};

} // namespace Threads
