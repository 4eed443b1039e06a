// The start window on the sandboxed system: the saved table ("E" and "I") in the data folder,
// the OS users ("L") from fixture accounts, the table's context menu (row removal, deleting an
// account with the real deluser, unlocking with the real faillog, passwd and chage) and the
// rollback over fixture backups.
#include "startfixture.h"

#include "../users/usersupport.h"
#include "support/sandbox.h"

#include "panel/warnsubwindow.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexafunc/steps/users/users.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace starttest;

namespace {

// Expected panel and console texts that several tests compare against.
const QString notSaved = QStringLiteral("ОШИБКА! Таблица пользователей не сохранена");
const QString notLoaded = QStringLiteral("ОШИБКА! Таблица пользователей не загружена");
const QString badTable = QStringLiteral("!!# Содержимое таблицы некорректно #!!");

Cell cell(const char *text)
{
    // Decodes as UTF-8 so that Cyrillic literals compare equal to the table's texts.
    return Cell(QString::fromUtf8(text));
}

void click(StartWindow *window, const QString &button)
{
    // A missing button fails the test with the button's text as the message.
    vexaui::QPushButton *found = tableButton(window, button);
    QVERIFY2(found, qPrintable(button));
    QTest::mouseClick(found, Qt::LeftButton);
}

QByteArray database(const userstest::Environment &env)
{
    // The table file lives directly in the data folder under the name "database".
    return vexatest::readFile(env.dataPath() + QStringLiteral("database"));
}


// Puts the real unlocking tools behind wrappers that note each call in the returned file.
QString unlockCalls(const userstest::Environment &env)
{
    const QString calls = env.dataPath() + QStringLiteral("unlock-calls");
    for (const char *tool : {"faillog", "passwd", "chage"}) {
        // Each wrapper appends the tool's name and its arguments to the calls file, then execs the
        // real tool from /usr/bin with the same arguments. The system change is therefore the
        // same, and the order of calls is kept.
        const QString script = QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\nexec /usr/bin/%1 \"$@\"\n")
                                   .arg(QLatin1String(tool), calls);
        // qFatal ends the whole run, since without the wrappers the unlock tests could not see any
        // calls.
        if (!vexatest::writeFile(QStringLiteral("/usr/local/bin/") + QLatin1String(tool), script, 0755))
            qFatal("cannot write the wrapper of %s", tool);
    }
    return calls;
}

// The password and expiry fields of the account's /etc/shadow line.
QStringList shadowOf(const QString &name)
{
    QString output;
    userstest::run(QStringLiteral("getent"), {QStringLiteral("shadow"), QStringLiteral("--"), name}, &output);
    // The fields are name:password:…, with index 7 being the account expiry. The password is cut
    // to its first character: "!" marks a locked one and "$" a plain hash. A line with fewer than
    // eight fields, as when there is no such account, gives an empty list.
    const QStringList fields = output.trimmed().split(QLatin1Char(':'));
    return fields.size() > 7 ? QStringList{fields.at(1).left(1), fields.at(7)} : QStringList();
}

} // namespace

// Runs the start window against the sandboxed system: saving and loading the user table, loading
// OS users, the table's context menu, rollback from backups, and refusal while a run holds the
// gate.
class TestStartSystem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void exportThenImport();
    void exportOfTheTableAsBuilt();
    void exportRefused_data();
    void exportRefused();
    void importRefused_data();
    void importRefused();
    void importWithoutFile();
    void loadOsUsers();
    void loadOsUsersWithoutLevels();
    void menuOnlyOverAnItem();
    void menuRemovesARow();
    void deleteAnOsUser();
    void deleteAnAccountRemovedMeanwhile();
    void deleteANameThatIsNoUser();
    void unlockTheTablesUsers();
    void unlockRefusesAnInvalidTable();
    void rollback();
    void rollbackFailure();
    void refusedWhileARunHoldsTheGate_data();
    void refusedWhileARunHoldsTheGate();

