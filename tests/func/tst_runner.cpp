// The command runners: bash's verdict from the two streams, the argument-list runner's exit
// status, decoding, big outputs, and the shell-quoting helper.
#include "funcsupport.h"

#include "vexafunc/errors.h"
#include "vexafunc/runner.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

// Lets QFETCH carry std::optional<QString>, where an empty optional means bash returned nothing.
Q_DECLARE_METATYPE(std::optional<QString>)

using functest::LogReader;

class TestRunner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_log = std::make_unique<LogReader>(); }
    // Runs before every data row, so lines() holds only that row's log lines.
    void init() { m_log->mark(); }

    void verdict_data();
    void verdict();
    void bigOutputOnBothStreams();
    void bigErrorOutputIsTheFailureText();
    void outputThatIsNotUtf8FailsWhateverPassexeption();
    void callsFromSeveralThreads();
    void returnsWhenTheCommandEndsThoughItsChildKeepsThePipes();

    void shellQuote_data();
    void shellQuote();
    void quotedValueReachesTheCommandUnchanged_data();
    void quotedValueReachesTheCommandUnchanged();

    void runExitStatus_data();
    void runExitStatus();
    void runPassesInputWithoutLoggingIt();
    void runMasksTheSecretInWhatTheCommandRepeats_data();
    void runMasksTheSecretInWhatTheCommandRepeats();
    void runInputToACommandThatNeverReadsIt();
    void runLogsTheArgumentsQuoted();
    void runWithoutCapturedErrors();
    void runMissingProgram();
    void nulInACommandStartsNothing();

private:
    std::unique_ptr<LogReader> m_log;
};

// The rows show that bash judges by the two streams, not by the exit status. Non-empty output is
// returned and logged at DEBUG. An error stream alone raises, or with passexeption is logged at
// ERROR. Silence gives nothing at all.
void TestRunner::verdict_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("passexeption");
    QTest::addColumn<std::optional<QString>>("result");
    QTest::addColumn<QString>("raised"); // empty: nothing raised
    QTest::addColumn<QStringList>("log");

    const auto none = std::optional<QString>();
    const auto text = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    // Builds the expected message: the command in quotes, then the whole error-stream text.
    const auto failure = [](const QString &command, const QString &errors) {
        return QStringLiteral("ОШИБКА! bash: команда \"") + command +
               QStringLiteral("\" вернула ошибку: ") + errors;
    };

    QTest::newRow("output") << "echo 1" << false << text("1\n") << QString()
                            << QStringList{QStringLiteral("DEBUG bash: \"echo 1\" executed with current output: 1\n")};
    QTest::newRow("output, passexeption") << "echo 1" << true << text("1\n") << QString()
                            << QStringList{QStringLiteral("DEBUG bash: \"echo 1\" executed with current output: 1\n")};
    // A non-zero exit with no output gives no result, no error and no log line.
    QTest::newRow("silent non-zero exit") << "exit 3" << false << none << QString() << QStringList();
    QTest::newRow("nothing at all, passexeption") << "true" << true << none << QString() << QStringList();
    // Standard output wins over both the warning and exit 1: the text is returned, and nothing is
    // raised or logged for the warning.
    QTest::newRow("output and warnings") << "echo out; echo warn >&2; exit 1" << false << text("out\n")
                            << QString()
                            << QStringList{QStringLiteral("DEBUG bash: \"echo out; echo warn >&2; exit 1\" executed with current output: out\n")};
    QTest::newRow("error stream only") << "echo err >&2" << false << none
                            << failure(QStringLiteral("echo err >&2"), QStringLiteral("err\n")) << QStringList();
    // With passexeption an error-only run is logged rather than raised, and exit 0 does not make
    // it a success.
    QTest::newRow("error stream only, exit 0, passexeption") << "echo err >&2; exit 0" << true << none << QString()
                            << QStringList{QStringLiteral("ERROR ") + failure(QStringLiteral("echo err >&2; exit 0"), QStringLiteral("err\n"))};
    QTest::newRow("redirected output succeeds") << "echo done >> /dev/null" << false << none << QString() << QStringList();
    QTest::newRow("redirected output, error") << "echo done >> /dev/null; echo bad >&2" << false << none
                            << failure(QStringLiteral("echo done >> /dev/null; echo bad >&2"), QStringLiteral("bad\n"))
                            << QStringList();
    // Both \r\n and a lone \r become \n in the result.
    QTest::newRow("line ends") << "printf 'a\\r\\nb\\rc'" << false << text("a\nb\nc") << QString()
                            << QStringList{QStringLiteral("DEBUG bash: \"printf 'a\\r\\nb\\rc'\" executed with current output: a\\nb\\nc")};
    QTest::newRow("utf-8") << "printf 'Иванов'" << false << text("Иванов") << QString()
                            << QStringList{QStringLiteral("DEBUG bash: \"printf 'Иванов'\" executed with current output: Иванов")};
    // cat must end at once with no output, so its standard input has to reach it empty.
    QTest::newRow("standard input is empty") << "cat" << false << none << QString() << QStringList();
}

