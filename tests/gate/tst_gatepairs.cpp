// Ordered pairs (A, B) of jobs that change the system, driven through their windows in the
// sandbox: A is a worker job that holds the run gate across event passes, B any job. B is started
// in the event pass that starts A, while A's worker waits in a held stand-in, and between the end
// of A's thread and its end handlers. B is refused on its own panel and changes nothing; A's end
// handlers leave A's panel as A's end does; B started once the gate is free runs as usual and
// nothing of A's end reaches it. "X" of the start and finish windows, and a close request from the
// window system, while each worker job runs.
#include "finishfixture.h"
#include "startfixture.h"

#include "../users/usersupport.h"
#include "support/sandbox.h"

#include "frame/appwindows.h"
#include "options/optionswindow.h"
#include "panel/warnsubwindow.h"
#include "printers/printerssubwindow.h"
#include "update/updatesubwindow.h"
#include "update/updating.h"
#include "workers/digsigcontrol.h"
#include "workers/mainprocessing.h"
#include "workers/redbook.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexafunc/steps/users/users.h"
#include "vexarelease/hash.h"
#include "vexarelease/osrelease.h"
#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

enum class Job { Finish, Switch, RedBook, Update, Printers, Options, Rollback, Load, Delete, Unlock };
enum class Moment { SamePass, MidRun, Gap };

const QList<Job> workerJobs = {Job::Finish, Job::Switch, Job::RedBook, Job::Update};
const QList<Moment> moments = {Moment::SamePass, Moment::MidRun, Moment::Gap};
const QList<Job> allJobs = {Job::Finish,  Job::Switch,   Job::RedBook, Job::Update, Job::Printers,
                            Job::Options, Job::Rollback, Job::Load,    Job::Delete, Job::Unlock};

// Each pair and moment runs this often: B is refused, then runs. Two keep the whole table near
// two minutes (a Red-Book run alone takes about half a second).
const int repetitions = 2;

const char *jobName(Job job)
{
    static const char *const names[] = {"finish run", "ЗПС", "Red-Book", "update", "printers",
                                        "options",    "Откатить", "L",  "delete", "unlock"};
    return names[int(job)];
}

const char *momentName(Moment moment)
{
    static const char *const names[] = {"same pass", "mid-run", "gap"};
    return names[int(moment)];
}

const QString account = QStringLiteral("vexa_pair");
const QString printersConf = QStringLiteral("/etc/cups/printers.conf");
const QString digsigConf = QStringLiteral("/etc/digsig/digsig_initramfs.conf");
const QString image = QStringLiteral("/srv/upd/20200722SE16.iso");
const QByteArray printers = "<Printer office>\nInfo Printer of the office\nMacLabelMin 0:0\nMacLabelMax 0:0\n"
                            "OpPolicy default\nErrorPolicy stop-printer\n</Printer>\n";
const QString switchDone =
    QStringLiteral("Готово!\nДля вступления изменений в силу необходимо перезагрузить операционную систему");
const QString optionsRefused =
    QStringLiteral("Идет конфигурирование!\nНастройки не сохранены, повторите по его завершении");

// The stand-in a worker job calls in the middle of its run, where the test holds it.
QString holdTool(Job job)
{
    switch (job) {
    case Job::Finish:
        return QStringLiteral("unset-fs-ilev");
    case Job::Switch:
        return QStringLiteral("update-initramfs");
    case Job::RedBook:
        return QStringLiteral("update-grub");
    case Job::Update:
        return QStringLiteral("fly-term");
    default:
        return QString();
    }
}

// The ctest entry that runs the rows of A, the job that holds the gate, at this moment (PARTS in
// CMakeLists.txt).
QString partOf(Job a, Moment moment)
{
    static const char *const momentParts[] = {"samepass", "midrun", "gap"};
    QString job;
    switch (a) {
    case Job::Finish:
        job = QStringLiteral("finish");
        break;
    case Job::Switch:
        job = QStringLiteral("switch");
        break;
    case Job::RedBook:
        job = QStringLiteral("redbook");
        break;
    case Job::Update:
        job = QStringLiteral("update");
        break;
    default:
        return QString();
    }
    return job + QLatin1Char('_') + QLatin1String(momentParts[int(moment)]);
}

