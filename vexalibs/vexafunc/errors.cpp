/*
 * VexaError keeps its message as UTF-8 inside runtime_error, and message() decodes it back;
 * ActionAbort carries no text, so its what() is empty.
 */
#include "vexafunc/errors.h"

VexaError::VexaError(const QString &message) : std::runtime_error(message.toStdString()) {}

VexaError::VexaError(const char *message) : std::runtime_error(message) {}

VexaError::~VexaError() = default;

QString VexaError::message() const
{
    return QString::fromUtf8(what());
}

ActionAbort::ActionAbort() = default;

ActionAbort::~ActionAbort() = default;

const char *ActionAbort::what() const noexcept
{
    return "";
}

namespace vexafunc {
QString errorMessage(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
}
