#pragma once
// The options window: names of the four mandatory levels, the seven password-policy values and
// the program's version. "Сохранить" copies the fields into MainData, where the level-name,
// password-policy and protected-folder steps read them when they run; nothing goes to a file.
// Built once at start-up, hidden, never rebuilt; GUI thread only.
#include "frame/basewindowframe.h"

#include <QString>

#include <array>
#include <optional>

class QFrame;
class QLineEdit;

class OptionsWindow : public BaseWindowFrame {
    Q_OBJECT

public:
    OptionsWindow();
    // A field that holds the focus finishes its edit while the window goes: no check runs then.
    ~OptionsWindow() override;

    // "Сохранить". Refused while the run gate is held: the steps read the saved values from the
    // worker thread. Otherwise checks every field as its own check
    // would and every level name (vexafunc::levelNameProblem), in focus order; the first refused
    // field gets its refusal and nothing is stored. Then stores the eleven texts, prints
    // "Смена настроек произведена успешно" and shows "Настройки успешно сохранены!", whose "ОК"
    // hides the window.
    void Button_Apply_click();

    // The check of one password-policy field, picked by the field object; for any other widget
    // it does nothing. A refused text gets the rule's message on the panel, defaultvalue back in
    // the field, the focus and its whole text selected. It does nothing while a refusal gives
    // its field the focus back.
    void Pass_politics_datacheck(QLineEdit *lineedit, const QString &defaultvalue);

    QFrame *Frame_LevelNames = nullptr;
    QLineEdit *LineEdit_lvl0 = nullptr;
    QLineEdit *LineEdit_lvl1 = nullptr;
    QLineEdit *LineEdit_lvl2 = nullptr;
    QLineEdit *LineEdit_lvl3 = nullptr;

    QFrame *Frame_Priv_Username = nullptr;
    QLineEdit *LineEdit_privname = nullptr;   // the version; display only

    QFrame *Frame_passwd_politic = nullptr;
    QLineEdit *LineEdit_minLength = nullptr;
    QLineEdit *LineEdit_minLowCase = nullptr;
    QLineEdit *LineEdit_minUpperCase = nullptr;
    QLineEdit *LineEdit_minDigit = nullptr;
    QLineEdit *LineEdit_maxDays = nullptr;
    QLineEdit *LineEdit_minDays = nullptr;
    QLineEdit *LineEdit_expiredDays = nullptr;

private:
    void buildLevelNames();
    void buildVersion();
    void buildPasswordPolicy();

    // The rule's message when the text of a policy field breaks it; none when it is accepted or
    // the widget is no policy field.
    std::optional<QString> policyProblem(const QLineEdit *lineedit) const;
    // The refusal: the message on the panel, then defaultvalue back, focus, all text selected.
    void Messagebox_appearing(const QString &text, QLineEdit *lineedit, const QString &defaultvalue);
    // The stored text of a policy field, read now.
    QString storedPolicyValue(const QLineEdit *lineedit) const;
    std::array<QLineEdit *, 4> levelFields() const;
    void storeAll();

    bool m_refusing = false;   // while a refusal puts its field back and gives it the focus
};