private:
    // Lives for the whole run, while the windows below are rebuilt for every test.
    std::unique_ptr<userstest::Environment> m_env;
    std::unique_ptr<Windows> m_windows;
    // Taken from the fixture's QPointer in init and valid only until the next init resets the
    // windows.
    StartWindow *m_start = nullptr;
};

void TestStartSystem::initTestCase()
{
    m_env = std::make_unique<userstest::Environment>();
    vexaui::initialise();
    // Fixture accounts get user ids above 1000, where the OS users are read.
    userstest::ensureUid1000();
}

void TestStartSystem::init()
{
    // The old windows are deleted first, so nothing of the last test reacts while the files and
    // globals are cleared.
    m_windows.reset();
    QFile::remove(m_env->dataPath() + QStringLiteral("database"));
    // The database path is cleared both as a file and as a directory, since importRefused's "a
    // directory" row leaves a folder there.
    QDir(m_env->dataPath() + QStringLiteral("database")).removeRecursively();
    MainData::DataBase::base.clear();
    MainData::DataBase::userBase.clear();
    vexatest::resetStandins();
    m_windows = std::make_unique<Windows>();
    m_start = m_windows->start;
    // Marks the log so that each test's log checks see only the lines written from here on.
    m_env->log().mark();
}

void TestStartSystem::exportThenImport()
{
    // Typed as the administrator does: a Cyrillic name, a name twice, a row left empty.
    QTest::mouseClick(m_start->Button_add_row, Qt::LeftButton);
    QTest::mouseClick(m_start->Button_add_row, Qt::LeftButton);
    QTest::mouseClick(m_start->Button_add_row, Qt::LeftButton);
    typeIntoCell(m_start, 0, 0, QStringLiteral("ivanov"));
    typeIntoCell(m_start, 0, 1, QStringLiteral("1"));
    typeIntoCell(m_start, 1, 0, QStringLiteral("Петров"));
    typeIntoCell(m_start, 1, 1, QStringLiteral("3"));
    typeIntoCell(m_start, 2, 0, QStringLiteral("ivanov"));
    typeIntoCell(m_start, 2, 1, QStringLiteral("2"));
    click(m_start, QStringLiteral("E"));
    QVERIFY(!m_start->panel()->isVisible());

    // Worked out: the untouched row saves as the empty key with an empty level, and "ivanov"
    // appears once with level 2 because the later row wins. A JSON object compares without regard
    // to key order.
    const QJsonObject saved = QJsonDocument::fromJson(database(*m_env)).object();
    QCOMPARE(saved, QJsonDocument::fromJson(
                        QStringLiteral(R"({"User_base": {"": [""], "ivanov": ["2"], "Петров": ["3"]}})").toUtf8())
                        .object());
    // The saved file is readable and writable by its owner only.
    QCOMPARE(QFileInfo(m_env->dataPath() + QStringLiteral("database")).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(m_env->log().lines().contains(QStringLiteral("INFO Выполнено!: Модуль экспорта")));

    // Loaded into a rebuilt window: one row per distinct name, in the saved map's order.
    MainData::DataBase::userBase.clear();
    // This label rebuilds the table down to one row before the import.
    QTest::mouseClick(m_start->Lable_Mframe_1_B, Qt::LeftButton);
    QCOMPARE(m_start->User_table->rowCount(), 1);
    click(m_start, QStringLiteral("I"));
    QVERIFY(!m_start->panel()->isVisible());
    // The loaded rows follow the saved map's order: the empty name first, then "ivanov", then
    // "Петров".
    const Rows loaded{{cell(""), cell("")}, {cell("ivanov"), cell("2")}, {cell("Петров"), cell("3")}};
    QCOMPARE(rowsOf(m_start), loaded);
    QCOMPARE(MainData::DataBase::userBase.keys(), (QStringList{QString(), QStringLiteral("ivanov"), QStringLiteral("Петров")}));
    // After loading, names show no tint and every level cell shows yellow.
    for (int row = 0; row < loaded.size(); ++row) {
        QCOMPARE(cellTint(m_start, row, 0), Tint::None);
        QCOMPARE(cellTint(m_start, row, 1), Tint::Yellow);
    }

    // What was loaded saves to the same file again.
    const QByteArray first = database(*m_env);
    click(m_start, QStringLiteral("E"));
    QCOMPARE(database(*m_env), first);
}

void TestStartSystem::exportOfTheTableAsBuilt()
{
    // The file starts with content that is not JSON, so any write would show.
    QVERIFY(vexatest::writeFile(m_env->dataPath() + QStringLiteral("database"), "kept\n"));
    // Rows after the first are saved only when the first row's name cell exists.
    QTest::mouseClick(m_start->Button_add_row, Qt::LeftButton);
    typeIntoCell(m_start, 1, 0, QStringLiteral("ivanov"));
    typeIntoCell(m_start, 1, 1, QStringLiteral("1"));
    click(m_start, QStringLiteral("E"));
    // The first row as built has no name item, so nothing is written. Yet no panel appears, and
    // the log still reports success.
    QCOMPARE(database(*m_env), QByteArray("kept\n"));
    QVERIFY(!m_start->panel()->isVisible());
    QVERIFY(m_env->log().lines().contains(QStringLiteral("INFO Выполнено!: Модуль экспорта")));
}

void TestStartSystem::exportRefused_data()
{
    QTest::addColumn<Rows>("rows");
    // "typed" puts only the first name in through the editor, which leaves the level cell without
    // an item; the other rows are set directly.
    QTest::addColumn<bool>("typed");
    QTest::newRow("a name without a level cell") << Rows{{cell("ivanov"), std::nullopt}} << true;
    QTest::newRow("a later row without a name cell")
        << Rows{{cell("ivanov"), cell("1")}, {std::nullopt, cell("2")}} << false;
    // The rows cover a 300-character name, a tab and a U+200E format character in a level, and
    // each one must refuse the export.
    QTest::newRow("300 characters") << Rows{{Cell(QString(300, QLatin1Char('a'))), cell("1")}} << false;
    QTest::newRow("a tab") << Rows{{cell("a\tb"), cell("1")}} << false;
    QTest::newRow("a format character") << Rows{{cell("ab"), Cell(QStringLiteral("1\u200e"))}} << false;
}

void TestStartSystem::exportRefused()
{
    QFETCH(Rows, rows);
    QFETCH(bool, typed);
    // The existing file must stay byte for byte as it was after a refused export.
    const QByteArray before("{\"User_base\": {\"kept\": [\"1\"]}}\n");
    QVERIFY(vexatest::writeFile(m_env->dataPath() + QStringLiteral("database"), before, 0600));
    if (typed)
        typeIntoCell(m_start, 0, 0, *rows.first().first);
    else
        setRows(m_start, rows);
    // Confirms the setup produced exactly the intended rows before the export runs.
    QCOMPARE(rowsOf(m_start), rows);

    click(m_start, QStringLiteral("E"));
    QCOMPARE(database(*m_env), before);
    QCOMPARE(rowsOf(m_start), rows);
    WarnSubwindow *panel = m_start->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->Lable_warn->text(), notSaved);
    // The veil shows together with the panel and hides once OK is pressed.
    QVERIFY(m_start->Frame_veil->isVisible());
    const QStringList log = m_env->log().lines();
    QVERIFY(!log.contains(QStringLiteral("INFO Выполнено!: Модуль экспорта")));
    // On failure the whole log is printed, which shows which error line was written.
    QVERIFY2(!log.filter(QStringLiteral("ERROR ОШИБКА!: Модуль экспорта: ")).isEmpty(), qPrintable(log.join('\n')));

    answer(panel, QStringLiteral("ОК"));
    QVERIFY(!panel->isVisible());
    QVERIFY(m_start->Frame_veil->isHidden());
}

