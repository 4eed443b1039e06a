// The user-side actions in the action library (names, step titles, step wiring), the random
// password generator and the rule for level names. Changes nothing on the system.
#include "../func/funcsupport.h"

#include "vexafunc/steps/utility/levelnames.h"
#include "vexafunc/library.h"
#include "vexafunc/steps/passwords/passwords.h"
#include "vexafunc/steps/users/users.h"

#include <QRegularExpression>
#include <QtTest>

#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

class TestLibrary : public QObject {
    Q_OBJECT

private slots:
    // The reader is created once for the whole run. Each test calls mark() before the action whose
    // logged lines it then checks through lines().
    void initTestCase() { m_log = std::make_unique<functest::LogReader>(); }

    void registered_data();
    void registered();
    void stepsPassTheirLine();
    void passwords_data();
    void passwords();
    void passwordsWithoutCharacters();
    void passwordsDifferInAForkedProcess();
    void levelNames_data();
    void levelNames();

private:
    // Used by stepsPassTheirLine and passwordsWithoutCharacters, which both look for an "ERROR "
    // line written by the code under test.
    std::unique_ptr<functest::LogReader> m_log;
};

void TestLibrary::registered_data()
{
    // Each row pairs a "Group::name" string as passed to findAction with the step title expected
    // for that action.
    QTest::addColumn<QString>("qualifiedName");
    QTest::addColumn<QString>("title"); // empty: no step title and no step function

    QTest::newRow("system_users_init") << "ProcessingFunctions::system_users_init" << "";
    QTest::newRow("users_creation") << "ProcessingFunctions::users_creation" << "Создание пользователей";
    QTest::newRow("directories_creation") << "ProcessingFunctions::directories_creation" << "Создание папок";
    QTest::newRow("test_raise_exept") << "UtilityFunctions::test_raise_exept" << "";
    QTest::newRow("Levelname_changing") << "UtilityFunctions::Levelname_changing"
                                        << "Смена наименований мандатных уровней";
    QTest::newRow("Marker_disabling") << "UtilityFunctions::Marker_disabling" << "Отключение маркировки печати";
    QTest::newRow("OS_config_getting") << "UtilityFunctions::OS_config_getting" << "Копирование 'отчетов'";
    QTest::newRow("Passwords") << "UtilityFunctions::Passwords" << "";
    QTest::newRow("password_policy_changing") << "UtilityFunctions::password_policy_changing" << "Парольные политики";
    QTest::newRow("Storages_prohibition") << "UtilityFunctions::Storages_prohibition"
                                          << "Запрет монтирования неучт. носителей";
    QTest::newRow("Users_unlocking") << "UtilityFunctions::Users_unlocking" << "";
    QTest::newRow("Xbite_prohibition") << "UtilityFunctions::Xbite_prohibition" << "Запрет установки исполняемого бита";
}

void TestLibrary::registered()
{
    QFETCH(QString, qualifiedName);
    QFETCH(QString, title);

    // Looking the same name up twice must return the same pointer, and the action must appear
    // exactly once in actions(), so a second registration under one name fails here.
    const vexafunc::Action *action = vexafunc::findAction(qualifiedName);
    QVERIFY(action);
    QCOMPARE(vexafunc::findAction(qualifiedName), action);
    QCOMPARE(vexafunc::actions().count(action), 1);
    // The action's own name is the part after the last "::", e.g. "UtilityFunctions::Passwords"
    // gives "Passwords".
    QCOMPARE(action->name(), qualifiedName.section(QStringLiteral("::"), -1));
    QVERIFY(!action->description().isEmpty());
    // An empty title column means stepTitle() must return an empty optional, not an optional
    // holding an empty string.
    QCOMPARE(action->stepTitle(), title.isEmpty() ? std::optional<QString>() : std::optional<QString>(title));
}

