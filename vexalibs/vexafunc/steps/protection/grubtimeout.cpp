// GRUB_TIMEOUT in /etc/default/grub as the shell that sources the file (update-grub, dash) reads
// it: one reader finds the assignments, the check follows them in order and the rewrite replaces
// their values, so the two agree.
#include "vexafunc/steps/protection/security.h"

#include "vexafunc/wholetext.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString kName = QStringLiteral("GRUB_TIMEOUT");

struct Word {
    int start = 0;
    int end = 0; // raw text [start, end)
    int line = 0;
    QString literal;        // after quote removal; expansions left out
    bool expansion = false; // needs $, ` or ~ to get its value
};

// What the file gives GRUB_TIMEOUT so far.
enum class Value { Unset, Zero, Other };

struct Assignment {
    int valueStart = 0;
    int valueEnd = 0;
};

class GrubFileReader {
public:
    explicit GrubFileReader(const QString &text) : m_text(text) { read(); }

    bool zero() const { return m_value == Value::Zero; }
    QString reason() const
    {
        return m_value == Value::Unset ? QStringLiteral("в файле нет присваивания GRUB_TIMEOUT") : m_reason;
    }
    const QList<Assignment> &assignments() const { return m_assignments; }

private:
    enum class End { Separator, List, Stop };

    const QString &m_text;
    int m_at = 0;
    int m_line = 1;
    int m_depth = 0;         // inside if/while/until/for/{ ... }
    bool m_lost = false;     // a construct this reader does not follow: nothing after it is read
    bool m_readonly = false; // GRUB_TIMEOUT was made read-only
    Value m_value = Value::Unset;
    QString m_reason;
    QList<Assignment> m_assignments;

    bool atEnd() const { return m_at >= m_text.size(); }
    QChar at(int offset = 0) const
    {
        const int index = m_at + offset;
        return index < m_text.size() ? m_text.at(index) : QChar();
    }

    void unknown(int line, const QString &why)
    {
        m_value = Value::Other;
        m_reason = QStringLiteral("строка %1: %2").arg(line).arg(why);
    }

    // Also what may end the sourcing shell: nothing after it counts.
    void lose(const QString &what) { lose(m_line, what); }
    void lose(int line, const QString &what)
    {
        unknown(line, QStringLiteral("конструкция оболочки не разобрана (%1), дальше файл не читается").arg(what));
        m_lost = true;
    }

