/*
 * Checks a new file text the way its reader would read it and splits PAM files into editable
 * units. The shell gate pipes the text into "/bin/sh -n", and shellAssignment re-parses assignment
 * lines itself. units() splits a PAM text into Unit objects whose lines keep words, tail and line
 * end apart, so edits touch only the words and text() rebuilds every other character.
 * requireWellFormed joins each rule as libpam would and tests it with ruleFault; the gate
 * functions return closures that are called later with the candidate text.
 */
#include "vexafunc/readers.h"

#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/runner.h"

namespace vexafunc {

std::function<void(const QString &)> shellSyntaxCheck(const QString &path)
{
    // path is captured by value, so the closure outlives the caller's string.
    return [path](const QString &text) {
        RunOptions options;
        // The text goes in on standard input. Only the exit status decides, and the shell's
        // trimmed error text goes into the message.
        options.input = text.toUtf8();
        options.checkExitStatus = false;
        const RunResult result = run(QStringLiteral("/bin/sh"), {QStringLiteral("-n")}, options);
        if (result.exitStatus != 0)
            throw VexaError(QStringLiteral("ОШИБКА! %1: новый текст не проходит проверку оболочки (sh -n): %2; "
                                           "файл не изменен")
                                .arg(path, result.errors.trimmed()));
    };
}

std::optional<QString> shellAssignment(const QString &text, const QString &name)
{
    // A value is a run of quoted parts and plain characters up to a blank, ';', '#' or the end.
    static const QRegularExpression valuePart(QStringLiteral("\"([^\"]*)\"|'([^']*)'|([^\\s;#&|\"']+)"));
    // The name is escaped so its characters match literally. MultilineOption makes ^ and $ work
    // per line, and leading blanks and an "export " prefix are allowed.
    const QRegularExpression assignment(QStringLiteral("^[ \\t]*(?:export[ \\t]+)?") +
                                            QRegularExpression::escape(name) + QStringLiteral("=(.*)$"),
                                        QRegularExpression::MultilineOption);
    std::optional<QString> value;
    // Each matching line overwrites the value, so the last assignment wins. "NAME=" gives an empty
    // string, and no matching line leaves nothing.
    QRegularExpressionMatchIterator it = assignment.globalMatch(text);
    while (it.hasNext()) {
        const QString rest = it.next().captured(1);
        QString v;
        int at = 0;
        for (;;) {
            const QRegularExpressionMatch part =
                valuePart.match(rest, at, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
            if (!part.hasMatch())
                break;
            // Only one of the three groups captures in a match and the others are empty, so this
            // adds the part without its quotes.
            for (int group = 1; group <= 3; ++group)
                v += part.captured(group);
            at = part.capturedEnd();
        }
        value = v;
    }
    return value;
}

namespace pam {
namespace {

const QString kBlanks = QStringLiteral(" \t");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// libpam's tokens of a rule: split at blanks; a token that starts with '[' runs to the first ']'
// not preceded by a backslash. `closed` tells whether each bracketed token found its ']'.
QStringList tokens(const QString &rule, QList<bool> *closed)
{
    // For example "auth [success=1 default=ignore] pam_unix.so" gives three tokens, each closed.
    // "[a b" runs to the end of the rule with closed false, and line breaks count as blanks.
    QStringList result;
    int i = 0;
    while (i < rule.size()) {
        if (isBlank(rule[i]) || rule[i] == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        int end = i;
        bool done = true;
        if (rule[i] == QLatin1Char('[')) {
            end = i + 1;
            // A "\]" does not end the list.
            while (end < rule.size() && !(rule[end] == QLatin1Char(']') && rule[end - 1] != QLatin1Char('\\')))
                ++end;
            done = end < rule.size();
            if (done)
                ++end;
        } else {
            while (end < rule.size() && !isBlank(rule[end]) && rule[end] != QLatin1Char('\n'))
                ++end;
        }
        // One closed flag per token, so the two lists stay aligned by index.
        result << rule.mid(i, end - i);
        *closed << done;
        i = end;
    }
    return result;
}

// Why a rule is not one libpam takes; empty when it is.
QString ruleFault(const QString &rule)
{
    QList<bool> closed;
    const QStringList words = tokens(rule, &closed);
    if (words.isEmpty())
        return QString();
    // "@include" needs only a file name; nothing after it is checked.
    if (words.first() == QLatin1String("@include"))
        return words.size() < 2 ? QStringLiteral("нет имени файла после @include") : QString();
    // The type is compared case-insensitively, and a leading '-' (as in "-session") is dropped
    // first.
    QString type = words.first().toLower();
    if (type.startsWith(QLatin1Char('-')))
        type.remove(0, 1);
    static const QStringList types{QStringLiteral("auth"), QStringLiteral("account"), QStringLiteral("password"),
                                   QStringLiteral("session")};
    if (!types.contains(type))
        return QStringLiteral("неизвестный тип \"%1\"").arg(words.first());
    if (words.size() < 2)
        return QStringLiteral("нет управляющего слова");
    static const QStringList controls{QStringLiteral("required"), QStringLiteral("requisite"),
                                      QStringLiteral("sufficient"), QStringLiteral("optional"),
                                      QStringLiteral("include"), QStringLiteral("substack")};
    const QString control = words.at(1);
    // A bracketed control only has to be closed; what it contains is not checked. A plain control
    // must be one of the six words, in any case.
    if (control.startsWith(QLatin1Char('['))) {
        if (!closed.at(1))
            return QStringLiteral("не закрыт список \"%1\"").arg(control);
    } else if (!controls.contains(control.toLower())) {
        return QStringLiteral("неизвестное управляющее слово \"%1\"").arg(control);
    }
    // Only the module's presence is checked; its arguments are not.
    if (words.size() < 3)
        return QStringLiteral("нет модуля");
    return QString();
}

} // namespace

// Comment lines inside a rule have empty words, so they show up as empty lines in the joined
// result.
QString Unit::words() const
{
    QStringList parts;
    for (const Line &line : m_lines)
        parts << line.words;
    return parts.join(QLatin1Char('\n'));
}

// The replacement is done line by line, so a match never spans two lines of a continued rule, and
// tails are never touched.
void Unit::replace(const QRegularExpression &pattern, const QString &replacement)
{
    for (Line &line : m_lines)
        line.words = replaceLiteral(line.words, pattern, replacement);
}

void Unit::replace(const QString &before, const QString &after)
{
    for (Line &line : m_lines)
        line.words.replace(before, after);
}

// Going from the end, lines with empty words are skipped, but the first line is always taken. So a
// lone blank line, or a rule whose last lines are comments, still gets the text.
void Unit::append(const QString &text, bool lineEnd)
{
    // The last line that holds words: comment lines inside a rule hold none.
    for (int i = m_lines.size() - 1; i >= 0; --i) {
        if (m_lines[i].words.isEmpty() && i > 0)
            continue;
        m_lines[i].words += text;
        break;
    }
    if (lineEnd)
        m_lines.last().end = QStringLiteral("\n");
}

QString Unit::text() const
{
    QString result;
    // Words, tail and end together give back the original line exactly.
    for (const Line &line : m_lines)
        result += line.words + line.tail + line.end;
    return result;
}

QList<Unit> units(const QString &text)
{
    QList<Unit> result;
    bool continuing = false;
    int number = 0;
    for (QString raw : linesKeepingEnds(text)) {
        ++number;
        Unit::Line line;
        if (raw.endsWith(QLatin1Char('\n'))) {
            raw.chop(1);
            line.end = QStringLiteral("\n");
        }
        int start = 0;
        while (start < raw.size() && isBlank(raw[start]))
            ++start;
        // A line is empty when it is blank or its first non-blank character is '#'.
        const bool empty = start == raw.size() || raw[start] == QLatin1Char('#');
        if (empty) {
            // libpam skips it, also between the lines of a continued rule.
            if (continuing) {
                line.tail = raw;
            } else {
                line.words = raw;
                result << Unit();
                result.last().m_firstLine = number;
            }
            result.last().m_lines << line;
            continue;
        }
        // Words stop at the first '#', and blanks before it move to the tail. For example "auth
        // required x.so  # c" gives words "auth required x.so" and tail "  # c".
        const int hash = raw.indexOf(QLatin1Char('#'));
        int end = hash < 0 ? raw.size() : hash;
        while (end > 0 && isBlank(raw[end - 1]))
            --end;
        line.words = raw.left(end);
        line.tail = raw.mid(end);
        if (!continuing) {
            result << Unit();
            result.last().m_rule = true;
            result.last().m_firstLine = number;
        }
        result.last().m_lines << line;
        continuing = hash < 0 && line.words.endsWith(QLatin1Char('\\'));
    }
    // Set when the text ends while a rule is still being continued.
    if (continuing)
        result.last().m_unfinished = true;
    return result;
}

void requireWellFormed(const QString &path, const QString &text)
{
    for (const Unit &unit : units(text)) {
        if (!unit.isRule())
            continue;
        // libpam reads a continuing backslash as a blank.
        QString rule;
        for (const Unit::Line &line : unit.m_lines) {
            QString words = line.words;
            // The continuing backslash becomes a blank and the lines are joined with spaces, then
            // trimmed. The error message quotes this joined form.
            if (words.endsWith(QLatin1Char('\\')))
                words[words.size() - 1] = QLatin1Char(' ');
            rule += words + QLatin1Char(' ');
        }
        rule = rule.trimmed();
        // An unfinished rule is reported as such, without a parse of its words.
        const QString fault = unit.m_unfinished ? QStringLiteral("файл кончается обратной косой чертой продолжения")
                                                : ruleFault(rule);
        if (!fault.isEmpty())
            throw VexaError(QStringLiteral("ОШИБКА! %1: правило PAM в строке %2 нового текста искажено (%3): \"%4\"; файл не изменен")
                                .arg(path, QString::number(unit.firstLine()), fault, rule));
    }
}

std::function<void(const QString &)> wellFormedCheck(const QString &path)
{
    // path is captured by value for the later call with the new text.
    return [path](const QString &text) { requireWellFormed(path, text); };
}

} // namespace pam
} // namespace vexafunc
