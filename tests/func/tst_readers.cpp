// The gates against the real readers: our PAM rule check against libpam's own reading, an option
// added to a rule as libpam hands it to the module, the sh -n gate of an edit, and the shell value
// we read back against what dash gets when it sources the file.
#include "funcsupport.h"

#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/readers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as "(missing)" so that it differs from an empty file in comparisons.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestReaders : public QObject {
    Q_OBJECT

private slots:
    void pamRules_data();
    void pamRules();
    void optionAtRuleEnd_data();
    void optionAtRuleEnd();
    void shellGate_data();
    void shellGate();
    void shellAssignment_data();
    void shellAssignment();

private:
    // One folder is shared by all rows; each row rewrites its files, and shellGate removes the
    // sibling first.
    QTemporaryDir m_dir;
};

void TestReaders::pamRules_data()
{
    QTest::addColumn<QString>("text");
    // The fault is matched as a substring of our message, so a row can give only the telling part
    // of it.
    QTest::addColumn<QString>("fault"); // part of our error; empty: well formed

    QTest::newRow("Debian common-password rules")
        << QStringLiteral("# here are the per-package modules (the \"Primary\" block)\n"
                          "password\t[success=1 default=ignore]\tpam_unix.so obscure yescrypt\n"
                          "password\trequisite\t\t\tpam_deny.so\npassword\trequired\t\t\tpam_permit.so\n")
        << QString();
    QTest::newRow("continued rule, comment line between")
        << QStringLiteral("password [success=1 default=ignore] pam_unix.so obscure \\\n# hashes\n\tyescrypt remember=4\n"
                          "password required pam_permit.so\n")
        << QString();
    QTest::newRow("trailing comment, optional type, case") << QStringLiteral("-session Optional pam_systemd.so # x\nAUTH REQUIRED pam_permit.so\n")
                                                           << QString();
    QTest::newRow("@include") << QStringLiteral("@include {folder}/other\n") << QString();
    QTest::newRow("option after the backslash: continuation line a rule of its own")
        << QStringLiteral("password [success=1 default=ignore] pam_unix.so obscure \\ remember=4\n\tyescrypt\n")
        << QStringLiteral("в строке 2 нового текста искажено (неизвестный тип \"yescrypt\")");
    QTest::newRow("no control word") << QStringLiteral("password pam_unix.so sha512\n")
                                     << QStringLiteral("(неизвестное управляющее слово \"pam_unix.so\")");
    QTest::newRow("no module") << QStringLiteral("auth required\n") << QStringLiteral("(нет модуля)");
    QTest::newRow("bracketed list not closed") << QStringLiteral("auth [success=1 default=ignore pam_unix.so\n")
                                               << QStringLiteral("(не закрыт список");
    QTest::newRow("value split onto a line of its own")
        << QStringLiteral("auth required pam_permit.so deny=6\n\nunlock_time=1800\n")
        << QStringLiteral("в строке 3 нового текста искажено (неизвестный тип \"unlock_time=1800\")");
}

// Our check says what libpam says.
void TestReaders::pamRules()
{
    QFETCH(QString, text);
    QFETCH(QString, fault);

    QString error;
    try {
        // Our check may throw; a text it accepts leaves error empty.
        vexafunc::pam::requireWellFormed(QStringLiteral("/etc/pam.d/x"), text);
    } catch (const VexaError &e) {
        error = e.message();
    }
    const functest::PamReading reading =
        functest::readWithLibpam(text, QString(), {{QStringLiteral("other"), QStringLiteral("auth required pam_permit.so\n")}});
    // Both readers must agree: a well formed row passes both, and a faulty row gives our framed
    // message and a rejection by libpam.
    if (fault.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(reading.accepted(), qPrintable(reading.describe()));
    } else {
        QVERIFY2(error.startsWith(QStringLiteral("ОШИБКА! /etc/pam.d/x: правило PAM")) && error.contains(fault) &&
                     error.endsWith(QStringLiteral("; файл не изменен")),
                 qPrintable(error));
        QVERIFY2(!reading.accepted(), qPrintable(reading.describe()));
    }
}

