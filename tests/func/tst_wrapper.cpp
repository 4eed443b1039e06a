// The wrapper, the guarded block and the log helper: what reaches the status line, the log and
// the console, in which order; the action registry; the window interfaces.
#include "funcsupport.h"

#include "support/sandbox.h"
#include "vexafunc/accessory.h"
#include "vexafunc/errors.h"
#include "vexafunc/library.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/osrelease.h"

#include <QtTest>

#include <set>

using functest::captureConsole;
using functest::LogReader;
using functest::RecordingStatusLine;

namespace {
// The kinds of throw that raise produces. Foreign throws an int, which is not an exception class.
enum class Failure { None, Vexa, Runtime, Abort, Foreign };

void raise(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return;
    case Failure::Vexa:
        throw VexaError(QStringLiteral("сбой"));
    case Failure::Runtime:
        throw std::runtime_error("plain failure");
    case Failure::Abort:
        throw ActionAbort();
    case Failure::Foreign:
        throw 42;
    }
}

// Throws from Show_result_icon for the given status.
class ThrowingStatusLine : public StepStatusLine {
public:
    explicit ThrowingStatusLine(QString bad) : m_bad(std::move(bad)) {}
    // The status is recorded before the throw, so `statuses` also shows the mark that failed.
    void Show_result_icon(const QString &status) override
    {
        statuses << status;
        if (status == m_bad)
            throw VexaError(QStringLiteral("line gone"));
    }
    QStringList statuses;

private:
    QString m_bad;
};

// Records the window operations of a hand-over.
struct FakeTopWindow {
    int x() const { return px; }
    int y() const { return py; }
    void move(int nx, int ny)
    {
        px = nx;
        py = ny;
        calls->append(name + QStringLiteral(".move"));
    }
    void show() { visible = true; calls->append(name + QStringLiteral(".show")); }
    void hide() { visible = false; calls->append(name + QStringLiteral(".hide")); }
    QString name;
    QStringList *calls;
    // width is a plain field that move never changes. onNextClickOrder checks that the start
    // window keeps its own width.
    int px = 0, py = 0, width = 750;
    bool visible = false;
};
} // namespace

Q_DECLARE_METATYPE(Failure)

class TestWrapper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_log = std::make_unique<LogReader>(); }
    void init()
    {
        m_log->mark();
        // Every function starts with console output on. wrapperWithoutStatusLineOrConsole turns it
        // off, and a later function must not inherit that.
        PARAMS::release = false;
    }

    void wrapperSuccess();
    void wrapperFailure_data();
    void wrapperFailure();
    void wrapperWithoutStatusLineOrConsole();
    void wrapperLetsAStatusLineErrorThrough();
    void wrapperKeepsOptionalResults();

    void trying_data();
    void trying();
    void tryingReturnInsideEndsCleanly();
    void tryingKeepsWhatTheBlockDidBeforeTheError();
    void tryingCatchesAFailingSuccessMark();

    void justloging_data();
    void justloging();

    void hooksDoNothing();

    void memberTableHoldsTheFourteenStepTitles();
    void registeredActionsAreKnownMembers();
    void memberFiles_data();
    void memberFiles();
    void toolkitActions();

    void snapshotTellsMissingCellFromEmpty();
    void onNextClickOrder();

private:
    std::unique_ptr<LogReader> m_log;
};

// seenByBody shows that "fine" is set before the body runs. On success the log gets only the start
// line, and the console stays empty.
void TestWrapper::wrapperSuccess()
{
    RecordingStatusLine line;
    QStringList seenByBody;
    QStringList console = captureConsole([&] {
        const std::optional<int> result = vexafunc::vexawrapper(QStringLiteral("users_creation"), &line, [&] {
            seenByBody = line.statuses;
            return 7;
        });
        QCOMPARE(result, std::optional<int>(7));
    });
    QCOMPARE(seenByBody, QStringList{QStringLiteral("fine")});
    QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
    QCOMPARE(m_log->lines(), QStringList{QStringLiteral("DEBUG Module users_creation старт")});
    QCOMPARE(console, QStringList());
}

void TestWrapper::wrapperFailure_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("VexaError") << Failure::Vexa << "сбой";
    QTest::newRow("std::runtime_error") << Failure::Runtime << "plain failure";
    // An ActionAbort carries no text, so the message after "ошибка: " is empty. The int row gets
    // the wrapper's fixed text instead.
    QTest::newRow("action abort") << Failure::Abort << "";
    QTest::newRow("not an exception class") << Failure::Foreign << "неизвестная ошибка";
}

