#pragma once
// What the programs that read our files see in them: the shell for the settings files it sources
// (/etc/default/grub, /etc/default/cups, digsig_initramfs.conf), libpam for the PAM stacks. The
// checks are EditOptions::check gates: a text its reader would refuse is never written.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexafunc {

// Gate for a file a POSIX shell sources: the new text must pass "/bin/sh -n" (fed on standard
// input). Otherwise VexaError "ОШИБКА! <path>: новый текст не проходит проверку оболочки (sh -n):
// <the shell's message>; файл не изменен".
std::function<void(const QString &)> shellSyntaxCheck(const QString &path);

// The value the shell gets from the last line of `text` that assigns `name` plainly
// ("NAME=1", "export NAME="1" # comment"), quotes removed; nothing when no line assigns it.
std::optional<QString> shellAssignment(const QString &text, const QString &name);

namespace pam {

// A unit of a PAM configuration file as libpam reads it: a rule (a line, joined with the lines
// after it while it ends in a backslash; comment lines between are skipped) or a line outside any
// rule (blank or comment).
class Unit {
public:
    bool isRule() const { return m_rule; }
    // 1-based number of the unit's first line.
    int firstLine() const { return m_firstLine; }

    // The unit's words: of a rule what libpam reads (before a '#', trailing blanks cut), its lines
    // joined with "\n"; of a blank or comment line the whole line.
    QString words() const;
    // Every match in the words replaced (literal replacement).
    void replace(const QRegularExpression &pattern, const QString &replacement);
    void replace(const QString &before, const QString &after);
    // `text` added at the end of the words: for a rule after its last argument (before a trailing
    // comment, on the last line of a continued rule), for another line at the line's end. With
    // `lineEnd` the last line ends with a line break even when it had none.
    void append(const QString &text, bool lineEnd = false);

    QString text() const;

private:
    friend QList<Unit> units(const QString &text);
    friend void requireWellFormed(const QString &path, const QString &text);

    struct Line {
        QString words; // see words(); empty for a comment line inside a rule
        QString tail;  // the rest: blanks and comment, or the whole comment line inside a rule
        QString end;   // "\n" or empty
    };
    QList<Line> m_lines;
    bool m_rule = false;
    int m_firstLine = 0;
    bool m_unfinished = false; // a continued rule that the file ends in
};

// The file's units in order; joining their text() gives the text back.
QList<Unit> units(const QString &text);

// Every rule has a type (auth, account, password or session, optionally after "-"; or
// "@include" with a file), a control (a word or a closed bracketed list) and a module; otherwise
// VexaError "ОШИБКА! <path>: правило PAM в строке N нового текста искажено (<why>): "<rule>"; файл не изменен".
void requireWellFormed(const QString &path, const QString &text);

// The gate of requireWellFormed for an edit of `path`.
std::function<void(const QString &)> wellFormedCheck(const QString &path);

} // namespace pam
} // namespace vexafunc
