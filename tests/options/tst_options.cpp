// The options window driven like a user: start texts and geometry, the field checks with their
// messages, values put back, focus and selection, saving with its checks, and the refusal while
// a run goes on.
#include "frame/appwindows.h"
#include "frame/basewindowframe.h"
#include "options/optionswindow.h"
#include "panel/warnsubwindow.h"
#include "workers/rungate.h"

#include "../func/funcsupport.h"

#include "support/panelcolour.h"
#include "vexadata/maindata.h"
#include "vexafunc/steps/utility/levelnames.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/vexalog.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

#include <optional>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

// The panel texts are compared in full, so line breaks, the leading blanks and the trailing blank
// of countMessage must match exactly.
const QString minLengthMessage =
    QStringLiteral("Минимальная длина пароля должна принимать\n значения в диапазоне 6 - 99 символов");
const QString countMessage = QStringLiteral(
    "Количество допсимволов в пароле\n не должно превышать мин. длину пароля\n -2 символа ");
const QString maxDaysMessage = QStringLiteral(
    "Количество дней действия пароля\n не должно превышать 364 дня\n или равняться нулю");
const QString daysMessage = QStringLiteral("Количество дней должно\n быть меньше срока действия пароля");

// The order here is the one fieldTexts reports and startState expects: four level names, then the
// seven policy numbers. Test data names fields by these keys, and field() resolves them to the
// live window's members.
const std::pair<const char *, QLineEdit *OptionsWindow::*> fieldMembers[] = {
    {"lvl0", &OptionsWindow::LineEdit_lvl0},
    {"lvl1", &OptionsWindow::LineEdit_lvl1},
    {"lvl2", &OptionsWindow::LineEdit_lvl2},
    {"lvl3", &OptionsWindow::LineEdit_lvl3},
    {"minLength", &OptionsWindow::LineEdit_minLength},
    {"minLowCase", &OptionsWindow::LineEdit_minLowCase},
    {"minUpperCase", &OptionsWindow::LineEdit_minUpperCase},
    {"minDigit", &OptionsWindow::LineEdit_minDigit},
    {"maxDays", &OptionsWindow::LineEdit_maxDays},
    {"minDays", &OptionsWindow::LineEdit_minDays},
    {"expiredDays", &OptionsWindow::LineEdit_expiredDays},
};

// What a save may change and what it must leave alone, one line per value.
QStringList storedState()
{
    // Each map entry becomes a "key=value" line, in map key order. Two snapshots are therefore
    // equal only when every map holds the same keys with the same values and the five names are
    // unchanged.
    QStringList state{MainData::Parsec::macLvlZeroName, MainData::Parsec::macLvlOneName,
                      MainData::Parsec::macLvlTwoName, MainData::Parsec::macLvlThreeName,
                      MainData::privilegedUserName};
    // The maps are reached through pointers, so each call reads the live globals as they stand at
    // that moment.
    for (const auto *map : {&MainData::Passwords::complexity, &MainData::Passwords::lasting,
                            &MainData::Passwords::history, &MainData::Passwords::locking}) {
        for (auto it = map->constBegin(); it != map->constEnd(); ++it)
            state << it.key() + QLatin1Char('=') + it.value();
    }
    return state;
}

// Length in characters and length in bytes differ here, which lets a 32-character cut be told
// apart from a 255-byte limit. For example, 127 letters plus one digit give 127×2+1 = 255 bytes.
QString cyrillic(int count)
{
    return QString(count, QChar(0x0436));   // "ж", two bytes in UTF-8
}

} // namespace

// QtTest runs each private slot as a test, with init before it and cleanup after it. Every test
// therefore builds its own start and options windows over the restored globals.
class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void levelNamesCutAndTypingLimits();
    void fieldChecks_data();
    void fieldChecks();
    void tabOutOfRefusedMaxDaysReturnsThere();
    void countStaysUntilItsOwnEditFinishes();
    void otherFieldNotANumber_data();
    void otherFieldNotANumber();
    void refusalPutsBackTheSavedValue();
    void save_data();
    void save();
    void saveRefusedWhileARunGoesOn();
    void closedWindowKeepsTextsAndStoresNothing();
    void veilCoversAllButTheSaveButton();

private:
    void makeWindow();
    void openWithOmega();
    QLineEdit *field(const QString &name) const;
    QStringList fieldTexts() const;
    // Clicks into the field, selects its text and types `text` in its place; a text with a
    // control character is pasted, as the keyboard cannot type it.
    void type(const QString &name, const QString &text);
    // The panel shows `message`; the field holds `putBack`, the focus and all its text selected;
    // "ОК" closes the panel and the veil, the window stays and the field keeps the focus.
    void verifyRefusal(const QString &name, const QString &message, const QString &putBack);
    // Casts the window's Warn_subwindow pointer without a check, so it may only be called while
    // m_options holds a window.
    WarnSubwindow *panel() const { return static_cast<WarnSubwindow *>(m_options->Warn_subwindow); }

    // Replaced in each init, so a test's log folder lives until the next test starts.
    std::unique_ptr<QTemporaryDir> m_logFolder;
    std::unique_ptr<BaseWindowFrame> m_start;
    std::unique_ptr<OptionsWindow> m_options;
    QStringList m_defaults;
    // The level names as they stood before any test ran. Tests overwrite the globals, and init
    // writes these back.
    QString m_defaultNames[4];
    // Start-up copies of the two password maps. fieldChecks, otherFieldNotANumber and save
    // overwrite them, and init restores them.
    QMap<QString, QString> m_complexity;
    QMap<QString, QString> m_lasting;
};

