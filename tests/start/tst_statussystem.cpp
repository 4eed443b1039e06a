// The status panel's buttons driven in the sandbox: the closed software environment's switch on
// and off with both completion texts, the Red-Book button with its wait panel, its result and an
// indicator refresh that comes while the routine runs, and an update that runs on while the
// start window is rebuilt.
#include "startfixture.h"

#include "framefixture.h"
#include "support/sandbox.h"

#include "panel/warnsubwindow.h"
#include "update/updatesubwindow.h"
#include "update/updating.h"
#include "workers/digsigcontrol.h"
#include "workers/redbook.h"
#include "workers/rungate.h"

#include "support/panelcolour.h"
#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexarelease/hash.h"
#include "vexarelease/osrelease.h"
#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QtTest>

using namespace starttest;

namespace {

// The boot configuration file the switch rewrites; the digsig tests seed it with their own key
// lines before each run and compare its whole content afterwards.
const QString kConf = QStringLiteral("/etc/digsig/digsig_initramfs.conf");
// The exact completion text digsigSwitch polls for; any difference in wording or in the line break
// keeps the wait running until its 60-second timeout.
const QString kDone = QStringLiteral("Готово!\nДля вступления изменений в силу необходимо перезагрузить операционную систему");

// Picks the kernel state file by release: exactly 1.6 gives elf_mode, every other release gives
// enforce, so a test writes its starting state where that release is read.
QString stateFile()
{
    return OSRelease::release == 1.6 ? QStringLiteral("/sys/digsig/elf_mode") : QStringLiteral("/sys/digsig/enforce");
}

// Sets all six RedBook flags to false, so redbookButton's check on ulimits and the countSet() of
// zero in refusedWhileAnotherJobRuns see only what that test's own run set.
void clearFlags()
{
    MainData::RedBook::grub = MainData::RedBook::quota = MainData::RedBook::ulimits = false;
    MainData::RedBook::syscontrol = MainData::RedBook::python_ctype = MainData::RedBook::console_access = false;
}

} // namespace

class TestStatusSystem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void digsigSwitch_data();
    void digsigSwitch();
    void failingSwitchSaysSo();
    void redbookButton_data();
    void redbookButton();
    void refusedWhileAnotherJobRuns_data();
    void refusedWhileAnotherJobRuns();
    void updateKeepsItsWindowAcrossARebuild_data();
    void updateKeepsItsWindowAcrossARebuild();

private:
    QByteArray m_group;
};

// Stops at once outside the sandbox, then sets up frames for the sandbox's release and the shared
// data. groupadd and useradd must both exit 0, so the group and the account must not exist yet
// when the run starts.
void TestStatusSystem::initTestCase()
{
    vexatest::requireSandbox();
    frametest::setUp(vexatest::sandboxRelease().toDouble());
    ParseCom::initialise();
    MainData::initialise();
    OSRelease::localAppDistribPath = "/opt/VeXA/";
    QVERIFY(QProcess::execute(QStringLiteral("groupadd"), {QStringLiteral("astra-admin")}) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-G"),
                                                          QStringLiteral("astra-admin"), QStringLiteral("i.ivanov")}) == 0);
}

void TestStatusSystem::init()
{
    vexatest::resetStandins();
    clearFlags();
}

void TestStatusSystem::digsigSwitch_data()
{
    QTest::addColumn<QByteArray>("state");
    // state goes into the kernel state file; a row whose content is neither 0 nor 1 is expected to
    // be switched on, like the off row.
    QTest::addColumn<QByteArray>("value");   // written into the boot configuration

    QTest::newRow("off: switched on") << QByteArray("0\n") << QByteArray("1");
    QTest::newRow("on: switched off") << QByteArray("1\n") << QByteArray("0");
    QTest::newRow("unreadable: switched on") << QByteArray("abc\n") << QByteArray("1");
}

