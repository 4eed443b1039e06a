// The GUI runtime installer against the sandbox's blkid, apt-get, dpkg and gostsum stand-ins.
#include "capture.h"
#include "support/sandbox.h"
#include "vexarelease/hash.h"
#include "vexarelease/installer.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using releasetest::FdCapture;

namespace {

// A blkid line for /dev/cdrom with this label sends Installing_Qt to apt-get, as
// discInstallsWithApt shows; a line with another label, as in captureTable, is not taken for the
// disc.
const QByteArray discLine = "/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"\n";
// The console prints each of these texts followed by one more newline, so the checks compare text
// + "\n".
const QByteArray discText = "\n** Установка пакетов интерфейса с диска Astra Linux. Ожидайте... **\n";
const QByteArray noDiscText = "\n** Не удалось обнаружить диск Astra Linux. Пакеты для граф. "
                              "интерфейса программы будут установлены из собственого "
                              "дитрибутива **\n";
const QByteArray successText = "\n** Пакеты интерфейса успешно установлены! **\n";
// On the console the abort line joins prefix, reason and suffix with single blanks; the stderr log
// line joins them with nothing between, as the two checks in failures show.
const QByteArray abortPrefix = "ОШИБКА! Установки пакетов графического интерфейса: ";
const QByteArray abortSuffix = ". Аварийный выход из приложения";

void setDevices(const QByteArray& lines)
{
    const QString file = vexatest::standinStateFile("blkid", "devices");
    if (lines.isNull())
        QFile::remove(file);
    else
        QVERIFY(vexatest::writeFile(file, lines));
}

struct Outcome {
    QByteArray out;
    QByteArray err;
    bool exitRequested = false;   // the program was to end: ProgramExit, or a failed set
    // Stays -1 unless a ProgramExit carries a status or captureTable records a failed set as 0.
    int status = -1;
};

// Console and error stream of OSRelease::Installing_Qt.
Outcome capture(double release, const std::string& qtPath)
{
    Outcome o;
    FdCapture err(2);
    FdCapture out(1);
    try {
        // Only ProgramExit is caught; any other exception leaves the test function and fails it.
        OSRelease::Installing_Qt(release, qtPath);
    } catch (const vexarelease::ProgramExit& e) {
        o.exitRequested = true;
        o.status = e.status;
    }
    // finish() runs after the try block, so output written before a ProgramExit is still
    // collected.
    o.out = out.finish();
    o.err = err.finish();
    return o;
}

// The same for the GUI runtime set with another table of release 1.5, with a disc of another
// label in the drive (nothing is said about it).
Outcome captureTable(const vexarelease::PackageTable& table, const std::string& folder)
{
    // A copy of the set, so pointing table15 at the caller's table changes nothing shared; the
    // table must live until installPackageSet returns, which the reference parameter ensures.
    vexarelease::PackageSet set = vexarelease::guiRuntimePackages();
    set.table15 = &table;
    // A non-disc label makes the set install from folder rather than through apt-get.
    setDevices("/dev/cdrom: LABEL=\"Other disc\" TYPE=\"iso9660\"\n");
    Outcome o;
    FdCapture err(2);
    FdCapture out(1);
    // A false result is recorded as status 0, the same status Installing_Qt's ProgramExit carries
    // in noDisc, so one set of checks serves both paths.
    if (!vexarelease::installPackageSet(set, 1.5, folder)) {
        o.exitRequested = true;
        o.status = 0;
    }
    o.out = out.finish();
    o.err = err.finish();
    return o;
}

// Each line is "state name version arch x"; an empty text means no package is known to dpkg.
void setPackages(const QByteArray& statusLines)
{
    QVERIFY(vexatest::writeFile(vexatest::standinStateFile("dpkg", "status"), statusLines));
}

// Matches field 1 exactly, so "vexa-d-extra" never answers for "vexa-d"; field 0 is the state,
// e.g. "rc" for "rc vexa-c 3.0 all x". An unknown name yields a null array, which never equals
// "ii".
QByteArray packageState(const QString& name)
{
    for (const QByteArray& line : vexatest::readFile(vexatest::standinStateFile("dpkg", "status"))
                                      .split('\n'))
        if (line.split(' ').value(1) == name.toUtf8())
            return line.split(' ').value(0);
    return QByteArray();
}

// Journal entries begin with the program name, so value(1) is the first argument; the "dpkg -s"
// status queries are left out.
QList<QStringList> installCalls()
{
    QList<QStringList> calls;
    for (const QStringList& call : vexatest::journalCalls("dpkg"))
        if (call.value(1) == "-i")
            calls << call;
    return calls;
}

} // namespace

