// GRUB_TIMEOUT as the shell that sources the boot settings (update-grub, dash) reads it: one
// reader finds the assignments of each file, the check follows them in order through the file and
// its drop-ins, and the rewrite replaces their values, so the two agree.
#include "vexafunc/steps/protection/security.h"

#include "vexafunc/wholetext.h"

#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>

namespace {

const QString kName = QStringLiteral("GRUB_TIMEOUT");

// One shell word as readWord leaves it; start, end and line are in the reader's NUL-free text. A
// redirection's target is read into a Word that is then thrown away.
struct Word {
    int start = 0;
    int end = 0; // text [start, end)
    int line = 0;
    QString joined;         // the text without the backslash-newlines sh removes: names are read here
    QVector<int> joins;     // where those backslash-newlines stand
    QString literal;        // after quote removal; expansions left out
    bool expansion = false; // needs $, ` or ~ to get its value
};

// What the shell has of GRUB_TIMEOUT so far.
enum class Value { Unset, Zero, Other };

// Carried from one sourced file to the next.
struct ShellState {
    // Unset until an assignment is read; Zero only after a certain assignment of the literal 0;
    // Other after anything the reader cannot prove, with reason saying why.
    Value value = Value::Unset;
    QString reason;
    bool readonly = false; // GRUB_TIMEOUT was made read-only
    bool lost = false;     // a construct the reader does not follow: nothing after it is read
};

// The span of one GRUB_TIMEOUT value after the "=": in NUL-free positions inside the reader, in
// positions of the given text once returned by assignments().
struct Assignment {
    int valueStart = 0;
    int valueEnd = 0;
};

// The constructor does all the reading: it strips NULs, indexes line ends and runs read(), which
// writes into the caller's ShellState. assignments() only reports what that pass recorded, so a
// chain of readers can carry one state across sourced files.
class GrubFileReader {
public:
    // Reads `text` on from `state`; `path`, when given, starts each reason. NUL characters are
    // skipped, as sh drops them.
    GrubFileReader(const QString &text, ShellState &state, const QString &path = QString())
        : m_state(state), m_path(path)
    {
        // m_origin is built only when a NUL is present; otherwise original() is the identity.
        // Example: "a\0b" gives m_text "ab" and m_origin {0, 2, 3}, the last entry standing for
        // the end.
        if (text.contains(QChar())) {
            for (int i = 0; i < text.size(); ++i) {
                if (!text.at(i).isNull()) {
                    m_text += text.at(i);
                    m_origin << i;
                }
            }
            m_origin << text.size();
        } else {
            m_text = text;
        }
        // Line ends are appended in text order, so lineAt can search them with lower_bound.
        for (int i = 0; i < m_text.size(); ++i) {
            if (m_text.at(i) == QLatin1Char('\n'))
                m_lineEnds << i;
        }
        read();
    }

    // In positions of the text as given.
    QList<Assignment> assignments() const
    {
        QList<Assignment> result;
        for (const Assignment &assignment : m_assignments) {
            const int start = original(assignment.valueStart);
            // The end is mapped through the value's last character plus one, so a NUL right after
            // the value stays outside the span: in "X=0\0\n" the value "0" maps to [2, 3], not [2,
            // 4]. An empty value gives an empty span at its start.
            const int end = assignment.valueEnd > assignment.valueStart ? original(assignment.valueEnd - 1) + 1 : start;
            result << Assignment{start, end};
        }
        return result;
    }

private:
    // Separator ends a command at ";" or a line feed, List at "&", "|", "&&" or "||", Stop at the
    // text's end or when the reading is lost.
    enum class End { Separator, List, Stop };

    ShellState &m_state;
    const QString m_path;
    QString m_text;
    QVector<int> m_origin; // position in the given text of each character (NULs taken out)
    QVector<int> m_lineEnds;
    int m_at = 0;
    int m_depth = 0; // inside if/while/until/for/{ ... }
    QList<Assignment> m_assignments;