void TestStatusSystem::digsigSwitch()
{
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, value);

    const QByteArray key = ParseCom::digsig_control_value.toUtf8();
    const QByteArray second = ParseCom::digsig_control_additional_value.toUtf8();
    // The opposite of the expected value seeds both key lines, so a run must rewrite both. For
    // value "1" the file starts as key0 and second0 and must end as key1 and second1.
    const QByteArray other = value == "1" ? "0" : "1";
    QVERIFY(vexatest::writeFile(kConf, key + other + "\n" + second + other + "\n"));
    QVERIFY(vexatest::writeFile(stateFile(), state));
    Windows windows;
    StartWindow *w = windows.start;
    // Kept so the test can show the button text is the same after the run.
    const QString label = w->Button_digsign_check->text();
    QTest::mouseClick(w->Button_digsign_check, Qt::LeftButton);
    // The veil and the held gate are both checked right after the click, before any event
    // processing, so the click sets them at once.
    QVERIFY(w->Frame_veil->isVisible());
    QVERIFY(Threads::RunGate::isHeld());
    // The wait has no button.
    QVERIFY(!w->panel()->Button_confirm->isVisible());
    // The routine runs off the GUI thread; the test polls for up to a minute until the panel shows
    // the completion text.
    QTRY_VERIFY_WITH_TIMEOUT(w->panel()->Lable_warn->text() == kDone, 60000);
    QCOMPARE(w->panel()->Button_confirm->text(), QStringLiteral("Закрыть"));
    QVERIFY(w->panel()->Button_confirm->isVisible());
    QCOMPARE(vexatest::buttonColour(w, w->panel()->Button_confirm), QStringLiteral("#77d856"));
    // The gate is released and the thread pointer is cleared after the completion text appears, so
    // each is polled separately.
    QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->thread, 60000);
    QCOMPARE(vexatest::readFile(kConf), key + value + "\n" + second + value + "\n");
    QVERIFY(!vexatest::journalCalls(QStringLiteral("update-initramfs")).isEmpty());
    QCOMPARE(w->Button_digsign_check->text(), label);
    // Closing the panel also lifts the veil; neither goes away while the panel waits for its
    // answer.
    answer(w->panel(), QStringLiteral("Закрыть"));
    QVERIFY(!w->panel()->isVisible());
    QVERIFY(!w->Frame_veil->isVisible());
}

void TestStatusSystem::failingSwitchSaysSo()
{
    const QByteArray key = ParseCom::digsig_control_value.toUtf8();
    QVERIFY(vexatest::writeFile(kConf, key + "0\n"));
    QVERIFY(vexatest::writeFile(stateFile(), "0\n"));
    vexatest::setFailure(QStringLiteral("update-initramfs"), QStringLiteral("stderr:update-initramfs: сбой"));
    Windows windows;
    StartWindow *w = windows.start;
    QTest::mouseClick(w->Button_digsign_check, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->panel()->Button_confirm->isVisible(), 60000);
    QVERIFY(w->panel()->Lable_warn->text().startsWith(QStringLiteral("ОШИБКА! Переключение замкнутой программной среды не выполнено")));
    QCOMPARE(w->panel()->Button_confirm->text(), QStringLiteral("Закрыть"));
    // After a failure the veil stays in place until the user answers.
    QVERIFY(w->Frame_veil->isVisible());
    answer(w->panel(), QStringLiteral("Закрыть"));
}

void TestStatusSystem::redbookButton_data()
{
    QTest::addColumn<bool>("limitsFile");
    QTest::addColumn<QString>("text");

    QTest::newRow("every item") << true << "НАСТРОЕН";
    QTest::newRow("limits.conf missing") << false << "ЧАСТИЧНО";
}