void TestOptions::initTestCase()
{
    // Process-wide settings made once for the run. save later checks that privilegedUserName is
    // still "admin", so no save may touch it.
    OSRelease::release = 1.6;
    vexaui::initialise();
    MainData::privilegedUserName = QStringLiteral("admin");
    // Taken after initialise and before any test, so these copies are the start-up values of the
    // level names.
    m_defaultNames[0] = MainData::Parsec::macLvlZeroName;
    m_defaultNames[1] = MainData::Parsec::macLvlOneName;
    m_defaultNames[2] = MainData::Parsec::macLvlTwoName;
    m_defaultNames[3] = MainData::Parsec::macLvlThreeName;
    m_complexity = MainData::Passwords::complexity;
    m_lasting = MainData::Passwords::lasting;
}

void TestOptions::init()
{
    // Each test logs into its own temporary folder. The log is reset first, and the folder path
    // gets a trailing slash before it is passed on.
    m_logFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_logFolder->isValid());
    vexalog::reset();
    OSRelease::Logging_and_env((m_logFolder->path() + QStringLiteral("/")).toStdString());
    // Restored before any window is made. Tests such as levelNamesCutAndTypingLimits change these
    // before makeWindow and expect the new window to show what it finds at that time.
    MainData::Parsec::macLvlZeroName = m_defaultNames[0];
    MainData::Parsec::macLvlOneName = m_defaultNames[1];
    MainData::Parsec::macLvlTwoName = m_defaultNames[2];
    MainData::Parsec::macLvlThreeName = m_defaultNames[3];
    MainData::Passwords::complexity = m_complexity;
    MainData::Passwords::lasting = m_lasting;

    // The start window is registered in Start_window and moved to a fixed spot, because
    // openWithOmega expects the options window to open at the start window's position.
    m_start = std::make_unique<BaseWindowFrame>(BaseWindowFrame::Kind::Start);
    m_start->move(130, 90);
    Start_window = m_start.get();
    m_start->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_start.get(), 60000));
}

// The options window as start-up makes it, opened by "Ω" of the start window.
void TestOptions::makeWindow()
{
    // The window is created hidden and registered in Options_Window, then opened only through the
    // start window's button, the way a user opens it.
    m_options = std::make_unique<OptionsWindow>();
    Options_Window = m_options.get();
    QVERIFY(m_options->isHidden());
    openWithOmega();
}

void TestOptions::openWithOmega()
{
    // The click on the start window's button must show the options window at the start window's
    // position; closedWindowKeepsTextsAndStoresNothing relies on this after both windows are
    // moved.
    QTest::mouseClick(m_start->Button_Options_B, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(m_options.get(), 60000));
    QCOMPARE(m_options->pos(), m_start->pos());
    // The offscreen platform activates a window only at its first show.
    QApplication::setActiveWindow(m_options.get());
    QVERIFY(QTest::qWaitForWindowActive(m_options.get(), 60000));
}

void TestOptions::cleanup()
{
    // The options window is dropped before the start window. The flush of DeferredDelete events
    // then destroys anything scheduled with deleteLater, so nothing of this test outlives it.
    m_options.reset();
    m_start.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QLineEdit *TestOptions::field(const QString &name) const
{
    // Linear search by key. An unknown name aborts the whole run through qFatal, since there is no
    // field to return.
    for (const auto &member : fieldMembers) {
        if (name == QLatin1String(member.first))
            return m_options.get()->*member.second;
    }
    qFatal("no field %s", qPrintable(name));
}

QStringList TestOptions::fieldTexts() const
{
    QStringList texts;
    // The texts come in fieldMembers order, so index i belongs to fieldMembers[i]; fieldChecks
    // relies on this when it compares the other fields.
    for (const auto &member : fieldMembers)
        texts << (m_options.get()->*member.second)->text();
    return texts;
}

void TestOptions::type(const QString &name, const QString &text)
{
    QLineEdit *edit = field(name);
    // The click gives focus the way a user would. Ctrl+A then Delete empties the field, so the
    // typed text replaces the old one instead of being added to it.
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    // For example, "a\tb" contains a tab, which is a control character. It is inserted whole, and
    // the per-key loop below never sees it.
    const bool control = std::any_of(text.begin(), text.end(),
                                     [](QChar c) { return c.category() == QChar::Other_Control; });
    if (control) {
        // insert puts the whole text at the cursor in one step, as a paste would.
        edit->insert(text);
        return;
    }
    // Each character is sent as its own key event carrying the character as text, so Cyrillic
    // letters are typed whatever the keyboard layout. The field's maxLength stops characters past
    // its limit.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void TestOptions::verifyRefusal(const QString &name, const QString &message, const QString &putBack)
{
    QLineEdit *edit = field(name);
    // Checked before the panel is confirmed: the green confirm button, the veil, and the put-back
    // text fully selected. Because the text is selected, the next typed keys replace it.
    QVERIFY(panel()->isVisible());
    QCOMPARE(panel()->Lable_warn->text(), message);
    QVERIFY(panel()->Button_confirm->isVisible());
    QCOMPARE(vexatest::buttonColour(m_options.get(), panel()->Button_confirm), QStringLiteral("#77d856"));
    QVERIFY(m_options->Frame_veil->isVisible());
    QCOMPARE(edit->text(), putBack);
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), putBack);

    // Confirming must hide both the panel and the veil, keep the options window open and leave
    // focus in the refused field.
    QTest::mouseClick(panel()->Button_confirm, Qt::LeftButton);
    QVERIFY(!panel()->isVisible());
    QVERIFY(!m_options->Frame_veil->isVisible());
    QVERIFY(m_options->isVisible());
    QVERIFY(edit->hasFocus());
}