void TestStartSystem::importRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("ivanov 2\n");
    QTest::newRow("no User_base") << QByteArray("{\"Users\": {\"ivanov\": [\"2\"]}}");
    QTest::newRow("a level that is no list") << QByteArray("{\"User_base\": {\"ivanov\": \"2\"}}");
    QTest::newRow("a control character") << QByteArray("{\"User_base\": {\"a\\u0007b\": [\"2\"]}}");
    // The padding pushes the file past 5 MiB while it is still valid JSON holding a usable
    // User_base, so only its size is at fault.
    QTest::newRow("5 MiB") << QByteArray("{\"User_base\": {\"a\": [\"1\"]}, \"pad\": {\"p\": [\"") +
                                  QByteArray(5 * 1024 * 1024, 'p') + QByteArray("\"]}}");
    // An empty content marks the row where the database path is a directory instead of a file.
    QTest::newRow("a directory") << QByteArray();
}

void TestStartSystem::importRefused()
{
    QFETCH(QByteArray, content);
    const QString path = m_env->dataPath() + QStringLiteral("database");
    // A child folder inside makes the path a directory that is not empty.
    if (content.isEmpty())
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
    else
        QVERIFY(vexatest::writeFile(path, content, 0600));
    const Rows rows{{cell("ivanov"), cell("2")}, {cell("петров"), std::nullopt}};
    setRows(m_start, rows);
    const MainData::DataBase::UserTable userBase{{QStringLiteral("before"), {QStringLiteral("1")}}};
    MainData::DataBase::userBase = userBase;

    click(m_start, QStringLiteral("I"));
    QCOMPARE(rowsOf(m_start), rows);
    // A refused import changes neither the table nor userBase, and leaves the file as it was.
    QCOMPARE(MainData::DataBase::userBase, userBase);
    QCOMPARE(database(*m_env), content);
    QVERIFY(m_start->panel()->isVisible());
    QCOMPARE(m_start->panel()->Lable_warn->text(), notLoaded);
    QVERIFY(!m_env->log().lines().filter(QStringLiteral("ERROR ОШИБКА!: Модуль импорта: ")).isEmpty());
    answer(m_start->panel(), QStringLiteral("ОК"));
}