void TestStatusSystem::redbookButton()
{
    QFETCH(bool, limitsFile);
    QFETCH(QString, text);

    // With false, putRedBookFiles leaves out limits.conf, so the result is partial and the ulimits
    // flag stays false.
    QVERIFY(starttest::putRedBookFiles(limitsFile));

    Windows windows;
    StartWindow *w = windows.start;
    // The text has two spaces and is compared exactly; it is the state before any run.
    QCOMPARE(w->Button_redbook->text(), QStringLiteral("НЕ  НАСТРОЕН"));
    QTest::mouseClick(w->Button_redbook, Qt::LeftButton);
    QVERIFY(w->Frame_veil->isVisible());
    QCOMPARE(w->panel()->Lable_warn->text(), QStringLiteral("Ожидайте...."));
    // The start-up's refresh firing meanwhile leaves the button alone until the routine is through.
    w->RedBook_indication();
    QCOMPARE(w->Button_redbook->text(), QStringLiteral("НЕ  НАСТРОЕН"));
    // A second start (the veil takes the clicks) is refused.
    w->Digsign_check_click();
    // The refused start leaves its busy text in the panel and creates no thread; the running
    // Red-Book routine is not affected.
    QCOMPARE(w->panel()->Lable_warn->text(), Threads::RunGate::busyMessage());
    QVERIFY(!w->thread);
    // The veil and the panel both disappear on their own when the routine ends, without an answer.
    QTRY_VERIFY_WITH_TIMEOUT(!w->Frame_veil->isVisible(), 60000);
    QVERIFY(!w->panel()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Test_Book, 60000);
    QCOMPARE(w->Button_redbook->text(), text);
    QCOMPARE(MainData::RedBook::ulimits, limitsFile);
    // A second press runs the whole routine again.
    const int grubUpdates = vexatest::journalCalls(QStringLiteral("update-grub")).size();
    QTest::mouseClick(w->Button_redbook, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Frame_veil->isVisible(), 60000);
    QCOMPARE(vexatest::journalCalls(QStringLiteral("update-grub")).size(), grubUpdates + 1);
    QCOMPARE(w->Button_redbook->text(), text);
}

void TestStatusSystem::refusedWhileAnotherJobRuns_data()
{
    QTest::addColumn<bool>("redbook");
    QTest::newRow("ЗПС") << false;
    QTest::newRow("Red-Book") << true;
}

void TestStatusSystem::refusedWhileAnotherJobRuns()
{
    QFETCH(bool, redbook);

    const QByteArray conf = ParseCom::digsig_control_value.toUtf8() + "0\n";
    QVERIFY(vexatest::writeFile(kConf, conf));
    QVERIFY(vexatest::writeFile(stateFile(), "0\n"));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/default/grub"), "GRUB_TIMEOUT=5\n"));
    Windows windows;
    StartWindow *w = windows.start;
    const QString digsign = w->Button_digsign_check->text();
    vexatest::clearJournal();
    {
        // Another job (a finish run, say) holds the gate.
        const Threads::RunGate::Ticket other = Threads::RunGate::Ticket::take();
        // take() is checked for success; the ticket lives only inside this block, and the gate is
        // free again once the block ends.
        QVERIFY(other);
        QTest::mouseClick(redbook ? w->Button_redbook : w->Button_digsign_check, Qt::LeftButton);
        QVERIFY(w->panel()->isVisible());
        QCOMPARE(w->panel()->Lable_warn->text(), Threads::RunGate::busyMessage());
        QVERIFY(!w->thread);
        QVERIFY(!w->Test_Book);
        QTest::qWait(300);   // a fixed wait: nothing may run, here or once the gate is free
    }
    // A further wait after the gate frees up, in case a refused start were to run late.
    QTest::qWait(100);
    QVERIFY(vexatest::journalCalls().isEmpty());
    QCOMPARE(vexatest::readFile(kConf), conf);
    QCOMPARE(vexatest::readFile(QStringLiteral("/etc/default/grub")), QByteArray("GRUB_TIMEOUT=5\n"));
    QCOMPARE(MainData::RedBook::countSet(), 0);
    QCOMPARE(w->Button_redbook->text(), QStringLiteral("НЕ  НАСТРОЕН"));
    QCOMPARE(w->Button_digsign_check->text(), digsign);
    // The busy text is still shown after the gate frees up; it goes away only when the user
    // answers "ОК".
    QCOMPARE(w->panel()->Lable_warn->text(), Threads::RunGate::busyMessage());
    answer(w->panel(), QStringLiteral("ОК"));
    QVERIFY(!w->panel()->isVisible());
    QVERIFY(!w->Frame_veil->isVisible());
}