void TestReaders::optionAtRuleEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("arguments"); // of the pam_unix password rule, as libpam hands them over

    const QString deny = QStringLiteral("password\trequisite\t\t\tpam_deny.so\n");
    QTest::newRow("one line") << QStringLiteral("password\t[success=1 default=ignore]\tpam_unix.so obscure yescrypt\n") + deny
                              << QStringLiteral("password\t[success=1 default=ignore]\tpam_unix.so obscure yescrypt remember=4\n") + deny
                              << QStringLiteral("obscure yescrypt remember=4");
    QTest::newRow("continued with a backslash")
        << QStringLiteral("password [success=1 default=ignore] pam_unix.so obscure \\\n\t\tyescrypt\n") + deny
        << QStringLiteral("password [success=1 default=ignore] pam_unix.so obscure \\\n\t\tyescrypt remember=4\n") + deny
        << QStringLiteral("obscure yescrypt remember=4");
    QTest::newRow("trailing comment") << QStringLiteral("password required pam_unix.so sha512   # hashes\n")
                                      << QStringLiteral("password required pam_unix.so sha512 remember=4   # hashes\n")
                                      << QStringLiteral("sha512 remember=4");
    // The comment line inside the continued rule is dropped by libpam, so "# sha512" is missing
    // from the arguments and the option goes after "nullok", where the text has no final line
    // break.
    QTest::newRow("comment line inside, no final line break")
        << QStringLiteral("password required pam_unix.so \\\n# sha512\n  md5 \\\n  nullok")
        << QStringLiteral("password required pam_unix.so \\\n# sha512\n  md5 \\\n  nullok remember=4")
        << QStringLiteral("md5 nullok remember=4");
    // The commented rule also lists pam_unix.so among its words and gets the option, but libpam
    // skips it, so only the second rule's arguments are checked.
    QTest::newRow("commented rule: at the line end, libpam does not see it")
        << QStringLiteral("#password required pam_unix.so\npassword required pam_unix.so\n")
        << QStringLiteral("#password required pam_unix.so remember=4\npassword required pam_unix.so remember=4\n")
        << QStringLiteral("remember=4");
}

void TestReaders::optionAtRuleEnd()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, arguments);

    QString result;
    // Each unit is taken by value, changed, and its text appended in order, so the result rebuilds
    // the whole input, comments and line breaks included.
    for (vexafunc::pam::Unit unit : vexafunc::pam::units(text)) {
        if (unit.words().contains(QStringLiteral("pam_unix.so")))
            unit.append(QStringLiteral(" remember=4"));
        result += unit.text();
    }
    QCOMPARE(result, expected);
    const functest::PamReading reading = functest::readWithLibpam(result, QStringLiteral("pam_unix.so"));
    QVERIFY2(reading.accepted(), qPrintable(reading.describe()));
    // The comparison is with a one-element list, so libpam must report exactly one pam_unix
    // password entry with these arguments.
    QCOMPARE(reading.passwordArguments, QStringList{arguments});
}

void TestReaders::shellGate_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("replace"); // the line the transform puts in place of every GRUB_TIMEOUT line
    QTest::addColumn<QString>("error");   // empty: written

    const QByteArray conditional = "GRUB_TIMEOUT=5\nif [ \"$GRUB_TIMEOUT\" -gt 3 ]; then\n  GRUB_TIMEOUT_STYLE=menu\nfi\n";
    QTest::newRow("conditional broken") << conditional << QStringLiteral("GRUB_TIMEOUT=0")
                                        << QStringLiteral("/bin/sh: 4: Syntax error: \"fi\" unexpected");
    // Only the first line is replaced, by "if true; then\n"; no "fi" follows, so the text cannot
    // parse, and only "Syntax error" is matched.
    QTest::newRow("CR LF file broken by the edit")
        << QByteArray("GRUB_TIMEOUT=5\r\nGRUB_DEFAULT=0\r\n") << QStringLiteral("if true; then") << QStringLiteral("Syntax error");
    QTest::newRow("still parses") << QByteArray("GRUB_TIMEOUT=5\nGRUB_DEFAULT=0\n") << QStringLiteral("GRUB_TIMEOUT=0")
                                  << QString();
}