void TestRunner::verdict()
{
    QFETCH(QString, command);
    QFETCH(bool, passexeption);
    QFETCH(std::optional<QString>, result);
    QFETCH(QString, raised);
    QFETCH(QStringList, log);

    // got stays empty when bash throws, and message stays empty when it does not, so the same
    // three comparisons cover every row.
    std::optional<QString> got;
    QString message;
    try {
        got = bash(command, passexeption);
    } catch (const VexaError &error) {
        message = error.message();
    }
    QCOMPARE(message, raised);
    QCOMPARE(got, result);
    QCOMPARE(m_log->lines(), log);
}

void TestRunner::bigOutputOnBothStreams()
{
    // The error stream fills first: a runner that read only standard output would stall.
    const std::optional<QString> out =
        bash(QStringLiteral("head -c 6000000 /dev/zero | tr '\\0' e >&2; head -c 6000000 /dev/zero | tr '\\0' o"));
    QVERIFY(out);
    // Only the 6000000 'o' bytes come back. The error stream's 'e's are not mixed in, and the
    // output is still returned because standard output is non-empty.
    QCOMPARE(out->size(), 6000000);
    QCOMPARE(out->count(QLatin1Char('o')), 6000000);
}

void TestRunner::bigErrorOutputIsTheFailureText()
{
    try {
        bash(QStringLiteral("head -c 3000000 /dev/zero | tr '\\0' e >&2"));
        QFAIL("no error raised");
    } catch (const VexaError &error) {
        // The whole 3000000-byte error text ends the message, without truncation.
        QVERIFY(error.message().endsWith(QString(3000000, QLatin1Char('e'))));
    }
}

void TestRunner::outputThatIsNotUtf8FailsWhateverPassexeption()
{
    for (bool passexeption : {false, true}) {
        // Invalid UTF-8 on either stream raises even with passexeption, unlike row 368, where
        // passexeption turns a failure into a log line.
        QVERIFY_EXCEPTION_THROWN(bash(QStringLiteral("printf '\\377\\376x'"), passexeption), VexaError);
        QVERIFY_EXCEPTION_THROWN(bash(QStringLiteral("printf '\\377' >&2"), passexeption), VexaError);
    }
    // NUL bytes are valid UTF-8 and come back.
    QCOMPARE(bash(QStringLiteral("printf 'a\\000b'")), std::optional<QString>(QString::fromUtf8("a\0b", 3)));
}

void TestRunner::callsFromSeveralThreads()
{
    // Six threads make five calls each. Every thread writes only its own slot, so no lock is
    // needed.
    QVector<QString> results(6);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < results.size(); ++i) {
        threads.emplace_back(QThread::create([&results, i] {
            try {
                for (int round = 0; round < 5; ++round)
                    results[i] = bash(QStringLiteral("echo %1").arg(i)).value_or(QString());
            } catch (const std::exception &error) {
                // Catching here keeps an exception from leaving the thread function, which would
                // end the process. The text then shows up in the comparison below.
                results[i] = QString::fromUtf8(error.what());
            }
        }));
        threads.back()->start();
    }
    // No check before every thread has ended: a failed one would leave them writing into
    // `results` after this function returned.
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();
    for (int i = 0; i < results.size(); ++i)
        QCOMPARE(results[i], QStringLiteral("%1\n").arg(i));
}

void TestRunner::returnsWhenTheCommandEndsThoughItsChildKeepsThePipes()
{
    // A service start that leaves a daemon holding the output pipes must not block the step.
    QElapsedTimer timer;
    timer.start();
    // The background sleep inherits the output pipes and keeps them open after the shell exits.
    const std::optional<QString> out = bash(QStringLiteral("sleep 90 & echo started"));
    QCOMPARE(out, std::optional<QString>(QStringLiteral("started\n")));
    // The 60000 ms limit is below sleep's 90 s, so a runner that waits for the pipes to close
    // fails this check.
    QVERIFY2(timer.elapsed() < 60000, "waited for the background child");
}