void TestLibrary::stepsPassTheirLine()
{
    // Without a start window the two table steps fail at once: through the step function the line
    // gets "fine" and then "failure".
    for (const char *name : {"ProcessingFunctions::users_creation", "ProcessingFunctions::directories_creation"}) {
        // Records every status the step sets, in order, so the "fine" then "failure" sequence can
        // be compared whole.
        functest::RecordingStatusLine line;
        m_log->mark();
        // runStep gets a null window and the recording line. Console output during the call is
        // captured so the exact printed lines can be compared.
        const QStringList console = functest::captureConsole(
            [&] { vexafunc::findAction(QString::fromUtf8(name))->runStep({nullptr, &line}); });
        QCOMPARE(line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
        // The expected message names the module by its short name, e.g. "users_creation" for the
        // first entry of the loop.
        const QString message = QStringLiteral("Module %1 ошибка: ОШИБКА! Не передано окно с таблицей пользователей")
                                    .arg(QString::fromUtf8(name).section(QStringLiteral("::"), -1));
        QCOMPARE(console, QStringList{message});
        // The same message must also reach the log, prefixed with "ERROR ".
        QVERIFY(m_log->lines().contains(QStringLiteral("ERROR ") + message));
    }
}

void TestLibrary::passwords_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("chars");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("allowed");

    // The default set serves both as the input chars and as the allowed set for the rows that use
    // or fall back to it.
    const QString defaults = UtilityFunctions::defaultPasswordChars();
    QTest::newRow("defaults") << 8 << defaults << 8 << defaults;
    QTest::newRow("longer, digits only") << 30 << QStringLiteral("0123456789") << 30 << QStringLiteral("0123456789");
    // Both fallback rows expect 8 characters from the defaults: size 0, and a set without a digit
    // ("ab" asked for 12). So every row can require at least one digit.
    QTest::newRow("size 0 draws the defaults") << 0 << defaults << 8 << defaults;
    QTest::newRow("no digit in the set: the defaults") << 12 << QStringLiteral("ab") << 8 << defaults;
    // The one-character set "7" holds a digit and is kept, so the only possible result is "77777".
    QTest::newRow("own set with a digit") << 5 << QStringLiteral("7") << 5 << QStringLiteral("7");
}

