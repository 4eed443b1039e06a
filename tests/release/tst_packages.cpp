// The package rules both installers share: checked package names, dpkg's status, gostsum's
// digest, the disc label and shell quoting.
#include "vexarelease/hash.h"
#include "vexarelease/packages.h"
#include "vexarelease/shell.h"

#include <QtTest>

namespace {

// The explicit size keeps embedded NULs, as in the NUL row; building from constData alone would
// stop at the first NUL.
std::string bytes(const QByteArray& text)
{
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

} // namespace

class TestPackages : public QObject {
    Q_OBJECT

private slots:
    void checkedNames_data();
    void checkedNames();
    void tablesHoldCheckedNames();
    void installedStatus_data();
    void installedStatus();
    void digests_data();
    void digests();
    void discLabel();
    void shellQuote();
};

// The package name is the part before the first underscore; the rows accept lower-case names with
// digits, dots, plus and dash, and refuse names that start with a dash, are one character long,
// hold capitals, blanks or non-ASCII bytes, or are empty.
void TestPackages::checkedNames_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("package");   // "-": refused

    QTest::newRow("plain") << QByteArray("libqt5test5_5.5.1+dfsg-8astra5_amd64.deb") << QByteArray("libqt5test5");
    QTest::newRow("dots, plus and dash") << QByteArray("apache2.2-bin_2.2.22_amd64.deb") << QByteArray("apache2.2-bin");
    QTest::newRow("g++") << QByteArray("g++_12_amd64.deb") << QByteArray("g++");
    QTest::newRow("would be an option") << QByteArray("-x_1_amd64.deb") << QByteArray("-");
    QTest::newRow("leaves the folder") << QByteArray("../evil_1_amd64.deb") << QByteArray("-");
    // The name before the underscore is plain, yet a slash later in the file name is enough for
    // refusal.
    QTest::newRow("slash after the name") << QByteArray("pkg_1/../../x.deb") << QByteArray("-");
    // The length 11 keeps the NUL inside the file name.
    QTest::newRow("NUL") << QByteArray("pkg_1\0x.deb", 11) << QByteArray("-");
    QTest::newRow("empty") << QByteArray("") << QByteArray("-");
    QTest::newRow("upper case") << QByteArray("Pkg_1_amd64.deb") << QByteArray("-");
    QTest::newRow("one character") << QByteArray("a_1_amd64.deb") << QByteArray("-");
    QTest::newRow("leading underscore") << QByteArray("_x_1.deb") << QByteArray("-");
    QTest::newRow("blank in the name") << QByteArray("a b_1.deb") << QByteArray("-");
    QTest::newRow("not ASCII") << QByteArray("\xc3\xa9t\xc3\xa9_1.deb") << QByteArray("-");
    // Without an underscore there is no name part to take.
    QTest::newRow("no underscore") << QByteArray("package.deb") << QByteArray("-");
}

void TestPackages::checkedNames()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, package);
    const auto got = vexarelease::checkedPackageNameOf(bytes(file));
    // A refused name becomes "-" so both outcomes compare as one QByteArray.
    QCOMPARE(got ? QByteArray::fromStdString(*got) : QByteArray("-"), package);
}

// The first of every entry in the nine tables must pass the check itself, so the installers never
// meet a table name the check would refuse.
void TestPackages::tablesHoldCheckedNames()
{
    using H = OSRelease::Hash;
    for (const auto* table : {&H::packages_apache_14, &H::packages_printctl_14, &H::packages_qt_14,
                              &H::packages_apache_15, &H::packages_printctl_15, &H::packages_qt_15,
                              &H::packages_apache_16, &H::packages_printctl_16, &H::packages_qt_16})
        for (const auto& entry : *table)
            QVERIFY2(vexarelease::checkedPackageNameOf(entry.first), entry.first.c_str());
}

