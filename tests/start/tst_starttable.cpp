// The start window's user table: the live tint of typed cells (read by pixel), "+", filling from
// a user map, the check before a run and the snapshot that the actions read.
#include "startfixture.h"

#include "framefixture.h"

#include "panel/warnsubwindow.h"

#include "support/panelcolour.h"
#include "vexadata/maindata.h"
#include "vexafunc/errors.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"

#include <QLabel>
#include <QTableWidget>
#include <QtTest>

using namespace starttest;

namespace {

// Exact warning text the panel must show when a name fails the check before a run; it is compared
// whole, so any change to the window's wording has to be copied here.
const QString userMessage = QStringLiteral(
    "Имя пользователя в таблице введено некорректно\nПопробуйте в формате: \n \"Латинские литеры "
    "и/или цифры\", \"Кириллические литеры и/или цифры\"");
// Exact warning text for a level that fails the check before a run, compared whole like the name
// message.
const QString levelMessage = QStringLiteral(
    "Значение Уровня доступа в таблице введено неверно\nУровень указывается исключительно одной из "
    "цифр:\n 0 1 2 3");

// Builds a present cell from a UTF-8 literal so Cyrillic test text arrives intact; a default Cell
// or std::nullopt stands for a table position with no item at all.
Cell cell(const char *text)
{
    return Cell(QString::fromUtf8(text));
}

} // namespace

// Registers std::optional<int> with the meta-type system so it can be a QTest data column in
// tableCheck_data and be fetched and compared.
Q_DECLARE_METATYPE(std::optional<int>)

class TestStartTable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void typedCellTint_data();
    void typedCellTint();
    void clearedNameTurnsPink();
    void addRow();
    void fillFromUserMap();
    void fillFromOsUsers();
    void fillFromEmptyMap();
    void tableCheck_data();
    void tableCheck();
    void tableCheckReportsOnTheGivenWindow();
    void tableCheckLogsOneLine();
    void snapshotCopiesEveryCell();
};

void TestStartTable::initTestCase()
{
    // Prepares the shared frame fixture once, before any test function runs; each test then builds
    // its own Windows.
    frametest::setUp(1.6);
}

// Every row types into row 0 of a fresh table, with column 0 for the name and column 1 for the
// level. The name rows show that yellow needs 2 to 32 characters from one alphabet, Latin or
// Cyrillic, plus digits, underscore or hyphen, and that "ё", dots, blanks, quotes and shell
// characters are pink.
void TestStartTable::typedCellTint_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tint>("tint");

    // Fixes column 0, so every row added through this lambda checks a name cell.
    const auto name = [](const char *row, const QString &text, Tint tint) {
        QTest::newRow(row) << 0 << text << tint;
    };
    name("two Latin letters", QStringLiteral("ab"), Tint::Yellow);
    name("one letter", QStringLiteral("a"), Tint::Pink);
    name("32 characters", QString(32, QLatin1Char('a')), Tint::Yellow);
    name("33 characters", QString(33, QLatin1Char('a')), Tint::Pink);
    name("Cyrillic, digit, underscore", QStringLiteral("Иван_1"), Tint::Yellow);
    name("Latin with a hyphen", QStringLiteral("user-1"), Tint::Yellow);
    name("Latin and Cyrillic mixed", QStringLiteral("ivanИван"), Tint::Pink);
    name("ё", QStringLiteral("Алёна"), Tint::Pink);
    name("a dot", QStringLiteral("a.b"), Tint::Pink);
    name("a blank", QStringLiteral("a b"), Tint::Pink);
    name("quotes", QStringLiteral("\"ab\""), Tint::Pink);
    name("command substitution", QStringLiteral("$(reboot)"), Tint::Pink);
    name("backquotes", QStringLiteral("`id`"), Tint::Pink);
    // The live tint applies the pattern alone; the check before a run refuses these.
    name("None", QStringLiteral("None"), Tint::Yellow);
    name("leading hyphen", QStringLiteral("-rf"), Tint::Yellow);
    name("digits only", QStringLiteral("12"), Tint::Yellow);

    // Fixes column 1. Only a single digit from 0 to 3 with nothing around it is yellow, so "4",
    // "01", padded digits and letters are all pink.
    const auto level = [](const char *row, const QString &text, Tint tint) {
        QTest::newRow(row) << 1 << text << tint;
    };
    level("level 0", QStringLiteral("0"), Tint::Yellow);
    level("level 3", QStringLiteral("3"), Tint::Yellow);
    level("level 4", QStringLiteral("4"), Tint::Pink);
    level("two digits", QStringLiteral("01"), Tint::Pink);
    level("blank before", QStringLiteral(" 1"), Tint::Pink);
    level("blank after", QStringLiteral("1 "), Tint::Pink);
    level("a name as level", QStringLiteral("ab"), Tint::Pink);
}