void TestWrapper::wrapperFailure()
{
    QFETCH(Failure, failure);
    QFETCH(QString, message);
    RecordingStatusLine line;
    bool afterError = false;
    const QStringList console = captureConsole([&] {
        vexafunc::vexawrapper(QStringLiteral("Memory_wiping"), &line, [&] {
            raise(failure);
            // Stays false, which shows the throw leaves the body at once.
            afterError = true;
        });
    });
    const QString text = QStringLiteral("Module Memory_wiping ошибка: ") + message;
    QVERIFY(!afterError);
    QCOMPARE(console, QStringList{text});
    QCOMPARE(line.statuses, (QStringList{QStringLiteral("fine"), QStringLiteral("failure")}));
    // On failure the log has the start line, then the error, then a closing debug line.
    // wrapperSuccess shows that no closing line appears on success.
    QCOMPARE(m_log->lines(), (QStringList{QStringLiteral("DEBUG Module Memory_wiping старт"),
                                          QStringLiteral("ERROR ") + text,
                                          QStringLiteral("DEBUG Module Memory_wiping завершение")}));
}

void TestWrapper::wrapperWithoutStatusLineOrConsole()
{
    PARAMS::release = true; // a release build prints nothing
    const QStringList console = captureConsole([&] {
        // The explicit `-> int` makes the wrapper return std::optional<int>, which is empty when
        // the body throws.
        const std::optional<int> result = vexafunc::vexawrapper(QStringLiteral("act"), nullptr, [&]() -> int {
            throw VexaError(QStringLiteral("x"));
        });
        QVERIFY(!result);
    });
    QCOMPARE(console, QStringList());
    // Even in a release build the log still gets all three lines: start, error and closing.
    QCOMPARE(m_log->lines().size(), 3);
}

void TestWrapper::wrapperLetsAStatusLineErrorThrough()
{
    ThrowingStatusLine line(QStringLiteral("fine"));
    bool ran = false;
    // The "fine" mark is set before the body runs, and its VexaError escapes the wrapper, so the
    // mark is not inside the wrapper's catch.
    QVERIFY_EXCEPTION_THROWN(vexafunc::vexawrapper(QStringLiteral("act"), &line, [&] { ran = true; }), VexaError);
    QVERIFY(!ran);
}

void TestWrapper::wrapperKeepsOptionalResults()
{
    // A body that already returns an optional gives a flat std::optional<QString>, and an empty
    // inner value comes out empty.
    const std::optional<QString> value = vexafunc::vexawrapper(
        QStringLiteral("act"), nullptr, [] { return std::optional<QString>(QStringLiteral("v")); });
    QCOMPARE(value, std::optional<QString>(QStringLiteral("v")));
    const std::optional<QString> nothing =
        vexafunc::vexawrapper(QStringLiteral("act"), nullptr, [] { return std::optional<QString>(); });
    QVERIFY(!nothing);
}

void TestWrapper::trying_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("infolog");
    QTest::addColumn<bool>("withLine");
    // With passcheck, success sets no mark, and a failure sets the empty status, as with any
    // failure.
    QTest::addColumn<bool>("passcheck");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("console");

    const QStringList fine{QStringLiteral("fine")};
    const QStringList empty{QString()};
    const QStringList okLog{QStringLiteral("INFO Выполнено!: Шаг"), QStringLiteral("DEBUG Шаг. Выполненно!")};
    // With infolog false, only the INFO line is dropped on success. Failure logging does not
    // depend on it.
    const QStringList quietLog{QStringLiteral("DEBUG Шаг. Выполненно!")};
    const QStringList failLog{QStringLiteral("ERROR ОШИБКА!: Шаг: сбой")};
    const QStringList failConsole{QStringLiteral("ОШИБКА!:  Шаг сбой")};

    QTest::newRow("clean") << "Шаг" << true << true << false << false << fine << okLog << QStringList();
    QTest::newRow("clean, infolog false") << "Шаг" << false << true << false << false << fine << quietLog << QStringList();
    QTest::newRow("clean, passcheck") << "Шаг" << true << true << true << false << QStringList() << okLog << QStringList();
    QTest::newRow("clean, no line") << "Шаг" << true << false << false << false << QStringList() << okLog << QStringList();
    QTest::newRow("failed") << "Шаг" << true << true << false << true << empty << failLog << failConsole;
    QTest::newRow("failed, passcheck") << "Шаг" << false << true << true << true << empty << failLog << failConsole;
    // With an empty title the separators stay: the log gets ": : сбой" and the console three
    // spaces before the message.
    QTest::newRow("failed, no title") << "" << true << false << false << true << QStringList()
                                      << QStringList{QStringLiteral("ERROR ОШИБКА!: : сбой")}
                                      << QStringList{QStringLiteral("ОШИБКА!:   сбой")};
}