void TestStartSystem::importWithoutFile()
{
    const Rows rows{{cell("ivanov"), cell("2")}};
    setRows(m_start, rows);
    // Without a database file, the import counts as done: no panel appears and the table stays as
    // it was.
    click(m_start, QStringLiteral("I"));
    QCOMPARE(rowsOf(m_start), rows);
    QVERIFY(!m_start->panel()->isVisible());
    QVERIFY(m_env->log().lines().contains(QStringLiteral("INFO Выполнено!: Модуль импорта")));
}

void TestStartSystem::loadOsUsers()
{
    const QStringList accounts{QStringLiteral("vexa_l1"), QStringLiteral("vexa_l2")};
    const QStringList levels{QStringLiteral("2"), QStringLiteral("0")};
    for (int i = 0; i < accounts.size(); ++i) {
        userstest::ensureAccount(accounts[i]);
        // Sets each account's level with the user tool's -l option, in the ":level" form.
        QCOMPARE(userstest::run(userstest::userTool(),
                                {QStringLiteral("-l"), QStringLiteral(":") + levels[i], accounts[i]}),
                 0);
    }
    setRows(m_start, {{cell("old"), cell("1")}, {cell("old2"), cell("3")}, {cell("old3"), cell("0")}});

    click(m_start, QStringLiteral("L"));
    const Rows rows = rowsOf(m_start);
    // "L" replaces the whole table with one row per entry of currentUsers, so the old rows are
    // gone.
    QCOMPARE(rows.size(), MainData::DataBase::currentUsers.size());
    for (int i = 0; i < accounts.size(); ++i)
        QVERIFY2(rows.contains(qMakePair(Cell(accounts[i]), Cell(levels[i]))), qPrintable(accounts[i]));
    QVERIFY(!rows.contains(qMakePair(cell("old"), cell("1"))));
    for (int row = 0; row < rows.size(); ++row) {
        QCOMPARE(cellTint(m_start, row, 0), Tint::None);
        QCOMPARE(cellTint(m_start, row, 1), Tint::Yellow);
    }
}

