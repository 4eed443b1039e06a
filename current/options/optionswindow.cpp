/*
 * Builds the options window's three blocks at fixed geometry, then checks and stores its
 * level-name and password-policy fields. The policyRows table drives the seven policy fields: it
 * ties each field member to its label, geometry and length limit, and to the MainData map and key
 * that fill it when built and receive it on save. Each policy field is checked when its edit
 * finishes, and a refused one falls back to its stored value. "Сохранить" runs the same checks
 * over every field before writing anything. Refusals and confirmations go through the window's
 * WarnSubwindow panel, and m_refusing stops the focus moves a refusal makes from starting another
 * check.
 */
#include "options/optionswindow.h"

#include "frame/slotguard.h"
#include "panel/warnsubwindow.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexafunc/console.h"
#include "vexafunc/steps/utility/levelnames.h"
#include "vexafunc/wholetext.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"
#include "vexaui/pushbutton.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QScopedValueRollback>

#include <array>

namespace {

// The refusal texts of policyProblem. The two "не проверить" ones cover a dependent field checked
// while the field it depends on holds no number.
const QString minLengthMessage =
    QStringLiteral("Минимальная длина пароля должна принимать\n значения в диапазоне 6 - 99 символов");
const QString countMessage = QStringLiteral(
    "Количество допсимволов в пароле\n не должно превышать мин. длину пароля\n -2 символа ");
const QString maxDaysMessage = QStringLiteral(
    "Количество дней действия пароля\n не должно превышать 364 дня\n или равняться нулю");
const QString daysMessage = QStringLiteral("Количество дней должно\n быть меньше срока действия пароля");
const QString countWithoutMinLengthMessage =
    QStringLiteral("Количество допсимволов не проверить:\n минимальная длина пароля не задана числом");
const QString daysWithoutMaxDaysMessage =
    QStringLiteral("Количество дней не проверить:\n срок действия пароля не задан числом");

// One row of the password-policy block.
struct PolicyRow {
    // Pointer to the OptionsWindow member that receives the created field, so the table can reach
    // the field later through this->*field.
    QLineEdit *OptionsWindow::*field;
    const char *label;
    QRect labelGeometry;
    QRect fieldGeometry;
    // Longest text the field accepts: 2 for the character counts (at most 99), 3 for the day
    // counts (at most 999, narrowed further by the checks).
    int maxLength;
    // MainData map that fills the field when it is built and that storeAll writes to, under key.
    QMap<QString, QString> *stored;
    const char *key;
};

// Table order is the fields' creation order and the order Button_Apply_click checks them in. The
// three day rows use MainData::Passwords::lasting; the other four use
// MainData::Passwords::complexity.
const PolicyRow policyRows[] = {
    {&OptionsWindow::LineEdit_minLength, "Минимальная длина пароля", {45, 66, 300, 50}, {11, 80, 25, 22}, 2,
     &MainData::Passwords::complexity, "minLength"},
    {&OptionsWindow::LineEdit_minLowCase, "Минимальное кол-во строчных литер", {45, 101, 300, 50},
     {11, 115, 25, 22}, 2, &MainData::Passwords::complexity, "minLowCase"},
    {&OptionsWindow::LineEdit_minUpperCase, "Минимальное кол-во заглавных литер", {45, 136, 300, 50},
     {11, 150, 25, 22}, 2, &MainData::Passwords::complexity, "minUpperCase"},
    {&OptionsWindow::LineEdit_minDigit, "Минимальное кол-во цифр", {45, 171, 300, 50}, {11, 185, 25, 22}, 2,
     &MainData::Passwords::complexity, "minDigits"},
    {&OptionsWindow::LineEdit_maxDays, "Максимальный срок действия пароля (дн)", {53, 243, 300, 50},
     {11, 257, 33, 22}, 3, &MainData::Passwords::lasting, "maxDays"},
    {&OptionsWindow::LineEdit_minDays, "Минимальный срок действия пароля (дн)", {53, 278, 300, 50},
     {11, 292, 33, 22}, 3, &MainData::Passwords::lasting, "minDays"},
    {&OptionsWindow::LineEdit_expiredDays, "Дни предупреждений о смене пароля", {53, 313, 300, 50},
     {11, 327, 33, 22}, 3, &MainData::Passwords::lasting, "expiredDays"},
};

// Indexed by level number 0 to 3, matching LineEdit_lvl0 to LineEdit_lvl3. It is read to fill the
// fields and to supply the fallback text of a refused name, and storeAll writes to it.
QString *levelNames[] = {&MainData::Parsec::macLvlZeroName, &MainData::Parsec::macLvlOneName,
                         &MainData::Parsec::macLvlTwoName, &MainData::Parsec::macLvlThreeName};

QFrame *blockFrame(QWidget *parent, const QRect &geometry, int lineWidth, const char *objectName)
{
    auto *frame = new QFrame(parent);
    frame->setGeometry(geometry);
    frame->setLineWidth(lineWidth);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    frame->setObjectName(QString::fromLatin1(objectName));
    return frame;
}

// A negative indent keeps QLabel's default indent. Every label gets the same object name, whatever
// frame it sits in.
QLabel *blockLabel(QWidget *parent, const QRect &geometry, const QString &text, int indent = -1)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setText(text);
    if (indent >= 0)
        label->setIndent(indent);
    label->setObjectName(QStringLiteral("frameBlock_background"));
    return label;
}