    int original(int index) const { return m_origin.isEmpty() ? index : m_origin.at(index); }
    int lineAt(int index) const
    {
        return int(std::lower_bound(m_lineEnds.cbegin(), m_lineEnds.cend(), index) - m_lineEnds.cbegin()) + 1;
    }
    bool atEnd() const { return m_at >= m_text.size(); }
    // Past the end gives a null QChar, which equals none of the tested characters, so look-ahead
    // never reads out of range.
    QChar charAt(int index) const { return index < m_text.size() ? m_text.at(index) : QChar(); }
    QChar at(int offset = 0) const { return charAt(m_at + offset); }
    bool isJoin(int index) const
    {
        // Only a backslash directly before LF joins; before a CR LF end it escapes the CR instead.
        return charAt(index) == QLatin1Char('\\') && charAt(index + 1) == QLatin1Char('\n');
    }
    // Past the backslash-newlines at `index`: sh reads on as if they were not there.
    int skipJoins(int index) const
    {
        while (isJoin(index))
            index += 2;
        return index;
    }

    // Each call overwrites the reason, so the last thing not understood is reported; a later
    // certain assignment of 0 still resets the value unless the reading is lost.
    void unknown(int line, const QString &why)
    {
        m_state.value = Value::Other;
        m_state.reason = (m_path.isEmpty() ? QString() : m_path + QStringLiteral(": ")) +
                         QStringLiteral("строка %1: %2").arg(line).arg(why);
    }

    // Also what may end the sourcing shell: nothing after it counts.
    void lose(const QString &what) { lose(lineAt(m_at), what); }
    // lost stops read(), makes assign ignore later assignments and makes grubTimeout skip the
    // remaining files.
    void lose(int line, const QString &what)
    {
        unknown(line, QStringLiteral("конструкция оболочки не разобрана (%1), дальше файл не читается").arg(what));
        m_state.lost = true;
    }

    void read()
    {
        // A command is in a list when it ends in a list operator or follows one: in "true &&
        // GRUB_TIMEOUT=0" the assignment is taken as conditional though its own end is a line
        // feed.
        bool listBefore = false;
        while (!m_state.lost && !atEnd()) {
            QList<Word> words;
            const End end = readCommand(words);
            if (m_state.lost)
                return;
            // Called even when the text ends without a line feed, so a last command without one is
            // still applied.
            command(words, listBefore || end == End::List);
            listBefore = end == End::List;
            if (end == End::Stop)
                return;
        }
    }

