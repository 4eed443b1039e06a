// The status panel's buttons driven in the sandbox: the closed software environment's switch on
// and off with both completion texts, and the Red-Book button with its wait panel, its result
// and an indicator refresh that comes while the routine runs.
#include "startfixture.h"

#include "framefixture.h"
#include "support/sandbox.h"

#include "panel/warnsubwindow.h"
#include "workers/digsigcontrol.h"
#include "workers/redbook.h"
#include "workers/rungate.h"

#include "support/panelcolour.h"
#include "vexadata/maindata.h"
#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"

#include <QLabel>
#include <QProcess>
#include <QtTest>

using namespace starttest;

namespace {

const QString kConf = QStringLiteral("/etc/digsig/digsig_initramfs.conf");
const QString kDone = QStringLiteral("Готово!\nДля вступления изменений в силу необходимо перезагрузить операционную систему");

QString stateFile()
{
    return OSRelease::release == 1.6 ? QStringLiteral("/sys/digsig/elf_mode") : QStringLiteral("/sys/digsig/enforce");
}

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

private:
    QByteArray m_group;
};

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
    const QByteArray other = value == "1" ? "0" : "1";
    QVERIFY(vexatest::writeFile(kConf, key + other + "\n" + second + other + "\n"));
    QVERIFY(vexatest::writeFile(stateFile(), state));
    Windows windows;
    StartWindow *w = windows.start;
    const QString label = w->Button_digsign_check->text();
    QTest::mouseClick(w->Button_digsign_check, Qt::LeftButton);
    QVERIFY(w->Frame_veil->isVisible());
    QVERIFY(Threads::RunGate::isHeld());
    // The wait has no button.
    QVERIFY(!w->panel()->Button_confirm->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(w->panel()->Lable_warn->text() == kDone, 20000);
    QCOMPARE(w->panel()->Button_confirm->text(), QStringLiteral("Закрыть"));
    QVERIFY(w->panel()->Button_confirm->isVisible());
    QCOMPARE(vexatest::buttonColour(w, w->panel()->Button_confirm), QStringLiteral("#77d856"));
    QVERIFY(!Threads::RunGate::isHeld());
    QCOMPARE(vexatest::readFile(kConf), key + value + "\n" + second + value + "\n");
    QVERIFY(!vexatest::journalCalls(QStringLiteral("update-initramfs")).isEmpty());
    QCOMPARE(w->Button_digsign_check->text(), label);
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
    QTRY_VERIFY_WITH_TIMEOUT(w->panel()->Button_confirm->isVisible(), 20000);
    QVERIFY(w->panel()->Lable_warn->text().startsWith(QStringLiteral("ОШИБКА! Переключение замкнутой программной среды не выполнено")));
    QCOMPARE(w->panel()->Button_confirm->text(), QStringLiteral("Закрыть"));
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

    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/default/grub"), "GRUB_TIMEOUT=5\n"));
    QVERIFY(vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("dpkg"), QStringLiteral("status")),
                                "ii quota 4.00-4 amd64 disk quota\n"));
    if (limitsFile)
        QVERIFY(vexatest::writeFile(QStringLiteral("/etc/security/limits.conf"), "# limits\n"));
    else
        QFile::remove(QStringLiteral("/etc/security/limits.conf"));
    QFile::remove(QStringLiteral("/etc/security/limits.conf.VeXAbackup"));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/sysctl.conf"), "# sysctl\n"));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/rc.local"), "#!/bin/sh -e\nexit 0\n", 0755));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/security/access.conf"), "# access\n"));
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/pam.d/login"), "# (Replaces /etc/login.access file)\n"));
    QFile::remove(QStringLiteral("/var/lib/dpkg/statoverride"));

    Windows windows;
    StartWindow *w = windows.start;
    QCOMPARE(w->Button_redbook->text(), QStringLiteral("НЕ  НАСТРОЕН"));
    QTest::mouseClick(w->Button_redbook, Qt::LeftButton);
    QVERIFY(w->Frame_veil->isVisible());
    QCOMPARE(w->panel()->Lable_warn->text(), QStringLiteral("Ожидайте...."));
    // The start-up's refresh firing meanwhile leaves the button alone.
    w->RedBook_indication();
    QCOMPARE(w->Button_redbook->text(), QStringLiteral("НЕ  НАСТРОЕН"));
    // So does a second start.
    QTest::mouseClick(w->Button_digsign_check, Qt::LeftButton);
    QVERIFY(!w->thread);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Frame_veil->isVisible(), 60000);
    QVERIFY(!w->panel()->isVisible());
    QVERIFY(!Threads::RunGate::isHeld());
    QCOMPARE(w->Button_redbook->text(), text);
    QCOMPARE(MainData::RedBook::ulimits, limitsFile);
    // A second press runs the whole routine again.
    const int grubUpdates = vexatest::journalCalls(QStringLiteral("update-grub")).size();
    QTest::mouseClick(w->Button_redbook, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Frame_veil->isVisible(), 60000);
    QCOMPARE(vexatest::journalCalls(QStringLiteral("update-grub")).size(), grubUpdates + 1);
    QCOMPARE(w->Button_redbook->text(), text);
}

QTEST_MAIN(TestStatusSystem)
#include "tst_statussystem.moc"