// The rows of A at this moment run in this entry (all rows when the whole test runs).
bool inThisPart(Job a, Moment moment)
{
    const QString part = vexatest::testPart();
    return part.isEmpty() || part == partOf(a, moment);
}

int calls(const QString &tool)
{
    return vexatest::journalCalls(tool).size();
}

// The password's lock mark and the expiry field of the account's /etc/shadow line.
QString shadowOf(const QString &name)
{
    QString output;
    userstest::run(QStringLiteral("getent"), {QStringLiteral("shadow"), QStringLiteral("--"), name}, &output);
    const QStringList fields = output.trimmed().split(QLatin1Char(':'));
    return fields.size() > 7 ? fields.at(1).left(1) + QLatin1Char('|') + fields.at(7) : QString();
}

// What a panel shows: "hidden", or its message.
QString shown(const BaseWindowFrame *window)
{
    const auto *panel = qobject_cast<WarnSubwindow *>(window->Warn_subwindow);
    return panel && panel->isVisible() ? panel->Lable_warn->text() : QStringLiteral("hidden");
}

bool veiled(const BaseWindowFrame *window)
{
    return window->Frame_veil && window->Frame_veil->isVisible();
}

// Set while A and B start in one event pass: QTest's mouse click handles the pending events
// after it (a worker's first reports among them), which would end that pass.
bool oneEventPass = false;

// A click on the button as the administrator makes it. Where the pointer cannot reach it (its
// window veiled or hidden, or a menu open elsewhere), or within one event pass, the button is
// clicked as its keyboard shortcut would: the same signal, the same handler.
void press(QAbstractButton *button)
{
    const auto *window = qobject_cast<const BaseWindowFrame *>(button->window());
    if (oneEventPass || !button->isVisible() || QApplication::activePopupWidget() || (window && veiled(window)))
        button->click();
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

// The line shows its check mark.
bool checked(const BaseWindowFrame::Frameline *line)
{
    return line->Label_mark == static_cast<QLabel *>(line->Label_mark_checked);
}

} // namespace

Q_DECLARE_METATYPE(Job)
Q_DECLARE_METATYPE(Moment)

class TestGatePairs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void pair_data();
    void pair();
    void quitWhileAJobRuns_data();
    void quitWhileAJobRuns();
    void closeRequestKeepsTheJobsDialog_data();
    void closeRequestKeepsTheJobsDialog();

private:
    StartWindow *start() const { return m_windows->start; }
    FinishWindow *finish() const { return m_windows->finish; }
    UpdateSubwindow *update() const { return start()->Update_subwindow; }
    PrintersSubwindow *printersWindow() const { return start()->Printers_subwindow; }

    // The files and fields the job works on, as before its first run.
    void prepare(Job job);
    // Starts the job as the administrator does; `first` runs right before, in the same event pass
    // (the delete: see there).
    void startJob(Job job, const std::function<void()> &first = {});
    // From a clean state (panels of A and `window` dismissed, A prepared): starts A and waits until
    // its worker waits in `held` and what it reported before has been handled. effectBefore: what
    // A changes, read before the start.
    void startHeld(Job a, BaseWindowFrame *window, const QString &held, QString *effectBefore);
    BaseWindowFrame *windowOf(Job job) const;
    QString refusal(Job job) const;
    // The job's worker now (none for a job of the GUI thread).
    QThread *workerOf(Job job) const;
    // What the job changes, read now.
    QString effect(Job job) const;
    // The panel A's end leaves on B's window when B was refused at `moment`; none: B's refusal.
    std::optional<QString> endOfAOnPanelOfB(Job a, Job b, Moment moment) const;
    // Dismisses what the window's panel shows.
    void dismiss(BaseWindowFrame *window);
    // Waits until the job's run has ended and checks what it leaves (the finish run's
    // "Завершено", a second later, only when `late`): empty when all is as usual, else what differs.
    QString endsAsUsual(Job job, const QString &effectBefore, bool late);
    // A's panel after A's end handlers, when no other job wrote to it: `running` is what it
    // showed while A ran.
    QString endOfA(Job a, const QString &running) const;

    std::unique_ptr<finishtest::Windows> m_windows;
    std::unique_ptr<OptionsWindow> m_options;
    bool m_gap = false;   // the row's moment is the gap
};