class TestInstaller : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void discInstallsWithApt_data();
    void discInstallsWithApt();
    void noDisc();
    void otherLabelAllInstalled();
    void builtInReferencesNeverMatch();
    void installsMissingPackages();
    void failures_data();
    void failures();
    void pathsAreQuoted();

private:
    // Files with content in m_qt and a table with their true digests.
    vexarelease::PackageTable makePackages(const QStringList& files);
    // Ends in "/" because the installer builds file paths by appending the name straight to the
    // folder, as the expected "dpkg -i" arguments show.
    QString qtPath() const { return m_qt->path() + "/"; }

    // Set once in initTestCase; tests branch on 1.4, 1.5 and 1.6 and skip where a case does not
    // depend on it.
    double m_release = 0;
    // A fresh empty folder per test: created in init, deleted in cleanup, which also removes its
    // files.
    QTemporaryDir* m_qt = nullptr;
};

void TestInstaller::initTestCase()
{
    vexatest::requireSandbox();
    vexatest::requireTestLocale();
    m_release = OSRelease::Release_defining();
    // Guards the release branches below: a release other than the sandbox's would make every
    // expectation wrong.
    QCOMPARE(QString::fromStdString(OSRelease::releaseText(m_release)), vexatest::sandboxRelease());
}

void TestInstaller::init()
{
    vexalog::reset();   // the installer runs before the log is set up
    vexatest::resetStandins();
    setDevices(QByteArray());
    // No package installed, so every table entry counts as missing unless a test writes its own
    // status.
    setPackages("");
    m_qt = new QTemporaryDir;
    QVERIFY(m_qt->isValid());
}

void TestInstaller::cleanup()
{
    delete m_qt;
    m_qt = nullptr;
}

vexarelease::PackageTable TestInstaller::makePackages(const QStringList& files)
{
    std::vector<vexarelease::PackageTable::Entry> entries;
    for (const QString& f : files) {
        const QByteArray content = "content of " + f.toUtf8();
        if (!vexatest::writeFile(m_qt->filePath(f), content))
            qFatal("cannot write %s", qPrintable(f));
        entries.emplace_back(f.toStdString(), vexatest::standinDigest(content).toStdString());
    }
    return vexarelease::PackageTable(std::move(entries));
}

void TestInstaller::discInstallsWithApt_data()
{
    QTest::addColumn<bool>("aptFails");
    QTest::newRow("apt-get installs") << false;
    QTest::newRow("apt-get fails unnoticed") << true;
}

