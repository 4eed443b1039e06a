#include "support/sandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <sys/stat.h>

namespace vexatest {

namespace {

const char kMarker[] = "/run/vexa-sandbox/inside";
const char kJournal[] = "/var/log/vexa-sandbox/journal";
const char kFailDir[] = "/etc/vexa-sandbox/fail";
const char kHoldDir[] = "/etc/vexa-sandbox/hold";
const char kStateDir[] = "/var/lib/vexa-sandbox";

// Mount type of "/" as this process sees it (from /proc/self/mountinfo).
QString rootFsType()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    // An unreadable mountinfo yields an empty type, which insideSandbox then reports as not an
    // overlay.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString type;
    // Several mounts may be stacked on "/": the last one listed is the visible one.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Fewer than 7 fields skips the empty piece after the final newline and any short line;
        // only mounts whose mount point (field 4) is "/" count.
        if (fields.size() < 7 || fields.at(4) != "/")
            continue;
        // The optional fields before the lone "-" vary in number, so the separator is searched
        // for; the word after it is the filesystem type, e.g. "... - overlay overlay rw" gives
        // "overlay".
        const int sep = fields.indexOf("-");
        if (sep >= 0 && sep + 1 < fields.size())
            type = QString::fromLatin1(fields.at(sep + 1));
    }
    return type;
}

// Switch file name: the tool alone, or tool@firstArg, e.g. tool "dpkg" with "-i" gives <fail
// folder>/dpkg@-i; a firstArg of "cups@start" just adds a second '@'.
QString failFile(const QString &tool, const QString &firstArg)
{
    QString name = tool;
    if (!firstArg.isEmpty())
        name += QLatin1Char('@') + firstArg;
    return QLatin1String(kFailDir) + QLatin1Char('/') + name;
}

// Digit value of '0'..'7', -1 for anything else; used both to detect an octal escape and to
// accumulate its value.
int octal(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the body of $'...' starting at s[i] (just after the opening quote); leaves i after
// the closing quote.
void decodeAnsiC(const QByteArray &s, int &i, QByteArray &out)
{
    // Stops at the first quote not consumed as an escape: \' is read in the switch below and
    // appended as a plain quote.
    while (i < s.size() && s.at(i) != '\'') {
        char c = s.at(i++);
        // A backslash that is the last byte of the line is copied as it stands.
        if (c != '\\' || i >= s.size()) {
            out += c;
            continue;
        }
        c = s.at(i++);
        switch (c) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'e': case 'E': out += '\x1b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            // \x takes at most two hex digits, e.g. "\x41z" yields 'A' and leaves 'z' to the loop.
            int v = 0, n = 0;
            while (n < 2 && i < s.size() && hexDigit(s.at(i)) >= 0)
                v = v * 16 + hexDigit(s.at(i++)), ++n;
            out += char(v);
            break;
        }
        default:
            // Up to three octal digits, counting the first, e.g. \101 gives 1*64 + 0*8 + 1 = 65,
            // 'A'; \0 alone gives a zero byte.
            if (octal(c) >= 0) {
                int v = octal(c), n = 1;
                while (n < 3 && i < s.size() && octal(s.at(i)) >= 0)
                    v = v * 8 + octal(s.at(i++)), ++n;
                out += char(v);
            } else {
                out += c; // \\ \' \" \? and anything else: the character itself
            }
        }
    }
    // An unterminated $'...' runs to the end of the line, and i is left at s.size().
    if (i < s.size())
        ++i; // closing quote
}

} // namespace