void TestStartSystem::loadOsUsersWithoutLevels()
{
    userstest::ensureAccount(QStringLiteral("vexa_l1"));
    // The user tool now always exits with 1, so no level can be read, and each level cell reads
    // "None".
    vexatest::setFailure(userstest::userTool(), QStringLiteral("exit:1"));
    // The level cell of row 0 is made current, so the live tint applies to it after the load.
    m_start->User_table->setCurrentCell(0, 1);
    click(m_start, QStringLiteral("L"));
    const Rows rows = rowsOf(m_start);
    QVERIFY(rows.contains(qMakePair(cell("vexa_l1"), cell("None"))));
    for (const auto &row : rows)
        QCOMPARE(row.second, cell("None"));
    // The current cell is tinted by its new text, the other levels are yellow all the same.
    QCOMPARE(cellTint(m_start, 0, 1), Tint::Pink);
    if (rows.size() > 1)
        QCOMPARE(cellTint(m_start, 1, 1), Tint::Yellow);
}

void TestStartSystem::menuOnlyOverAnItem()
{
    // The first row as built has no items: no menu.
    QCOMPARE(chooseFromMenu(m_start, 0, 0, QString()), QStringList());
    QTest::mouseClick(m_start->Button_add_row, Qt::LeftButton);
    // A row from "+" holds items with empty texts.
    QCOMPARE(chooseFromMenu(m_start, 1, 1, QString()),
             (QStringList{QStringLiteral("Удалить строку"), QStringLiteral("Разблокировать пользователей"),
                          QStringLiteral("Удалить пользователя")}));
    QCOMPARE(m_start->User_table->rowCount(), 2);
}

void TestStartSystem::menuRemovesARow()
{
    setRows(m_start, {{cell("a1"), cell("1")}, {cell("a2"), cell("2")}, {cell("a3"), cell("3")}});
    QVERIFY(!chooseFromMenu(m_start, 1, 1, QStringLiteral("Удалить строку")).isEmpty());
    QCOMPARE(rowsOf(m_start), (Rows{{cell("a1"), cell("1")}, {cell("a3"), cell("3")}}));
    // Removing a row only edits the table; no tool is called.
    QCOMPARE(vexatest::journalLines(), QStringList());
}

void TestStartSystem::deleteAnOsUser()
{
    const QString name = QStringLiteral("vexa_del1");
    QCOMPARE(userstest::run(QStringLiteral("useradd"), {QStringLiteral("-m"), QStringLiteral("--"), name}), 0);
    const QString home = userstest::passwdField(name, 5);
    QVERIFY(QFileInfo(home).isDir());
    // Fills currentUsers, so the name in the table is known as an OS user.
    ProcessingFunctions::system_users_init();
    setRows(m_start, {{cell("other"), cell("1")}, {Cell(name), cell("2")}});

    QVERIFY(!chooseFromMenu(m_start, 1, 0, QStringLiteral("Удалить пользователя")).isEmpty());
    WarnSubwindow *panel = m_start->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->Lable_warn->text(), QStringLiteral("Действительно удалить пользователя \"") + name +
                                            QStringLiteral("\"\n и его домашний каталог из операционной системы?"));
    // "Нет" keeps both the account and its row.
    answer(panel, QStringLiteral("Нет"));
    QVERIFY(userstest::accountExists(name));
    QCOMPARE(m_start->User_table->rowCount(), 2);

    QVERIFY(!chooseFromMenu(m_start, 1, 0, QStringLiteral("Удалить пользователя")).isEmpty());
    answer(m_start->panel(), QStringLiteral("Да"));
    // Lets whatever the deletion queued run before its results are checked.
    QCoreApplication::processEvents();
    QVERIFY(!userstest::accountExists(name));
    QVERIFY(!QFileInfo::exists(home));
    QCOMPARE(rowsOf(m_start), (Rows{{cell("other"), cell("1")}}));
    QVERIFY(!m_start->panel()->isVisible());
    QVERIFY(m_start->Frame_veil->isHidden());
    QVERIFY(m_env->log().lines().contains(QStringLiteral("INFO Выполнено!: Удаление пользователя ") + name +
                                          QStringLiteral(":")));
}

