#pragma once
// Test support: sandbox guard, stand-in journal and failure switches, fixture files.
//
// System tests run inside sandbox/vexa-sandbox (see sandbox/README.md). They call
// vexatest::requireSandbox() first (in initTestCase or main) so that nothing touches the host.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vexatest {

// --- Sandbox guard --------------------------------------------------------------------------

// True inside vexa-sandbox: the marker file /run/vexa-sandbox/inside holds the token of the
// environment variable VEXA_SANDBOX_TOKEN and "/" is an overlay mount. On false, *why (when
// given) says which check failed.
bool insideSandbox(QString *why = nullptr);

// Returns when inside the sandbox; otherwise prints a clear message to stderr and aborts the
// process (no test function runs). Call it before anything that changes the system.
void requireSandbox();

// The release the sandbox simulates ("1.4", "1.5", "1.6"), from VEXA_TEST_RELEASE, else
// VEXA_SANDBOX_RELEASE; empty outside.
QString sandboxRelease();

// The source checkout (environment variable VEXA_SOURCE_DIR), without a trailing slash.
QString sourceDir();

// --- Locale leg -----------------------------------------------------------------------------

// In the locale run of a test (vexa_add_test ... LOCALE, which sets VEXA_TEST_LOCALE), checks
// that the C library's locale is that one, as Qt sets it from the environment when the
// application object is created; aborts otherwise (the locale is not generated, so the run would
// prove nothing). Does nothing in the other runs. Call it in initTestCase.
void requireTestLocale();

// --- Parts ----------------------------------------------------------------------------------
// A test registered with PARTS (vexa_add_test) runs as several ctest entries, one per part, each
// with VEXA_TEST_PART naming its part and VEXA_TEST_PARTS listing every part (comma-separated).

// The part this run covers; empty when the whole test runs (started by hand).
QString testPart();

// Checks that the registered parts are exactly `parts`, the ones the test divides its rows
// among, so that every row runs in exactly one entry; prints both and aborts the process
// otherwise. Does nothing when the whole test runs. Call it in initTestCase.
void requireTestParts(const QStringList &parts);

// --- Stand-in journal -----------------------------------------------------------------------
// Every stand-in appends one line per call: the tool name, then each argument, each word
// quoted as bash's printf '%q' does and followed by one blank.

QString journalPath(); // /var/log/vexa-sandbox/journal

// Raw journal lines, in call order.
QStringList journalLines();

// The calls, each as an argument vector (element 0 is the tool name), in call order. With
// a tool name, only that tool's calls.
QList<QStringList> journalCalls(const QString &tool = QString());

// Empties the journal.
void clearJournal();

// Decodes one journal line into its words (exposed for tests of the decoder itself).
QStringList parseJournalLine(const QString &line);

// --- Failure switches -----------------------------------------------------------------------
// Modes (see sandbox/README.md):
//   "stderr[:TEXT]"   TEXT (or a default) on stderr only, nothing on stdout, no effect, exit 0
//   "exit:N[:TEXT]"   TEXT (or a default) on stderr, no effect, exit status N
//   "warn[:TEXT]"     normal behaviour and effect, plus TEXT (or a default) on stderr
// With firstArg, the switch applies only to calls whose first argument equals it
// (e.g. setFailure("dpkg", "warn:...", "-i")); it wins over the tool-wide switch. A firstArg of
// "FIRST@SECOND" applies to calls whose first two arguments are those (e.g. "cups@start") and
// wins over both.
// A switch that cannot be written throws std::runtime_error, which fails the test.

void setFailure(const QString &tool, const QString &mode, const QString &firstArg = QString());
void clearFailure(const QString &tool, const QString &firstArg = QString());

// --- Hold switches --------------------------------------------------------------------------
// While a tool is held, each of its calls is journaled and then waits until it is released.
// Throws std::runtime_error when the switch cannot be written.

void holdStandin(const QString &tool);
void releaseStandin(const QString &tool);

// Clears every failure switch and hold switch and the journal; stand-in state folders are left
// alone.
void resetStandins();

// The state folder of a stand-in, /var/lib/vexa-sandbox/<tool> (created on demand), and a
// file in it.
QString standinStateDir(const QString &tool);
QString standinStateFile(const QString &tool, const QString &name);

// --- Digests --------------------------------------------------------------------------------

// The digest the gostsum stand-in prints for this content (64 lower-case hex digits).
QString standinDigest(const QByteArray &content);
// Same for a file; empty when it cannot be read.
QString standinDigestOfFile(const QString &path);

// --- Fixture files --------------------------------------------------------------------------

// Writes content to path (parent folders created, file replaced). mode < 0 keeps the default
// permissions; otherwise they are set to the given octal mode (e.g. 0644). False on failure.
bool writeFile(const QString &path, const QByteArray &content, int mode = -1);
bool writeFile(const QString &path, const QString &text, int mode = -1); // UTF-8
bool writeFile(const QString &path, const char *text, int mode = -1);    // UTF-8

// Whole content of a file; empty when it cannot be read (see fileExists to tell apart).
QByteArray readFile(const QString &path);
QString readTextFile(const QString &path); // UTF-8
bool fileExists(const QString &path);

// Makes /etc/default/grub.d an empty folder, so that the boot-settings drop-ins of the machine the
// sandbox copies change no result. False on failure.
bool emptyGrubDropIns();

} // namespace vexatest