void TestOptions::startState()
{
    makeWindow();
    OptionsWindow *w = m_options.get();
    // The window size equals the veil geometry checked below, so the veil covers the whole window.
    QCOMPARE(w->size(), QSize(750, 615));
    // The start texts, in fieldMembers order.
    QCOMPARE(fieldTexts(), (QStringList{"несекретно", "ДСП", "секретно", "совсекретно", "8", "1", "1", "1", "180",
                                        "2", "6"}));

    // Header: build label, "—" and "X" only; "X" hides the window and the program goes on.
    QVERIFY(!w->Button_Options_B);
    QVERIFY(!w->Menu_frame_1_B->isVisible() && !w->Menu_frame_2_B->isVisible());
    QVERIFY(!w->Menu_underline_1_B->isVisible() && !w->Menu_underline_2_B->isVisible());
    QVERIFY(!w->Lable_WinTitle->isVisible());
    QVERIFY(w->Lable_buildver->isVisible());
    // "X" and "—" sit 40 pixels apart at the same height in the header.
    QCOMPARE(w->Button_Close_app->geometry(), QRect(705, 16, 28, 28));
    QCOMPARE(w->Button_Minimize->geometry(), QRect(665, 16, 28, 28));

    // Blocks, fields and labels.
    QCOMPARE(w->Frame_LevelNames->geometry(), QRect(42, 100, 258, 230));
    QCOMPARE(w->Frame_LevelNames->objectName(), QStringLiteral("frameBlock_green"));
    QCOMPARE(w->Frame_LevelNames->lineWidth(), 1);
    QCOMPARE(w->Frame_Priv_Username->geometry(), QRect(42, 350, 258, 115));
    QCOMPARE(w->Frame_Priv_Username->objectName(), QStringLiteral("frameBlock_red"));
    QCOMPARE(w->Frame_passwd_politic->geometry(), QRect(312, 100, 400, 365));
    QCOMPARE(w->Frame_passwd_politic->objectName(), QStringLiteral("frameBlock_blue"));
    QCOMPARE(w->Frame_passwd_politic->lineWidth(), 0);
    QCOMPARE(w->Frame_passwd_politic->frameShape(), QFrame::StyledPanel);
    // The geometry is relative to each field's block. lvl2 and lvl3 keep 32767, QLineEdit's
    // default maxLength, so typing there has no practical limit, while lvl0 and lvl1 stop at 32
    // characters.
    const struct {
        const char *name;
        QRect geometry;
        int maxLength;
    } fields[] = {
        {"lvl0", {111, 80, 110, 22}, 32},         {"lvl1", {111, 115, 110, 22}, 32},
        {"lvl2", {111, 150, 110, 22}, 32767},     {"lvl3", {111, 185, 110, 22}, 32767},
        {"minLength", {11, 80, 25, 22}, 2},       {"minLowCase", {11, 115, 25, 22}, 2},
        {"minUpperCase", {11, 150, 25, 22}, 2},   {"minDigit", {11, 185, 25, 22}, 2},
        {"maxDays", {11, 257, 33, 22}, 3},        {"minDays", {11, 292, 33, 22}, 3},
        {"expiredDays", {11, 327, 33, 22}, 3},
    };
    for (const auto &f : fields) {
        QCOMPARE(field(QString::fromLatin1(f.name))->geometry(), f.geometry);
        QCOMPARE(field(QString::fromLatin1(f.name))->maxLength(), f.maxLength);
        QCOMPARE(field(QString::fromLatin1(f.name))->objectName(), QStringLiteral("default"));
    }
    // Only direct children of each block are read, in creation order, one block after another. A
    // label added, removed or reordered therefore changes the list.
    QStringList labels;
    for (QFrame *block : {w->Frame_LevelNames, w->Frame_Priv_Username, w->Frame_passwd_politic}) {
        for (const QLabel *label : block->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            labels << label->text();
    }
    QCOMPARE(labels, (QStringList{"Наименования мандатных уровней", "Уровень 0", "Уровень 1", "Уровень 2",
                                  "Уровень 3", "О программе", "Версия", "Парольная политика",
                                  "Минимальная длина пароля", "Минимальное кол-во строчных литер",
                                  "Минимальное кол-во заглавных литер", "Минимальное кол-во цифр",
                                  "Максимальный срок действия пароля (дн)",
                                  "Минимальный срок действия пароля (дн)", "Дни предупреждений о смене пароля"}));

    // The version: shown, disabled, no focus.
    QCOMPARE(w->LineEdit_privname->text(), QStringLiteral("201105.17m+"));
    // The build string sits in a disabled field, so it can neither be edited nor take focus; this
    // is why it is missing from the Tab order below.
    QVERIFY(!w->LineEdit_privname->isEnabled());
    QCOMPARE(w->LineEdit_privname->geometry(), QRect(111, 80, 110, 22));

    // Veil, panel, and "Сохранить" topmost, without focus.
    QCOMPARE(w->Frame_veil->geometry(), QRect(0, 0, 750, 615));
    QCOMPARE(w->Frame_veil->objectName(), QStringLiteral("veil"));
    QVERIFY(!w->Frame_veil->isVisible());
    QVERIFY(!panel()->isVisible());
    // findChildren with FindDirectChildrenOnly follows children() order. The save button is taken
    // as the last vexaui button and must also be the window's last child, which puts it above the
    // veil.
    const QList<vexaui::QPushButton *> buttons =
        w->findChildren<vexaui::QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(!buttons.isEmpty());
    vexaui::QPushButton *apply = buttons.last();
    QCOMPARE(apply->text(), QStringLiteral("Сохранить"));
    QCOMPARE(apply->geometry(), QRect(325, 540, 100, 30));
    // NoFocus keeps a click on "Сохранить" from taking focus away from a field. A field still
    // being edited therefore stays focused, and the save itself must check it, as the "still
    // focused" rows of save show.
    QCOMPARE(apply->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w->children().last(), apply);

    // Focus order: the level names, then the seven policy fields, then round again.
    type(QStringLiteral("lvl0"), QStringLiteral("несекретно"));
    // Retyping lvl0's own text only focuses it. Eleven Tabs must then visit every field once and
    // wrap back to lvl0. A Tab that lands on any other widget records nothing and shortens the
    // list.
    QStringList visited;
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (const auto &member : fieldMembers) {
            if (QApplication::focusWidget() == w->*member.second)
                visited << QString::fromLatin1(member.first);
        }
    }
    QCOMPARE(visited, (QStringList{"lvl1", "lvl2", "lvl3", "minLength", "minLowCase", "minUpperCase", "minDigit",
                                   "maxDays", "minDays", "expiredDays", "lvl0"}));
    // Leaving fields whose texts did not change raises no panel.
    QVERIFY(!panel()->isVisible());

    // "X" hides the window; the start window stays.
    QTest::mouseClick(w->Button_Close_app, Qt::LeftButton);
    // "X" only hides the window; the start window stays visible.
    QVERIFY(w->isHidden());
    QVERIFY(m_start->isVisible());
}