void TestGatePairs::initTestCase()
{
    vexatest::requireSandbox();
    QStringList parts;
    for (Job a : workerJobs)
        for (Moment moment : moments)
            parts << partOf(a, moment);
    vexatest::requireTestParts(parts);
    finishtest::setUp(1.6);
    ParseCom::initialise();
    OSRelease::localAppDistribPath = "/opt/VeXA/";
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/VeXA")));
    QVERIFY(vexatest::writeFile(printersConf, printers, 0600));
    QVERIFY(QProcess::execute(QStringLiteral("groupadd"), {QStringLiteral("astra-admin")}) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-G"),
                                                          QStringLiteral("astra-admin"), QStringLiteral("i.ivanov")}) == 0);
    MainData::Printers::names.clear();

    m_windows = std::make_unique<finishtest::Windows>();
    m_options = std::make_unique<OptionsWindow>();
    Options_Window = m_options.get();
    finishtest::tick(finish(), {QStringLiteral("Frame_MIC_control")});
    finish()->show();
    QTest::mouseClick(start()->Button_updates_check, Qt::LeftButton);
    QTest::mouseClick(start()->Button_printers_check, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(update(), 60000));
    QVERIFY(QTest::qWaitForWindowExposed(printersWindow(), 60000));
    QCOMPARE(printersWindow()->Combo_printers->currentText(), QStringLiteral("office"));
    QVERIFY(QTest::qWaitForWindowExposed(finish(), 60000));
}

// A failed row leaves no held stand-in, running job or open panel to the next one.
void TestGatePairs::cleanup()
{
    vexatest::resetStandins();
    QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld() && !Threads::workersRunning(), 60000);
    for (Job job : allJobs)
        dismiss(windowOf(job));
}

void TestGatePairs::cleanupTestCase()
{
    m_options.reset();
    m_windows.reset();
}

void TestGatePairs::prepare(Job job)
{
    switch (job) {
    case Job::Finish:
        QVERIFY(finish()->Frame_MIC_control->Checkbx->isChecked());
        break;
    case Job::Switch:
        QVERIFY(vexatest::writeFile(digsigConf, ParseCom::digsig_control_value.toUtf8() + "0\n"));
        QVERIFY(vexatest::writeFile(QStringLiteral("/sys/digsig/elf_mode"), "0\n"));
        break;
    case Job::RedBook:
        QVERIFY(starttest::putRedBookFiles());
        break;
    case Job::Update:
        for (const QString &file : {vexatest::standinStateFile(QStringLiteral("mount"), QStringLiteral("mounted")),
                                    vexatest::standinStateFile(QStringLiteral("apt-cdrom"), QStringLiteral("names"))})
            QFile::remove(file);
        QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("mount"), QStringLiteral("discs")),
                                    "/dev/sr0\n"));
        QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("blkid"), QStringLiteral("devices")),
                                    "/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"\n"));
        QVERIFY(vexatest::writeFile(image, "update image content\n"));
        OSRelease::Hash::updISO = vexatest::standinDigest("update image content\n").toStdString();
        OSRelease::Hash::hashGottenFromHashfile = true;
        MainData::Updates::updateISO = image;
        MainData::Updates::hashsum = false;
        MainData::Updates::apt_cdrom = false;
        break;
    case Job::Printers:
        QVERIFY(vexatest::writeFile(printersConf, printers, 0600));
        printersWindow()->UI_clearing();
        printersWindow()->Frame_minlvl->LineE_lvl->setText(QStringLiteral("0"));
        printersWindow()->Frame_maxlvl->LineE_lvl->setText(QStringLiteral("3"));
        break;
    case Job::Options:
        MainData::Parsec::macLvlOneName = QStringLiteral("ДСП");
        m_options->LineEdit_lvl1->setText(QStringLiteral("служебное"));
        m_options->show();
        break;
    case Job::Rollback:
        MainData::DataCollections::bkup_files_collection.clear();
        QVERIFY(vexatest::writeFile(QStringLiteral("/etc/fstab.VeXAbackup"), "# restored\n", 0644));
        QVERIFY(vexatest::writeFile(QStringLiteral("/etc/fstab"), "# changed\n", 0644));
        break;
    case Job::Load:
    case Job::Delete:
    case Job::Unlock:
        userstest::lockedAccount(account);
        ProcessingFunctions::system_users_init();
        starttest::setRows(start(), {{starttest::Cell(account), starttest::Cell(QStringLiteral("1"))}});
        break;
    }
}