// A Status line counts only at the start of a line, with exactly three blank- or tab-separated
// words, the first install or hold, the last exactly "installed".
void TestPackages::installedStatus_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("installed");

    QTest::newRow("installed") << QByteArray("Package: a\nStatus: install ok installed\nVersion: 1\n") << true;
    QTest::newRow("held, last line without a line break") << QByteArray("Package: a\nStatus: hold ok installed") << true;
    QTest::newRow("tabs and trailing blanks") << QByteArray("Status:\tinstall\tok\tinstalled \t\n") << true;
    QTest::newRow("configuration files left") << QByteArray("Status: deinstall ok config-files\n") << false;
    QTest::newRow("half installed") << QByteArray("Status: install reinstreq half-installed\n") << false;
    // The indented line belongs to the Description and is not a field; the real Status says
    // not-installed.
    QTest::newRow("description line") << QByteArray("Status: install ok not-installed\nDescription: x\n"
                                                    " Status: install ok installed\n") << false;
    QTest::newRow("a fifth word") << QByteArray("Status: install ok installed now\n") << false;
    QTest::newRow("a longer last word") << QByteArray("Status: install ok installed2\n") << false;
    QTest::newRow("another field") << QByteArray("X-Status: install ok installed\n") << false;
    // The carriage return stays on the last word, which then is not "installed".
    QTest::newRow("carriage return") << QByteArray("Status: install ok installed\r\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPackages::installedStatus()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, installed);
    QCOMPARE(vexarelease::statusSaysInstalled(bytes(output)), installed);
}

// d is 64 lower-case hex characters; the digest is the text before the first whitespace of any
// kind, and empty when the output starts with whitespace.
void TestPackages::digests_data()
{
    const QByteArray d = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<QByteArray>("digest");
    QTest::addColumn<bool>("matches");

    QTest::newRow("blank") << d + "  /opt/p/a_1.deb\n" << d << d << true;
    QTest::newRow("tab") << d + "\t/opt/p/a_1.deb\n" << d << d << true;
    QTest::newRow("line break") << d + "\n" << d << d << true;
    QTest::newRow("carriage return") << d + "\r\n" << d << d << true;
    QTest::newRow("form feed") << d + "\f" << d << d << true;
    // Upper case is extracted as it is but does not match the lower-case reference, so the
    // comparison is case-sensitive.
    QTest::newRow("upper case") << d.toUpper() + " f\n" << d << d.toUpper() << false;
    // An empty reference never matches, not even an empty digest, as the next row shows.
    QTest::newRow("empty reference") << d + " f\n" << QByteArray() << d << false;
    QTest::newRow("no output") << QByteArray() << d << QByteArray() << false;
    QTest::newRow("no output, empty reference") << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("leading blank") << " " + d + "\n" << d << QByteArray() << false;
    // One more character makes a different digest, so a prefix match is not enough.
    QTest::newRow("longer") << d + "0 f\n" << d << d + "0" << false;
}

void TestPackages::digests()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, reference);
    QFETCH(QByteArray, digest);
    QFETCH(bool, matches);
    const std::string got = vexarelease::digestOf(bytes(output));
    QCOMPARE(QByteArray::fromStdString(got), digest);
    QCOMPARE(vexarelease::digestMatches(got, bytes(reference)), matches);
}

// The label must be quoted and equal this exact text with its case; a lower-case, unquoted or
// longer label is refused, and so is empty output.
void TestPackages::discLabel()
{
    QVERIFY(vexarelease::isInstallationDisc(
        "/dev/cdrom: UUID=\"1\" LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"\n"));
    QVERIFY(!vexarelease::isInstallationDisc("/dev/cdrom: LABEL=\"astra smolensk amd64\"\n"));
    QVERIFY(!vexarelease::isInstallationDisc("/dev/cdrom: LABEL=Astra smolensk amd64\n"));
    QVERIFY(!vexarelease::isInstallationDisc("/dev/cdrom: LABEL=\"Astra smolensk amd64 2\"\n"));
    QVERIFY(!vexarelease::isInstallationDisc(""));
}

void TestPackages::shellQuote()
{
    // Wraps the text in single quotes and writes each single quote as '\'' so $(x) stays literal.
    QCOMPARE(QByteArray::fromStdString(vexarelease::shellQuote("it's $(x)")),
             QByteArray("'it'\\''s $(x)'"));
    // A NUL is kept inside the quotes as it is; the lengths 3 and 5 keep it in both arrays.
    QCOMPARE(QByteArray::fromStdString(vexarelease::shellQuote(std::string("a\0b", 3))),
             QByteArray("'a\0b'", 5));
}

QTEST_GUILESS_MAIN(TestPackages)
#include "tst_packages.moc"