void TestRunner::shellQuote_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "abc" << "'abc'";
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("apostrophe") << "it's" << "'it'\\''s'";
    // Trace: an opening quote, then '\'' for each of the two apostrophes, then a closing quote,
    // gives ''\'''\'''.
    QTest::newRow("only apostrophes") << "''" << "''\\'''\\'''";
}

void TestRunner::shellQuote()
{
    QFETCH(QString, value);
    QFETCH(QString, quoted);
    QCOMPARE(vexafunc::shellQuote(value), quoted);
}

void TestRunner::quotedValueReachesTheCommandUnchanged_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("command substitution") << "$(touch %1/pwned)";
    QTest::newRow("backquotes") << "`touch %1/pwned`";
    QTest::newRow("statement end") << "x'; touch %1/pwned; echo '";
    QTest::newRow("blanks and glob") << "  a  * ?";
    QTest::newRow("line break") << "a\nb";
    QTest::newRow("option-like") << "--help";
    QTest::newRow("cyrillic") << "Секретно ДСП";
    QTest::newRow("backslashes") << "a\\b\\'c";
}

void TestRunner::quotedValueReachesTheCommandUnchanged()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    // Only rows that contain %1 get the temporary folder's path, so a run that executed the value
    // would create pwned there.
    const QString filled = value.contains(QLatin1String("%1")) ? value.arg(dir.path()) : value;
    const std::optional<QString> out =
        bash(QStringLiteral("printf '%s' ") + vexafunc::shellQuote(filled));
    QCOMPARE(out.value_or(QString()), filled);
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/pwned")));
}

void TestRunner::runExitStatus_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("check");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("raised");

    QTest::newRow("success") << "echo ok" << true << 0 << "ok\n" << QString();
    QTest::newRow("failure counts") << "echo half; echo bad >&2; exit 4" << true << 4 << QString()
        << QStringLiteral("ОШИБКА! команда \"/bin/sh -c 'echo half; echo bad >&2; exit 4'\" завершилась с кодом 4: bad\n");
    QTest::newRow("failure unchecked") << "echo half; exit 4" << false << 4 << "half\n" << QString();
    // The shell kills itself, so the status is the negated signal number, -9. The message reports
    // signal 9 followed by an empty error text.
    QTest::newRow("killed") << "kill -9 $$" << true << -9 << QString()
        << QStringLiteral("ОШИБКА! команда \"/bin/sh -c 'kill -9 $$'\" завершилась по сигналу 9: ");
    QTest::newRow("terminated, unchecked") << "kill -TERM $$" << false << -15 << QString() << QString();
    // Unlike bash(), run judges by exit status only, so error output with status 0 is no failure.
    QTest::newRow("error output with status 0") << "echo warn >&2" << true << 0 << QString() << QString();
}

void TestRunner::runExitStatus()
{
    QFETCH(QString, script);
    QFETCH(bool, check);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, raised);

    vexafunc::RunOptions options;
    options.checkExitStatus = check;
    try {
        const vexafunc::RunResult result = vexafunc::runShell(script, options);
        // Rows that expect an error must throw; reaching this line with raised set fails the row.
        QVERIFY2(raised.isEmpty(), "no error raised");
        QCOMPARE(result.exitStatus, status);
        QCOMPARE(result.output, output);
    } catch (const VexaError &error) {
        QCOMPARE(error.message(), raised);
    }
}

void TestRunner::runPassesInputWithoutLoggingIt()
{
    vexafunc::RunOptions options;
    // "S3cr3t-pass" has 11 characters and read drops the newline, so "match" is printed only if
    // the whole line reached the shell.
    options.input = QByteArrayLiteral("S3cr3t-pass\n");
    const vexafunc::RunResult result = vexafunc::run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("read x; [ \"${#x}\" = 11 ] && echo match")}, options);
    QCOMPARE(result.output, QStringLiteral("match\n"));
    QVERIFY(!m_log->lines().join(QLatin1Char('\n')).contains(QLatin1String("S3cr3t")));
}

void TestRunner::runMasksTheSecretInWhatTheCommandRepeats_data()
{
    QTest::addColumn<QString>("script"); // gets "secuser1:<password>" on its standard input
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("raised");

    QTest::newRow("repeated on standard output") << "cat" << false << "secuser1:********\n" << QString()
                                                 << QString();
    QTest::newRow("repeated on the error stream") << "cat >&2" << false << QString() << "secuser1:********\n"
                                                  << QString();
    QTest::newRow("password alone, twice, then a failure")
        << "IFS=: read n p; echo \"$p$p\" >&2; exit 1" << true << QString() << QString()
        << QStringLiteral("ОШИБКА! команда \"/bin/sh -c 'IFS=: read n p; echo \"$p$p\" >&2; exit 1'\" "
                          "завершилась с кодом 1: ****************\n");
}