void TestStartTable::typedCellTint()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(Tint, tint);

    // Fresh windows for each data row, so a tint left by one row cannot leak into the next; the
    // cell starts untinted.
    Windows w;
    QCOMPARE(cellTint(w.start, 0, column), Tint::None);
    typeIntoCell(w.start, 0, column, text);
    QCOMPARE(w.start->User_table->item(0, column)->text(), text);
    // Compared through tintName, so a mismatch is reported by name rather than by enum value.
    QCOMPARE(tintName(cellTint(w.start, 0, column)), tintName(tint));
    // The other cell of the row is not touched.
    QCOMPARE(cellTint(w.start, 0, 1 - column), Tint::None);
}

void TestStartTable::clearedNameTurnsPink()
{
    Windows w;
    typeIntoCell(w.start, 0, 0, QStringLiteral("ivanov"));
    QCOMPARE(cellTint(w.start, 0, 0), Tint::Yellow);
    // An empty name is shorter than two characters, so clearing a yellow cell re-tints it pink
    // instead of removing the tint.
    typeIntoCell(w.start, 0, 0, QString());
    QCOMPARE(w.start->User_table->item(0, 0)->text(), QString());
    QCOMPARE(cellTint(w.start, 0, 0), Tint::Pink);
}

void TestStartTable::addRow()
{
    Windows w;
    QTableWidget *table = w.start->User_table;
    // No current cell: the new empty cells stay untinted.
    QTest::mouseClick(w.start->Button_add_row, Qt::LeftButton);
    QCOMPARE(table->rowCount(), 2);
    // A fresh table has one row with no items, and "+" leaves that row as it is while appending a
    // row of two empty items.
    QVERIFY(!table->item(0, 0));
    QCOMPARE(table->item(1, 0)->text(), QString());
    QCOMPARE(table->item(1, 1)->text(), QString());
    QCOMPARE(cellTint(w.start, 1, 0), Tint::None);
    QCOMPARE(cellTint(w.start, 1, 1), Tint::None);

    // A current cell is tinted anew by its own text; the new cells stay untinted.
    typeIntoCell(w.start, 1, 1, QStringLiteral("7"));
    // "7" lies outside 0–3, so the level cell turns pink as it is typed.
    QCOMPARE(cellTint(w.start, 1, 1), Tint::Pink);
    // Clears the tint by hand, so pink after the next click can only come from "+" re-tinting the
    // current cell.
    table->item(1, 1)->setBackground(QBrush());
    table->setCurrentCell(1, 1);
    QTest::mouseClick(w.start->Button_add_row, Qt::LeftButton);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(cellTint(w.start, 1, 1), Tint::Pink);
    QCOMPARE(cellTint(w.start, 2, 0), Tint::None);
    QCOMPARE(cellTint(w.start, 2, 1), Tint::None);
}

void TestStartTable::fillFromUserMap()
{
    Windows w;
    setRows(w.start, {{cell("r1"), cell("1")}, {cell("r2"), cell("2")}, {cell("r3"), cell("3")},
                      {cell("r4"), cell("0")}, {cell("r5"), cell("1")}});
    const MainData::DataBase::UserTable map{{QStringLiteral("anna"), {QStringLiteral("2")}},
                                            {QStringLiteral("борис"), {QStringLiteral("x"), QStringLiteral("1")}}};
    // Success returns an empty optional, and the map's two entries replace all five earlier rows
    // instead of overwriting only the first two.
    QCOMPARE(w.start->User_Table_init(w.start->User_table, map), std::optional<int>());
    // Only the first value of an entry's list is shown, so "борис" with {"x", "1"} gets "x".
    QCOMPARE(rowsOf(w.start), (Rows{{cell("anna"), cell("2")}, {cell("борис"), cell("x")}}));
    // Levels are yellow whatever their text; names are not tinted.
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(cellTint(w.start, row, 0), Tint::None);
        QCOMPARE(cellTint(w.start, row, 1), Tint::Yellow);
    }
}