void TestOptions::levelNamesCutAndTypingLimits()
{
    // Level 0 is given 40 letters and is shown cut to 32, while level 2 keeps all 200. The
    // 40-character build string is shown cut to 32. The build string is restored right after the
    // window is made, because it is global and startState expects "201105.17m+".
    MainData::Parsec::macLvlZeroName = cyrillic(40);
    MainData::Parsec::macLvlTwoName = cyrillic(200);
    PARAMS::vexa_build = "0123456789012345678901234567890123456789";
    makeWindow();
    PARAMS::vexa_build = "201105.17m+";
    QCOMPARE(field(QStringLiteral("lvl0"))->text(), cyrillic(32));
    QCOMPARE(field(QStringLiteral("lvl2"))->text(), cyrillic(200));
    QCOMPARE(m_options->LineEdit_privname->text(), QStringLiteral("01234567890123456789012345678901"));

    // Typing stops at each field's maxLength: lvl1 keeps 32 of 40 letters, lvl3 keeps all 300,
    // minLength keeps "12" of "123", and expiredDays keeps "123" of "1234".
    const struct {
        const char *name;
        QString typed;
        QString kept;
    } cases[] = {
        {"lvl1", cyrillic(40), cyrillic(32)},
        {"lvl3", cyrillic(300), cyrillic(300)},
        {"minLength", QStringLiteral("123"), QStringLiteral("12")},
        {"expiredDays", QStringLiteral("1234"), QStringLiteral("123")},
    };
    for (const auto &c : cases) {
        type(QString::fromLatin1(c.name), c.typed);
        QCOMPARE(field(QString::fromLatin1(c.name))->text(), c.kept);
    }
}

void TestOptions::fieldChecks_data()
{
    QTest::addColumn<QStringList>("before");   // "field=text" edits finished with Tab first
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");              // what finishes the edit
    QTest::addColumn<QString>("message");      // empty: accepted

    // minLength accepts 6 to 99 and ignores leading zeros, so "06" passes while "05" and "00"
    // fail. A non-number or an empty text is refused with the same message.
    const QStringList none;
    const int ret = Qt::Key_Return;
    const int enter = Qt::Key_Enter;
    const int tab = Qt::Key_Tab;
    for (const char *text : {"6", "06", "10", "99"})
        QTest::addRow("minLength %s accepted", text) << none << "minLength" << text << ret << "";
    for (const char *text : {"5", "05", "00", "x", ""})
        QTest::addRow("minLength '%s' refused", text) << none << "minLength" << text << tab << minLengthMessage;

    // Each count may be at most the shown minimum length minus two. With 8 the limit is 6, so 6
    // passes and 7 fails. With minLength typed and finished as 6 the limit is 4, so the check
    // reads the field's current text rather than the stored value.
    for (const char *name : {"minLowCase", "minUpperCase", "minDigit"}) {
        QTest::addRow("%s 0 accepted with 8", name) << none << name << "0" << enter << "";
        QTest::addRow("%s 6 accepted with 8", name) << none << name << "6" << tab << "";
        QTest::addRow("%s 7 refused with 8", name) << none << name << "7" << ret << countMessage;
        QTest::addRow("%s 10 refused with 8", name) << none << name << "10" << tab << countMessage;
        QTest::addRow("%s x refused", name) << none << name << "x" << ret << countMessage;
        QTest::addRow("%s empty refused", name) << none << name << "" << ret << countMessage;
        QTest::addRow("%s 4 accepted with unsaved 6", name)
            << QStringList{"minLength=6"} << name << "4" << ret << "";
        QTest::addRow("%s 5 refused with unsaved 6", name)
            << QStringList{"minLength=6"} << name << "5" << ret << countMessage;
    }
    // Three counts of 6 pass together with a minimum of 8, because each count is judged alone
    // against 8-2 = 6.
    QTest::addRow("counts are not added up")
        << QStringList{"minLowCase=6", "minUpperCase=6"} << "minDigit" << "6" << ret << "";

    // maxDays accepts 1 to 364. Zero in any number of digits, 365 and above, a non-number and an
    // empty text are refused.
    for (const char *text : {"1", "180", "364"})
        QTest::addRow("maxDays %s accepted", text) << none << "maxDays" << text << ret << "";
    for (const char *text : {"0", "00", "000", "365", "999", "x", ""})
        QTest::addRow("maxDays '%s' refused", text) << none << "maxDays" << text << ret << maxDaysMessage;

    // minDays and expiredDays may be 0 but must stay below the maximum days in the field: with 180
    // shown, 179 passes and 180 fails. With 200 typed and finished, 199 passes; with 100, 100
    // fails.
    for (const char *name : {"minDays", "expiredDays"}) {
        QTest::addRow("%s 0 accepted with 180", name) << none << name << "0" << ret << "";
        QTest::addRow("%s 179 accepted with 180", name) << none << name << "179" << tab << "";
        QTest::addRow("%s 180 refused with 180", name) << none << name << "180" << ret << daysMessage;
        QTest::addRow("%s 181 refused with 180", name) << none << name << "181" << tab << daysMessage;
        QTest::addRow("%s empty refused", name) << none << name << "" << ret << daysMessage;
        QTest::addRow("%s 199 accepted with unsaved 200", name)
            << QStringList{"maxDays=200"} << name << "199" << ret << "";
        QTest::addRow("%s 100 refused with unsaved 100", name)
            << QStringList{"maxDays=100"} << name << "100" << ret << daysMessage;
    }
}

