#pragma once
// The Red-Book routine and its check routine. Seven items in a fixed order (boot-menu timeout,
// disk quota, resource limits, kernel parameters, scripting-library and media-player plug-in
// permissions, local-console access) feed the six Red-Book flags. Each item keeps its errors to
// itself (guarded blocks and justloging); neither routine touches a widget or anything shared:
// the flags are the caller's (its copy of MainData::RedBook).
#include <array>

namespace vexafunc {
namespace redbook {

// The six flags in the order of MainData::RedBook::flags(): grub, quota, ulimits, syscontrol,
// python_ctype, console_access.
using Flags = std::array<bool, 6>;

// Applies the seven items in order, between the lines "Red-Book Thread start:" and "Red-Book
// Tread finished!" (logged; printed too unless a release run without debug). An item sets its
// flag in `flags` only when it is in place afterwards and never clears one; what the items set
// stays there also when an error leaves the routine.
void apply(Flags &flags);

// Looks at the machine and sets each flag of `flags` true or false from what it finds; a check
// that fails leaves its flag as it was. Only the media-player check changes something (it runs
// the item's own command).
void check(Flags &flags);

} // namespace redbook
} // namespace vexafunc