void TestInstaller::discInstallsWithApt()
{
    QFETCH(bool, aptFails);
    setDevices(discLine);
    if (aptFails)
        vexatest::setFailure("apt-get", "exit:100:E: Unable to locate package libqt5widgets5");

    const Outcome o = capture(m_release, qtPath().toStdString());
    QVERIFY(!o.exitRequested);
    QVERIFY2(o.out.startsWith(discText + "\n"), o.out.constData());
    QVERIFY2(o.out.endsWith(successText + "\n"), o.out.constData());
    if (aptFails) {
        // Even with apt-get's status 100 the console holds just the two texts, and apt-get's
        // message reaches stderr unchanged.
        QCOMPARE(o.out, discText + "\n" + successText + "\n");
        QCOMPARE(o.err, QByteArray("E: Unable to locate package libqt5widgets5\n"));
    } else {
        // apt-get's output is shown between the two texts.
        QVERIFY(o.out.contains("Setting up libqt5widgets5"));
        QCOMPARE(o.err, QByteArray());   // the info lines are dropped before the set-up
        QCOMPARE(packageState("libqt5widgets5"), QByteArray("ii"));
    }
    // The disc path asks blkid once and hands the whole job to apt-get with -qq; dpkg and gostsum
    // are never run.
    QCOMPARE(vexatest::journalCalls("blkid"), (QList<QStringList>{{"blkid", "/dev/cdrom"}}));
    QCOMPARE(vexatest::journalCalls("apt-get"),
             (QList<QStringList>{{"apt-get", "install", "-qq", "libqt5widgets5"}}));
    QCOMPARE(vexatest::journalCalls("dpkg"), QList<QStringList>());
    QCOMPARE(vexatest::journalCalls("gostsum"), QList<QStringList>());
}

void TestInstaller::noDisc()
{
    const Outcome o = capture(m_release, qtPath().toStdString());
    QVERIFY2(o.out.startsWith(noDiscText + "\n"), o.out.constData());
    QVERIFY2(o.err.startsWith("ERROR:root:" + noDiscText
                              + "ОШИБКА! команда \"blkid /dev/cdrom\" завершилась с кодом 2: \n"),
             o.err.constData());
    QCOMPARE(vexatest::journalCalls("apt-get"), QList<QStringList>());
    // Release 1.6 has no package table, so after the no-disc message nothing else happens.
    if (m_release == 1.6) {
        // No table of its own: nothing installed, nothing more said.
        QVERIFY(!o.exitRequested);
        QCOMPARE(o.out, noDiscText + "\n");
        QCOMPARE(vexatest::journalCalls("dpkg"), QList<QStringList>());
        return;
    }
    // The program's own files: the first one is missing in an empty folder.
    const auto& table = m_release == 1.4 ? OSRelease::Hash::packages_qt_14
                                         : OSRelease::Hash::packages_qt_15;
    // The table's first entry is the first file checked; the folder is empty, so it is the one
    // reported missing.
    const QString first = qtPath() + QString::fromStdString(table.begin()->first);
    QVERIFY(o.exitRequested);
    QCOMPARE(o.status, 0);
    QVERIFY2(o.out.endsWith(abortPrefix + " ОШИБКА! Отсутствует пакет:" + first.toUtf8() + " "
                            + abortSuffix + "\n"),
             o.out.constData());
    QVERIFY2(o.err.contains("ERROR:root:ОШИБКА! Пакет " + first.toUtf8() + " не найден!\n"),
             o.err.constData());
    QVERIFY(o.err.endsWith("ERROR:root:" + abortPrefix + "ОШИБКА! Отсутствует пакет:"
                           + first.toUtf8() + abortSuffix + "\n"));
    // Only the first package's status is asked: the run stops at its missing file before looking
    // at the others.
    QCOMPARE(vexatest::journalCalls("dpkg"), (QList<QStringList>{{"dpkg", "-s", "libqt5test5"}}));
}

