#pragma once
// Checks of outside text that must match as a whole ("anchored by ^ and $"). A plain "$" also
// matches before a final line feed, so "^[0-9]+$" would take "7\n" for a number: every such check
// builds its expression here.
#include <QRegularExpression>
#include <QString>

namespace vexafunc {

// `pattern`, written without ^ and $, as an expression that matches only the whole text:
//   static const QRegularExpression number = vexafunc::wholeText(QStringLiteral("[0-9]+"));
//   number.match(value).hasMatch()
QRegularExpression wholeText(const QString &pattern);

} // namespace vexafunc