// Title of a block: 20 narrower than its frame unless a width is given.
QLabel *blockTitle(QFrame *frame, const QString &text, int width = -1)
{
    // Example: Frame_LevelNames is 258 wide, so its title is 238 by 35 at (11, 10), with indent 2.
    return blockLabel(frame, QRect(11, 10, width < 0 ? frame->width() - 20 : width, 35), text, 2);
}

} // namespace

// Hidden at once and built with the base frame's menu strips hidden. The close and minimise
// buttons sit 45 and 85 pixels from the right edge, with their tops 14 above the header's middle.
OptionsWindow::OptionsWindow() : BaseWindowFrame(Kind::Options)
{
    hide();
    Menu_frame_1_B->hide();
    Menu_frame_2_B->hide();
    Menu_underline_1_B->hide();
    Menu_underline_2_B->hide();
    Button_Close_app->move(width() - 45, Frame_Header_B->height() / 2 - 14);
    Button_Minimize->move(width() - 85, Frame_Header_B->height() / 2 - 14);

    buildLevelNames();
    buildVersion();
    buildPasswordPolicy();

    // The veil is made after the three blocks, so it stacks above them when shown. The panel this
    // call returns is kept in Warn_subwindow, which every refusal and Button_Apply_click use.
    WarnSubwindow::buildVeilAndPanel(this);

    auto *Button_Apply = new vexaui::QPushButton(QStringLiteral("Сохранить"), this);
    // Centred horizontally at y 540, below the three blocks, which all end at y 465.
    Button_Apply->move(width() / 2 - Button_Apply->width() / 2, 540);
    connect(Button_Apply, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно настроек, Button_Apply_click"), [this] { Button_Apply_click(); }));
}

OptionsWindow::~OptionsWindow()
{
    // Only the policy fields are connected to this window's checks. Cutting them from every slot
    // of this window before QWidget's destructor deletes the children keeps editingFinished from
    // reaching Pass_politics_datacheck.
    for (const PolicyRow &row : policyRows)
        disconnect(this->*row.field, nullptr, this, nullptr);
}

void OptionsWindow::buildLevelNames()
{
    // Frame at (42, 100), 258 by 230. The four rows start at y 80 and step by 35, so level 3 sits
    // at y 185.
    Frame_LevelNames = blockFrame(this, QRect(42, 100, 258, 230), 1, "frameBlock_green");
    blockTitle(Frame_LevelNames, QStringLiteral("Наименования мандатных уровней"));
    QLineEdit **fields[] = {&LineEdit_lvl0, &LineEdit_lvl1, &LineEdit_lvl2, &LineEdit_lvl3};
    for (int level = 0; level < 4; ++level) {
        const int y = 80 + 35 * level;
        blockLabel(Frame_LevelNames, QRect(11, y, 90, 20), QStringLiteral("Уровень %1").arg(level));
        auto *field = new QLineEdit(Frame_LevelNames);
        field->setText(*levelNames[level]);
        field->setGeometry(111, y, 110, 22);
        // Levels 0 and 1 are limited to 32 characters here; levels 2 and 3 keep QLineEdit's
        // default limit. All four names are judged by vexafunc::levelNameProblem, and only on
        // save.
        if (level < 2)
            field->setMaxLength(32);
        field->setObjectName(QStringLiteral("default"));
        *fields[level] = field;
    }
}

void OptionsWindow::buildVersion()
{
    Frame_Priv_Username = blockFrame(this, QRect(42, 350, 258, 115), 1, "frameBlock_red");
    blockTitle(Frame_Priv_Username, QStringLiteral("О программе"));
    blockLabel(Frame_Priv_Username, QRect(11, 80, 90, 20), QStringLiteral("Версия"));
    LineEdit_privname = new QLineEdit(Frame_Priv_Username);
    // Shows PARAMS::vexa_build. Disabled, so it is never edited, and storeAll never stores it.
    LineEdit_privname->setText(QString::fromStdString(PARAMS::vexa_build));
    LineEdit_privname->setGeometry(111, 80, 110, 22);
    LineEdit_privname->setMaxLength(32);
    LineEdit_privname->setEnabled(false);
    LineEdit_privname->setObjectName(QStringLiteral("default"));
}

void OptionsWindow::buildPasswordPolicy()
{
    // Line width 0 and a title fixed at 350 wide, unlike the two left blocks, whose titles take
    // the frame width minus 20.
    Frame_passwd_politic = blockFrame(this, QRect(312, 100, 400, 365), 0, "frameBlock_blue");
    blockTitle(Frame_passwd_politic, QStringLiteral("Парольная политика"), 350);
    for (const PolicyRow &row : policyRows) {
        blockLabel(Frame_passwd_politic, row.labelGeometry, QString::fromUtf8(row.label));
        auto *field = new QLineEdit(Frame_passwd_politic);
        // Each field starts with the stored value under its row's key. A key that is not in the
        // map gives an empty field, since QMap::value returns a default QString.
        field->setText(row.stored->value(QString::fromLatin1(row.key)));
        field->setGeometry(row.fieldGeometry);
        field->setMaxLength(row.maxLength);
        field->setObjectName(QStringLiteral("default"));
        // Stored through the row's member pointer, so policyProblem and the destructor can compare
        // against the named members.
        this->*row.field = field;
        // The lambda captures the field itself and looks up the fallback only when editing
        // finishes. A value saved after the window was built is therefore the one restored.
        connect(field, &QLineEdit::editingFinished, this,
                vexaframe::guarded(QStringLiteral("Окно настроек, Pass_politics_datacheck"), [this, field] {
                    Pass_politics_datacheck(field, storedPolicyValue(field));
                }));
    }
}

std::optional<QString> OptionsWindow::policyProblem(const QLineEdit *lineedit) const
{
    // Static, so each pattern is compiled once. The length pattern allows one digit from 6 to 9 or
    // any two digits, so "05" passes it; that is why toInt() < 6 is tested as well.
    static const QRegularExpression minLengthPattern = vexafunc::wholeText(QStringLiteral("[6-9]|[0-9]{2}"));
    static const QRegularExpression countPattern = vexafunc::wholeText(QStringLiteral("[0-9]{1,2}"));
    static const QRegularExpression dayPattern = vexafunc::wholeText(QStringLiteral("[0-9]{1,3}"));

    const QString text = lineedit->text();
    // Fields are told apart by pointer identity against the members. A widget that is none of the
    // seven falls through every branch and gets no problem.
    if (lineedit == LineEdit_minLength) {
        if (!minLengthPattern.match(text).hasMatch() || text.toInt() < 6)
            return minLengthMessage;
    } else if (lineedit == LineEdit_minLowCase || lineedit == LineEdit_minUpperCase ||
               lineedit == LineEdit_minDigit) {
        if (!countPattern.match(text).hasMatch())
            return countMessage;
        bool numeric = false;
        // Compares against the minimum length currently typed, not the stored one. Example: with
        // "8" there, a count of 7 exceeds 8 - 2 = 6 and is refused, while 6 is accepted. With "ab"
        // there, the count gets countWithoutMinLengthMessage.
        const int minLength = LineEdit_minLength->text().toInt(&numeric);
        if (!numeric)
            return countWithoutMinLengthMessage;
        if (text.toInt() > minLength - 2)
            return countMessage;
    } else if (lineedit == LineEdit_maxDays) {
        // Example: "000" matches the digit pattern but is 0, so it is refused; "365" is refused;
        // "1" to "364" pass.
        if (!dayPattern.match(text).hasMatch() || text.toInt() < 1 || text.toInt() > 364)
            return maxDaysMessage;
    } else if (lineedit == LineEdit_minDays || lineedit == LineEdit_expiredDays) {
        if (!dayPattern.match(text).hasMatch())
            return daysMessage;
        bool numeric = false;
        // Example: with maxDays "90", a minDays or expiredDays of "90" is refused and "89" is
        // accepted. The comparison uses the typed maxDays text.
        const int maxDays = LineEdit_maxDays->text().toInt(&numeric);
        if (!numeric)
            return daysWithoutMaxDaysMessage;
        if (text.toInt() >= maxDays)
            return daysMessage;
    }
    return std::nullopt;
}

void OptionsWindow::Pass_politics_datacheck(QLineEdit *lineedit, const QString &defaultvalue)
{
    // Taking the focus back finishes the edit of the field that had just got it: that field is
    // not judged then, or two refused fields would hand the focus to each other without end.
    if (m_refusing)
        return;
    // Only a refused text reaches Messagebox_appearing. An accepted one stays as typed and is kept
    // until saved.
    if (const std::optional<QString> problem = policyProblem(lineedit))
        Messagebox_appearing(*problem, lineedit, defaultvalue);
}

void OptionsWindow::Messagebox_appearing(const QString &text, QLineEdit *lineedit, const QString &defaultvalue)
{
    // Called with no window to hide, so the panel's "ОК" leaves the options window open. The panel
    // goes up, with this window veiled, before the field is reset.
    static_cast<WarnSubwindow *>(Warn_subwindow)->OptionsWindow_savebutton(text);
    // Holds true for the rest of this call and returns to its previous value on exit. setText and
    // setFocus below can make another field finish its edit, and that check then returns at once.
    const QScopedValueRollback<bool> refusing(m_refusing, true);
    lineedit->setText(defaultvalue);
    lineedit->setFocus();
    lineedit->selectAll();
}

QString OptionsWindow::storedPolicyValue(const QLineEdit *lineedit) const
{
    for (const PolicyRow &row : policyRows) {
        // Matched by pointer. A widget that is no policy field gets an empty string.
        if (this->*row.field == lineedit)
            return row.stored->value(QString::fromLatin1(row.key));
    }
    return QString();
}

void OptionsWindow::Button_Apply_click()
{
    auto *panel = static_cast<WarnSubwindow *>(Warn_subwindow);
    try {
        // A ticket that converts to false means the run gate is taken: the refusal is shown and
        // nothing is checked or stored.
        const Threads::RunGate::Ticket ticket = Threads::RunGate::Ticket::take();
        if (!ticket) {
            panel->OptionsWindow_savebutton(
                QStringLiteral("Идет конфигурирование!\nНастройки не сохранены, повторите по его завершении"));
            return;
        }
        const std::array<QLineEdit *, 4> levels = levelFields();
        // Level names are checked before the policy fields. The first problem stops the scan, puts
        // that field's stored text back and stores nothing, so a partly valid form never reaches
        // MainData.
        for (int level = 0; level < 4; ++level) {
            if (const std::optional<QString> problem = vexafunc::levelNameProblem(level, levels[level]->text())) {
                Messagebox_appearing(*problem, levels[level], *levelNames[level]);
                return;
            }
        }
        for (const PolicyRow &row : policyRows) {
            QLineEdit *field = this->*row.field;
            if (const std::optional<QString> problem = policyProblem(field)) {
                // Same fallback as the per-field check: the stored value, read now.
                Messagebox_appearing(*problem, field, storedPolicyValue(field));
                return;
            }
        }
        // Reached only when every check passed.
        storeAll();
        vexafunc::consoleLine(QStringLiteral("Смена настроек произведена успешно"));
        // Passing this makes the panel's "ОК" hide the options window; the refusals above pass
        // nothing and keep it open.
        panel->OptionsWindow_savebutton(QStringLiteral("Настройки успешно сохранены!"), this);
    } catch (...) {
        // Called before the failure is reported, in the same order the guarded slots use.
        vexarelease::rethrowForcedUnwind();
        vexafunc::consoleLine(QStringLiteral("Ошибка! Смена настроек по умолчанию ") +
                              vexafunc::detail::currentErrorMessage());
        VLOG_ERROR(QStringLiteral("ОШИБКА!\nСмена настроек не произведена!"));
        panel->OptionsWindow_savebutton(
            QStringLiteral("К сожалению, произошла ОШИБКА!\nСмена настроек не произведена!"));
    }
}

std::array<QLineEdit *, 4> OptionsWindow::levelFields() const
{
    // Same order as levelNames, so index i pairs a field with its stored name.
    return {LineEdit_lvl0, LineEdit_lvl1, LineEdit_lvl2, LineEdit_lvl3};
}

void OptionsWindow::storeAll()
{
    const std::array<QLineEdit *, 4> levels = levelFields();
    // Overwrites each stored name and each map entry; QMap::insert replaces the value of an
    // existing key.
    for (int level = 0; level < 4; ++level)
        *levelNames[level] = levels[level]->text();
    for (const PolicyRow &row : policyRows)
        row.stored->insert(QString::fromLatin1(row.key), (this->*row.field)->text());
}