void TestStartSystem::deleteAnAccountRemovedMeanwhile()
{
    const QString name = QStringLiteral("vexa_del2");
    QCOMPARE(userstest::run(QStringLiteral("useradd"), {QStringLiteral("-m"), QStringLiteral("--"), name}), 0);
    // The account is known to currentUsers and then removed from the system, so the deletion that
    // follows fails.
    ProcessingFunctions::system_users_init();
    userstest::removeAccount(name);
    QVERIFY(!userstest::accountExists(name));
    setRows(m_start, {{Cell(name), cell("2")}});

    QVERIFY(!chooseFromMenu(m_start, 0, 0, QStringLiteral("Удалить пользователя")).isEmpty());
    answer(m_start->panel(), QStringLiteral("Да"));
    QCoreApplication::processEvents();
    QCOMPARE(rowsOf(m_start), (Rows{{Cell(name), cell("2")}}));
    WarnSubwindow *panel = m_start->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->Lable_warn->text(), QStringLiteral("ОШИБКА! Пользователь \"") + name + QStringLiteral("\" не удален"));
    QVERIFY(!m_env->log().lines().filter(QStringLiteral("ERROR ОШИБКА!: Удаление пользователя ") + name +
                                         QStringLiteral(":: ")).isEmpty());
    answer(panel, QStringLiteral("ОК"));
    // After the failure the name cell is tinted pink, since the account no longer exists.
    QCOMPARE(cellTint(m_start, 0, 0), Tint::Pink);
}

void TestStartSystem::deleteANameThatIsNoUser()
{
    ProcessingFunctions::system_users_init();
    QVERIFY(!MainData::DataBase::currentUsers.contains(QStringLiteral("vexa_nouser")));
    setRows(m_start, {{cell("vexa_nouser"), cell("1")}, {cell("a2"), cell("2")}});
    // A name that is not an OS user is removed from the table with no panel and no deletion.
    QVERIFY(!chooseFromMenu(m_start, 0, 0, QStringLiteral("Удалить пользователя")).isEmpty());
    QVERIFY(!m_start->panel()->isVisible());
    QCOMPARE(rowsOf(m_start), (Rows{{cell("a2"), cell("2")}}));
}

