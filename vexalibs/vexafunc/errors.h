#pragma once
// Errors raised by the actions and the command runner.
#include <QString>

#include <exception>
#include <stdexcept>

// A failure with a message for the log and the console (UTF-8 inside what()).
class VexaError : public std::runtime_error {
public:
    explicit VexaError(const QString &message);
    explicit VexaError(const char *message);
    ~VexaError() override;

    QString message() const;
};

// An action gives up and asks for the end of the program. It carries no text; the wrapper and
// the guarded block treat it like any other error, so the program goes on.
class ExitRequest : public std::exception {
public:
    explicit ExitRequest(int status = 0);
    ~ExitRequest() override;

    const char *what() const noexcept override;
    int status() const;

private:
    int m_status;
};

namespace vexafunc {
// The message of an error as text: what() decoded as UTF-8 (empty for ExitRequest).
QString errorMessage(const std::exception &error);
}
