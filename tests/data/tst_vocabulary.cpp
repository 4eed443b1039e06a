// Release-dependent vocabulary: the values chosen for each release, and the level patterns
// against outputs of the user-level tool.
#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Maximal level read from a usermac output the way the users reader does: the first pattern,
// and the second only when the first finds nothing. -1 for no level.
int levelFrom(const QString& output)
{
    // The patterns are tried in order and the first that matches decides, so an output that also
    // fits the second pattern still gives the first one's digit, as the "first pattern wins over
    // the second" row checks.
    for (const QString& pattern : {ParseCom::regex_get_usermac, ParseCom::regex_get_usermac_updated_15}) {
        // Capture group 1 is the single digit in either pattern, so the result is always in 0..9
        // when something matches.
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(output);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    // Neither pattern matched, which covers empty output and tool error text alike.
    return -1;
}

} // namespace

// Each test sets OSRelease::release and then calls ParseCom::initialise, so the values checked are
// the ones chosen for that release at the moment of the call.
class TestVocabulary : public QObject {
    Q_OBJECT

private slots:
    void perRelease_data();
    void perRelease();
    void sameOnEveryRelease_data();
    void sameOnEveryRelease();

    void levelPatterns_data();
    void levelPatterns();
};

// One column per release and one list holding the eleven chosen values, in the order given by the
// comment below.
void TestVocabulary::perRelease_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<QStringList>("values");

    // setmac, usermac, usermac_key, regex_get_usermac, audit_adm, audit_usr, audit_file,
    // update_version_file, digsig_check_com, digsig_control_value, digsig_control_additional_value
    // 1.6 first: the rows after it show that nothing of 1.6 stays behind.
    QTest::newRow("1.6") << 1.6 << QStringList {
        "pdpl-file", "pdpl-user", "-l", "\\n.*\\n.*\\n.* (\\d):", "ocxudntligarmphew",
        "oxudnarme", "oxudnarmcy", "/etc/astra_update_version", "cat /sys/digsig/elf_mode",
        "DIGSIG_ELF_MODE=", "DIGSIG_ENFORCE="};
    // Against 1.5, release 1.4 differs in the tool names ("pdp-flbl", "pdp-ulbls") and the audit
    // strings, but shares the "-m" key and the level pattern.
    QTest::newRow("1.4") << 1.4 << QStringList {
        "pdp-flbl", "pdp-ulbls", "-m", "максимальный уровень:.*\\((\\d)\\)", "ocxutm",
        "oxudnarmcy", "oxudnarmcy", "/etc/astra-update-version", "cat /sys/digsig/enforce",
        "DIGSIG_LOAD_KEYS=", "DIGSIG_ENFORCE="};
    // 1.5 takes the 1.6 tool names but keeps the 1.4 key, level pattern, version file and digsig
    // check.
    QTest::newRow("1.5") << 1.5 << QStringList {
        "pdpl-file", "pdpl-user", "-m", "максимальный уровень:.*\\((\\d)\\)", "ocxudntligarmphrw",
        "oxudnarmc", "oxudnarmcy", "/etc/astra-update-version", "cat /sys/digsig/enforce",
        "DIGSIG_LOAD_KEYS=", "DIGSIG_ENFORCE="};
}

// The eleven values are gathered into one list in column order, so a single QCOMPARE shows every
// value that differs for the row.
void TestVocabulary::perRelease()
{
    QFETCH(double, release);
    QFETCH(QStringList, values);
    // The release is set before ParseCom::initialise, so the values the initialiser picks follow
    // the row.
    OSRelease::release = release;
    ParseCom::initialise();

    const QStringList chosen {
        ParseCom::setmac, ParseCom::usermac, ParseCom::usermac_key, ParseCom::regex_get_usermac,
        ParseCom::audit_adm, ParseCom::audit_usr, ParseCom::audit_file,
        ParseCom::update_version_file, ParseCom::digsig_check_com, ParseCom::digsig_control_value,
        ParseCom::digsig_control_additional_value};
    QCOMPARE(chosen, values);
}

void TestVocabulary::sameOnEveryRelease_data()
{
    QTest::addColumn<double>("release");
    QTest::newRow("1.4") << 1.4;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("1.6") << 1.6;
}

// These values do not depend on the release, so one data column is enough.
void TestVocabulary::sameOnEveryRelease()
{
    QFETCH(double, release);
    OSRelease::release = release;
    ParseCom::initialise();
    // Only the joined string is fixed, so a change that moves text between the sequence and the
    // count still passes.
    QCOMPARE(ParseCom::memory_wipe_sequence + ParseCom::memory_wipe_times, QStringLiteral("secdel=2"));
    // The updated key and pattern are the same on every release, which is what lets levelFrom fall
    // back to the second pattern on 1.4 and 1.6 as well.
    QCOMPARE(ParseCom::usermac_key_updated_15, QStringLiteral("-l"));
    QCOMPARE(ParseCom::regex_get_usermac_updated_15, QStringLiteral("максимальная метка:.*\\s*(\\d):"));
}

