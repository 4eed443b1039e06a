#include "vexafunc/library.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vexafunc {
namespace {

// Every member of the library, in the order the library defines them, with the fourteen step
// titles. Constant data: usable while other files register their actions at load time.
constexpr MemberInfo kMembers[] = {
    {"bash", false, nullptr},
    {"vexawrapper", false, nullptr},
    {"AccessoryFunctions::ConfigProcessing", false, nullptr},
    {"AccessoryFunctions::Backuping_files", true, nullptr},
    {"AccessoryFunctions::Database_importing", true, nullptr},
    {"AccessoryFunctions::Database_exporting", true, nullptr},
    {"AccessoryFunctions::justloging", false, nullptr},
    {"AccessoryFunctions::onNextClick", false, nullptr},
    {"AccessoryFunctions::Rollbacking", true, nullptr},
    {"AccessoryFunctions::trying", false, nullptr},
    {"AccessoryFunctions::Updates_defining", true, nullptr},
    {"ProcessingFunctions::system_users_init", true, nullptr},
    {"ProcessingFunctions::users_creation", true, "Создание пользователей"},
    {"ProcessingFunctions::directories_creation", true, "Создание папок"},
    {"SecurityFunctions::PrintcontrolWeb::apache_pam_setting", true, nullptr},
    {"SecurityFunctions::PrintcontrolWeb::printcontrol_seting", true,
     "Web-приложение 'Управление печатью'"},
    {"SecurityFunctions::KSZ::GRUB_tuning", true, nullptr},
    {"SecurityFunctions::KSZ::KSZ_enabling", true, "Эксплуатация ОС"},
    {"SecurityFunctions::KSZ::Libpcprofiling", true, nullptr},
    {"SecurityFunctions::KSZ::Symlinks_prohibition", true, nullptr},
    {"SecurityFunctions::KSZ::GPM_prohibition", true, nullptr},
    {"SecurityFunctions::KSZ::Passwd_policy_history", true, nullptr},
    {"SecurityFunctions::KSZ::Passwd_policy_locking", true, nullptr},
    {"SecurityFunctions::MacInt::MIC_disabling", true, "Выключение МКЦ"},
    {"SecurityFunctions::MacInt::MIC_enabling", true, nullptr},
    {"SecurityFunctions::Digsig_control", true, "Активация подсистемы ЗПС"},
    {"SecurityFunctions::Digsig_check_state", true, nullptr},
    {"SecurityFunctions::Integritycheck_subsystem", true, "Включение КЦ"},
    {"SecurityFunctions::Memory_wiping", true, "Включение очистки памяти"},
    {"SecurityFunctions::Other_permissions", true, nullptr},
    {"UtilityFunctions::test_raise_exept", true, nullptr},
    {"UtilityFunctions::Levelname_changing", true, "Смена наименований мандатных уровней"},
    {"UtilityFunctions::Marker_disabling", true, "Отключение маркировки печати"},
    {"UtilityFunctions::OS_config_getting", true, "Копирование 'отчетов'"},
    {"UtilityFunctions::Passwords", true, nullptr},
    {"UtilityFunctions::password_policy_changing", true, "Парольные политики"},
    {"UtilityFunctions::Storages_prohibition", true, "Запрет монтирования неучт. носителей"},
    {"UtilityFunctions::Users_unlocking", true, nullptr},
    {"UtilityFunctions::Xbite_prohibition", true, "Запрет установки исполняемого бита"},
    {"ReservedFunctions::main_post_import", false, nullptr},
    {"ReservedFunctions::main_pre_windows_init", false, nullptr},
    {"ReservedFunctions::main_post_windows_init", false, nullptr},
    {"ReservedFunctions::main_post_windows_defination", false, nullptr},
    {"ReservedFunctions::main_pre_QApp", false, nullptr},
};
constexpr int kMemberCount = int(std::size(kMembers));

// Filled while the library loads (one static Action per member), read afterwards.
std::vector<const Action *> &registry()
{
    static std::vector<const Action *> actions;
    return actions;
}

} // namespace

QList<MemberInfo> memberTable()
{
    return QList<MemberInfo>(std::begin(kMembers), std::end(kMembers));
}

Action::Action(const char *qualifiedName, const QString &description, StepFunction step)
    : m_qualifiedName(QString::fromUtf8(qualifiedName)),
      m_description(description),
      m_step(step),
      m_order(kMemberCount)
{
    const int scope = m_qualifiedName.lastIndexOf(QLatin1String("::"));
    m_name = scope < 0 ? m_qualifiedName : m_qualifiedName.mid(scope + 2);
    for (int i = 0; i < kMemberCount; ++i) {
        if (m_qualifiedName == QLatin1String(kMembers[i].qualifiedName)) {
            m_order = i;
            if (kMembers[i].stepTitle)
                m_stepTitle = QString::fromUtf8(kMembers[i].stepTitle);
            break;
        }
    }
    std::vector<const Action *> &actions = registry();
    const auto place = std::upper_bound(actions.begin(), actions.end(), m_order,
                                        [](int order, const Action *a) { return order < a->order(); });
    actions.insert(place, this);
}

Action::~Action()
{
    std::vector<const Action *> &actions = registry();
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
}

const QString &Action::qualifiedName() const { return m_qualifiedName; }
const QString &Action::name() const { return m_name; }
const std::optional<QString> &Action::stepTitle() const { return m_stepTitle; }
const QString &Action::description() const { return m_description; }
bool Action::isStep() const { return m_step != nullptr; }
int Action::order() const { return m_order; }

void Action::runStep(const StepCall &call) const
{
    if (m_step)
        m_step(call);
}

QList<const Action *> actions()
{
    const std::vector<const Action *> &all = registry();
    return QList<const Action *>(all.begin(), all.end());
}

QList<const Action *> stepActions()
{
    QList<const Action *> steps;
    for (const Action *action : registry())
        if (action->isStep())
            steps << action;
    return steps;
}

const Action *findAction(const QString &qualifiedName)
{
    for (const Action *action : registry())
        if (action->qualifiedName() == qualifiedName)
            return action;
    return nullptr;
}

} // namespace vexafunc