void TestStatusSystem::updateKeepsItsWindowAcrossARebuild_data()
{
    QTest::addColumn<QString>("held");      // the stand-in the run waits in while "Данные" rebuilds
    QTest::addColumn<bool>("matches");      // the image's checksum matches its reference

    QTest::newRow("whole update") << QStringLiteral("fly-term") << true;
    QTest::newRow("checksum mismatch") << QStringLiteral("blkid") << false;
}

// "Данные" rebuilds the start window while an update runs: the update window stays on screen
// and its run's marks and texts reach it.
void TestStatusSystem::updateKeepsItsWindowAcrossARebuild()
{
    QFETCH(QString, held);
    QFETCH(bool, matches);
    // The reference digest and the image set-up below hold only for release 1.6; other releases
    // skip this test.
    if (OSRelease::release != 1.6)
        QSKIP("the image and its reference are those of release 1.6");
    const QString image = QStringLiteral("/srv/upd/20200722SE16.iso");
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/VeXA")));
    QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("mount"), QStringLiteral("discs")),
                                "/dev/sr0\n"));
    QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("blkid"), QStringLiteral("devices")),
                                "/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"\n"));
    QVERIFY(vexatest::writeFile(image, "update image content\n"));
    OSRelease::Hash::updISO = vexatest::standinDigest(matches ? "update image content\n" : "another image\n").toStdString();
    MainData::Updates::updateISO = image;

    Windows windows;
    StartWindow *w = windows.start;
    QTest::mouseClick(w->Button_updates_check, Qt::LeftButton);
    const QPointer<UpdateSubwindow> update = w->Update_subwindow;
    QVERIFY(QTest::qWaitForWindowExposed(update, 60000));
    vexatest::holdStandin(held);
    QTest::mouseClick(update->Button_start, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(vexatest::journalCalls(held).size(), 1, 60000);
    QCoreApplication::processEvents();

    QTest::mouseClick(w->Lable_Mframe_1_B, Qt::LeftButton);
    // Runs pending deleteLater calls at once, so a window the rebuild scheduled for deletion
    // really goes and the QPointer reports it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(update);
    QCOMPARE(w->Update_subwindow, update.data());
    QVERIFY(update->isVisible());

    vexatest::releaseStandin(held);
    QTRY_VERIFY_WITH_TIMEOUT(!update->updateThread, 60000);
    QVERIFY(!Threads::RunGate::isHeld());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(update);
    QVERIFY(update->isVisible());
    auto *panel = static_cast<WarnSubwindow *>(update->Warn_subwindow);
    const BaseWindowFrame::Frameline *hash = update->Frame_hash;
    // On a match all three step lines show their checked mark and no warning appears; on a
    // mismatch only the hash line shows the failure mark, and the panel has to be answered.
    if (matches) {
        QVERIFY(!panel->isVisible());
        for (const BaseWindowFrame::Frameline *line : {update->Frame_hash, update->Frame_mount, update->Frame_update})
            QVERIFY(line->Label_mark == static_cast<QLabel *>(line->Label_mark_checked) && line->Label_mark->isVisible());
    } else {
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->text(), QStringLiteral("Хэш-сумма образа обновлений не совпадает с эталоном\n"));
        QVERIFY(hash->Label_mark == hash->Label_mark_failure && hash->Label_mark->isVisible());
        answer(panel, QStringLiteral("ОК"));
    }

    // "X" hides it; it stays the rebuilt status panel's window.
    QTest::mouseClick(update->Button_Close_app, Qt::LeftButton);
    // Closing only hides the window; the rebuilt start window still points to the same object.
    QVERIFY(update->isHidden());
    QCOMPARE(w->Update_subwindow, update.data());
}

// Builds the application object that the widget tests need and runs each private slot in the order
// it is declared, each data row counting as its own run.
QTEST_MAIN(TestStatusSystem)
#include "tst_statussystem.moc"
