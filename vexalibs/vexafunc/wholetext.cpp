/*
 * Wraps the pattern as \A(?:pattern)\z, so only the whole text matches.
 */
#include "vexafunc/wholetext.h"

namespace vexafunc {

QRegularExpression wholeText(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

} // namespace vexafunc
