// The printer sections of printers.conf as text: which lines are a printer's section, the names of
// the header lines, and a very long line.
#include "vexafunc/errors.h"
#include "vexafunc/steps/printers/printers.h"

#include <QElapsedTimer>
#include <QTest>

namespace printers = vexafunc::printers;

namespace {

// For example, section("secC") gives "<Printer secC>\nInfo office\nOpPolicy
// default\n</Printer>\n".
QString section(const QString &name, const QString &body = QStringLiteral("Info office\nOpPolicy default\n"),
                const QString &tag = QStringLiteral("Printer"))
{
    return QLatin1Char('<') + tag + QLatin1Char(' ') + name + QStringLiteral(">\n") + body + QStringLiteral("</") +
           tag + QStringLiteral(">\n");
}

// The section of `name` in `text` as text, a null text when there is none.
QString found(const QString &text, const QString &name)
{
    const std::optional<printers::Section> s = printers::findSection(text, name);
    // findSection returns a start and a length; mid cuts that span out of the text.
    return s ? text.mid(s->start, s->length) : QString();
}

} // namespace

class TestPrinterSections : public QObject {
    Q_OBJECT

private slots:
    void sections_data();
    void sections();
    void names_data();
    void names();
    void longLine();
};

void TestPrinterSections::sections_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("section"); // null: none

    const QString head = QStringLiteral("# Printer configuration file for CUPS\nNextPrinterId 4\n");
    const QString secA = section(QStringLiteral("secA"), QStringLiteral("Info see <Printer secC>\nOpPolicy default\n"));
    const QString secALater =
        section(QStringLiteral("secA"), QStringLiteral("UUID urn:uuid:1\nInfo see <Printer secC>\nOpPolicy default\n"));
    const QString secC = section(QStringLiteral("secC"));
    // The expected sections end at the ">" of the closing line, without the final line feed.
    const auto closed = [](QString s) { return s.chopped(1); };

    QTest::newRow("plain") << head + secC << "secC" << closed(secC);
    // A header mentioned inside another section is no header.
    QTest::newRow("mention in a first body line, the printer after it")
        << head + secA + secC << "secC" << closed(secC);
    QTest::newRow("mention in a first body line, the printer before it")
        << head + secC + secA << "secC" << closed(secC);
    QTest::newRow("mention in a later body line, the printer after it")
        << head + secALater + secC << "secC" << closed(secC);
    QTest::newRow("mention only") << head + secA << "secC" << QString();
    QTest::newRow("mention only, in a later line") << head + secALater << "secC" << QString();
    QTest::newRow("the mentioning section itself") << head + secA + secC << "secA" << closed(secA);
    // The "x" sits on the header's own line, so "<Printer secC>" does not begin a line and counts
    // as no header.
    QTest::newRow("header after text on its line")
        << head + "x" + secC << "secC" << QString();
    QTest::newRow("blank after the header's \">\"")
        << head + "<Printer secC> \nInfo office\n</Printer>\n" << "secC" << QString();
    // A DefaultPrinter section is found by name just like a Printer section.
    QTest::newRow("default printer") << head + section("secA") + section("secC", "Info x\n", "DefaultPrinter")
                                     << "secC" << closed(section("secC", "Info x\n", "DefaultPrinter"));
    // "aXb" comes first and would match "a.b" if the dot were a pattern, so only literal matching
    // finds the second section.
    QTest::newRow("name is matched literally")
        << head + section("aXb") + section("a.b", "Info dot\n") << "a.b" << closed(section("a.b", "Info dot\n"));
    QTest::newRow("pattern characters in the name")
        << head + section("p(+|x)*") << "p(+|x)*" << closed(section("p(+|x)*"));
    // The header "office 2" starts with "office" but is not taken for it.
    QTest::newRow("a longer name is another printer")
        << head + section("office 2") + section("office", "Info x\n") << "office"
        << closed(section("office", "Info x\n"));
    const QString draft = section("secC", "Info <draft>\nOpPolicy default\n");
    // A "<" in the first body line still gives a section, while the next row shows that one in a
    // later line gives none.
    QTest::newRow("\"<\" in the first body line") << head + draft << "secC" << closed(draft);
    QTest::newRow("\"<\" in a later body line") << head + section("secC", "Info x\nLocation <hall>\n") << "secC"
                                                << QString();
    // The header followed straight by its closing line gives no section, and neither does a header
    // never closed.
    QTest::newRow("empty body") << head + "<Printer secC>\n</Printer>\n" + section("other") << "secC" << QString();
    QTest::newRow("no closing line") << head + "<Printer secC>\nInfo x\n" + section("other") << "secC"
                                     << QString();
    QTest::newRow("first of two sections with one name")
        << head + section("secC", "Info one\n") + section("secC", "Info two\n") << "secC"
        << closed(section("secC", "Info one\n"));
    // When the first section of the name is rejected, the search goes on to the second.
    QTest::newRow("the second when the first is broken")
        << head + section("secC", "Info one\nInfo <b>\n") + section("secC", "Info two\n") << "secC"
        << closed(section("secC", "Info two\n"));
    // The closing line at the end of the text, without a line feed, is still found.
    QTest::newRow("last line without a line feed") << head + closed(secC) << "secC" << closed(secC);
    QTest::newRow("no such printer") << head + secC << "secB" << QString();
}