void TestGatePairs::startJob(Job job, const std::function<void()> &first)
{
    const auto click = [&first](QAbstractButton *button) {
        if (first)
            first();
        press(button);
    };
    switch (job) {
    case Job::Finish:
        return click(finish()->Button_Finish);
    case Job::Switch:
        return click(start()->Button_digsign_check);
    case Job::RedBook:
        return click(start()->Button_redbook);
    case Job::Update:
        return click(update()->Button_start);
    case Job::Printers:
        return click(printersWindow()->Button_start);
    case Job::Options:
        return click(m_options->findChildren<vexaui::QPushButton *>(QString(), Qt::FindDirectChildrenOnly).last());
    case Job::Rollback:
        return click(start()->Button_Rollback);
    case Job::Load:
        return click(starttest::tableButton(start(), QStringLiteral("L")));
    case Job::Delete:
    case Job::Unlock: {
        const QString entry = job == Job::Delete ? QStringLiteral("Удалить пользователя")
                                                 : QStringLiteral("Разблокировать пользователей");
        // The delete asks first and starts at "Да". Where `first` ends a worker's thread it comes
        // right before "Да"; otherwise before the entry is chosen, as A's start would replace
        // the question on a panel they share.
        const bool beforeYes = job == Job::Delete && m_gap;
        const std::function<void()> inMenu = beforeYes ? std::function<void()>() : first;
        const auto confirm = [this, job, beforeYes, &first] {
            if (job != Job::Delete)
                return;
            if (beforeYes && first)
                first();
            start()->panel()->Button_accept->click();
        };
        if (!veiled(start())) {
            QVERIFY(!starttest::chooseFromMenu(start(), 0, 0, entry, inMenu, confirm).isEmpty());
            return;
        }
        // Under the veil no menu opens: its entry as the menu would trigger it.
        if (inMenu)
            inMenu();
        start()->User_table->setCurrentCell(0, 0);
        if (job == Job::Delete)
            start()->Delete_user();
        else
            start()->Users_unlock();
        confirm();
        return;
    }
    }
}

BaseWindowFrame *TestGatePairs::windowOf(Job job) const
{
    switch (job) {
    case Job::Finish:
        return finish();
    case Job::Update:
        return update();
    case Job::Printers:
        return printersWindow();
    case Job::Options:
        return m_options.get();
    default:
        return start();
    }
}

QString TestGatePairs::refusal(Job job) const
{
    return job == Job::Options ? optionsRefused : Threads::RunGate::busyMessage();
}

QThread *TestGatePairs::workerOf(Job job) const
{
    switch (job) {
    case Job::Finish:
        return finish()->thread;
    case Job::Switch:
        return start()->thread;
    case Job::RedBook:
        return start()->Test_Book;
    case Job::Update:
        return update()->updateThread;
    default:
        return nullptr;
    }
}

