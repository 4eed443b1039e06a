#pragma once
// Helpers shared by the OS protection actions (security.cpp, ksz.cpp, macint.cpp).
#include <QString>

namespace vexafunc {
namespace security {

// Text of a file that is opened for reading and writing: the open never creates the file and
// fails (VexaError) when it is missing, not a regular file, or cannot be opened for writing
// (a read-only file system); UTF-8 with CR LF / CR turned into LF.
QString readForUpdate(const QString &path);

// The error text of a failed system call on a path.
QString systemFailure(const QString &what, const QString &path, int error);

} // namespace security
} // namespace vexafunc