// Each field against its rule. The stored values differ from the shown ones and from each other,
// so the value put back shows that the handler read its own key at the time of the check.
void TestOptions::fieldChecks()
{
    QFETCH(QStringList, before);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, message);

    makeWindow();
    // Set after the window is built, so the shown texts stay at their start values while the
    // stored ones differ. A refused minLength then shows "12", not "8". The stored key is
    // "minDigits" while the field is "minDigit", so putBack is keyed by field name.
    MainData::Passwords::complexity = {
        {"minLength", "12"}, {"minLowCase", "2"}, {"minUpperCase", "3"}, {"minDigits", "4"}};
    MainData::Passwords::lasting = {{"maxDays", "300"}, {"minDays", "5"}, {"expiredDays", "7"}};
    const QMap<QString, QString> putBack{{"minLength", "12"}, {"minLowCase", "2"}, {"minUpperCase", "3"},
                                         {"minDigit", "4"},   {"maxDays", "300"},  {"minDays", "5"},
                                         {"expiredDays", "7"}};
    // Each preparing edit is finished with Tab and must be accepted, leaving focus on the next
    // field.
    for (const QString &edit : before) {
        type(edit.section(QLatin1Char('='), 0, 0), edit.section(QLatin1Char('='), 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(!panel()->isVisible());
    }
    // Both snapshots are taken after the preparing edits, so only the checked edit is measured
    // against them.
    const QStringList stored = storedState();
    QStringList texts = fieldTexts();

    type(name, text);
    // Return or Enter finishes the edit in place, while Tab also moves the focus on. This is why
    // an accepted field keeps focus only when the key was not Tab.
    QTest::keyClick(field(name), Qt::Key(key));

    if (message.isEmpty()) {
        QVERIFY(!panel()->isVisible());
        QCOMPARE(field(name)->text(), text);
        QCOMPARE(field(name)->hasFocus(), key != Qt::Key_Tab);
    } else {
        // The value put back is the stored one from the map set above, never the shown start text.
        verifyRefusal(name, message, putBack.value(name));
    }
    // A check changes no other field and stores nothing.
    for (int i = 0; i < texts.size(); ++i) {
        // The checked field is skipped by comparing widget pointers, and every other field must
        // keep the text it had before the check.
        if (field(QString::fromLatin1(fieldMembers[i].first)) != field(name))
            QCOMPARE(fieldTexts().at(i), texts.at(i));
    }
    // A field check alone never writes the stored names or maps.
    QCOMPARE(storedState(), stored);
}

void TestOptions::tabOutOfRefusedMaxDaysReturnsThere()
{
    makeWindow();
    // Tab out of a refused field must bring the focus back to that field. minDays keeps "2",
    // showing the focus never stayed there long enough to change anything.
    type(QStringLiteral("maxDays"), QStringLiteral("365"));
    QTest::keyClick(field(QStringLiteral("maxDays")), Qt::Key_Tab);
    verifyRefusal(QStringLiteral("maxDays"), maxDaysMessage, QStringLiteral("180"));
    QCOMPARE(field(QStringLiteral("minDays"))->text(), QStringLiteral("2"));
    // Typing replaces the selected text put back.
    QTest::keyClicks(field(QStringLiteral("maxDays")), QStringLiteral("90"));
    QTest::keyClick(field(QStringLiteral("maxDays")), Qt::Key_Tab);
    QVERIFY(!panel()->isVisible());
    QCOMPARE(field(QStringLiteral("maxDays"))->text(), QStringLiteral("90"));
    // The accepted Tab moves the focus on to minDays, the next field in Tab order.
    QVERIFY(field(QStringLiteral("minDays"))->hasFocus());
}

// Lowering the minimum length does not judge the counts. The toolkit finishes an edit on leaving
// the field only when its text changed since the last finish; Return always finishes it.
void TestOptions::countStaysUntilItsOwnEditFinishes()
{
    // Trace: minDigit "5" is accepted against 8, whose limit is 6. Lowering minLength to 6 drops
    // the limit to 4, yet minDigit keeps "5" with no panel.
    makeWindow();
    type(QStringLiteral("minDigit"), QStringLiteral("5"));
    QTest::keyClick(field(QStringLiteral("minDigit")), Qt::Key_Return);
    type(QStringLiteral("minLength"), QStringLiteral("6"));
    QTest::keyClick(field(QStringLiteral("minLength")), Qt::Key_Return);
    QVERIFY(!panel()->isVisible());
    QCOMPARE(field(QStringLiteral("minDigit"))->text(), QStringLiteral("5"));

    // A click and a Tab with the text unchanged do not finish the edit, so no check runs.
    QTest::mouseClick(field(QStringLiteral("minDigit")), Qt::LeftButton);
    QTest::keyClick(field(QStringLiteral("minDigit")), Qt::Key_Tab);
    QVERIFY(!panel()->isVisible());
    QCOMPARE(field(QStringLiteral("minDigit"))->text(), QStringLiteral("5"));

    // Return does finish the unchanged edit. The check now refuses 5 against the limit of 4 and
    // puts back the stored "1".
    QTest::mouseClick(field(QStringLiteral("minDigit")), Qt::LeftButton);
    QTest::keyClick(field(QStringLiteral("minDigit")), Qt::Key_Return);
    verifyRefusal(QStringLiteral("minDigit"), countMessage, QStringLiteral("1"));
}

// Only a stored value that no check has seen can leave a non-number in the minimum length or the
// maximum days: the counts and day fields are refused with messages of their own then.
void TestOptions::otherFieldNotANumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("putBack");
    QTest::addColumn<QString>("message");
    for (const char *name : {"minLowCase", "minUpperCase", "minDigit"})
        QTest::newRow(name) << name << "1"
                            << "Количество допсимволов не проверить:\n минимальная длина пароля не задана числом";
    QTest::newRow("minDays") << "minDays" << "2"
                             << "Количество дней не проверить:\n срок действия пароля не задан числом";
    QTest::newRow("expiredDays") << "expiredDays" << "6"
                                 << "Количество дней не проверить:\n срок действия пароля не задан числом";
}