void TestWrapper::trying()
{
    QFETCH(QString, title);
    QFETCH(bool, infolog);
    QFETCH(bool, withLine);
    QFETCH(bool, passcheck);
    QFETCH(bool, fails);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, log);
    QFETCH(QStringList, console);

    RecordingStatusLine line;
    bool clean = false;
    const QStringList printed = captureConsole([&] {
        // Without a line, nullptr is passed, so `statuses` stays empty in every row that has no
        // line.
        clean = AccessoryFunctions::trying(title, infolog, withLine ? &line : nullptr, passcheck, [&] {
            if (fails)
                throw VexaError(QStringLiteral("сбой"));
        });
    });
    QCOMPARE(clean, !fails);
    QCOMPARE(line.statuses, statuses);
    QCOMPARE(m_log->lines(), log);
    QCOMPARE(printed, console);
}

void TestWrapper::tryingReturnInsideEndsCleanly()
{
    RecordingStatusLine line;
    bool reachedEnd = false;
    // `reachedEnd` starts false, so the block returns at once. An early return counts as a clean
    // run and still sets the "fine" mark.
    const bool clean = AccessoryFunctions::trying(QStringLiteral("Ранний выход"), true, &line, [&] {
        if (!reachedEnd)
            return;
        reachedEnd = true;
    });
    QVERIFY(clean);
    QVERIFY(!reachedEnd);
    QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
    // Defaults: empty title, infolog true.
    m_log->mark();
    // The one-argument overload: its log lines show an empty title and the INFO line that infolog
    // true adds.
    QVERIFY(AccessoryFunctions::trying([] {}));
    QCOMPARE(m_log->lines(), (QStringList{QStringLiteral("INFO Выполнено!: "), QStringLiteral("DEBUG . Выполненно!")}));
}

void TestWrapper::tryingKeepsWhatTheBlockDidBeforeTheError()
{
    int assigned = 0;
    int after = 0;
    captureConsole([&] {
        // trying catches the ActionAbort, so `after` is still set. What the block assigned before
        // the throw is kept.
        AccessoryFunctions::trying(QStringLiteral("Частично"), [&] {
            assigned = 1;
            throw ActionAbort();
        });
        after = 1;
    });
    QCOMPARE(assigned, 1);
    QCOMPARE(after, 1);
    // ActionAbort has no text, so the line ends right after the title and its ": ".
    QCOMPARE(m_log->lines(), QStringList{QStringLiteral("ERROR ОШИБКА!: Частично: ")});
}

void TestWrapper::tryingCatchesAFailingSuccessMark()
{
    ThrowingStatusLine line(QStringLiteral("fine"));
    bool clean = true;
    // Unlike the wrapper, trying catches the throw from the success mark. It returns false and
    // then sets the empty status.
    captureConsole([&] { clean = AccessoryFunctions::trying(QStringLiteral("Метка"), true, &line, [] {}); });
    QVERIFY(!clean);
    QCOMPARE(line.statuses, (QStringList{QStringLiteral("fine"), QString()}));
    QCOMPARE(m_log->lines(), QStringList{QStringLiteral("ERROR ОШИБКА!: Метка: line gone")});
}

void TestWrapper::justloging_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("consoleLine");
    // A non-empty error gives the error form. Text and error are joined with no separator, e.g.
    // "...Red-Book)exit 1".
    QTest::newRow("error") << "Grub-update (Red-Book)" << "exit 1"
                           << "ERROR ОШИБКА!: Grub-update (Red-Book)exit 1" << "ОШИБКА!: Grub-update (Red-Book)exit 1";
    QTest::newRow("success") << "Grub-update (Red-Book)" << ""
                             << "INFO Grub-update (Red-Book)... Успешно." << "Grub-update (Red-Book)... Успешно.";
    QTest::newRow("defaults") << "" << "" << "INFO ... Успешно." << "... Успешно.";
}

