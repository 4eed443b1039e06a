#include "vexafunc/errors.h"

VexaError::VexaError(const QString &message) : std::runtime_error(message.toStdString()) {}

VexaError::VexaError(const char *message) : std::runtime_error(message) {}

VexaError::~VexaError() = default;

QString VexaError::message() const
{
    return QString::fromUtf8(what());
}

ExitRequest::ExitRequest(int status) : m_status(status) {}

ExitRequest::~ExitRequest() = default;

const char *ExitRequest::what() const noexcept
{
    return "";
}

int ExitRequest::status() const
{
    return m_status;
}

namespace vexafunc {
QString errorMessage(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
}