void TestOptions::otherFieldNotANumber()
{
    QFETCH(QString, name);
    QFETCH(QString, putBack);
    QFETCH(QString, message);
    // Set before the window is made, so the stored minimum length is "x" and the stored maximum
    // days empty. The count and day checks then cannot compare and refuse with their own messages,
    // putting back the stored "1", "2" or "6".
    MainData::Passwords::complexity[QStringLiteral("minLength")] = QStringLiteral("x");
    MainData::Passwords::lasting[QStringLiteral("maxDays")] = QString();
    makeWindow();
    type(name, QStringLiteral("1"));
    QTest::keyClick(field(name), Qt::Key_Return);
    verifyRefusal(name, message, putBack);

    // Still refused, the field keeps the focus when another is clicked, and no check of the
    // clicked field runs while the focus goes back.
    QLineEdit *other = field(name == QLatin1String("minDays") ? QStringLiteral("expiredDays") : QStringLiteral("minDays"));
    // setText does not finish an edit. After the click, "999" stays unjudged, and the label
    // keeping the first message shows that no other check ran.
    other->setText(QStringLiteral("999"));
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(panel()->Lable_warn->text(), message);
    QVERIFY(field(name)->hasFocus());
    QCOMPARE(other->text(), QStringLiteral("999"));
}

void TestOptions::refusalPutsBackTheSavedValue()
{
    makeWindow();
    // "5" is refused and the stored "8" is put back. "10" is then accepted and saved, and "ОК"
    // hides the window.
    type(QStringLiteral("minLength"), QStringLiteral("5"));
    QTest::keyClick(field(QStringLiteral("minLength")), Qt::Key_Return);
    verifyRefusal(QStringLiteral("minLength"), minLengthMessage, QStringLiteral("8"));

    type(QStringLiteral("minLength"), QStringLiteral("10"));
    QTest::keyClick(field(QStringLiteral("minLength")), Qt::Key_Tab);
    // The last direct-child vexaui button is "Сохранить", as startState checks.
    QTest::mouseClick(m_options->findChildren<vexaui::QPushButton *>(QString(), Qt::FindDirectChildrenOnly).last(),
                      Qt::LeftButton);
    QTest::mouseClick(panel()->Button_confirm, Qt::LeftButton);
    QVERIFY(m_options->isHidden());
    QCOMPARE(MainData::Passwords::complexity.value(QStringLiteral("minLength")), QStringLiteral("10"));

    openWithOmega();
    type(QStringLiteral("minLength"), QStringLiteral("05"));
    QTest::keyClick(field(QStringLiteral("minLength")), Qt::Key_Return);
    // After the save the stored value is "10", and a refusal now puts back "10". The put-back
    // value is therefore read from the store when the refusal happens.
    verifyRefusal(QStringLiteral("minLength"), minLengthMessage, QStringLiteral("10"));
}

