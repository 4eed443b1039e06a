// What the options window saves reaches the steps that apply it: the level names as single
// arguments of the level tool and as folder names of the protected tree, the password-policy
// numbers in the PAM and login files. Renames levels and rewrites files under /etc: sandbox only.
#include "../users/usersupport.h"

#include "frame/appwindows.h"
#include "options/optionswindow.h"
#include "panel/warnsubwindow.h"

#include "support/sandbox.h"

#include "vexadata/maindata.h"
#include "vexafunc/steps/users/users.h"
#include "vexafunc/steps/passwords/passwords.h"
#include "vexafunc/steps/utility/utility.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

using namespace userstest;

class TestOptionsSteps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void savedValuesReachTheSteps();

private:
    std::unique_ptr<Environment> m_env;
};

void TestOptionsSteps::initTestCase()
{
    // The environment is created before vexaui is initialised and is held in m_env, so it stays
    // alive for every slot of the case.
    m_env = std::make_unique<Environment>();
    vexaui::initialise();
}

void TestOptionsSteps::savedValuesReachTheSteps()
{
    const QString admin = ensureUid1000();
    QVERIFY(!admin.isEmpty());
    MainData::privilegedUserName = admin;
    vexatest::resetStandins();
    // An Astra-like password file: the complexity goes into its pam_cracklib line.
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/pam.d/common-password"),
                                "password\trequisite\t\t\tpam_cracklib.so retry=3 minlen=8 difok=3\n"
                                "password\t[success=1 default=ignore]\tpam_unix.so obscure sha512\n",
                                0644));

    OptionsWindow window;
    // The options window is registered process-wide while it lives on this stack frame. It is
    // cleared again at the end, before the window is destroyed.
    Options_Window = &window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, 60000));
    // Each level name mixes Cyrillic, spaces, quotes or shell characters. Each one must arrive
    // unchanged, both as a single userlev argument and as a single folder name.
    const QStringList names{QStringLiteral("уровень ноль"), QStringLiteral("\"ДСП\" 'служебно'"),
                            QStringLiteral("$(reboot)"), QStringLiteral("a;b `id` | c")};
    // The fields are typed in this order. The first four feed the level steps; the other seven
    // give the password-policy numbers checked below in the PAM and login files.
    const std::pair<QLineEdit *, QString> edits[] = {
        {window.LineEdit_lvl0, names.at(0)},           {window.LineEdit_lvl1, names.at(1)},
        {window.LineEdit_lvl2, names.at(2)},           {window.LineEdit_lvl3, names.at(3)},
        {window.LineEdit_minLength, QStringLiteral("10")}, {window.LineEdit_minLowCase, QStringLiteral("2")},
        {window.LineEdit_minUpperCase, QStringLiteral("3")}, {window.LineEdit_minDigit, QStringLiteral("4")},
        {window.LineEdit_maxDays, QStringLiteral("200")},  {window.LineEdit_minDays, QStringLiteral("5")},
        {window.LineEdit_expiredDays, QStringLiteral("7")},
    };
    for (const auto &edit : edits) {
        // The click focuses the field and Ctrl+A selects its old text, so the typed characters
        // replace it. Each character goes as its own key event carrying its text, so Cyrillic
        // needs no keyboard layout. Tab then leaves the field.
        QTest::mouseClick(edit.first, Qt::LeftButton);
        QTest::keyClick(edit.first, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : edit.second)
            QTest::sendKeyEvent(QTest::Click, edit.first, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(edit.first, Qt::Key_Tab);
    }
    auto *panel = static_cast<WarnSubwindow *>(window.Warn_subwindow);
    QVERIFY(!panel->isVisible());
    // The save button is taken to be the window's last direct-child push button, so this line
    // depends on the order in which the window creates its buttons.
    QTest::mouseClick(window.findChildren<vexaui::QPushButton *>(QString(), Qt::FindDirectChildrenOnly).last(),
                      Qt::LeftButton);
    QCOMPARE(panel->Lable_warn->text(), QStringLiteral("Настройки успешно сохранены!"));
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(window.isHidden());

    // Level names: each one word of "userlev N -r".
    functest::RecordingStatusLine line;
    functest::captureConsole([&] { UtilityFunctions::Levelname_changing(&line); });
    QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
    QList<QStringList> renames;
    // Expected journal: one call per level from 0 to 3, in that order, with the whole name as the
    // last argument, for example "userlev 3 -r" followed by "a;b `id` | c".
    for (int level = 0; level < 4; ++level)
        renames << QStringList{QStringLiteral("userlev"), QString::number(level), QStringLiteral("-r"), names.at(level)};
    QCOMPARE(vexatest::journalCalls(QStringLiteral("userlev")), renames);
    for (int level = 0; level < 4; ++level)
        QCOMPARE(parsecState(QStringLiteral("level-names"), QString::number(level)), names.at(level));
    QVERIFY(!QFileInfo::exists(QStringLiteral("id")));

    // Password policy: the saved numbers in the files.
    line.statuses.clear();
    const QStringList console =
        functest::captureConsole([&] { UtilityFunctions::password_policy_changing(&line); });
    QVERIFY2(line.statuses == QStringList{QStringLiteral("fine")}, qPrintable(console.join(QLatin1Char('\n'))));
    const QString password = vexatest::readTextFile(QStringLiteral("/etc/pam.d/common-password"));
    // retry and difok stay as they were and minlen goes from 8 to 10. The counts 2, 3 and 4 are
    // appended as negative lcredit, ucredit and dcredit values.
    QVERIFY2(password.contains(QStringLiteral("pam_cracklib.so retry=3 minlen=10 difok=3 lcredit=-2 ucredit=-3 "
                                              "dcredit=-4\n")),
             qPrintable(password));
    const QString login = vexatest::readTextFile(QStringLiteral("/etc/login.defs"));
    for (const char *setting : {"PASS_MAX_DAYS\\s+200", "PASS_MIN_DAYS\\s+5", "PASS_WARN_AGE\\s+7"}) {
        // MultilineOption lets ^ and $ match at every line, so each setting must stand on a line
        // of its own. \s+ accepts spaces or tabs between the key and its value.
        const QRegularExpression pattern(QStringLiteral("^") + QLatin1String(setting) + QStringLiteral("$"),
                                         QRegularExpression::MultilineOption);
        QVERIFY2(pattern.match(login).hasMatch(), setting);
    }

    // The protected tree: one folder per level, named as saved.
    const QString root = QStringLiteral("/home/options-tree/");
    ensureAccount(QStringLiteral("to3"));
    MainData::secretDocsPath = root;
    functest::FakeWindow start;
    // One table row holds account to3 at level 3, together with the tree root and the level names
    // that the steps have just stored.
    start.table = UserTableSnapshot(table(QStringList{QStringLiteral("to3"), QStringLiteral("3")}).rows(), 3,
                                    MainData::secretDocsPath, MainData::Parsec::levelNames());
    vexafunc::RunValues values;
    line.statuses.clear();
    functest::captureConsole([&] { ProcessingFunctions::directories_creation(&start, &line, &values); });
    QCOMPARE(line.statuses, QStringList{QStringLiteral("fine")});
    QStringList folders{root};
    // The tree root comes first, then one folder per level name in level order. The account to3
    // gets a folder under every level, not only under level 3.
    for (const QString &name : names) {
        folders << root + name;
        QVERIFY2(QFileInfo(root + name + QStringLiteral("/to3")).isDir(), qPrintable(name));
    }
    QCOMPARE(values.sharedFolders, std::optional<QStringList>(folders));
    // The window is a local object, so the global pointer must not outlive it.
    Options_Window = nullptr;
}

QTEST_MAIN(TestOptionsSteps)
#include "tst_options_steps.moc"