bool insideSandbox(QString *why)
{
    // Stores the reason only when the caller passed a pointer, and always yields false so each
    // check can return it directly.
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QByteArray token = qgetenv("VEXA_SANDBOX_TOKEN");
    if (token.isEmpty())
        return fail(QStringLiteral("VEXA_SANDBOX_TOKEN is not set"));
    QFile marker{QLatin1String(kMarker)};
    if (!marker.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 cannot be read").arg(QLatin1String(kMarker)));
    // trimmed() drops a trailing newline or blanks in the marker file before comparing it with the
    // token.
    if (marker.readAll().trimmed() != token)
        return fail(QStringLiteral("%1 does not hold VEXA_SANDBOX_TOKEN").arg(QLatin1String(kMarker)));
    const QString type = rootFsType();
    // Checked last, after the token and the marker, so *why names the first check that failed.
    if (type != QLatin1String("overlay"))
        return fail(QStringLiteral("\"/\" is not an overlay (it is \"%1\")").arg(type));
    return true;
}

void requireSandbox()
{
    QString why;
    if (insideSandbox(&why))
        return;
    std::fprintf(stderr,
                 "vexatest: this test changes the system and runs only inside sandbox/vexa-sandbox "
                 "(%s); refusing to run.\n",
                 why.toLocal8Bit().constData());
    // Flushed explicitly because std::abort does not flush stdio streams.
    std::fflush(stderr);
    // Abort rather than a failed check, so no test function of this process can run after it.
    std::abort();
}

QString sandboxRelease()
{
    // VEXA_TEST_RELEASE wins when set; with neither variable set the result is empty.
    QString r = qEnvironmentVariable("VEXA_TEST_RELEASE");
    if (r.isEmpty())
        r = qEnvironmentVariable("VEXA_SANDBOX_RELEASE");
    return r;
}

QString sourceDir()
{
    QString dir = qEnvironmentVariable("VEXA_SOURCE_DIR");
    // Chops every trailing slash but keeps a lone "/", e.g. "/src//" gives "/src" and "/" stays
    // "/".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

void requireTestLocale()
{
    const QByteArray wanted = qgetenv("VEXA_TEST_LOCALE");
    if (wanted.isEmpty())
        return;
    // With nullptr, setlocale only queries the current LC_NUMERIC name and changes nothing.
    const char *numeric = std::setlocale(LC_NUMERIC, nullptr);
    // An exact byte comparison, so a name spelled differently from VEXA_TEST_LOCALE fails even
    // when it denotes the same locale.
    if (!numeric || wanted != numeric) {
        std::fprintf(stderr, "locale run: the C library's locale is \"%s\", not \"%s\" "
                             "(is the locale generated? scripts/install-deps.sh does it)\n",
                     numeric ? numeric : "", wanted.constData());
        std::abort();
    }
}

QString testPart() { return qEnvironmentVariable("VEXA_TEST_PART"); }

void requireTestParts(const QStringList &parts)
{
    // A run started by hand has no part and divides nothing, so there is nothing to check.
    if (testPart().isEmpty())
        return;
    QStringList registered = qEnvironmentVariable("VEXA_TEST_PARTS").split(QLatin1Char(','));
    QStringList wanted = parts;
    // Both lists are sorted so registration order does not matter; a duplicated entry still makes
    // them differ.
    registered.sort();
    wanted.sort();
    // The current part must also be one of the test's own, e.g. part "b" with parts a,b passes and
    // part "c" aborts.
    if (registered != wanted || !wanted.contains(testPart())) {
        std::fprintf(stderr, "parts: this run is part \"%s\" of \"%s\", but the test divides its rows among "
                             "\"%s\" (the PARTS of its vexa_add_test)\n",
                     testPart().toLocal8Bit().constData(),
                     registered.join(QLatin1Char(',')).toLocal8Bit().constData(),
                     wanted.join(QLatin1Char(',')).toLocal8Bit().constData());
        std::fflush(stderr);
        std::abort();
    }
}

QString journalPath() { return QLatin1String(kJournal); }

QStringList journalLines()
{
    QString text = readTextFile(journalPath());
    // One final newline is dropped so the last line does not become an empty entry; a missing or
    // empty journal gives an empty list.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

QList<QStringList> journalCalls(const QString &tool)
{
    QList<QStringList> calls;
    for (const QString &line : journalLines()) {
        QStringList words = parseJournalLine(line);
        // Lines that decode to no words are skipped; with an empty tool every call is kept.
        if (words.isEmpty() || (!tool.isEmpty() && words.first() != tool))
            continue;
        calls.append(words);
    }
    return calls;
}

void clearJournal()
{
    QFile f(journalPath());
    if (f.exists())
        f.resize(0);
}

QStringList parseJournalLine(const QString &line)
{
    // Works on UTF-8 bytes so escapes can produce single raw bytes; each finished word is decoded
    // from UTF-8 again.
    const QByteArray s = line.toUtf8();
    QStringList words;
    QByteArray word;
    bool inWord = false;
    int i = 0;
    // Quoted and unquoted pieces with no blank between them join into one word, e.g. a'b c'd gives
    // "ab cd".
    while (i < s.size()) {
        const char c = s.at(i);
        // Unquoted blanks and tabs end a word; a run of them produces no empty words.
        if (c == ' ' || c == '\t') {
            if (inWord)
                words.append(QString::fromUtf8(word));
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        // A quote also starts a word, so '' on its own yields an empty word, e.g. "a '' b" gives
        // "a", "", "b".
        inWord = true;
        if (c == '\\' && i + 1 < s.size()) {
            word += s.at(i + 1);
            i += 2;
        } else if (c == '\'') {
            const int end = s.indexOf('\'', i + 1);
            const int stop = end < 0 ? s.size() : end;
            word += s.mid(i + 1, stop - i - 1);
            i = stop + 1;
        } else if (c == '$' && i + 1 < s.size() && s.at(i + 1) == '\'') {
            // Skips "$'" so decodeAnsiC starts on the body and leaves i after the closing quote.
            i += 2;
            decodeAnsiC(s, i, word);
        } else if (c == '"') {
            // Inside double quotes a backslash keeps whatever byte follows it; a missing closing
            // quote ends the word at the end of the line.
            ++i;
            while (i < s.size() && s.at(i) != '"') {
                if (s.at(i) == '\\' && i + 1 < s.size())
                    ++i;
                word += s.at(i++);
            }
            ++i;
        } else {
            word += c;
            ++i;
        }
    }
    if (inWord)
        words.append(QString::fromUtf8(word));
    return words;
}

void setFailure(const QString &tool, const QString &mode, const QString &firstArg)
{
    const QString path = failFile(tool, firstArg);
    // The mode text is the file's whole content, e.g. "exit:3:TEXT"; failFile decides which calls
    // it covers.
    if (!writeFile(path, mode.toUtf8()))
        throw std::runtime_error("cannot write the failure switch " + path.toStdString());
}

void clearFailure(const QString &tool, const QString &firstArg)
{
    // The result is ignored, so clearing a switch that was never set does nothing.
    QFile::remove(failFile(tool, firstArg));
}

void holdStandin(const QString &tool)
{
    const QString path = QLatin1String(kHoldDir) + QLatin1Char('/') + tool;
    // An empty file is enough: its existence is the switch.
    if (!writeFile(path, QByteArray()))
        throw std::runtime_error("cannot write the hold switch " + path.toStdString());
}

void releaseStandin(const QString &tool)
{
    QFile::remove(QLatin1String(kHoldDir) + QLatin1Char('/') + tool);
}

void resetStandins()
{
    // Only files, hidden ones included, are removed from the two switch folders; subfolders and
    // the state root are not touched.
    for (const char *folder : {kFailDir, kHoldDir}) {
        QDir dir{QLatin1String(folder)};
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }
    clearJournal();
}

QString standinStateDir(const QString &tool)
{
    const QString dir = QLatin1String(kStateDir) + QLatin1Char('/') + tool;
    // Creates the folder on every call; mkpath also succeeds when it already exists.
    QDir().mkpath(dir);
    return dir;
}

QString standinStateFile(const QString &tool, const QString &name)
{
    return standinStateDir(tool) + QLatin1Char('/') + name;
}

QString standinDigest(const QByteArray &content)
{
    // SHA-256 as lower-case hex, 64 characters for any content, including empty content.
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

QString standinDigestOfFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Streams the file into the hash; an unopenable file or a failed read gives an empty string.
    if (!h.addData(&f))
        return QString();
    return QString::fromLatin1(h.result().toHex());
}

bool writeFile(const QString &path, const QByteArray &content, int mode)
{
    const QFileInfo info(path);
    // Parent folders come first, so a fixture can go into a folder that does not exist yet.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write or a failed flush returns false and leaves the partly written file behind.
    if (f.write(content) != content.size() || !f.flush())
        return false;
    f.close();
    // mode -1 skips chmod; otherwise it is an octal mode such as 0644, giving rw-r--r--.
    if (mode >= 0 && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) != 0)
        return false;
    return true;
}

bool writeFile(const QString &path, const QString &text, int mode)
{
    return writeFile(path, text.toUtf8(), mode);
}

bool writeFile(const QString &path, const char *text, int mode)
{
    // QByteArray(text) takes the bytes up to the terminating NUL, with no conversion, so UTF-8
    // input is written as is.
    return writeFile(path, QByteArray(text), mode);
}

bool emptyGrubDropIns()
{
    // Aborts outside the sandbox before anything under /etc is deleted.
    requireSandbox();
    // rm also takes names that are not UTF-8, which QDir skips.
    const QString dropIns = QStringLiteral("/etc/default/grub.d");
    // rm -rf, then mkpath, leaves an empty folder; "--" keeps the path from being read as an
    // option.
    return QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), dropIns}) == 0 &&
           QDir().mkpath(dropIns);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing, unreadable or empty file all give an empty result.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QString readTextFile(const QString &path) { return QString::fromUtf8(readFile(path)); }

bool fileExists(const QString &path) { return QFileInfo::exists(path); }

} // namespace vexatest