void TestStartTable::fillFromOsUsers()
{
    Windows w;
    // "nolevel" has no level value (std::nullopt), while "user1" has level 2.
    const MainData::DataBase::UserLevels users{{QStringLiteral("nolevel"), {std::nullopt}},
                                               {QStringLiteral("user1"), {2}}};
    // The current cell is tinted by its new text: "None" in a level cell is pink.
    w.start->User_table->setCurrentCell(0, 1);
    QCOMPARE(w.start->User_Table_init(w.start->User_table, users), std::optional<int>());
    // A missing level is written as the text "None".
    QCOMPARE(rowsOf(w.start), (Rows{{cell("nolevel"), cell("None")}, {cell("user1"), cell("2")}}));
    QCOMPARE(cellTint(w.start, 0, 1), Tint::Pink);
    QCOMPARE(cellTint(w.start, 1, 1), Tint::Yellow);
    QCOMPARE(cellTint(w.start, 0, 0), Tint::None);
}

void TestStartTable::fillFromEmptyMap()
{
    Windows w;
    const Rows five{{cell("r1"), cell("1")}, {cell("r2"), std::nullopt}, {cell("r3"), cell("3")},
                    {std::nullopt, cell("0")}, {cell("r5"), cell("9")}};
    setRows(w.start, five);
    w.start->User_table->item(4, 1)->setBackground(QColor::fromRgbF(1, 0, 0, 0.2));
    // Both kinds of empty map return -1 and leave the five existing rows, including their missing
    // items, unchanged.
    QCOMPARE(w.start->User_Table_init(w.start->User_table, MainData::DataBase::UserTable()), std::optional<int>(-1));
    QCOMPARE(w.start->User_Table_init(w.start->User_table, MainData::DataBase::UserLevels()), std::optional<int>(-1));
    QCOMPARE(rowsOf(w.start), five);
    // The hand-set background on (4,1) ends pink, which matches the pattern tint for its text "9".
    QCOMPARE(cellTint(w.start, 4, 1), Tint::Pink);

    // An entry without a value stops the filling there: the rows before it stay.
    const MainData::DataBase::UserTable broken{{QStringLiteral("a1"), {QStringLiteral("1")}},
                                               {QStringLiteral("b1"), {}}};
    // The entry "b1" has an empty value list, which makes the fill throw VexaError.
    QVERIFY_EXCEPTION_THROWN(w.start->User_Table_init(w.start->User_table, broken), VexaError);
    // The row for "a1" was written before the throw and survives it.
    QCOMPARE(rowsOf(w.start).first(), qMakePair(cell("a1"), cell("1")));
}