void TestStartSystem::unlockTheTablesUsers()
{
    const QString calls = unlockCalls(*m_env);
    userstest::lockedAccount(QStringLiteral("vexa_u1"));
    userstest::lockedAccount(QStringLiteral("vexa_u2"));
    QCOMPARE(shadowOf(QStringLiteral("vexa_u1")), (QStringList{QStringLiteral("!"), QStringLiteral("10957")}));
    // Clears the calls file so that only calls made by the unlock are counted.
    QFile::remove(calls);

    setRows(m_start, {{cell("vexa_u2"), cell("1")}, {cell("vexa_u1"), cell("2")}, {cell("vexa_u2"), cell("3")}});
    const QStringList console = functest::captureConsole([&] {
        QVERIFY(!chooseFromMenu(m_start, 0, 0, QStringLiteral("Разблокировать пользователей")).isEmpty());
    });
    QVERIFY(!console.contains(badTable));
    // vexa_u2 is in the table twice but is unlocked once. Each name gets faillog, passwd and chage
    // in that order, vexa_u1 first even though vexa_u2 comes first in the table.
    QCOMPARE(QString::fromUtf8(vexatest::readFile(calls)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("faillog -ru vexa_u1"), QStringLiteral("passwd -u -- vexa_u1"),
                          QStringLiteral("chage -E-1 -- vexa_u1"), QStringLiteral("faillog -ru vexa_u2"),
                          QStringLiteral("passwd -u -- vexa_u2"), QStringLiteral("chage -E-1 -- vexa_u2")}));
    for (const QString &name : {QStringLiteral("vexa_u1"), QStringLiteral("vexa_u2")})
        QCOMPARE(shadowOf(name), (QStringList{QStringLiteral("$"), QString()}));
    QVERIFY(!m_start->panel()->isVisible());
}

void TestStartSystem::unlockRefusesAnInvalidTable()
{
    const QString calls = unlockCalls(*m_env);
    userstest::lockedAccount(QStringLiteral("vexa_u3"));
    QFile::remove(calls);
    // Level 5 is refused: no tool runs, no calls file appears, the account stays locked and the
    // panel explains the level value.
    setRows(m_start, {{cell("vexa_u3"), cell("5")}});
    const QStringList console = functest::captureConsole([&] {
        QVERIFY(!chooseFromMenu(m_start, 0, 0, QStringLiteral("Разблокировать пользователей")).isEmpty());
    });
    QVERIFY(console.contains(badTable));
    QVERIFY(!QFile::exists(calls));
    QCOMPARE(shadowOf(QStringLiteral("vexa_u3")).value(0), QStringLiteral("!"));
    QVERIFY(m_start->panel()->isVisible());
    QVERIFY(m_start->panel()->Lable_warn->text().startsWith(QStringLiteral("Значение Уровня доступа")));
    answer(m_start->panel(), QStringLiteral("ОК"));
}

void TestStartSystem::rollback()
{
    // Clears the collection of backup files so the rollback builds its list from the backups on
    // disk.
    MainData::DataCollections::bkup_files_collection.clear();
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/fstab.VeXAbackup"), "# restored\n", 0644));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/fstab"), "# changed\n", 0644));
    QTest::mouseClick(m_start->Button_Rollback, Qt::LeftButton);
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/fstab")), QByteArray("# restored\n"));
    WarnSubwindow *panel = m_start->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->Lable_warn->text(), QStringLiteral("Откат конфигурации выполнен успешно"));
    QVERIFY(m_start->Frame_veil->isVisible());
    answer(panel, QStringLiteral("ОК"));
    QVERIFY(!panel->isVisible());
    QVERIFY(m_start->Frame_veil->isHidden());
    // The backup is still there after the rollback and is removed so later tests do not restore
    // it.
    QVERIFY(QFile::remove(QStringLiteral("/etc/fstab.VeXAbackup")));
}

void TestStartSystem::rollbackFailure()
{
    MainData::DataCollections::bkup_files_collection.clear();
    // /etc/fstab comes before /etc/rc.local, which cannot be written over: a folder stands there.
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/fstab.VeXAbackup"), "# restored\n", 0644));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/fstab"), "# changed\n", 0644));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/rc.local.VeXAbackup"), "exit 0\n", 0755));
    QFile::remove(QStringLiteral("/etc/rc.local"));
    QVERIFY(QDir().mkpath(QStringLiteral("/etc/rc.local/inner")));
    QTest::mouseClick(m_start->Button_Rollback, Qt::LeftButton);
    // /etc/fstab is restored even though a later file fails, and the panel then reports the
    // rollback as unfinished.
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/fstab")), QByteArray("# restored\n"));
    QCOMPARE(m_start->panel()->Lable_warn->text(), QStringLiteral("ОШИБКА! Откат конфигурации не завершен!"));
    answer(m_start->panel(), QStringLiteral("ОК"));
    QVERIFY(QDir(QStringLiteral("/etc/rc.local")).removeRecursively());
    QVERIFY(QFile::remove(QStringLiteral("/etc/rc.local.VeXAbackup")));
    QVERIFY(QFile::remove(QStringLiteral("/etc/fstab.VeXAbackup")));
}