void TestRunner::runMasksTheSecretInWhatTheCommandRepeats()
{
    QFETCH(QString, script);
    QFETCH(bool, check);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QString, raised);

    const QString password = QStringLiteral("Pa55-w0rd");
    vexafunc::RunOptions options;
    // The command receives "secuser1:Pa55-w0rd" and a newline on its standard input.
    options.input = "secuser1:" + password.toUtf8() + '\n';
    options.secret = password;
    options.checkExitStatus = check;
    QString message;
    try {
        const vexafunc::RunResult result = vexafunc::runShell(script, options);
        // Every occurrence of the 9-character password becomes eight asterisks:
        // "secuser1:********" in the first two rows, and 16 asterisks for $p$p in the error
        // message of the third row.
        QCOMPARE(result.output, output);
        QCOMPARE(result.errors, errors);
    } catch (const VexaError &error) {
        message = error.message();
    }
    QCOMPARE(message, raised);
    // The log is opened with debug lines: the output line is there, masked.
    QVERIFY(!m_log->lines().join(QLatin1Char('\n')).contains(password));
    if (!output.isEmpty())
        QVERIFY(m_log->lines().join(QLatin1Char('\n')).contains(output));
}

void TestRunner::runInputToACommandThatNeverReadsIt()
{
    vexafunc::RunOptions options;
    // /bin/true exits without reading anything. run must neither hang nor fail while feeding the
    // rest, and must report exit status 0.
    options.input = QByteArray(8 * 1024 * 1024, 'x'); // more than any pipe holds
    const vexafunc::RunResult result = vexafunc::run(QStringLiteral("/bin/true"), {}, options);
    QCOMPARE(result.exitStatus, 0);
}

void TestRunner::runLogsTheArgumentsQuoted()
{
    vexafunc::run(QStringLiteral("printf"), {QStringLiteral("%s|"), QStringLiteral("a b"), QStringLiteral("it's")});
    // Each argument is logged through shellQuote and the program name is not. The output shows the
    // arguments arriving unchanged: "a b|it's|".
    QCOMPARE(m_log->lines(),
             QStringList{QStringLiteral("DEBUG run: \"printf '%s|' 'a b' 'it'\\''s'\" executed with current output: a b|it's|")});
}

void TestRunner::runWithoutCapturedErrors()
{
    vexafunc::RunOptions options;
    // Error output is not captured, so result.errors stays empty. Exit 2 raises nothing because
    // checking is off.
    options.captureErrors = false;
    options.checkExitStatus = false;
    const vexafunc::RunResult result =
        vexafunc::runShell(QStringLiteral("echo out; echo to-the-console >&2; exit 2"), options);
    QCOMPARE(result.output, QStringLiteral("out\n"));
    QCOMPARE(result.errors, QString());
    QCOMPARE(result.exitStatus, 2);
}

void TestRunner::runMissingProgram()
{
    try {
        vexafunc::run(QStringLiteral("/nonexistent/tool"), {QStringLiteral("x")});
        QFAIL("no error raised");
    } catch (const VexaError &error) {
        // The message starts with the program and its arguments, joined by a space.
        QVERIFY2(error.message().startsWith(QStringLiteral("ОШИБКА! команда \"/nonexistent/tool x\" не запущена")),
                 qPrintable(error.message()));
    }
}

void TestRunner::nulInACommandStartsNothing()
{
    // Cut at the NUL, the line would still run "touch <dir>/made".
    QTemporaryDir dir;
    const QString made = dir.path() + QStringLiteral("/made");
    // A C string would end at the NUL and keep only "touch <dir>/made".
    const QString line = QStringLiteral("touch ") + made + QChar(0) + QStringLiteral("-not-this");
    for (bool passexeption : {false, true}) {
        try {
            bash(line, passexeption);
            QFAIL("no error raised");
        } catch (const VexaError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("содержит нулевой символ")),
                     qPrintable(error.message()));
            // The message itself must not carry the NUL.
            QVERIFY(!error.message().contains(QChar(0)));
        }
    }
    // run refuses a NUL inside an argument as well.
    QVERIFY_EXCEPTION_THROWN(vexafunc::run(QStringLiteral("touch"), {QStringLiteral("--"), made + QChar(0)}),
                             VexaError);
    QVERIFY(!QFile::exists(made));
    // The refusal comes before anything is logged.
    QCOMPARE(m_log->lines(), QStringList());
}

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