    void read()
    {
        bool listBefore = false;
        while (!m_lost && !atEnd()) {
            QList<Word> words;
            const End end = readCommand(words);
            if (m_lost)
                return;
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
            if (atEnd())
                return End::Stop;
            const QChar c = at();
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                ++m_at;
            } else if (c == QLatin1Char('\n')) {
                ++m_at;
                ++m_line;
                return End::Separator;
            } else if (c == QLatin1Char('#')) {
                while (!atEnd() && at() != QLatin1Char('\n'))
                    ++m_at;
            } else if (c == QLatin1Char(';')) {
                if (at(1) == QLatin1Char(';')) {
                    lose(QStringLiteral("\";;\""));
                    return End::Stop;
                }
                ++m_at;
                return End::Separator;
            } else if (c == QLatin1Char('&') || c == QLatin1Char('|')) {
                m_at += at(1) == c ? 2 : 1;
                return End::List;
            } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
                lose(QStringLiteral("скобки"));
                return End::Stop;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
                if (!skipRedirection())
                    return End::Stop;
            } else {
                Word word;
                if (!readWord(word))
                    return End::Stop;
                // "2>file": the digits name a descriptor.
                static const QRegularExpression digits = vexafunc::wholeText(QStringLiteral("[0-9]+"));
                if ((at() == QLatin1Char('<') || at() == QLatin1Char('>')) && isPlain(word) &&
                    digits.match(word.literal).hasMatch())
                    continue;
                words << word;
            }
        }
    }

    bool skipRedirection()
    {
        if (at() == QLatin1Char('<') && at(1) == QLatin1Char('<')) {
            lose(QStringLiteral("here-document"));
            return false;
        }
        ++m_at;
        if (QStringLiteral("<>&|").contains(at()) && !at().isNull())
            ++m_at;
        while (at() == QLatin1Char(' ') || at() == QLatin1Char('\t'))
            ++m_at;
        if (atEnd() || QStringLiteral("\n;&|<>()").contains(at())) {
            lose(QStringLiteral("перенаправление без файла"));
            return false;
        }
        Word target;
        return readWord(target);
    }

    bool readWord(Word &word)
    {
        word.start = m_at;
        word.line = m_line;
        static const QString ends = QStringLiteral(" \t\n;&|<>()");
        while (!atEnd() && !ends.contains(at())) {
            const QChar c = at();
            if (c == QLatin1Char('\\')) {
                if (at(1) == QLatin1Char('\n')) {
                    ++m_line;
                } else if (!at(1).isNull()) {
                    word.literal += at(1);
                } else {
                    word.literal += c;
                    ++m_at;
                    continue;
                }
                m_at += 2;
            } else if (c == QLatin1Char('\'')) {
                const int close = m_text.indexOf(QLatin1Char('\''), m_at + 1);
                if (close < 0) {
                    lose(QStringLiteral("незакрытая кавычка"));
                    return false;
                }
                const QString quoted = m_text.mid(m_at + 1, close - m_at - 1);
                word.literal += quoted;
                m_line += quoted.count(QLatin1Char('\n'));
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
        return true;
    }

    bool readDoubleQuoted(Word &word)
    {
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
                    ++m_line;
                else
                    word.literal += at(1);
                m_at += 2;
            } else if (c == QLatin1Char('$') || c == QLatin1Char('`')) {
                if (!skipExpansion())
                    return false;
                word.expansion = true;
            } else {
                if (c == QLatin1Char('\n'))
                    ++m_line;
                word.literal += c;
                ++m_at;
            }
        }
    }

    // $name, ${...}, $(...), $((...)), `...`: skipped, only so that reading stays in step.
    bool skipExpansion()
    {
        if (at() == QLatin1Char('`')) {
            for (++m_at; !atEnd() && at() != QLatin1Char('`'); ++m_at) {
                if (at() == QLatin1Char('\\'))
                    ++m_at;
                if (at() == QLatin1Char('\n'))
                    ++m_line;
            }
            return closeExpansion();
        }
        ++m_at; // $
        const QChar open = at();
        // An arithmetic error, ${X?} or ${X=...} may end the shell or set a variable.
        if (open == QLatin1Char('(') && at(1) == QLatin1Char('(')) {
            lose(QStringLiteral("$(( ))"));
            return false;
        }
        if (open == QLatin1Char('{')) {
            const int close = m_text.indexOf(QLatin1Char('}'), m_at);
            const QStringRef inside = m_text.midRef(m_at, close < 0 ? -1 : close - m_at);
            if (inside.contains(QLatin1Char('=')) || inside.contains(QLatin1Char('?'))) {
                lose(QStringLiteral("${...=} или ${...?}"));
                return false;
            }
        }
        if (open == QLatin1Char('(') || open == QLatin1Char('{')) {
            const QChar close = open == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('}');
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
                    m_line += m_text.midRef(m_at, end - m_at).count(QLatin1Char('\n'));
                    m_at = end;
                } else if (c == open) {
                    ++depth;
                } else if (c == close && --depth == 0) {
                    break;
                }
                if (at() == QLatin1Char('\n'))
                    ++m_line;
            }
            return closeExpansion();
        }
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

    bool isPlain(const Word &word) const
    {
        return !word.expansion && m_text.midRef(word.start, word.end - word.start) == word.literal;
    }

    // NAME=value with NAME unquoted: the name's length, or -1.
    int assignedNameLength(const Word &word) const
    {
        static const QRegularExpression assignment(QStringLiteral("\\G[A-Za-z_][A-Za-z0-9_]*="));
        const QRegularExpressionMatch match = assignment.match(m_text, word.start);
        if (!match.hasMatch() || match.capturedEnd() > word.end)
            return -1;
        return match.capturedLength() - 1;
    }

    bool assignsTimeout(const Word &word) const
    {
        return assignedNameLength(word) == kName.size() && m_text.midRef(word.start, kName.size()) == kName;
    }

    void command(const QList<Word> &words, bool inList)
    {
        static const QSet<QString> opening = {QStringLiteral("if"), QStringLiteral("while"), QStringLiteral("until"),
                                              QStringLiteral("{")};
        static const QSet<QString> closing = {QStringLiteral("fi"), QStringLiteral("done"), QStringLiteral("}")};
        static const QSet<QString> inner = {QStringLiteral("then"), QStringLiteral("else"), QStringLiteral("elif"),
                                            QStringLiteral("do"), QStringLiteral("!")};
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
                ++m_depth;
                return;
            } else if (word == QLatin1String("case")) {
                lose(words[k].line, QStringLiteral("\"case\""));
                return;
            } else if (!inner.contains(word)) {
                break;
            }
        }
        const bool certain = m_depth == 0 && !inList;

        int a = k;
        while (a < words.size() && assignedNameLength(words[a]) >= 0)
            ++a;
        if (a == words.size()) {
            for (int j = k; j < a; ++j)
                assign(words[j], certain);
            return;
        }

        const Word &name = words[a];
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
            for (int j = a + 1; j < words.size(); ++j) {
                if (assignedNameLength(words[j]) >= 0) {
                    assign(words[j], certain);
                } else if (!nameOrOption.match(words[j].literal).hasMatch() || words[j].expansion) {
                    // A bad name ends the shell.
                    lose(words[j].line, QStringLiteral("\"%1 %2\"").arg(commandName, words[j].literal));
                    return;
                }
                if (commandName == QLatin1String("readonly") && words[j].literal.startsWith(kName) &&
                    (words[j].literal.size() == kName.size() || words[j].literal.at(kName.size()) == QLatin1Char('=')))
                    m_readonly = true;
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
        if (m_lost || !assignsTimeout(word))
            return;
        Assignment assignment;
        assignment.valueStart = word.start + kName.size() + 1;
        assignment.valueEnd = word.end;
        // A CR before the line feed stays: it belongs to the line end.
        if (assignment.valueEnd > assignment.valueStart && m_text.at(assignment.valueEnd - 1) == QLatin1Char('\r'))
            --assignment.valueEnd;
        m_assignments << assignment;

        const QString value = word.literal.mid(kName.size() + 1);
        const QStringRef raw = m_text.midRef(assignment.valueStart, word.end - assignment.valueStart);
        const bool tilde = raw.startsWith(QLatin1Char('~')) || raw.contains(QLatin1String(":~"));
        if (m_readonly) {
            // The shell ends there.
            lose(word.line, QStringLiteral("GRUB_TIMEOUT после readonly"));
            return;
        }
        if (!certain) {
            if (m_value != Value::Zero || word.expansion || tilde || value != QLatin1String("0"))
                unknown(word.line, QStringLiteral("GRUB_TIMEOUT присваивается в условной конструкции или списке команд"));
            return;
        }
        if (word.expansion || tilde) {
            unknown(word.line, QStringLiteral("значение GRUB_TIMEOUT зависит от подстановки"));
        } else if (value != QLatin1String("0")) {
            QString shown = value;
            shown.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
            unknown(word.line, QStringLiteral("sh читает GRUB_TIMEOUT как \"%1\"").arg(shown));
            if (value.endsWith(QLatin1Char('\r')))
                m_reason += QStringLiteral(" (конец строки CR LF)");
        } else {
            m_value = Value::Zero;
            m_reason.clear();
        }
    }
};

} // namespace

namespace vexafunc {

GrubTimeout grubTimeout(const QByteArray &content)
{
    const GrubFileReader reader(QString::fromUtf8(content));
    return {reader.zero(), reader.zero() ? QString() : reader.reason()};
}

QString withGrubTimeoutZero(const QString &text)
{
    const GrubFileReader reader(text);
    QString result = text;
    const QList<Assignment> &assignments = reader.assignments();
    for (auto it = assignments.crbegin(); it != assignments.crend(); ++it)
        result.replace(it->valueStart, it->valueEnd - it->valueStart, QStringLiteral("0"));
    return result;
}

} // namespace vexafunc