void TestStartSystem::refusedWhileARunHoldsTheGate_data()
{
    QTest::addColumn<QString>("job");
    QTest::newRow("Откатить") << QStringLiteral("rollback");
    QTest::newRow("L") << QStringLiteral("load");
    QTest::newRow("Удалить пользователя") << QStringLiteral("delete");
    QTest::newRow("Разблокировать пользователей") << QStringLiteral("unlock");
}

// Each job of the window that changes the system starts nothing while another job (a finish
// run, say) holds the gate, and says so on the window's panel.
void TestStartSystem::refusedWhileARunHoldsTheGate()
{
    // A backup, a locked account and the wrapper calls file are set up so that each job would
    // leave a visible change if it ran.
    QFETCH(QString, job);
    MainData::DataCollections::bkup_files_collection.clear();
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/fstab.VeXAbackup"), "# restored\n", 0644));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/fstab"), "# changed\n", 0644));
    const QString name = QStringLiteral("vexa_gate");
    userstest::lockedAccount(name);
    ProcessingFunctions::system_users_init();
    const MainData::DataBase::UserLevels users = MainData::DataBase::currentUsers;
    const QString calls = unlockCalls(*m_env);
    QFile::remove(calls);
    setRows(m_start, {{Cell(name), cell("1")}});

    {
        // The ticket holds the gate until the end of this block, and QVERIFY confirms it was
        // taken. The results are checked after the block, with the gate free again.
        const Threads::RunGate::Ticket run = Threads::RunGate::Ticket::take();
        QVERIFY(run);
        if (job == QLatin1String("rollback")) {
            QTest::mouseClick(m_start->Button_Rollback, Qt::LeftButton);
        } else if (job == QLatin1String("load")) {
            click(m_start, QStringLiteral("L"));
        } else if (job == QLatin1String("delete")) {
            QVERIFY(!chooseFromMenu(m_start, 0, 0, QStringLiteral("Удалить пользователя")).isEmpty());
            answer(m_start->panel(), QStringLiteral("Да"));
            QCoreApplication::processEvents();
        } else {
            QVERIFY(!chooseFromMenu(m_start, 0, 0, QStringLiteral("Разблокировать пользователей")).isEmpty());
        }
    }

    WarnSubwindow *panel = m_start->panel();
    QVERIFY(panel->isVisible());
    // Each job shows the gate's busy message on the start window's panel.
    QCOMPARE(panel->Lable_warn->text(), Threads::RunGate::busyMessage());
    answer(panel, QStringLiteral("ОК"));
    // Nothing changed: the file was not restored, the row and currentUsers are unchanged, the
    // account still exists and is locked, and no unlock tool was called.
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/fstab")), QByteArray("# changed\n"));
    QCOMPARE(rowsOf(m_start), (Rows{{Cell(name), cell("1")}}));
    QCOMPARE(MainData::DataBase::currentUsers, users);
    QVERIFY(userstest::accountExists(name));
    QCOMPARE(shadowOf(name).value(0), QStringLiteral("!"));
    QVERIFY(!QFile::exists(calls));
    QVERIFY(QFile::remove(QStringLiteral("/etc/fstab.VeXAbackup")));
}

// QTEST_MAIN builds a QApplication, which the widgets of these tests require.
QTEST_MAIN(TestStartSystem)
#include "tst_startsystem.moc"
