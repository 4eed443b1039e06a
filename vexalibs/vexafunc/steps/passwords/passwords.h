#pragma once
// Password policy and the random password generator.
//
// Every function here runs its body through vexawrapper under its own name: no error leaves it,
// the step's status line (when given) gets "fine" before the body and "failure" when it throws.
#include "vexafunc/interfaces.h"

#include <QString>

#include <optional>

namespace UtilityFunctions {

// The default character set of Passwords: a-z, A-Z, 0-9, then A-Z once more (88 characters).
const QString &defaultPasswordChars();

// A random text of `size` characters drawn from `chars` that holds a digit; when the draw holds
// none, a new draw with the defaults. Nothing after a failure (an empty `chars`). The draw comes
// from the system's cryptographic source, QRandomGenerator::system().
std::optional<QString> Passwords(int size = 8, const QString &chars = defaultPasswordChars());

// Step "Парольные политики": MainData::Passwords into /etc/pam.d/common-password,
// /etc/login.defs and /etc/pam.d/common-auth, each rewritten through its ".tmp" sibling with the
// original's mode and owner after a one-time ".VeXAbackup" copy. Every setting must be a decimal
// number; a bad one ends the step before any file is touched.
void password_policy_changing(StepStatusLine *frameline = nullptr);

} // namespace UtilityFunctions