void TestStartTable::tableCheck_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<std::optional<int>>("result");
    QTest::addColumn<QString>("message");
    // Highest level after the check (it was 1 before), and the cells tinted yellow by it.
    QTest::addColumn<int>("maxLevel");
    QTest::addColumn<QList<QPoint>>("yellow");

    // The check returns 1 when the table passes and 0 when it fails.
    const std::optional<int> passed(1);
    const std::optional<int> failed(0);
    // On a pass every cell of every row ends yellow and the expected top level is given per row; a
    // QPoint is (column, row).
    const auto valid = [&](const char *row, const Rows &rows, int maxLevel) {
        QList<QPoint> all;
        for (int r = 0; r < rows.size(); ++r)
            all << QPoint(0, r) << QPoint(1, r);
        QTest::newRow(row) << rows << passed << QString() << maxLevel << all;
    };
    // On failure the top level keeps its preset 1; a bad name by default leaves no cell yellow.
    const auto badName = [&](const char *row, const Rows &rows, const QList<QPoint> &yellow = {}) {
        QTest::newRow(row) << rows << failed << userMessage << 1 << yellow;
    };
    const auto badLevel = [&](const char *row, const Rows &rows, const QList<QPoint> &yellow) {
        QTest::newRow(row) << rows << failed << levelMessage << 1 << yellow;
    };
    // A missing item, as in a table straight after it is built.
    const Cell none;

    badName("as built: no items", {{none, none}});
    badLevel("a name, no level item", {{cell("ivanov"), none}}, {{0, 0}});
    badName("a row from \"+\"", {{cell(""), cell("")}});
    badLevel("a name, an empty level", {{cell("ivanov"), cell("")}}, {{0, 0}});
    // The check first passes over every name, then over every level, tinting each passing cell
    // yellow and stopping at the first failure. Here both names pass, so (0,0) and (0,1) are
    // yellow before row 0's missing level fails.
    badLevel("no level item before a complete row", {{cell("ivanov"), none}, {cell("petrov"), cell("2")}},
             {{0, 0}, {0, 1}});
    // An empty table passes, and it sets the top level to 3.
    QTest::newRow("no rows") << Rows{} << passed << QString() << 3 << QList<QPoint>{};

    // The top level becomes the largest level in the table (1, 0, 2 gives 2), even when that is
    // lower than the preset 1.
    valid("two letters", {{cell("ab"), cell("0")}}, 0);
    valid("32 letters", {{Cell(QString(32, QLatin1Char('a'))), cell("3")}}, 3);
    valid("Cyrillic, digit, underscore", {{cell("Иван_1"), cell("1")}}, 1);
    valid("Latin with a hyphen", {{cell("user-1"), cell("2")}}, 2);
    // Only the exact "None" is refused; "none", "NONE", names made only of digits or underscores,
    // and repeated names all pass.
    valid("none in small letters", {{cell("none"), cell("1")}, {cell("NONE"), cell("1")}}, 1);
    valid("digits and underscores", {{cell("12"), cell("1")}, {cell("__"), cell("0")}}, 1);
    valid("the same name twice", {{cell("ivanov"), cell("1")}, {cell("ivanov"), cell("2")}}, 2);
    valid("levels 1, 0, 2", {{cell("a1"), cell("1")}, {cell("a2"), cell("0")}, {cell("a3"), cell("2")}}, 2);

    badName("one letter", {{cell("a"), cell("1")}});
    badName("33 letters", {{Cell(QString(33, QLatin1Char('a'))), cell("1")}});
    badName("Latin and Cyrillic", {{cell("ivanИван"), cell("1")}});
    badName("ё", {{cell("Алёна"), cell("1")}});
    badName("a blank", {{cell("a b"), cell("1")}});
    badName("quotes", {{cell("'ab'"), cell("1")}});
    badName("command substitution", {{cell("$(id)"), cell("1")}});
    badName("backquotes", {{cell("`id`"), cell("1")}});
    // "None" and names starting with a hyphen pass the live tint but are refused here.
    badName("None", {{cell("None"), cell("1")}});
    badName("a leading hyphen", {{cell("-rf"), cell("1")}});
    badName("two hyphens", {{cell("--"), cell("1")}});

    badLevel("level 4", {{cell("ab"), cell("4")}}, {{0, 0}});
    badLevel("level 01", {{cell("ab"), cell("01")}}, {{0, 0}});
    badLevel("a blank before the level", {{cell("ab"), cell(" 1")}}, {{0, 0}});

    const Rows three{{cell("a1"), cell("1")}, {cell("a2"), cell("2")}, {cell("a3"), cell("3")}};
    badName("bad name in row 3", three + Rows{{cell("a b"), cell("1")}}, {{0, 0}, {0, 1}, {0, 2}});
    // All four names pass, then levels 1–3 pass, and "5" fails, so seven cells end yellow.
    badLevel("bad level in row 3", three + Rows{{cell("a4"), cell("5")}},
             {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}});
    // Row 1's bad level "9" is never reached, because the name pass stops first at "a 3" in row 2.
    badName("bad name in row 2 before a bad level in row 1",
            {{cell("a1"), cell("1")}, {cell("a2"), cell("9")}, {cell("a 3"), cell("1")}}, {{0, 0}, {0, 1}});
}