void TestWrapper::justloging()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QString, logLine);
    QFETCH(QString, consoleLine);
    const QStringList console = captureConsole([&] { AccessoryFunctions::justloging(text, error); });
    QCOMPARE(console, QStringList{consoleLine});
    QCOMPARE(m_log->lines(), QStringList{logLine});

    // An error object is an error even with an empty text.
    m_log->mark();
    // An error object counts as an error even when its text is empty, so the error form appears
    // here.
    captureConsole([&] { AccessoryFunctions::justloging(QStringLiteral("Quota"), ActionAbort()); });
    QCOMPARE(m_log->lines(), QStringList{QStringLiteral("ERROR ОШИБКА!: Quota")});
}

void TestWrapper::hooksDoNothing()
{
    const QStringList console = captureConsole([] {
        ReservedFunctions::main_post_import();
        ReservedFunctions::main_post_windows_defination();
        ReservedFunctions::main_pre_QApp();
        ReservedFunctions::main_pre_windows_init();
        ReservedFunctions::main_post_windows_init();
    });
    QCOMPARE(console, QStringList());
    QCOMPARE(m_log->lines(), QStringList());
}

void TestWrapper::memberTableHoldsTheFourteenStepTitles()
{
    QStringList steps;
    for (const vexafunc::MemberInfo &member : vexafunc::memberTable())
        if (member.stepTitle)
            steps << QString::fromUtf8(member.qualifiedName) + QStringLiteral(" = ") +
                         QString::fromUtf8(member.stepTitle);
    QCOMPARE(steps, (QStringList{
        QStringLiteral("ProcessingFunctions::users_creation = Создание пользователей"),
        QStringLiteral("ProcessingFunctions::directories_creation = Создание папок"),
        QStringLiteral("SecurityFunctions::PrintcontrolWeb::printcontrol_seting = Web-приложение 'Управление печатью'"),
        QStringLiteral("SecurityFunctions::KSZ::KSZ_enabling = Эксплуатация ОС"),
        QStringLiteral("SecurityFunctions::MacInt::MIC_disabling = Выключение МКЦ"),
        QStringLiteral("SecurityFunctions::Digsig_control = Активация подсистемы ЗПС"),
        QStringLiteral("SecurityFunctions::Integritycheck_subsystem = Включение КЦ"),
        QStringLiteral("SecurityFunctions::Memory_wiping = Включение очистки памяти"),
        QStringLiteral("UtilityFunctions::Levelname_changing = Смена наименований мандатных уровней"),
        QStringLiteral("UtilityFunctions::Marker_disabling = Отключение маркировки печати"),
        QStringLiteral("UtilityFunctions::OS_config_getting = Копирование 'отчетов'"),
        QStringLiteral("UtilityFunctions::password_policy_changing = Парольные политики"),
        QStringLiteral("UtilityFunctions::Storages_prohibition = Запрет монтирования неучт. носителей"),
        QStringLiteral("UtilityFunctions::Xbite_prohibition = Запрет установки исполняемого бита"),
    }));
    // 44 members in all, of which the fourteen above have titles.
    QCOMPARE(vexafunc::memberTable().size(), 44);
}

// Guards the entries that every area file adds: a typo in a name would drop its title and order.
void TestWrapper::registeredActionsAreKnownMembers()
{
    const QList<vexafunc::MemberInfo> table = vexafunc::memberTable();
    std::set<QString> seen;
    int lastOrder = -1;
    for (const vexafunc::Action *action : vexafunc::actions()) {
        // order() indexes the member table, so it must be below the table's size.
        QVERIFY2(action->order() < table.size(), qPrintable(action->qualifiedName() + " is not a member"));
        QVERIFY2(seen.insert(action->qualifiedName()).second, qPrintable(action->qualifiedName() + " twice"));
        // actions() comes out in non-decreasing member order.
        QVERIFY(action->order() >= lastOrder);
        lastOrder = action->order();
        // A step action has a step function and a title; nothing else has either.
        QCOMPARE(action->isStep(), action->stepTitle().has_value());
        // name() is the last "::" section, e.g. "SecurityFunctions::KSZ::KSZ_enabling" gives
        // "KSZ_enabling".
        QCOMPARE(action->name(), action->qualifiedName().section(QStringLiteral("::"), -1));
        // Lookup by qualified name returns the very same registered object.
        QCOMPARE(vexafunc::findAction(action->qualifiedName()), action);
    }
    for (const vexafunc::Action *action : vexafunc::stepActions())
        QVERIFY(action->stepTitle());
    // Every member of the table is registered once, and the fourteen titled ones are the steps.
    QCOMPARE(int(seen.size()), table.size());
    QCOMPARE(vexafunc::stepActions().size(), 14);
}