void TestOptions::save_data()
{
    QTest::addColumn<QStringList>("edits");    // "field=text", each finished with Tab
    QTest::addColumn<QString>("pending");      // "field=text" typed and still focused at the save
    QTest::addColumn<QString>("refused");      // the first refused field; empty: saved
    QTest::addColumn<QString>("message");      // of the refusal

    const QStringList none;
    // Each edit is finished with Tab and must pass its own check before the save is pressed.
    QTest::newRow("new values") << QStringList{"minLength=10", "maxDays=200", "lvl2=особой важности"} << ""
                                << "" << "";
    QTest::newRow("no edit") << none << "" << "" << "";
    QTest::newRow("blanks, quotes and shell characters in names")
        << QStringList{"lvl0=уровень ноль", "lvl1=\"ДСП\" 'x'", "lvl2=$(reboot)", "lvl3=a;b `id` | c"} << ""
        << "" << "";
    // Typing stops at 32 characters, so the save stores 32 letters; save checks this row by its
    // tag.
    QTest::newRow("40 letters in level 0 are cut at 32") << none << "lvl0=" + cyrillic(40) << "" << "";
    QTest::newRow("a good count still focused") << none << "minDigit=6" << "" << "";

    // These texts are typed but never finished, so the save itself must check the focused field
    // and refuse it.
    for (const char *text : {"5", "05", "00", "x", ""})
        QTest::addRow("minLength '%s' still focused", text)
            << none << QStringLiteral("minLength=") + text << "minLength" << minLengthMessage;
    QTest::newRow("a count above the minimum still focused") << none << "minLowCase=7" << "minLowCase"
                                                             << countMessage;
    // minUpperCase 5 passes against 8. Lowering minLength to 6 runs no check on minUpperCase, so
    // it is the save that finds 5 above the new limit of 4.
    QTest::newRow("a count above the lowered minimum")
        << QStringList{"minUpperCase=5", "minLength=6"} << "" << "minUpperCase" << countMessage;
    QTest::newRow("a count above the lowered minimum, still focused")
        << QStringList{"minLength=6"} << "minDigit=5" << "minDigit" << countMessage;
    for (const char *text : {"0", "000", "365"})
        QTest::addRow("maxDays %s still focused", text)
            << none << QStringLiteral("maxDays=") + text << "maxDays" << maxDaysMessage;
    QTest::newRow("minDays equal to the maximum") << none << "minDays=180" << "minDays" << daysMessage;
    QTest::newRow("warning days above the maximum") << none << "expiredDays=200" << "expiredDays" << daysMessage;
    // minDays 100 passes against 180, and maxDays 100 passes its own check. Only the save compares
    // the two and refuses minDays.
    QTest::newRow("the maximum lowered to the minimum days")
        << QStringList{"minDays=100", "maxDays=100"} << "" << "minDays" << daysMessage;

    // Each expected message comes from levelNameProblem and is dereferenced, so every one of these
    // names must yield a problem for both level 0 and level 3.
    const std::pair<const char *, QString> names[] = {
        {"empty", QString()},  {"dot", "."},        {"two dots", ".."},  {"slash", "a/b"},
        {"up", "../etc"},      {"option", "-r"},    {"tab", "a\tb"},
    };
    for (const auto &n : names) {
        for (int level : {0, 3})
            QTest::addRow("level %d: %s", level, n.first)
                << none << QStringLiteral("lvl%1=").arg(level) + n.second << QStringLiteral("lvl%1").arg(level)
                << *vexafunc::levelNameProblem(level, n.second);
    }
    // 200 letters are 400 bytes and are refused, while 127 letters plus a digit are exactly 255
    // bytes and are saved.
    QTest::newRow("200 letters in level 2")
        << none << "lvl2=" + cyrillic(200) << "lvl2" << *vexafunc::levelNameProblem(2, cyrillic(200));
    QTest::newRow("127 letters and a digit in level 3 are 255 bytes")
        << none << "lvl3=" + cyrillic(127) + "1" << "" << "";
    // Both a level name and the focused minLength are bad, and the level name's refusal is the one
    // shown.
    QTest::newRow("a bad name before a bad focused field: the name first")
        << QStringList{"lvl3=-x"} << "minLength=5" << "lvl3" << *vexafunc::levelNameProblem(3, "-x");
}