void TestInstaller::otherLabelAllInstalled()
{
    setDevices("/dev/cdrom: LABEL=\"Other disc\" TYPE=\"iso9660\"\n");
    // All four packages are "ii", so nothing is left to install.
    setPackages("ii libqt5test5 5 amd64 x\nii libqt5core5a 5 amd64 x\n"
                "ii libqt5gui5 5 amd64 x\nii libqt5widgets5 5 amd64 x\n");
    const Outcome o = capture(m_release, qtPath().toStdString());
    QVERIFY(!o.exitRequested);
    QCOMPARE(o.err, QByteArray());
    QCOMPARE(vexatest::journalCalls("apt-get"), QList<QStringList>());
    if (m_release == 1.6) {
        QCOMPARE(o.out, QByteArray());
        QCOMPARE(vexatest::journalCalls("dpkg"), QList<QStringList>());
        return;
    }
    // Nothing to install: only the status of each package is asked, then the success text.
    QCOMPARE(o.out, successText + "\n");
    // Status queries follow the table order; no gostsum call shows digests are computed only for
    // files about to be installed.
    QCOMPARE(vexatest::journalCalls("dpkg"),
             (QList<QStringList>{{"dpkg", "-s", "libqt5test5"}, {"dpkg", "-s", "libqt5core5a"},
                                 {"dpkg", "-s", "libqt5gui5"}, {"dpkg", "-s", "libqt5widgets5"}}));
    QCOMPARE(vexatest::journalCalls("gostsum"), QList<QStringList>());
}

void TestInstaller::builtInReferencesNeverMatch()
{
    if (m_release == 1.6)
        QSKIP("release 1.6 carries no package files");
    const auto& table = m_release == 1.4 ? OSRelease::Hash::packages_qt_14
                                         : OSRelease::Hash::packages_qt_15;
    // Every listed file exists with the same content "content", whose digest the tests expect to
    // differ from the built-in references.
    for (const auto& entry : table)
        QVERIFY(vexatest::writeFile(m_qt->filePath(QString::fromStdString(entry.first)),
                                    QByteArray("content")));
    const QString first = QString::fromStdString(table.begin()->first);

    const Outcome o = capture(m_release, qtPath().toStdString());
    QVERIFY(o.exitRequested);
    QCOMPARE(o.status, 0);
    const QByteArray reason = "ОШИБКА! Хэш-сумма " + first.toUtf8() + " не совпадает с эталоном!";
    QVERIFY2(o.out.endsWith(abortPrefix + " " + reason + " " + abortSuffix + "\n"),
             o.out.constData());
    // One gostsum call: the run aborts at the first mismatch, so no "dpkg -i" follows.
    QCOMPARE(vexatest::journalCalls("gostsum").size(), 1);
    QCOMPARE(installCalls(), QList<QStringList>());
}

void TestInstaller::installsMissingPackages()
{
    // captureTable always installs as release 1.5, so the result would be the same under every
    // sandbox release.
    if (m_release != 1.5)
        QSKIP("independent of the release; runs once");
    const vexarelease::PackageTable table = makePackages(
        {"vexa-a_1.0_amd64.deb", "vexa-b_2.0_amd64.deb", "vexa-c_3.0_all.deb", "vexa-d_1_amd64.deb"});
    // b is installed; c was removed (only its configuration is listed); a longer name that
    // contains d's name says nothing about d.
    setPackages("ii vexa-b 2.0 amd64 x\nrc vexa-c 3.0 all x\nii vexa-d-extra 1 amd64 x\n");

    const Outcome o = captureTable(table, qtPath().toStdString());
    QVERIFY(!o.exitRequested);
    QCOMPARE(o.err, QByteArray());
    // The two blanks after the phrase are part of the expected console format; vexa-b, already
    // "ii", gets no line.
    QCOMPARE(o.out, QByteArray("Установка пакета интерфейса  vexa-a_1.0_amd64.deb :\nУспех!\n"
                               "Установка пакета интерфейса  vexa-c_3.0_all.deb :\nУспех!\n"
                               "Установка пакета интерфейса  vexa-d_1_amd64.deb :\nУспех!\n")
                        + successText + "\n");
    QCOMPARE(installCalls(), (QList<QStringList>{{"dpkg", "-i", qtPath() + "vexa-a_1.0_amd64.deb"},
                                                 {"dpkg", "-i", qtPath() + "vexa-c_3.0_all.deb"},
                                                 {"dpkg", "-i", qtPath() + "vexa-d_1_amd64.deb"}}));
    // One digest per installed file; vexa-b is neither hashed nor installed.
    QCOMPARE(vexatest::journalCalls("gostsum").size(), 3);
    for (const char* name : {"vexa-a", "vexa-b", "vexa-c", "vexa-d"})
        QCOMPARE(packageState(name), QByteArray("ii"));
}