void TestPrinterSections::sections()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, section);
    QCOMPARE(found(text, name), section);
}

void TestPrinterSections::names_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("error"); // empty: none

    const QString head = QStringLiteral("NextPrinterId 4\n");
    QTest::newRow("file order") << head + section("zeta") + section("alpha", "Info x\n", "DefaultPrinter")
                                << QStringList{"zeta", "alpha"} << QString();
    QTest::newRow("blanks and \">\" in a name") << head + section("Office 2 > 3") << QStringList{"Office 2 > 3"}
                                                 << QString();
    QTest::newRow("a mention is no header") << head + section("secA", "Info see <Printer secC>\n")
                                            << QStringList{"secA"} << QString();
    QTest::newRow("closing lines and other tags") << head + "<Location />\n" + section("one") << QStringList{"one"}
                                                  << QString();
    QTest::newRow("blank after the second header's \">\"")
        << head + section("one") + "<Printer two> \nInfo x\n</Printer>\n" + section("three") << QStringList{"one"}
        << "строка 6 файла /etc/cups/printers.conf не оканчивается пробелом, именем принтера и \">\": "
           "\"<Printer two> \"";
    QTest::newRow("header without a name")
        << head + "<Printer>\nInfo x\n</Printer>\n" << QStringList()
        << "строка 2 файла /etc/cups/printers.conf не оканчивается пробелом, именем принтера и \">\": \"<Printer>\"";
    QTest::newRow("tab in the header") << head + "<Printer\toffice>\n" << QStringList()
                                       << "строка 2 файла /etc/cups/printers.conf не оканчивается пробелом, именем "
                                          "принтера и \">\": \"<Printer\\toffice>\"";
}

void TestPrinterSections::names()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QString, error);
    QStringList seen;
    QString thrown;
    try {
        // Names reached before a throw stay in `seen`, so the expected list holds only the headers
        // before the bad one.
        printers::forEachPrinter(text, [&](const QString &name) { seen << name; });
    } catch (const VexaError &e) {
        thrown = e.message();
    }
    QCOMPARE(seen, names);
    QCOMPARE(thrown, error);
}

// A section line of 1 MB: the names and the sections are found at once, also where the long line
// starts a body that is no section (a backtracking pattern took minutes there).
void TestPrinterSections::longLine()
{
    // 1 << 20 is 1,048,576 characters.
    const QString mega(1 << 20, QLatin1Char('x'));
    const QString broken = QStringLiteral("Info ") + mega + QStringLiteral("\nLocation <hall>\n");
    const QString set = QStringLiteral("Info ") + mega + QStringLiteral("\nMacLabelMax 2:0\n");
    const QString text = section("first") + section("broken", broken) + section("set", set);
    QElapsedTimer timer;
    timer.start();
    QStringList names;
    printers::forEachPrinter(text, [&](const QString &name) { names << name; });
    QCOMPARE(names, QStringList({"first", "broken", "set"}));
    QVERIFY(found(text, "broken").isNull());
    QCOMPARE(found(text, "set"), section("set", set).chopped(1));
    QVERIFY(printers::levelsSet(found(text, "set")));
    // Sixty seconds bounds the whole run, with the time taken shown on failure.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed()) + " ms"));
}

// No widgets are made, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPrinterSections)
#include "tst_printersections.moc"
