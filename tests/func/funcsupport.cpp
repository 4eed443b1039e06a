/*
 * Supports the vexafunc tests with a log reader, a console catcher and runners of outside
 * programs. LogReader points the process log at its own temporary folder and parses the entries
 * written after its last mark. captureConsole swaps file descriptor 1 for an unlinked temporary
 * file while a callback runs, and returns what was printed as lines. runReader starts a program
 * with extra environment entries and collects its status and output; the dash and bash helpers
 * build on it. readWithLibpam writes a PAM service with its modules swapped out into a private
 * folder and runs the four stacks through libpam.
 */
#include "funcsupport.h"

#include "support/sandbox.h"

#include "vexarelease/osrelease.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <security/pam_appl.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace functest {

// Turns debug lines on and sets up logging in the temporary folder before mark(), so the offset
// starts after whatever setup already wrote.
LogReader::LogReader() : m_dir(std::make_unique<QTemporaryDir>())
{
    PARAMS::debug = true;
    OSRelease::Logging_and_env((m_dir->path() + QStringLiteral("/")).toStdString());
    mark();
}

LogReader::~LogReader() = default;

QString LogReader::dataPath() const
{
    return m_dir->path() + QStringLiteral("/");
}

void LogReader::mark()
{
    m_offset = QFile(dataPath() + QStringLiteral("VeXA.log")).size();
}

QVector<LogEntry> LogReader::entries() const
{
    QFile file(dataPath() + QStringLiteral("VeXA.log"));
    QVector<LogEntry> result;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
        return result;
    const QString text = QString::fromUtf8(file.readAll());
    // "# LEVEL [dd.mm.yyyy hh:mm] <line> message " - a message may run over several lines.
    static const QRegularExpression head(
        QStringLiteral("^# (DEBUG|INFO|ERROR|CRITICAL) \\[\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\] <\\d+> "),
        QRegularExpression::MultilineOption);
    // Each head must start a line (MultilineOption lets ^ match after every newline), so a message
    // body that merely contains such text mid-line is not split.
    QRegularExpressionMatchIterator it = head.globalMatch(text);
    QVector<QRegularExpressionMatch> heads;
    while (it.hasNext())
        heads << it.next();
    for (int i = 0; i < heads.size(); ++i) {
        const int start = heads[i].capturedEnd();
        // A message runs from the end of its head to the start of the next head, or to the text's
        // end for the last one.
        const int end = i + 1 < heads.size() ? heads[i + 1].capturedStart() : text.size();
        QString message = text.mid(start, end - start);
        // The " \n" closing each entry is dropped; newlines inside a message stay.
        if (message.endsWith(QLatin1String(" \n")))
            message.chop(2);
        result.push_back({heads[i].captured(1), message});
    }
    return result;
}

QStringList LogReader::lines() const
{
    QStringList result;
    for (const LogEntry &entry : entries())
        result << entry.level + QLatin1Char(' ') + entry.message;
    return result;
}