void TestLibrary::passwords()
{
    QFETCH(int, size);
    QFETCH(QString, chars);
    QFETCH(int, length);
    QFETCH(QString, allowed);

    // The default set must have 88 characters, start with the letters and digits and end with
    // digits followed by the upper-case letters. This is checked again in every row.
    QCOMPARE(UtilityFunctions::defaultPasswordChars().size(), 88);
    QVERIFY(UtilityFunctions::defaultPasswordChars().startsWith(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
    QVERIFY(UtilityFunctions::defaultPasswordChars().endsWith(QStringLiteral("9ABCDEFGHIJKLMNOPQRSTUVWXYZ")));
    // Fifty draws per row make a missing digit or a character from outside the set likely to show
    // up.
    for (int i = 0; i < 50; ++i) {
        const std::optional<QString> password = UtilityFunctions::Passwords(size, chars);
        QVERIFY(password);
        QCOMPARE(password->size(), length);
        QVERIFY(password->contains(QRegularExpression(QStringLiteral("\\d"))));
        for (const QChar c : *password)
            QVERIFY(allowed.contains(c));
    }
}

void TestLibrary::passwordsWithoutCharacters()
{
    m_log->mark();
    // An empty character set yields no password at all, and an error line for the Passwords module
    // must be logged.
    QCOMPARE(UtilityFunctions::Passwords(3, QString()), std::optional<QString>());
    QVERIFY(!m_log->lines().filter(QStringLiteral("ERROR Module Passwords ошибка: ")).isEmpty());
}

void TestLibrary::passwordsDifferInAForkedProcess()
{
    // A generator that keeps its state in the process draws the same password in both processes
    // after a fork; the system's source does not.
    QVERIFY(UtilityFunctions::Passwords());
    int pipe[2];
    QVERIFY(::pipe(pipe) == 0);
    // Flushing stdout before fork keeps buffered output from being written twice, once by each
    // process.
    std::fflush(stdout);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child draws one password, writes it to the pipe and leaves with _exit, skipping Qt
    // Test's teardown. Exit code 1 reports a short write.
    if (child == 0) {
        const QByteArray drawn = UtilityFunctions::Passwords().value_or(QString()).toUtf8();
        const bool sent = ::write(pipe[1], drawn.constData(), std::size_t(drawn.size())) == drawn.size();
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe[1]);
    // The parent has already closed its write end, so the read loop below reaches end of file once
    // the child's copy closes at its exit.
    const QString mine = UtilityFunctions::Passwords().value_or(QString());
    QByteArray theirs;
    char buffer[64];
    // Reads 64-byte chunks until read returns 0 (end of file) or -1.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        theirs.append(buffer, int(got));
    ::close(pipe[0]);
    int status = -1;
    // waitpid reaps the child. A status of 0 means it exited normally with code 0, that is, the
    // whole password was written.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(status, 0);
    QCOMPARE(mine.size(), 8);
    QCOMPARE(theirs.size(), 8);
    // The failure message prints the parent's password. Equal 8-character results would mean both
    // processes drew from copied state.
    QVERIFY2(mine != QString::fromUtf8(theirs), qPrintable(mine));
}

void TestLibrary::levelNames_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");   // empty: accepted

    // 127 copies of U+0436 at two UTF-8 bytes each make 254 bytes. Appending "1" gives 255 bytes,
    // which is accepted, and appending "12" gives 256, which is refused.
    const QString zh(127, QChar(0x0436));   // two bytes each in UTF-8
    QTest::newRow("default") << 2 << "секретно" << "";
    // Blanks, quotes and shell characters are expected to be accepted as they stand.
    QTest::newRow("blanks, quotes, shell characters") << 0 << "уровень 'a' \"b\" $(reboot) `id`;|&" << "";
    // Only the exact names "." and ".." are refused. Leading or inner dots pass.
    QTest::newRow("dots inside and in front") << 1 << "...a.b" << "";
    QTest::newRow("a dash inside") << 1 << "a-r" << "";
    QTest::newRow("255 bytes") << 3 << zh + "1" << "";
    // Every problem text embeds the level number followed by a line break before the reason.
    QTest::newRow("empty") << 0 << "" << "Наименование мандатного уровня 0\n не должно быть пустым";
    QTest::newRow("dot") << 1 << "." << "Наименование мандатного уровня 1\n не может быть \".\" или \"..\"";
    QTest::newRow("two dots") << 2 << ".." << "Наименование мандатного уровня 2\n не может быть \".\" или \"..\"";
    QTest::newRow("slash") << 3 << "a/b" << "Наименование мандатного уровня 3\n не должно содержать \"/\"";
    // "../etc" is refused for its slash, not for its dots.
    QTest::newRow("up and out") << 0 << "../etc" << "Наименование мандатного уровня 0\n не должно содержать \"/\"";
    QTest::newRow("tab") << 1 << "a\tb" << "Наименование мандатного уровня 1\n не должно содержать управляющих символов";
    QTest::newRow("line feed at the end") << 1 << "a\n"
                                          << "Наименование мандатного уровня 1\n не должно содержать управляющих символов";
    // DEL (0x7f) counts as a control character, just like tab and line feed.
    QTest::newRow("delete") << 1 << QString("a") + QChar(0x7f)
                            << "Наименование мандатного уровня 1\n не должно содержать управляющих символов";
    // A leading dash is refused, while an inner one ("a-r") is accepted.
    QTest::newRow("option") << 2 << "-r" << "Наименование мандатного уровня 2\n не должно начинаться с \"-\"";
    QTest::newRow("256 bytes") << 3 << zh + "12" << "Наименование мандатного уровня 3\n не должно быть длиннее 255 байт";
}

void TestLibrary::levelNames()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    QFETCH(QString, problem);
    // An accepted name gives an empty optional. value_or turns it into an empty string to match
    // the empty problem column.
    QCOMPARE(vexafunc::levelNameProblem(level, name).value_or(QString()), problem);
}

QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