// The gate of an edit: a text the shell cannot parse leaves the file and the kept sibling alone.
void TestReaders::shellGate()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, replace);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(QStringLiteral("grub"));
    const QString sibling = m_dir.filePath(QStringLiteral("newgrub"));
    // A sibling left by an earlier row is removed, so the final exists check concerns this row
    // alone.
    QFile::remove(sibling);
    QVERIFY(writeAll(path, original));
    // The original must parse, so any syntax error comes from the edit.
    QCOMPARE(functest::shellSyntaxError(path), QString());

    vexafunc::EditOptions options;
    options.sibling = sibling;
    options.keepSibling = true;
    options.check = vexafunc::shellSyntaxCheck(path);
    QString message;
    try {
        vexafunc::editTextFile(path, [&](const QString &text) {
            QString result;
            for (const QString &line : vexafunc::linesKeepingEnds(text))
                result += line.contains(QStringLiteral("GRUB_TIMEOUT")) ? replace + QLatin1Char('\n') : line;
            return result;
        }, options);
    } catch (const VexaError &e) {
        message = e.message();
    }

    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(functest::shellSyntaxError(path), QString());
        // On success the file both parses and, when sourced by dash, sets GRUB_TIMEOUT to 0.
        QCOMPARE(functest::sourcedValue(path, QStringLiteral("GRUB_TIMEOUT")), QStringLiteral("0"));
        return;
    }
    QVERIFY2(message.startsWith(QStringLiteral("ОШИБКА! ") + path +
                                QStringLiteral(": новый текст не проходит проверку оболочки (sh -n): ")) &&
                 message.contains(error) && message.endsWith(QStringLiteral("; файл не изменен")),
             qPrintable(message));
    // On a rejected text the file keeps its exact bytes and the kept sibling is never created.
    QCOMPARE(readAll(path), original);
    QVERIFY(!QFile::exists(sibling));
}

void TestReaders::shellAssignment_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("plain") << QByteArray("A=1\n");
    QTest::newRow("double quotes") << QByteArray("A=\"1\"\n");
    QTest::newRow("export, single quotes, comment") << QByteArray("export A='0' # off\n");
    // The last assignment wins, the indented line counts and the commented one does not, so A is
    // "0".
    QTest::newRow("the last line counts") << QByteArray("A=1\nB=2\n  A=\"0\"\n#A=5\n");
    QTest::newRow("two commands on the line") << QByteArray("A=1; B=2\n");
    QTest::newRow("quoted parts joined") << QByteArray("A=\"1\"'0'\n");
    // An empty assignment yields an empty value, which differs from a missing one.
    QTest::newRow("empty") << QByteArray("A=\nB=1\n");
    QTest::newRow("two digits") << QByteArray("A=00\n");
}

// The value we read back is the one dash gets when it sources the file.
void TestReaders::shellAssignment()
{
    QFETCH(QByteArray, text);
    const QString path = m_dir.filePath(QStringLiteral("settings.conf"));
    QVERIFY(writeAll(path, text));
    // Our reader reports a missing assignment as "(unset)" before it is compared with what dash
    // sources.
    QCOMPARE(vexafunc::shellAssignment(QString::fromUtf8(text), QStringLiteral("A")).value_or(QStringLiteral("(unset)")),
             functest::sourcedValue(path, QStringLiteral("A")));
    // Text without an assignment to A gives an empty optional, not an empty string.
    QCOMPARE(vexafunc::shellAssignment(QStringLiteral("B=1\n"), QStringLiteral("A")), std::optional<QString>());
}

QTEST_GUILESS_MAIN(TestReaders)
#include "tst_readers.moc"