// The table leads from a member (and a step's title) to its code: the named file is in the source
// tree and holds the member, a step's file is under steps/ and registers the step.
void TestWrapper::memberFiles_data()
{
    QTest::addColumn<QString>("qualifiedName");
    QTest::addColumn<QString>("sourceFile");
    QTest::addColumn<bool>("step");
    // One row per member, named after its qualified name; `step` records whether the member has a
    // title.
    for (const vexafunc::MemberInfo &member : vexafunc::memberTable())
        QTest::newRow(member.qualifiedName) << QString::fromUtf8(member.qualifiedName)
                                            << QString::fromUtf8(member.sourceFile) << (member.stepTitle != nullptr);
}

void TestWrapper::memberFiles()
{
    QFETCH(QString, qualifiedName);
    QFETCH(QString, sourceFile);
    QFETCH(bool, step);

    QVERIFY2(!vexatest::sourceDir().isEmpty(), "VEXA_SOURCE_DIR is not set");
    QFile file(vexatest::sourceDir() + QStringLiteral("/vexalibs/vexafunc/") + sourceFile);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QString code = QString::fromUtf8(file.readAll());
    // The short name followed by "(" must appear in the file, for example in a definition or a
    // call.
    QVERIFY2(code.contains(qualifiedName.section(QStringLiteral("::"), -1) + QLatin1Char('(')), qPrintable(sourceFile));
    if (step) {
        QVERIFY(sourceFile.startsWith(QStringLiteral("steps/")));
        // A step's file must hold its qualified name in quotes, as the string it registers the
        // step under.
        QVERIFY(code.contains(QLatin1Char('"') + qualifiedName + QLatin1Char('"')));
    }
}

void TestWrapper::toolkitActions()
{
    for (const char *name : {"AccessoryFunctions::Backuping_files", "AccessoryFunctions::Rollbacking",
                             "AccessoryFunctions::Database_importing", "AccessoryFunctions::Database_exporting",
                             "AccessoryFunctions::Updates_defining", "AccessoryFunctions::trying", "bash"}) {
        // These helpers are registered actions, but none of them is a step or has a title.
        const vexafunc::Action *action = vexafunc::findAction(QString::fromUtf8(name));
        QVERIFY2(action, name);
        QVERIFY(!action->stepTitle());
        QVERIFY(!action->isStep());
        QCOMPARE(vexafunc::findAction(QString::fromUtf8(name)), action); // one object for the run
    }
    QCOMPARE(vexafunc::findAction(QStringLiteral("AccessoryFunctions::Rollbacking"))->name(),
             QStringLiteral("Rollbacking"));
    // An unknown name gives a null pointer, not an error.
    QVERIFY(!vexafunc::findAction(QStringLiteral("AccessoryFunctions::nothing")));
}

void TestWrapper::snapshotTellsMissingCellFromEmpty()
{
    // std::nullopt marks a missing cell, and QString() marks a cell that is present but empty.
    // item() tells the two apart.
    const UserTableSnapshot table({{std::nullopt, std::nullopt}, {QString(), QStringLiteral("2")}});
    QCOMPARE(table.rowCount(), 2);
    QVERIFY(!table.item(0, 0));
    QCOMPARE(table.item(1, 0), std::optional<QString>(QString()));
    QCOMPARE(table.text(1, 1), QStringLiteral("2"));
    // A row beyond the table gives std::nullopt, while text() on a missing cell throws.
    QVERIFY(!table.item(5, 0));
    QVERIFY_EXCEPTION_THROWN(table.text(0, 0), VexaError);
    QCOMPARE(UserTableSnapshot().rowCount(), 0);
}

void TestWrapper::onNextClickOrder()
{
    QStringList calls;
    // Aggregate order: name, call list, x, y, width, visible.
    FakeTopWindow finish{QStringLiteral("finish"), &calls, 120, 80, 750, true};
    FakeTopWindow start{QStringLiteral("start"), &calls, 0, 0, 600, false};
    AccessoryFunctions::onNextClick(&finish, &start);
    // The start window is moved to the finish window's position (120, 80) before it is shown, and
    // the finish window is hidden last. Nothing is logged.
    QCOMPARE(calls, (QStringList{QStringLiteral("start.move"), QStringLiteral("start.show"),
                                 QStringLiteral("finish.hide")}));
    QCOMPARE(start.x(), 120);
    QCOMPARE(start.y(), 80);
    QCOMPARE(start.width, 600);
    QVERIFY(start.visible);
    QVERIFY(!finish.visible);
    QCOMPARE(m_log->lines(), QStringList());
}

QTEST_GUILESS_MAIN(TestWrapper)
#include "tst_wrapper.moc"