void TestInstaller::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("installed");   // dpkg -i calls before the failure

    // All three files are missing from dpkg's status; a and b are installed before c's absence is
    // found, so files are checked and installed one at a time in table order.
    QTest::newRow("third file missing") << "missing" << 2;
    QTest::newRow("digest differs") << "digest" << 0;
    QTest::newRow("empty reference") << "empty" << 0;
    QTest::newRow("gostsum fails") << "gostfail" << 0;
    QTest::newRow("gostsum prints nothing") << "gostsilent" << 0;
    QTest::newRow("dpkg -i writes a warning") << "dpkgwarn" << 1;
    QTest::newRow("dpkg -i fails") << "dpkgfail" << 1;
}

void TestInstaller::failures()
{
    if (m_release != 1.5)
        QSKIP("independent of the release; runs once");
    QFETCH(QString, kind);
    QFETCH(int, installed);
    const QStringList files = {"vexa-a_1_amd64.deb", "vexa-b_1_amd64.deb", "vexa-c_1_amd64.deb"};
    const vexarelease::PackageTable made = makePackages(files);
    // A mutable copy, so one reference can be altered before the final table is built.
    std::vector<vexarelease::PackageTable::Entry> entries(made.begin(), made.end());
    const QString first = qtPath() + files[0];
    QByteArray reason;
    if (kind == "missing") {
        QVERIFY(QFile::remove(m_qt->filePath(files[2])));
        reason = "ОШИБКА! Отсутствует пакет:" + (qtPath() + files[2]).toUtf8();
    } else if (kind == "digest") {
        entries[0].second = std::string(64, 'a');
        reason = "ОШИБКА! Хэш-сумма vexa-a_1_amd64.deb не совпадает с эталоном!";
    } else if (kind == "empty") {
        // An empty reference is reported like any other mismatch.
        entries[0].second.clear();
        reason = "ОШИБКА! Хэш-сумма vexa-a_1_amd64.deb не совпадает с эталоном!";
    } else if (kind == "gostfail") {
        vexatest::setFailure("gostsum", "exit:1");
        reason = "ОШИБКА! команда \"gostsum " + first.toUtf8()
            + "\" завершилась с кодом 1: gostsum: simulated failure\n";
    } else if (kind == "gostsilent") {
        // gostsum succeeds but writes only to stderr; with no digest on stdout the comparison
        // fails as a mismatch.
        vexatest::setFailure("gostsum", "stderr");
        reason = "ОШИБКА! Хэш-сумма vexa-a_1_amd64.deb не совпадает с эталоном!";
    } else if (kind == "dpkgwarn") {
        // The "-i" argument limits the failure to install calls, so "dpkg -s" queries still work.
        vexatest::setFailure("dpkg", "warn:dpkg: warning: simulated", "-i");
    } else {
        vexatest::setFailure("dpkg", "exit:2:dpkg: error: broken archive", "-i");
    }
    const vexarelease::PackageTable table(entries);

    const Outcome o = captureTable(table, qtPath().toStdString());
    QVERIFY(o.exitRequested);
    QCOMPARE(o.status, 0);
    QCOMPARE(installCalls().size(), installed);
    QVERIFY2(o.out.endsWith(abortPrefix + " " + reason + " " + abortSuffix + "\n"),
             o.out.constData());
    QVERIFY2(o.err.endsWith("ERROR:root:" + abortPrefix + reason + abortSuffix + "\n"),
             o.err.constData());
    QVERIFY(!o.out.contains(successText));

    // vexa-b stays installed after the abort: work already done is not undone.
    if (kind == "missing") {
        QVERIFY(o.err.contains("ERROR:root:ОШИБКА! Пакет " + (qtPath() + files[2]).toUtf8()
                               + " не найден!\n"));
        QCOMPARE(packageState("vexa-b"), QByteArray("ii"));
    } else if (kind == "digest" || kind == "empty") {
        QVERIFY(o.err.startsWith("ERROR:root:" + reason + "\n"));
    } else if (kind == "gostsilent") {
        // gostsum's error stream is shown on the console as it is.
        QVERIFY(o.out.startsWith("gostsum: simulated error output\n"));
        QVERIFY(o.err.startsWith("ERROR:root:" + reason + "\n"));
    } else if (kind.startsWith("dpkg")) {
        // File name, failure phrase, error text and output, as console items and as one
        // critical log line; the remaining files are not tried.
        const QByteArray errText = kind == "dpkgwarn" ? "dpkg: warning: simulated\n"
                                                      : "dpkg: error: broken archive\n";
        // With the warning, dpkg still installed the package, and its stdout becomes part of the
        // error; with status 2 it printed nothing there.
        const QByteArray outText = kind == "dpkgwarn"
            ? "Selecting previously unselected package vexa-a.\nPreparing to unpack " + first.toUtf8()
                  + " ...\nUnpacking vexa-a (1) ...\nSetting up vexa-a (1) ...\n"
            : QByteArray();
        QVERIFY2(o.out.contains("Установка пакета интерфейса  vexa-a_1_amd64.deb :\n"
                                "vexa-a_1_amd64.deb  не установлен! Ошибка:  " + errText + " "
                                + outText + "\n"),
                 o.out.constData());
        QVERIFY2(o.err.startsWith("CRITICAL:root:vexa-a_1_amd64.deb не установлен! Ошибка: "
                                  + errText + outText + "\n"),
                 o.err.constData());
        QVERIFY(!o.out.contains("Успех!"));
        // Only vexa-a was hashed: the set stops after its failed install.
        QCOMPARE(vexatest::journalCalls("gostsum").size(), 1);
    }
}