QStringList captureConsole(const std::function<void()> &body)
{
    std::fflush(stdout);
    char name[] = "/tmp/vexafunc-console-XXXXXX";
    // The file is unlinked at once: it lives only through its descriptor and is gone after the
    // final close.
    const int file = ::mkstemp(name);
    if (file < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    const int saved = ::dup(1);
    ::dup2(file, 1);
    try {
        body();
    } catch (...) {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(file);
        throw;
    }
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    // fd 1 and `file` shared one file offset, left at the end by the writes, hence the rewind to 0
    // before reading.
    QByteArray bytes;
    ::lseek(file, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(got));
    ::close(file);
    QString text = QString::fromUtf8(bytes);
    // One final newline is dropped, so "a\nb\n" gives [a, b], and no output gives an empty list
    // rather than one empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

ReaderResult runReader(const QString &program, const QStringList &arguments, const QStringList &environment)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ReaderResult result;
    // A failed start or a run past 60 s leaves exitStatus at -1 and puts QProcess's error text in
    // errors; a crash below also reads as -1.
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        result.errors = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString shellSyntaxError(const QString &path)
{
    const ReaderResult result = runReader(QStringLiteral("/bin/dash"), {QStringLiteral("-n"), path});
    // A parse error with status 2, for example, gives the shell's message followed by " (status
    // 2)".
    return result.exitStatus == 0 ? QString() : result.errors.trimmed() + QStringLiteral(" (status ") +
                                                    QString::number(result.exitStatus) + QLatin1Char(')');
}

// dash fills $0, the file is $1 and the name $2; for GRUB_TIMEOUT the eval runs printf '%s'
// "${GRUB_TIMEOUT}", which prints the value with no newline added, while the file's own output is
// discarded.
QString sourcedValue(const QString &path, const QString &name)
{
    // The name goes in as an argument: the value is read with eval of a fixed text.
    const ReaderResult result = runReader(
        QStringLiteral("/bin/dash"),
        {QStringLiteral("-c"), QStringLiteral(". \"$1\" >/dev/null 2>&1; eval \"printf '%s' \\\"\\${$2}\\\"\""),
         QStringLiteral("dash"), path, name});
    return result.output;
}

QString updateGrubTimeout(const QString &folder)
{
    // The update-grub stand-in's own reading; the folder goes in as an argument.
    return runReader(QStringLiteral("/bin/bash"),
                     {QStringLiteral("-c"), QStringLiteral(". \"$1\" && grub_settings_timeout \"$2\""),
                      QStringLiteral("bash"), vexatest::sourceDir() + QStringLiteral("/sandbox/stand-ins/grubsettings.sh"),
                      folder})
        .output;
}

namespace {

// Collects what the modules print; answers no question.
int collect(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    auto *lines = static_cast<QStringList *>(data);
    *responses = static_cast<struct pam_response *>(calloc(size_t(count), sizeof(struct pam_response)));
    if (!*responses)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        // Any prompt other than an informational text fails the conversation, since no question
        // can be answered.
        if (messages[i]->msg_style != PAM_TEXT_INFO)
            return PAM_CONV_ERR;
        *lines << QString::fromUtf8(messages[i]->msg).trimmed();
    }
    return PAM_SUCCESS;
}

} // namespace

QString PamReading::describe() const
{
    // Argument lines are joined in brackets: ["a b", "c"] prints as [a b] [c].
    return QStringLiteral("auth %1, account %2, password %3, session %4; auth arguments [%5]; password arguments [%6]")
        .arg(auth).arg(account).arg(password).arg(session)
        .arg(authArguments.join(QStringLiteral("] [")), passwordArguments.join(QStringLiteral("] [")));
}

PamReading readWithLibpam(const QString &text, const QString &traced, const QMap<QString, QString> &includes)
{
    QTemporaryDir folder;
    const QString service = QStringLiteral("vexa-reader");
    // Replaces {folder}, then rewrites each whole pam_*.so name; with traced pam_unix.so, "auth
    // required pam_unix.so nullok" becomes "auth required pam_exec.so stdout /bin/echo nullok", so
    // echo prints the rule's arguments.
    const auto write = [&](const QString &name, QString content) {
        content.replace(QStringLiteral("{folder}"), folder.path());
        static const QRegularExpression module(QStringLiteral("\\bpam_\\w+\\.so\\b"));
        QString result;
        int done = 0;
        QRegularExpressionMatchIterator it = module.globalMatch(content);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            result += content.mid(done, match.capturedStart() - done);
            result += match.captured() == traced ? QStringLiteral("pam_exec.so stdout /bin/echo")
                                                 : QStringLiteral("pam_permit.so");
            done = match.capturedEnd();
        }
        result += content.mid(done);
        QFile file(folder.path() + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(result.toUtf8()) == result.toUtf8().size();
    };
    PamReading reading;
    // An empty stack fails: each type gets a rule ahead of the file's own ones.
    const QString ahead = QStringLiteral("auth optional pam_permit.so\naccount optional pam_permit.so\n"
                                         "password optional pam_permit.so\nsession optional pam_permit.so\n");
    if (!folder.isValid() || !write(service, ahead + text))
        return reading;
    for (auto it = includes.constBegin(); it != includes.constEnd(); ++it)
        write(it.key(), it.value());

    QStringList lines;
    const struct pam_conv conversation = {collect, &lines};
    const auto run = [&](const std::function<int(pam_handle_t *)> &stack, QStringList *arguments) {
        pam_handle_t *handle = nullptr;
        // Cleared before each stack, so a reading holds only its own stack's lines.
        lines.clear();
        // The service is read from the private folder rather than the system configuration, for
        // user root.
        int status = pam_start_confdir(service.toUtf8().constData(), "root", &conversation,
                                       QFile::encodeName(folder.path()).constData(), &handle);
        if (status != PAM_SUCCESS)
            return -1;
        status = stack(handle);
        pam_end(handle, status);
        if (arguments)
            *arguments = lines;
        return status;
    };
    reading.auth = run([](pam_handle_t *h) { return pam_authenticate(h, 0); }, &reading.authArguments);
    reading.account = run([](pam_handle_t *h) { return pam_acct_mgmt(h, 0); }, nullptr);
    reading.password = run([](pam_handle_t *h) { return pam_chauthtok(h, 0); }, &reading.passwordArguments);
    reading.session = run([](pam_handle_t *h) { return pam_open_session(h, 0); }, nullptr);
    return reading;
}

} // namespace functest