    // The words of one command, up to ";", a line end or a list operator; redirections dropped.
    End readCommand(QList<Word> &words)
    {
        for (;;) {
            m_at = skipJoins(m_at);
            if (atEnd())
                return End::Stop;
            const QChar c = at();
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                ++m_at;
            } else if (c == QLatin1Char('\n')) {
                ++m_at;
                return End::Separator;
            } else if (c == QLatin1Char('#')) {
                while (!atEnd() && at() != QLatin1Char('\n'))
                    ++m_at;
            } else if (c == QLatin1Char(';')) {
                // ";;" belongs to case, which is not followed.
                if (charAt(skipJoins(m_at + 1)) == QLatin1Char(';')) {
                    lose(QStringLiteral("\";;\""));
                    return End::Stop;
                }
                ++m_at;
                return End::Separator;
            } else if (c == QLatin1Char('&') || c == QLatin1Char('|')) {
                const int next = skipJoins(m_at + 1);
                // "&&" and "||" take two characters, a single "&" or "|" one; each is reported as
                // End::List.
                m_at = charAt(next) == c ? next + 1 : m_at + 1;
                return End::List;
            } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
                lose(QStringLiteral("скобки"));
                return End::Stop;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
                // The redirection and its target are consumed and kept out of words.
                if (!skipRedirection())
                    return End::Stop;
            } else {
                Word word;
                if (!readWord(word))
                    return End::Stop;
                // "2>file": the digits name a descriptor.
                static const QRegularExpression digits = vexafunc::wholeText(QStringLiteral("[0-9]+"));
                // Digits count as a descriptor only when the operator follows with nothing
                // between: "2>f" drops the 2, "2 >f" keeps it as a word.
                if ((at() == QLatin1Char('<') || at() == QLatin1Char('>')) && isPlain(word) &&
                    digits.match(word.literal).hasMatch())
                    continue;
                words << word;
            }
        }
    }

    bool skipRedirection()
    {
        const int next = skipJoins(m_at + 1);
        // A here-document's body would otherwise be parsed as commands.
        if (at() == QLatin1Char('<') && charAt(next) == QLatin1Char('<')) {
            lose(QStringLiteral("here-document"));
            return false;
        }
        // A second operator character, as in ">>", ">&", "<>" or ">|", is taken together with the
        // first.
        m_at = QStringLiteral("<>&|").contains(charAt(next)) && !charAt(next).isNull() ? next + 1 : m_at + 1;
        m_at = skipJoins(m_at);
        while (at() == QLatin1Char(' ') || at() == QLatin1Char('\t'))
            m_at = skipJoins(m_at + 1);
        // A redirection must be followed by a word; without one the reading stops.
        if (atEnd() || QStringLiteral("\n;&|<>()").contains(at())) {
            lose(QStringLiteral("перенаправление без файла"));
            return false;
        }
        Word target;
        // The target is read as a word so its quotes and expansions are walked past, then
        // discarded.
        return readWord(target);
    }

    bool readWord(Word &word)
    {
        word.start = m_at;
        word.line = lineAt(m_at);
        static const QString ends = QStringLiteral(" \t\n;&|<>()");
        while (!atEnd() && !ends.contains(at())) {
            const QChar c = at();
            // A backslash-newline is recorded in joins and left out of literal; any other escaped
            // character enters literal as itself; a backslash as the last character of the text
            // stays.
            if (c == QLatin1Char('\\')) {
                if (at(1) == QLatin1Char('\n')) {
                    word.joins << m_at;
                } else if (!at(1).isNull()) {
                    word.literal += at(1);
                } else {
                    word.literal += c;
                    ++m_at;
                    continue;
                }
                m_at += 2;
            } else if (c == QLatin1Char('\'')) {
                // No escapes inside single quotes: everything up to the next quote, line feeds
                // included, is literal.
                const int close = m_text.indexOf(QLatin1Char('\''), m_at + 1);
                if (close < 0) {
                    lose(QStringLiteral("незакрытая кавычка"));
                    return false;
                }
                word.literal += m_text.midRef(m_at + 1, close - m_at - 1);
                m_at = close + 1;
            } else if (c == QLatin1Char('"')) {
                if (!readDoubleQuoted(word))
                    return false;
            } else if (c == QLatin1Char('$') || c == QLatin1Char('`')) {
                if (!skipExpansion())
                    return false;
                word.expansion = true;
            } else {
                word.literal += c;
                ++m_at;
            }
        }
        word.end = m_at;
        // joined is the raw text with only the joins cut out; quotes, backslashes and $ stay. A
        // word spelled GRUB_TIME, backslash-newline, OUT=0 gives joined GRUB_TIMEOUT=0 and one
        // entry in joins.
        int from = word.start;
        for (const int join : qAsConst(word.joins)) {
            word.joined += m_text.midRef(from, join - from);
            from = join + 2;
        }
        word.joined += m_text.midRef(from, word.end - from);
        return true;
    }

    bool readDoubleQuoted(Word &word)
    {
        // Inside double quotes a backslash escapes only $, `, ", backslash and a line feed; before
        // any other character the backslash stays in literal along with that character.
        static const QString escaped = QStringLiteral("$`\"\\\n");
        for (++m_at;;) {
            if (atEnd()) {
                lose(QStringLiteral("незакрытая кавычка"));
                return false;
            }
            const QChar c = at();
            if (c == QLatin1Char('"')) {
                ++m_at;
                return true;
            }
            if (c == QLatin1Char('\\') && escaped.contains(at(1)) && !at(1).isNull()) {
                if (at(1) == QLatin1Char('\n'))
                    word.joins << m_at;
                else
                    word.literal += at(1);
                m_at += 2;
            } else if (c == QLatin1Char('$') || c == QLatin1Char('`')) {
                if (!skipExpansion())
                    return false;
                word.expansion = true;
            } else {
                word.literal += c;
                ++m_at;
            }
        }
    }

    // $name, ${...}, $(...), $((...)), `...`: skipped, only so that reading stays in step.
    bool skipExpansion()
    {
        // The body ends at the next backtick not preceded by a backslash; closeExpansion then
        // steps past it or stops at the text's end.
        if (at() == QLatin1Char('`')) {
            for (++m_at; !atEnd() && at() != QLatin1Char('`'); ++m_at) {
                if (at() == QLatin1Char('\\'))
                    ++m_at;
            }
            return closeExpansion();
        }
        m_at = skipJoins(m_at + 1); // past $
        const QChar open = at();
        // An arithmetic error, ${X?} or ${X=...} may end the shell or set a variable.
        if (open == QLatin1Char('(') && charAt(skipJoins(m_at + 1)) == QLatin1Char('(')) {
            lose(QStringLiteral("$(( ))"));
            return false;
        }
        if (open == QLatin1Char('{')) {
            // Any "=" or "?" between "${" and the next "}" counts, so forms such as ${X:-a=b} stop
            // the reading too.
            const int close = m_text.indexOf(QLatin1Char('}'), m_at);
            const QStringRef inside = m_text.midRef(m_at, close < 0 ? -1 : close - m_at);
            if (inside.contains(QLatin1Char('=')) || inside.contains(QLatin1Char('?'))) {
                lose(QStringLiteral("${...=} или ${...?}"));
                return false;
            }
        }
        if (open == QLatin1Char('(') || open == QLatin1Char('{')) {
            const QChar close = open == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('}');
            // The loop starts on the opening character, so depth becomes 1 at once; nested pairs
            // raise it, quoted text is jumped over, and the loop stops on the matching close,
            // which closeExpansion then steps past.
            int depth = 0;
            for (; !atEnd(); ++m_at) {
                const QChar c = at();
                if (c == QLatin1Char('\\')) {
                    ++m_at;
                } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                    const int end = m_text.indexOf(c, m_at + 1);
                    if (end < 0) {
                        m_at = m_text.size();
                        break;
                    }
                    m_at = end;
                } else if (c == open) {
                    ++depth;
                } else if (c == close && --depth == 0) {
                    break;
                }
            }
            return closeExpansion();
        }
        // \G anchors the match at m_at. When nothing matches, as for a lone "$" before a blank,
        // nothing is consumed, but the word is still marked as an expansion.
        static const QRegularExpression name(QStringLiteral("\\G(?:[A-Za-z_][A-Za-z0-9_]*|[0-9@*#?$!-])"));
        const QRegularExpressionMatch match = name.match(m_text, m_at);
        if (match.hasMatch())
            m_at = match.capturedEnd();
        return true;
    }

    bool closeExpansion()
    {
        if (atEnd()) {
            lose(QStringLiteral("незакрытая подстановка"));
            return false;
        }
        ++m_at;
        return true;
    }

    // Plain means no quote, escape, join or expansion, so a quoted 'if' is not taken as a keyword.
    static bool isPlain(const Word &word) { return !word.expansion && word.joined == word.literal; }

    // NAME=value with NAME unquoted: the name's length, or -1.
    static int assignedNameLength(const Word &word)
    {
        // Matched on joined, which keeps quotes, so a quoted or escaped name makes no assignment.
        static const QRegularExpression assignment(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*="));
        const QRegularExpressionMatch match = assignment.match(word.joined);
        return match.hasMatch() ? match.capturedLength() - 1 : -1;
    }

    static bool assignsTimeout(const Word &word)
    {
        // Both tests together accept exactly the name GRUB_TIMEOUT and no longer name that starts
        // with it.
        return assignedNameLength(word) == kName.size() && word.joined.startsWith(kName);
    }

    // Where the character `index` of word.joined stands in the text (the word's end past it).
    static int textIndex(const Word &word, int index)
    {
        // Walks the joins in order, taking off the characters before each. Example: a word at 10
        // spelled GRUB_, backslash-newline, TIMEOUT=0 has a join at 15; joined index 13, the 0,
        // passes it: 13 - 5 = 8 on from 17, giving 25.
        int from = word.start;
        for (const int join : word.joins) {
            if (index < join - from)
                break;
            index -= join - from;
            from = join + 2;
        }
        return qMin(from + index, word.end);
    }

    void command(const QList<Word> &words, bool inList)
    {
        static const QSet<QString> opening = {QStringLiteral("if"), QStringLiteral("while"), QStringLiteral("until"),
                                              QStringLiteral("{")};
        static const QSet<QString> closing = {QStringLiteral("fi"), QStringLiteral("done"), QStringLiteral("}")};
        static const QSet<QString> inner = {QStringLiteral("then"), QStringLiteral("else"), QStringLiteral("elif"),
                                            QStringLiteral("do"), QStringLiteral("!")};
        // Leading plain keywords are consumed: if, while, until and { raise m_depth, fi, done and
        // } lower it but not below 0, the others in inner are passed over. In "if true; then
        // GRUB_TIMEOUT=0; fi" the assignment follows then at depth 1 and is not certain; fi brings
        // the depth back to 0.
        int k = 0;
        for (; k < words.size() && isPlain(words[k]); ++k) {
            const QString &word = words[k].literal;
            if (opening.contains(word)) {
                ++m_depth;
            } else if (closing.contains(word)) {
                m_depth = qMax(0, m_depth - 1);
            } else if (word == QLatin1String("for")) {
                // The loop's variable keeps the last word.
                if (k + 1 < words.size() && words[k + 1].literal == kName)
                    unknown(words[k + 1].line, QStringLiteral("GRUB_TIMEOUT - переменная цикла for"));
                // The rest of the for command is not read; the done that ends the loop closes the
                // depth opened here.
                ++m_depth;
                return;
            } else if (word == QLatin1String("case")) {
                lose(words[k].line, QStringLiteral("\"case\""));
                return;
            } else if (!inner.contains(word)) {
                break;
            }
        }
        // Only assignments at depth 0 and outside any list are certain.
        const bool certain = m_depth == 0 && !inList;

        int a = k;
        while (a < words.size() && assignedNameLength(words[a]) >= 0)
            ++a;
        // A command made only of assignments applies each of them in order.
        if (a == words.size()) {
            for (int j = k; j < a; ++j)
                assign(words[j], certain);
            return;
        }

        const Word &name = words[a];
        // A quoted or expanded command name leaves commandName empty, which the checks below treat
        // as an unknown command.
        const QString commandName = isPlain(name) ? name.literal : QString();
        // Assignments before a special built-in stay in the shell; before export and readonly
        // they are read, before the others they are not followed.
        static const QSet<QString> special = {
            QStringLiteral(":"),        QStringLiteral("."),     QStringLiteral("break"),  QStringLiteral("continue"),
            QStringLiteral("eval"),     QStringLiteral("exec"),  QStringLiteral("exit"),   QStringLiteral("export"),
            QStringLiteral("readonly"), QStringLiteral("return"), QStringLiteral("set"),   QStringLiteral("shift"),
            QStringLiteral("times"),    QStringLiteral("trap"),  QStringLiteral("unset")};
        const bool declares = commandName == QLatin1String("export") || commandName == QLatin1String("readonly");
        for (int j = k; j < a; ++j) {
            if (declares)
                assign(words[j], certain);
            else if (assignsTimeout(words[j]) && (commandName.isEmpty() || special.contains(commandName)))
                unknown(words[j].line, QStringLiteral("присваивание GRUB_TIMEOUT перед командой не разобрано"));
        }
        if (declares) {
            static const QRegularExpression nameOrOption =
                vexafunc::wholeText(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*|-.*"));
            // Each operand must be an assignment, a plain name or an option; anything else stops
            // the reading.
            for (int j = a + 1; j < words.size(); ++j) {
                if (assignedNameLength(words[j]) >= 0) {
                    assign(words[j], certain);
                } else if (!nameOrOption.match(words[j].literal).hasMatch() || words[j].expansion) {
                    // A bad name ends the shell.
                    lose(words[j].line, QStringLiteral("\"%1 %2\"").arg(commandName, words[j].literal));
                    return;
                }
                // readonly is set after the same word's assign, so "readonly GRUB_TIMEOUT=0" still
                // takes the 0 and only later assignments are refused.
                if (commandName == QLatin1String("readonly") && words[j].literal.startsWith(kName) &&
                    (words[j].literal.size() == kName.size() || words[j].literal.at(kName.size()) == QLatin1Char('=')))
                    m_state.readonly = true;
            }
            return;
        }

        // Commands that may run other text, end the shell or make it end on a later error.
        static const QSet<QString> ending = {QStringLiteral("."),    QStringLiteral("source"), QStringLiteral("eval"),
                                             QStringLiteral("exec"), QStringLiteral("exit"),   QStringLiteral("return"),
                                             QStringLiteral("set"),  QStringLiteral("alias")};
        static const QSet<QString> setting = {QStringLiteral("local"),   QStringLiteral("read"),
                                              QStringLiteral("getopts"), QStringLiteral("unset"),
                                              QStringLiteral("typeset"), QStringLiteral("declare"),
                                              QStringLiteral("command"), QStringLiteral("builtin")};
        if (ending.contains(commandName)) {
            lose(name.line, QStringLiteral("\"%1\"").arg(commandName));
            return;
        }
        // A named command outside setting is passed over. For the setting commands and an unknown
        // name, any argument whose literal merely contains GRUB_TIMEOUT, such as "read
        // GRUB_TIMEOUT_X", is reported.
        if (!commandName.isEmpty() && !setting.contains(commandName))
            return;
        for (int j = a + 1; j < words.size(); ++j) {
            if (words[j].literal.contains(kName)) {
                unknown(words[j].line, commandName.isEmpty()
                                           ? QStringLiteral("GRUB_TIMEOUT в команде с подстановкой не разобрано")
                                           : QStringLiteral("GRUB_TIMEOUT в команде \"%1\" не разобрано").arg(commandName));
                return;
            }
        }
    }

    void assign(const Word &word, bool certain)
    {
        // Only GRUB_TIMEOUT assignments are recorded, and none once the reading is lost.
        if (m_state.lost || !assignsTimeout(word))
            return;
        // valueIndex 13 is the length of "GRUB_TIMEOUT="; the span runs from the first value
        // character through the last, or is empty at the value's start, so a bare "GRUB_TIMEOUT="
        // gets the 0 inserted there by the rewrite.
        const int valueIndex = kName.size() + 1;
        Assignment assignment;
        assignment.valueStart = textIndex(word, valueIndex);
        assignment.valueEnd = word.joined.size() > valueIndex ? textIndex(word, word.joined.size() - 1) + 1
                                                              : assignment.valueStart;
        // A CR before the line feed stays: it belongs to the line end.
        if (assignment.valueEnd > assignment.valueStart && m_text.at(assignment.valueEnd - 1) == QLatin1Char('\r'))
            --assignment.valueEnd;
        // Recorded before any check, so the rewrite also replaces values the check rejects, such
        // as conditional ones or those after readonly.
        m_assignments << assignment;

        // value has quotes removed and raw keeps them: GRUB_TIMEOUT='0' reads as 0, and a quoted ~
        // does not start raw.
        const QString value = word.literal.mid(valueIndex);
        const QStringRef raw = word.joined.midRef(valueIndex);
        // An unquoted ~ at the value's start or after a colon is subject to tilde expansion in an
        // assignment.
        const bool tilde = raw.startsWith(QLatin1Char('~')) || raw.contains(QLatin1String(":~"));
        if (m_state.readonly) {
            // The shell ends there.
            lose(word.line, QStringLiteral("GRUB_TIMEOUT после readonly"));
            return;
        }
        // A conditional assignment is accepted only when it cannot change the outcome: the value
        // is already Zero and it sets the literal 0 again; anything else makes the result Other.
        if (!certain) {
            if (m_state.value != Value::Zero || word.expansion || tilde || value != QLatin1String("0"))
                unknown(word.line, QStringLiteral("GRUB_TIMEOUT присваивается в условной конструкции или списке команд"));
            return;
        }
        if (word.expansion || tilde) {
            unknown(word.line, QStringLiteral("значение GRUB_TIMEOUT зависит от подстановки"));
        } else if (value != QLatin1String("0")) {
            QString shown = value;
            shown.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
            unknown(word.line, QStringLiteral("sh читает GRUB_TIMEOUT как \"%1\"").arg(shown));
            // A value ending in CR comes from a CR LF line end; the note shows why an apparent 0
            // was rejected.
            if (value.endsWith(QLatin1Char('\r')))
                m_state.reason += QStringLiteral(" (конец строки CR LF)");
        } else {
            // A certain literal 0 resets both value and reason, so an earlier unknown is
            // forgotten.
            m_state.value = Value::Zero;
            m_state.reason.clear();
        }
    }
};

} // namespace