void TestInstaller::pathsAreQuoted()
{
    if (m_release != 1.5)
        QSKIP("independent of the release; runs once");
    // A folder name holding a quote, a $(...) substitution and backticks; if a shell ever
    // evaluated the path unquoted, a file named "pwned" would appear in the working directory.
    const QString folder = m_qt->filePath("it's $(touch pwned) `x` dir") + "/";
    QVERIFY(QDir().mkpath(folder));
    const QByteArray content = "odd path";
    QVERIFY(vexatest::writeFile(folder + "vexa-q_1_amd64.deb", content));
    const vexarelease::PackageTable table = {
        {"vexa-q_1_amd64.deb", vexatest::standinDigest(content).toStdString()}};
    const QString saved = QDir::currentPath();
    // The working directory is the temporary folder, so any stray "touch pwned" lands where the
    // last check looks.
    QVERIFY(QDir::setCurrent(m_qt->path()));

    const Outcome o = captureTable(table, folder.toStdString());
    // Restored before any check, so a failing check cannot leave the process in the deleted
    // folder.
    QVERIFY(QDir::setCurrent(saved));
    QVERIFY2(!o.exitRequested, o.out.constData());
    // The whole path reaches gostsum and dpkg as one argument, odd characters included.
    QCOMPARE(vexatest::journalCalls("gostsum"),
             (QList<QStringList>{{"gostsum", folder + "vexa-q_1_amd64.deb"}}));
    QCOMPARE(installCalls(), (QList<QStringList>{{"dpkg", "-i", folder + "vexa-q_1_amd64.deb"}}));
    QVERIFY(!QFileInfo::exists(m_qt->filePath("pwned")));
}

// The installer runs without a GUI, so a core application suffices.
QTEST_GUILESS_MAIN(TestInstaller)
#include "tst_installer.moc"