// Each row gives a release, one usermac output and the level levelFrom should read from it (-1 for
// none).
void TestVocabulary::levelPatterns_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("level");

    // Releases 1.4 and 1.5: "максимальный уровень:" with the level digit in parentheses.
    const QString older =
        "пользователь: ivanov\n"
        "минимальный уровень: Уровень_0(0)\n"
        "максимальный уровень: Уровень_2(2)\n";
    // The minimum line lacks "максимальный", so the match lands on the third line and gives 2.
    QTest::newRow("1.5 maximum, not minimum") << 1.5 << older << 2;
    QTest::newRow("1.4 same output") << 1.4 << older << 2;
    // The greedy ".*" runs to the last "(digit)" on the line: of (1), (0) and (3) it takes 3.
    QTest::newRow("1.5 last parenthesised digit on the line") << 1.5
        << "максимальный уровень: Уровень_1(1) категории(0) Уровень_3(3) флаги:0x0" << 3;
    // "." does not cross a line break and the second pattern wants "максимальная метка", so
    // neither pattern matches.
    QTest::newRow("1.5 digit on the next line") << 1.5 << "максимальный уровень:\n(3)\n" << -1;
    // "\((\d)\)" allows exactly one digit between the parentheses, so "(12)" fits neither pattern.
    QTest::newRow("1.5 two digits in parentheses") << 1.5 << "максимальный уровень: (12)" << -1;
    QTest::newRow("1.5 no level at all") << 1.5 << "pdpl-user: пользователь не найден\n" << -1;
    QTest::newRow("1.5 empty output") << 1.5 << "" << -1;
    // Updated 1.5 tools print "максимальная метка:" and a "<digit>:" field.
    QTest::newRow("1.5 updated tool") << 1.5
        << "минимальная метка: 0:0x0\nмаксимальная метка: 3:0x0\n" << 3;
    // ".*" matches nothing, "\s*" takes the line break and three spaces, and the digit is 1.
    QTest::newRow("1.5 updated tool, level on the next line") << 1.5
        << "максимальная метка:\n   1:0x0\n" << 1;
    // Both lines fit a pattern, but the first pattern is tried first and yields 1, not 3.
    QTest::newRow("1.5 first pattern wins over the second") << 1.5
        << "максимальный уровень: Уровень_1(1)\nмаксимальная метка: 3:0x0\n" << 1;

    // Release 1.6: from the fourth line on, the first line with " <digit>:" gives its last one.
    QTest::newRow("1.6 fourth line") << 1.6
        << "ivanov\n"
           "минимальный: Уровень_0 0:0x0\n"
           "-------\n"
           "максимальный: Уровень_2 2:0x0\n" << 2;
    // The output has exactly three line breaks and none at the end; the match starts at the first
    // one and takes "3" from "d 3:".
    QTest::newRow("1.6 fourth line without line break") << 1.6
        << "a 0:\nb 0:\nc 0:\nd 3:" << 3;
    // The match may start at any line break, so it starts at the second one and reads "1" from the
    // line after "d без уровня".
    QTest::newRow("1.6 later line when the fourth has none") << 1.6
        << "a\nb\nc\nd без уровня\nе Уровень_1 1:x\n" << 1;
    // The greedy ".*" skips " 1:" and " 2:" and leaves the last one, " 3:".
    QTest::newRow("1.6 last of several on the line") << 1.6
        << "a\nb\nc\nуровни 1: и 2: затем 3:x\n" << 3;
    // After the third line break only an empty line remains, so the 1.6 pattern fails, and the
    // fallback needs "максимальная метка".
    QTest::newRow("1.6 fewer than four lines") << 1.6 << "a 1:\nb 2:\nc 3:\n" << -1;
    // A space must come before the digit, and "_2:" has none.
    QTest::newRow("1.6 digit glued to the text") << 1.6 << "a\nb\nc\nУровень_2:\n" << -1;
    // The 1.6 pattern needs three line breaks, so the fallback reads this one-line output and
    // gives 2.
    QTest::newRow("1.6 short output of an updated tool") << 1.6 << "максимальная метка: 2:0x0" << 2;
}

// Both patterns are checked for validity apart from the level, because an invalid
// QRegularExpression matches nothing, and that would quietly pass every -1 row.
void TestVocabulary::levelPatterns()
{
    QFETCH(double, release);
    QFETCH(QString, output);
    QFETCH(int, level);
    OSRelease::release = release;
    ParseCom::initialise();
    QVERIFY(QRegularExpression(ParseCom::regex_get_usermac).isValid());
    QVERIFY(QRegularExpression(ParseCom::regex_get_usermac_updated_15).isValid());
    QCOMPARE(levelFrom(output), level);
}

QTEST_GUILESS_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