namespace vexafunc {

GrubTimeout grubTimeout(const QVector<GrubFile> &files)
{
    ShellState state;
    // Files are read in the given order, the state going on from one to the next.
    for (const GrubFile &file : files) {
        if (!file.error.isEmpty()) {
            // The shell stops at a file it cannot source.
            state.value = Value::Other;
            state.reason = file.error;
            break;
        }
        // The temporary reader does all its work in its constructor; only the state it writes is
        // kept. The bytes are decoded as UTF-8.
        GrubFileReader(QString::fromUtf8(file.content.constData(), file.content.size()), state, file.path);
        if (state.lost)
            break;
    }
    // Zero is success; an Unset reason names the first file, or none when no file was given.
    switch (state.value) {
    case Value::Zero:
        return {true, QString()};
    case Value::Unset:
        return {false, (files.isEmpty() ? QString() : files.first().path + QStringLiteral(": ")) +
                           QStringLiteral("в файле нет присваивания GRUB_TIMEOUT")};
    case Value::Other:
        break;
    }
    return {false, state.reason};
}

QString withGrubTimeoutZero(const QString &text)
{
    ShellState state;
    // A fresh state and no path: only the recorded spans are used, and the state's outcome is
    // dropped.
    const GrubFileReader reader(text, state);
    QString result = text;
    const QList<Assignment> assignments = reader.assignments();
    // Replacing from the last span back keeps the earlier spans' positions valid. Example:
    // GRUB_TIMEOUT="10" has a span covering the quotes and becomes GRUB_TIMEOUT=0.
    for (auto it = assignments.crbegin(); it != assignments.crend(); ++it)
        result.replace(it->valueStart, it->valueEnd - it->valueStart, QStringLiteral("0"));
    return result;
}

} // namespace vexafunc