QString TestGatePairs::effect(Job job) const
{
    switch (job) {
    case Job::Finish:
    case Job::Switch:
    case Job::RedBook:
        return QString::number(calls(holdTool(job)));
    case Job::Update:
        return QString::number(calls(QStringLiteral("apt-cdrom")));
    case Job::Printers:
        return QString::fromUtf8(vexatest::readFile(printersConf)) + QString::number(calls(QStringLiteral("service")));
    case Job::Options:
        return MainData::Parsec::macLvlOneName;
    case Job::Rollback:
        return QString::fromUtf8(vexatest::readFile(QStringLiteral("/etc/fstab")));
    case Job::Load: {
        QStringList cells;
        for (const auto &row : starttest::rowsOf(start()))
            cells << row.first.value_or(QStringLiteral("-")) << row.second.value_or(QStringLiteral("-"));
        return cells.join(QLatin1Char(' '));
    }
    case Job::Delete:
        return QString::number(userstest::accountExists(account));
    case Job::Unlock:
        return shadowOf(account);
    }
    return QString();
}

std::optional<QString> TestGatePairs::endOfAOnPanelOfB(Job a, Job b, Moment moment) const
{
    if (windowOf(b) != start())
        return std::nullopt;
    // The delete's refusal comes after the question has closed: at the gap behind A's end.
    if (b == Job::Delete && moment == Moment::Gap)
        return std::nullopt;
    switch (a) {
    case Job::Switch:
        return switchDone;
    case Job::RedBook:
        return QStringLiteral("hidden");
    case Job::Update:
        // The update's checksum wait, on the start window's panel, comes after a refusal made in
        // the pass that started it, and closes that panel.
        if (moment == Moment::SamePass)
            return QStringLiteral("hidden");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void TestGatePairs::dismiss(BaseWindowFrame *window)
{
    auto *panel = qobject_cast<WarnSubwindow *>(window->Warn_subwindow);
    if (!panel->isVisible())
        return;
    if (panel->Button_decline->isVisible())
        press(panel->Button_decline);
    else if (panel->Button_confirm->isVisible())
        press(panel->Button_confirm);
}

QString TestGatePairs::endOfA(Job a, const QString &running) const
{
    switch (a) {
    case Job::Switch:
        return switchDone;
    case Job::Finish:
        return running;
    default:
        return QStringLiteral("hidden");
    }
}

QString TestGatePairs::endsAsUsual(Job job, const QString &effectBefore, bool late)
{
    if (!QTest::qWaitFor([&] { return !Threads::RunGate::isHeld() && !workerOf(job); }, 60000))
        return QStringLiteral("still running");
    const QString after = effect(job);
    if (after == effectBefore)
        return QStringLiteral("nothing changed: ") + after;
    QString panel = shown(windowOf(job));
    QString wanted = QStringLiteral("hidden");
    bool lines = true;
    switch (job) {
    case Job::Finish:
        // "Завершено" follows a second after the end.
        lines = checked(finish()->Frame_MIC_control);
        if (late) {
            wanted = QStringLiteral("Завершено");
            if (QTest::qWaitFor([&] { return shown(finish()) == wanted; }, 60000))
                panel = wanted;
        } else {
            wanted = panel;
        }
        break;
    case Job::Switch:
        wanted = switchDone;
        break;
    case Job::Update:
        lines = checked(update()->Frame_mount);
        break;
    case Job::Options:
        wanted = QStringLiteral("Настройки успешно сохранены!");
        break;
    case Job::Rollback:
        wanted = QStringLiteral("Откат конфигурации выполнен успешно");
        break;
    default:
        break;
    }
    if (panel != wanted)
        return QStringLiteral("panel: ") + panel;
    return lines ? QString() : QStringLiteral("lines not marked");
}

void TestGatePairs::pair_data()
{
    QTest::addColumn<Job>("a");
    QTest::addColumn<Job>("b");
    QTest::addColumn<Moment>("moment");
    for (Job a : workerJobs)
        for (Job b : allJobs)
            for (Moment moment : moments)
                if (inThisPart(a, moment))
                    QTest::addRow("%s, %s, %s", jobName(a), jobName(b), momentName(moment)) << a << b << moment;
}

void TestGatePairs::pair()
{
    QFETCH(Job, a);
    QFETCH(Job, b);
    QFETCH(Moment, moment);
    const QString held = holdTool(a);
    BaseWindowFrame *panelOfB = windowOf(b);
    m_gap = moment == Moment::Gap;

    for (int repetition = 0; repetition < repetitions; ++repetition) {
        vexatest::resetStandins();
        dismiss(windowOf(a));
        dismiss(panelOfB);
        prepare(a);
        if (b != a)
            prepare(b);
        if (QTest::currentTestFailed())
            return;
        const QString effectBefore = effect(b);
        const QPointer<QThread> workerOfBBefore = workerOf(b);
        vexatest::holdStandin(held);

        QPointer<QThread> workerOfA;
        QString panelOfARunning;
        const auto startA = [&] {
            startJob(a);
            workerOfA = workerOf(a);
            panelOfARunning = shown(windowOf(a));
        };
        // A's worker waits in the held stand-in; what it reported before has been handled.
        const auto midRun = [&] {
            const bool reached = QTest::qWaitFor([&] { return calls(held) == 1; }, 60000);
            QCoreApplication::processEvents();
            return reached;
        };
        bool inGap = false;
        switch (moment) {
        case Moment::SamePass:
            oneEventPass = true;
            startJob(b, startA);
            oneEventPass = false;
            break;
        case Moment::MidRun:
            startA();
            QVERIFY2(midRun(), "A did not reach its held stand-in within a minute");
            startJob(b);
            break;
        case Moment::Gap:
            startA();
            QVERIFY2(midRun(), "A did not reach its held stand-in within a minute");
            startJob(b, [&] {
                vexatest::releaseStandin(held);
                workerOfA->wait();
                inGap = Threads::RunGate::isHeld() && Threads::workersRunning() && workerOfA;
            });
            QVERIFY2(inGap, "B did not start between the end of A's thread and A's end handlers");
            break;
        }
        if (QTest::currentTestFailed())
            return;

        // B is refused on its own panel; nothing of it has started. A click's own event pass may
        // already have run A's end handlers at the gap: they may write a panel A shares with B.
        if (moment != Moment::Gap) {
            QVERIFY(workerOfA);
            if (b == Job::Delete && a != Job::Update)
                QTRY_COMPARE_WITH_TIMEOUT(shown(panelOfB), refusal(b), 60000);
            else if (b != Job::Delete && !(a == Job::Update && moment == Moment::SamePass && panelOfB == start()))
                QCOMPARE(shown(panelOfB), refusal(b));
        } else if (b == Job::Delete) {
            // The delete's refusal comes once the question has closed, behind A's end handlers.
            QTRY_COMPARE_WITH_TIMEOUT(shown(panelOfB), refusal(b), 60000);
        } else if (!endOfAOnPanelOfB(a, b, moment) && panelOfB != windowOf(a)) {
            QCOMPARE(shown(panelOfB), refusal(b));
        }
        QCOMPARE(workerOf(b), a == b ? workerOfA.data() : workerOfBBefore.data());

        // Once the gate is free: A's end has acted on A's panels only, and B starts as usual.
        // The finish run's "Завершено", a second after its end, is awaited once a pair.
        const bool last = repetition == repetitions - 1 && moment == Moment::MidRun;
        bool restarted = false;
        QString panelOfAAfterA;
        QString panelOfBAfterA;
        QString effectAfterA;
        QString panelOfBRunning;
        // Goes with this pass of the loop: a failed check leaves no call behind.
        QObject restarting;
        Threads::RunGate::whenFree(&restarting, [&] {
            panelOfAAfterA = shown(windowOf(a));
            panelOfBAfterA = shown(panelOfB);
            effectAfterA = effect(b);
            dismiss(windowOf(a));
            dismiss(panelOfB);
            restarted = true;
            if (workerJobs.contains(b))
                vexatest::holdStandin(holdTool(b));
            startJob(b);
            panelOfBRunning = shown(panelOfB);
        });
        vexatest::releaseStandin(held);
        QVERIFY(QTest::qWaitFor([&] { return restarted; }, 60000));
        QVERIFY(!workerOfA);
        QCOMPARE(panelOfBAfterA, endOfAOnPanelOfB(a, b, moment).value_or(refusal(b)));
        if (windowOf(a) != panelOfB)
            QCOMPARE(panelOfAAfterA, endOfA(a, panelOfARunning));
        if (a == Job::Finish)
            QVERIFY(checked(finish()->Frame_MIC_control));
        // Only an A of the same kind has run.
        QCOMPARE(effectAfterA, a == b ? QString::number(effectBefore.toInt() + 1) : effectBefore);

        if (workerJobs.contains(b)) {
            // B runs on, held; nothing of A's end reaches its panel, even a second later.
            QVERIFY(QTest::qWaitFor([&] { return calls(holdTool(b)) == (a == b ? 2 : 1); }, 60000));
            if (a == Job::Finish && b == Job::Finish)
                QTest::qWait(1100);   // a fixed wait: A's "Завершено" must not come
            QCOMPARE(shown(panelOfB), panelOfBRunning);
            vexatest::releaseStandin(holdTool(b));
        }
        const QString end = endsAsUsual(b, effectAfterA, last);
        QVERIFY2(end.isEmpty(), qPrintable(QLatin1String(jobName(b)) + QLatin1String(": ") + end));
        if (last && a == Job::Finish)
            QTRY_COMPARE_WITH_TIMEOUT(shown(finish()), QStringLiteral("Завершено"), 60000);
    }
}

void TestGatePairs::startHeld(Job a, BaseWindowFrame *window, const QString &held, QString *effectBefore)
{
    vexatest::resetStandins();
    dismiss(windowOf(a));
    dismiss(window);
    prepare(a);
    *effectBefore = effect(a);
    vexatest::holdStandin(held);
    startJob(a);
    QVERIFY(QTest::qWaitFor([&] { return calls(held) == 1; }, 60000));
    QCoreApplication::processEvents();
}

void TestGatePairs::quitWhileAJobRuns_data()
{
    QTest::addColumn<Job>("a");
    QTest::addColumn<bool>("onFinish");   // "X" of the finish window, else of the start window
    for (Job a : workerJobs) {
        // "X" is pressed while A waits mid-run: these rows go with A's mid-run pairs.
        if (!inThisPart(a, Moment::MidRun))
            continue;
        QTest::addRow("%s, X of the start window", jobName(a)) << a << false;
        QTest::addRow("%s, X of the finish window", jobName(a)) << a << true;
    }
}

// "X" while a worker job waits mid-run: nothing quits or hides, the window's panel says why, and
// the job runs to its end.
void TestGatePairs::quitWhileAJobRuns()
{
    if (!QTest::currentDataTag())
        QSKIP("this entry has none of these rows: they run with the mid-run pairs");
    QFETCH(Job, a);
    QFETCH(bool, onFinish);
    BaseWindowFrame *window = onFinish ? static_cast<BaseWindowFrame *>(finish()) : start();
    const bool visible = window->isVisible();
    const QString held = holdTool(a);
    QString effectBefore;
    startHeld(a, window, held, &effectBefore);
    if (QTest::currentTestFailed())
        return;
    finishtest::log().mark();

    press(window->Button_Close_app);
    QCOMPARE(window->isVisible(), visible);
    QVERIFY(finish()->isVisible());
    QCOMPARE(shown(window), Threads::RunGate::busyMessage());
    QVERIFY(!finishtest::log().lines().join(QLatin1Char('\n')).contains(QStringLiteral("APPLICATION FINISHED!")));
    QVERIFY(workerOf(a) && workerOf(a)->isRunning());

    vexatest::releaseStandin(held);
    QCOMPARE(endsAsUsual(a, effectBefore, false), QString());
}

void TestGatePairs::closeRequestKeepsTheJobsDialog_data()
{
    QTest::addColumn<Job>("a");
    QTest::addColumn<QString>("held");   // the stand-in A waits in, its dialog on the panel
    for (Job a : workerJobs) {
        // These rows go with A's mid-run pairs.
        if (!inThisPart(a, Moment::MidRun))
            continue;
        // The update's dialog on the start window is its checksum wait.
        const QString held = a == Job::Update ? QStringLiteral("gostsum") : holdTool(a);
        QTest::addRow("%s", jobName(a)) << a << held;
    }
}

// A close request from the window system while a worker job shows its dialog on that window's
// panel: the busy text covers the dialog, the job's bar, veil and blocked header stay, the busy
// "ОК" brings the dialog back, and the job's own end reaches the panel. Then "X" quits.
void TestGatePairs::closeRequestKeepsTheJobsDialog()
{
    if (!QTest::currentDataTag())
        QSKIP("this entry has none of these rows: they run with the mid-run pairs");
    QFETCH(Job, a);
    QFETCH(QString, held);
    BaseWindowFrame *window = a == Job::Finish ? static_cast<BaseWindowFrame *>(finish()) : start();
    auto *panel = qobject_cast<WarnSubwindow *>(window->Warn_subwindow);
    QString effectBefore;
    startHeld(a, window, held, &effectBefore);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(window->isVisible());
    const QString running = shown(window);
    QVERIFY(running != QStringLiteral("hidden"));
    const bool withBar = a == Job::Finish;
    const QProgressBar *bar = panel->progressBar();
    QCOMPARE(bar && bar->isVisible(), withBar);
    const bool startShown = start()->isVisible();
    const bool finishShown = finish()->isVisible();
    finishtest::log().mark();

    for (int request = 0; request < 2; ++request) {
        QCloseEvent close;
        QApplication::sendEvent(window, &close);
        QVERIFY(!close.isAccepted());
        QCOMPARE(shown(window), Threads::RunGate::busyMessage());
        QCOMPARE(bar && bar->isVisible(), withBar);
        QVERIFY(veiled(window));
        // The header stays blocked: a bookmark under the veil changes no window.
        QTest::mouseClick(window->Menu_frame_1_B, Qt::LeftButton);
        QTest::mouseClick(window->Menu_frame_2_B, Qt::LeftButton);
        QCOMPARE(start()->isVisible(), startShown);
        QCOMPARE(finish()->isVisible(), finishShown);
        QCOMPARE(shown(window), Threads::RunGate::busyMessage());
        if (request == 0) {
            // Its "ОК": the job's dialog again, still veiled.
            QTest::mouseClick(panel->Button_busy, Qt::LeftButton);
            QCOMPARE(shown(window), running);
            QCOMPARE(bar && bar->isVisible(), withBar);
            QVERIFY(veiled(window));
        }
    }
    QVERIFY(workerOf(a) && workerOf(a)->isRunning());

    // Released under the busy text: the job ends as usual, its end on the panel.
    vexatest::releaseStandin(held);
    QCOMPARE(endsAsUsual(a, effectBefore, true), QString());
    if (windowOf(a) != window)
        QCOMPARE(shown(window), QStringLiteral("hidden"));
    QVERIFY(!finishtest::log().lines().join(QLatin1Char('\n')).contains(QStringLiteral("APPLICATION FINISHED!")));

    dismiss(windowOf(a));
    dismiss(window);
    QVERIFY(!veiled(window));
    QTest::mouseClick(window->Button_Close_app, Qt::LeftButton);
    QVERIFY(finishtest::log().lines().join(QLatin1Char('\n')).contains(QStringLiteral("APPLICATION FINISHED!")));
}

QTEST_MAIN(TestGatePairs)
#include "tst_gatepairs.moc"