// The save checks every field on its current text; a refusal stores nothing at all, a success
// stores all eleven texts, prints its line and its "ОК" hides the window.
void TestOptions::save()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, pending);
    QFETCH(QString, refused);
    QFETCH(QString, message);

    makeWindow();
    for (const QString &edit : edits) {
        type(edit.section(QLatin1Char('='), 0, 0), edit.section(QLatin1Char('='), 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(!panel()->isVisible());
    }
    if (!pending.isEmpty())
        type(pending.section(QLatin1Char('='), 0, 0), pending.section(QLatin1Char('='), 1));
    // All snapshots are taken after the typing and before the click, so they measure only what the
    // save changes.
    const QStringList before = storedState();
    const QStringList texts = fieldTexts();
    const QMap<QString, QString> history = MainData::Passwords::history;
    const QMap<QString, QString> locking = MainData::Passwords::locking;

    vexaui::QPushButton *apply =
        m_options->findChildren<vexaui::QPushButton *>(QString(), Qt::FindDirectChildrenOnly).last();
    // captureConsole collects what is printed while the click is handled.
    const QStringList console = functest::captureConsole([&] { QTest::mouseClick(apply, Qt::LeftButton); });

    if (!refused.isEmpty()) {
        QCOMPARE(console, QStringList());
        QCOMPARE(storedState(), before);
        // "lvlN" maps to index N, so its stored name is expected back. Any other field maps to -1
        // and is put back to its start text at the same position in the two lists; "maxDays", for
        // example, is at index 4, giving "180".
        const int level = refused.startsWith(QLatin1String("lvl")) ? refused.mid(3).toInt() : -1;
        const QString *names[] = {&MainData::Parsec::macLvlZeroName, &MainData::Parsec::macLvlOneName,
                                  &MainData::Parsec::macLvlTwoName, &MainData::Parsec::macLvlThreeName};
        verifyRefusal(refused, message,
                      level >= 0 ? *names[level] : QStringList{"8", "1", "1", "1", "180", "2", "6"}.at(
                                                       QStringList{"minLength", "minLowCase", "minUpperCase",
                                                                   "minDigit", "maxDays", "minDays", "expiredDays"}
                                                           .indexOf(refused)));
        QCOMPARE(storedState(), before);
        return;
    }

    // Exactly one console line on success, and no line on any refusal.
    QCOMPARE(console, QStringList{QStringLiteral("Смена настроек произведена успешно")});
    // The save leaves the field texts as they were, and the stored names and numbers equal them in
    // fieldMembers order.
    QCOMPARE(fieldTexts(), texts);
    QCOMPARE((QStringList{MainData::Parsec::macLvlZeroName, MainData::Parsec::macLvlOneName,
                          MainData::Parsec::macLvlTwoName, MainData::Parsec::macLvlThreeName,
                          MainData::Passwords::complexity.value("minLength"),
                          MainData::Passwords::complexity.value("minLowCase"),
                          MainData::Passwords::complexity.value("minUpperCase"),
                          MainData::Passwords::complexity.value("minDigits"),
                          MainData::Passwords::lasting.value("maxDays"),
                          MainData::Passwords::lasting.value("minDays"),
                          MainData::Passwords::lasting.value("expiredDays")}),
             texts);
    // The maps keep their sizes, so the save adds no keys of its own, such as a "minDigit" beside
    // "minDigits".
    QCOMPARE(MainData::Passwords::complexity.size(), 4);
    QCOMPARE(MainData::Passwords::lasting.size(), 3);
    QCOMPARE(MainData::Passwords::history, history);
    QCOMPARE(MainData::Passwords::locking, locking);
    QCOMPARE(MainData::privilegedUserName, QStringLiteral("admin"));
    if (QTest::currentDataTag() == QLatin1String("40 letters in level 0 are cut at 32"))
        QCOMPARE(MainData::Parsec::macLvlZeroName, cyrillic(32));

    // Success shows a panel and a veil too, and only its "ОК" hides the window.
    QVERIFY(panel()->isVisible());
    QCOMPARE(panel()->Lable_warn->text(), QStringLiteral("Настройки успешно сохранены!"));
    QVERIFY(m_options->Frame_veil->isVisible());
    QTest::mouseClick(panel()->Button_confirm, Qt::LeftButton);
    QVERIFY(m_options->isHidden());
    QVERIFY(!panel()->isVisible());
    QVERIFY(!m_options->Frame_veil->isVisible());
    QVERIFY(m_start->isVisible());
}

void TestOptions::saveRefusedWhileARunGoesOn()
{
    makeWindow();
    // The ticket is held in an optional so that resetting it later ends the run inside the test.
    std::optional<Threads::RunGate::Ticket> run = Threads::RunGate::Ticket::take();
    QVERIFY(*run);
    type(QStringLiteral("lvl1"), QStringLiteral("служебное"));
    // minLength "5" would be refused, yet while the run goes on the save refuses before any field
    // check and leaves "5" in place.
    type(QStringLiteral("minLength"), QStringLiteral("5"));
    const QStringList before = storedState();

    vexaui::QPushButton *apply =
        m_options->findChildren<vexaui::QPushButton *>(QString(), Qt::FindDirectChildrenOnly).last();
    const QStringList console = functest::captureConsole([&] { QTest::mouseClick(apply, Qt::LeftButton); });
    QCOMPARE(console, QStringList());
    QCOMPARE(storedState(), before);
    QVERIFY(panel()->isVisible());
    QCOMPARE(panel()->Lable_warn->text(),
             QStringLiteral("Идет конфигурирование!\nНастройки не сохранены, повторите по его завершении"));
    QCOMPARE(field(QStringLiteral("minLength"))->text(), QStringLiteral("5"));
    QTest::mouseClick(panel()->Button_confirm, Qt::LeftButton);
    QVERIFY(m_options->isVisible());
    QVERIFY(!m_options->Frame_veil->isVisible());

    // The run has ended: the same press checks and refuses the minimum length.
    run.reset();
    // With the run over, the same button now checks the fields, refuses minLength and puts back
    // the stored "8".
    QTest::mouseClick(apply, Qt::LeftButton);
    verifyRefusal(QStringLiteral("minLength"), minLengthMessage, QStringLiteral("8"));
    QCOMPARE(storedState(), before);
}

void TestOptions::closedWindowKeepsTextsAndStoresNothing()
{
    makeWindow();
    type(QStringLiteral("lvl1"), QStringLiteral("служебное"));
    // "X" stores nothing; the stored level 1 name is still its start value.
    QTest::mouseClick(m_options->Button_Close_app, Qt::LeftButton);
    QVERIFY(m_options->isHidden());
    QCOMPARE(MainData::Parsec::macLvlOneName, QStringLiteral("ДСП"));

    // Dragged away, it opens again where the start window stands, with its texts.
    m_options->move(10, 10);
    m_start->move(200, 120);
    openWithOmega();
    QCOMPARE(m_options->pos(), QPoint(200, 120));
    QCOMPARE(field(QStringLiteral("lvl1"))->text(), QStringLiteral("служебное"));
    // A save from the reopened window stores the kept text.
    QTest::mouseClick(m_options->findChildren<vexaui::QPushButton *>(QString(), Qt::FindDirectChildrenOnly).last(),
                      Qt::LeftButton);
    QCOMPARE(MainData::Parsec::macLvlOneName, QStringLiteral("служебное"));
}

void TestOptions::veilCoversAllButTheSaveButton()
{
    makeWindow();
    // The refused "0" leaves the panel up, and the veil must take every click except one on the
    // save button.
    type(QStringLiteral("maxDays"), QStringLiteral("0"));
    QTest::keyClick(field(QStringLiteral("maxDays")), Qt::Key_Return);
    QVERIFY(m_options->Frame_veil->isVisible());
    vexaui::QPushButton *apply =
        m_options->findChildren<vexaui::QPushButton *>(QString(), Qt::FindDirectChildrenOnly).last();
    // "X", "—", the header, the three blocks.
    for (const QPoint &p : {m_options->Button_Close_app->geometry().center(),
                            m_options->Button_Minimize->geometry().center(), QPoint(50, 30), QPoint(150, 190),
                            QPoint(150, 430), QPoint(330, 190)})
        QCOMPARE(m_options->childAt(p), m_options->Frame_veil);
    // The save button is the only widget above the veil.
    QCOMPARE(m_options->childAt(apply->geometry().center()), apply);

    // The save button works while the message is shown: the fields are good again.
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(panel()->Lable_warn->text(), QStringLiteral("Настройки успешно сохранены!"));
    QTest::mouseClick(panel()->Button_confirm, Qt::LeftButton);
    QVERIFY(m_options->isHidden());
}

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
