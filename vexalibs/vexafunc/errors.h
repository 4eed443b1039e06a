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

// An action gives up (the web package installer after a failed package). It carries no text;
// the wrapper and the guarded block treat it like any other error: the action ends, the program
// goes on. (The program itself ends only through vexarelease::ProgramExit.)
class ActionAbort : public std::exception {
public:
    ActionAbort();
    ~ActionAbort() override;

    const char *what() const noexcept override;
};

namespace vexafunc {
// The message of an error as text: what() decoded as UTF-8 (empty for ActionAbort).
QString errorMessage(const std::exception &error);
}