void TestStartTable::tableCheck()
{
    QFETCH(Rows, rows);
    QFETCH(std::optional<int>, result);
    QFETCH(QString, message);
    QFETCH(int, maxLevel);
    QFETCH(QList<QPoint>, yellow);

    Windows w;
    setRows(w.start, rows);
    // Preset values, so the test can see what the check writes: the top level starts at 1 and the
    // row count at -1.
    MainData::settedMaxMacLvl = 1;
    PARAMS::userTableRowCount = -1;
    QCOMPARE(w.start->User_Table_datacheck(w.start), result);
    // The row count is written whether the check passes or fails.
    QCOMPARE(PARAMS::userTableRowCount, rows.size());
    QCOMPARE(MainData::settedMaxMacLvl, maxLevel);

    WarnSubwindow *panel = w.start->panel();
    // Panel and veil appear only on failure, which is exactly when a message is expected.
    QCOMPARE(panel->isVisible(), !message.isEmpty());
    QCOMPARE(w.start->Frame_veil->isVisible(), !message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(panel->Lable_warn->text(), message);
        QCOMPARE(vexatest::buttonColour(w.start, panel->Button_confirm), QStringLiteral("#77d856"));
    }
    // The check changes tints but never cell text or missing items.
    QCOMPARE(rowsOf(w.start), rows);

    // Hides panel and veil before reading tints by pixel, because they would cover the cells.
    panel->hide();
    w.start->Frame_veil->hide();
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < 2; ++column) {
            const Tint expected = yellow.contains(QPoint(column, row)) ? Tint::Yellow : Tint::None;
            const QByteArray where = QStringLiteral("row %1, column %2").arg(row).arg(column).toUtf8();
            QVERIFY2(cellTint(w.start, row, column) == expected, where.constData());
        }
}

void TestStartTable::tableCheckReportsOnTheGivenWindow()
{
    Windows w;
    // The finish window is shown so that it can carry the warning the check is told to send there.
    frametest::showWindow(w.finish);
    setRows(w.start, {{cell("ab"), cell("7")}});
    QCOMPARE(w.start->User_Table_datacheck(w.finish), std::optional<int>(0));
    QVERIFY(!w.start->panel()->isVisible());
    QVERIFY(w.finish->panel()->isVisible());
    QCOMPARE(w.finish->panel()->Lable_warn->text(), levelMessage);
    // The start window is veiled too; "ОК" lifts every veil.
    QVERIFY(w.start->Frame_veil->isVisible());
    // Pressing "ОК" on the finish window's panel hides that panel and lifts the veils on both
    // windows.
    answer(w.finish->panel(), QStringLiteral("ОК"));
    QVERIFY(!w.finish->panel()->isVisible());
    QVERIFY(w.start->Frame_veil->isHidden());
    QVERIFY(w.finish->Frame_veil->isHidden());
}

void TestStartTable::tableCheckLogsOneLine()
{
    Windows w;
    // Counts log lines first, so only lines written by this call are measured.
    const int before = frametest::logLines().size();
    // A fresh table has a row with no items, so the check fails and returns 0.
    QCOMPARE(w.start->User_Table_datacheck(w.start), std::optional<int>(0));
    QCOMPARE(frametest::logLines().mid(before).size(), 1);
    // Even a failing check writes exactly one completion line for the table data check.
    QVERIFY(frametest::logLines().last().endsWith(QStringLiteral("Выполнено!: Проверка данных таблицы")));
}

void TestStartTable::snapshotCopiesEveryCell()
{
    Windows w;
    // Before any snapshot is taken, the kept snapshot has no rows.
    QCOMPARE(w.start->userTableSnapshot().rowCount(), 0);
    const Rows rows{{cell("ivanov"), cell("2")}, {std::nullopt, cell("")}, {cell(""), std::nullopt},
                    {std::nullopt, std::nullopt}};
    setRows(w.start, rows);
    // Takes a copy of every cell, keeps it as userTableSnapshot and returns it.
    const UserTableSnapshot taken = w.start->snapshotUserTable();
    QCOMPARE(taken.rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        // A missing item stays std::nullopt and empty text stays an empty string, so the snapshot
        // keeps the two apart.
        QCOMPARE(taken.item(row, 0), rows[row].first);
        QCOMPARE(taken.item(row, 1), rows[row].second);
    }
    // The kept copy does not follow the table until the next snapshot.
    setRows(w.start, {{cell("other"), cell("1")}});
    QCOMPARE(w.start->userTableSnapshot().rows(), taken.rows());
    // Taking a new snapshot replaces the kept copy with the current single row.
    QCOMPARE(w.start->snapshotUserTable().rowCount(), 1);
    QCOMPARE(w.start->userTableSnapshot().item(0, 0), cell("other"));
}

// Builds the application and runs every private slot in declaration order; the moc include is
// needed because Q_OBJECT sits in this .cpp file.
QTEST_MAIN(TestStartTable)
#include "tst_starttable.moc"
