/*
 * Holds the library's constant member table and a registry of Action objects sorted by their
 * position in that table. Each Action built at load time looks up its qualified name in kMembers
 * to get its order and optional step title, then inserts itself into the registry, and its
 * destructor removes it again. actions, stepActions and findAction read the registry, so they see
 * only the Action objects that exist at the time of the call.
 */
#include "vexafunc/library.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vexafunc {
namespace {

// Every member of the library, in the order the library defines them, with the fourteen step
// titles and the file that holds each member's code. Constant data: usable while other files
// register their actions at load time.
constexpr MemberInfo kMembers[] = {
    {"bash", false, nullptr, "runner.cpp"},
    {"vexawrapper", false, nullptr, "wrapper.h"},
    {"AccessoryFunctions::ConfigProcessing", false, nullptr, "configprocessing.cpp"},
    {"AccessoryFunctions::Backuping_files", true, nullptr, "configprocessing.cpp"},
    {"AccessoryFunctions::Database_importing", true, nullptr, "database.cpp"},
    {"AccessoryFunctions::Database_exporting", true, nullptr, "database.cpp"},
    {"AccessoryFunctions::justloging", false, nullptr, "accessory.cpp"},
    {"AccessoryFunctions::onNextClick", false, nullptr, "accessory.h"},
    {"AccessoryFunctions::Rollbacking", true, nullptr, "rollback.cpp"},
    {"AccessoryFunctions::trying", false, nullptr, "accessory.cpp"},
    {"AccessoryFunctions::Updates_defining", true, nullptr, "steps/utility/updates.cpp"},
    {"ProcessingFunctions::system_users_init", true, nullptr, "steps/users/users.cpp"},
    {"ProcessingFunctions::users_creation", true, "Создание пользователей", "steps/users/users.cpp"},
    {"ProcessingFunctions::directories_creation", true, "Создание папок", "steps/users/directories.cpp"},
    {"SecurityFunctions::PrintcontrolWeb::apache_pam_setting", true, nullptr, "steps/printcontrol/web.cpp"},
    {"SecurityFunctions::PrintcontrolWeb::printcontrol_seting", true,
     "Web-приложение 'Управление печатью'", "steps/printcontrol/web.cpp"},
    {"SecurityFunctions::KSZ::GRUB_tuning", true, nullptr, "steps/protection/ksz.cpp"},
    {"SecurityFunctions::KSZ::KSZ_enabling", true, "Эксплуатация ОС", "steps/protection/ksz.cpp"},
    {"SecurityFunctions::KSZ::Libpcprofiling", true, nullptr, "steps/protection/ksz.cpp"},
    {"SecurityFunctions::KSZ::Symlinks_prohibition", true, nullptr, "steps/protection/ksz.cpp"},
    {"SecurityFunctions::KSZ::GPM_prohibition", true, nullptr, "steps/protection/ksz.cpp"},
    {"SecurityFunctions::KSZ::Passwd_policy_history", true, nullptr, "steps/protection/ksz.cpp"},
    {"SecurityFunctions::KSZ::Passwd_policy_locking", true, nullptr, "steps/protection/ksz.cpp"},
    {"SecurityFunctions::MacInt::MIC_disabling", true, "Выключение МКЦ", "steps/protection/macint.cpp"},
    {"SecurityFunctions::MacInt::MIC_enabling", true, nullptr, "steps/protection/macint.cpp"},
    {"SecurityFunctions::Digsig_control", true, "Активация подсистемы ЗПС", "steps/protection/security.cpp"},
    {"SecurityFunctions::Digsig_check_state", true, nullptr, "steps/protection/security.cpp"},
    {"SecurityFunctions::Integritycheck_subsystem", true, "Включение КЦ", "steps/protection/security.cpp"},
    {"SecurityFunctions::Memory_wiping", true, "Включение очистки памяти", "steps/protection/security.cpp"},
    {"SecurityFunctions::Other_permissions", true, nullptr, "steps/protection/security.cpp"},
    {"UtilityFunctions::test_raise_exept", true, nullptr, "steps/utility/utility.cpp"},
    {"UtilityFunctions::Levelname_changing", true,
     "Смена наименований мандатных уровней", "steps/utility/utility.cpp"},
    {"UtilityFunctions::Marker_disabling", true, "Отключение маркировки печати", "steps/utility/utility.cpp"},
    {"UtilityFunctions::OS_config_getting", true, "Копирование 'отчетов'", "steps/utility/snapshot.cpp"},
    {"UtilityFunctions::Passwords", true, nullptr, "steps/passwords/passwords.cpp"},
    {"UtilityFunctions::password_policy_changing", true,
     "Парольные политики", "steps/passwords/passwords.cpp"},
    {"UtilityFunctions::Storages_prohibition", true,
     "Запрет монтирования неучт. носителей", "steps/utility/utility.cpp"},
    {"UtilityFunctions::Users_unlocking", true, nullptr, "steps/utility/utility.cpp"},
    {"UtilityFunctions::Xbite_prohibition", true,
     "Запрет установки исполняемого бита", "steps/utility/utility.cpp"},
    {"ReservedFunctions::main_post_import", false, nullptr, "accessory.cpp"},
    {"ReservedFunctions::main_pre_windows_init", false, nullptr, "accessory.cpp"},
    {"ReservedFunctions::main_post_windows_init", false, nullptr, "accessory.cpp"},
    {"ReservedFunctions::main_post_windows_defination", false, nullptr, "accessory.cpp"},
    {"ReservedFunctions::main_pre_QApp", false, nullptr, "accessory.cpp"},
};
// Also the order given to an Action whose name is not in the table, which places it after every
// listed member.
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
    // Returns a copy of the whole table in its defined order.
    return QList<MemberInfo>(std::begin(kMembers), std::end(kMembers));
}

Action::Action(const char *qualifiedName, const QString &description, StepFunction step)
    : m_qualifiedName(QString::fromUtf8(qualifiedName)),
      m_description(description),
      m_step(step),
      m_order(kMemberCount)
{
    // The short name is what follows the last "::": "SecurityFunctions::KSZ::GRUB_tuning" gives
    // "GRUB_tuning", and "bash" stays "bash".
    const int scope = m_qualifiedName.lastIndexOf(QLatin1String("::"));
    m_name = scope < 0 ? m_qualifiedName : m_qualifiedName.mid(scope + 2);
    // A linear search by exact name; for example "AccessoryFunctions::Database_exporting" sits at
    // index 5 and gets order 5, with no step title.
    for (int i = 0; i < kMemberCount; ++i) {
        if (m_qualifiedName == QLatin1String(kMembers[i].qualifiedName)) {
            m_order = i;
            if (kMembers[i].stepTitle)
                m_stepTitle = QString::fromUtf8(kMembers[i].stepTitle);
            break;
        }
    }
    std::vector<const Action *> &actions = registry();
    // upper_bound puts the new Action after any that already have the same order, so equal orders
    // keep their construction order; for example orders [3, 5, 44] with a new 5 become [3, 5, 5,
    // 44].
    const auto place = std::upper_bound(actions.begin(), actions.end(), m_order,
                                        [](int order, const Action *a) { return order < a->order(); });
    actions.insert(place, this);
}

Action::~Action()
{
    std::vector<const Action *> &actions = registry();
    // Removes every entry for this object, so the registry never holds a destroyed Action.
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
}

const QString &Action::qualifiedName() const { return m_qualifiedName; }
const QString &Action::name() const { return m_name; }
const std::optional<QString> &Action::stepTitle() const { return m_stepTitle; }
const QString &Action::description() const { return m_description; }
// An Action counts as a step exactly when it was given a step function.
bool Action::isStep() const { return m_step != nullptr; }
int Action::order() const { return m_order; }

void Action::runStep(const StepCall &call) const
{
    // For an Action without a step function this does nothing.
    if (m_step)
        m_step(call);
}

QList<const Action *> actions()
{
    const std::vector<const Action *> &all = registry();
    // A snapshot copy in registry order; later registrations do not change it.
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

// Returns the first match in registry order, or nullptr when no Action has that name.
const Action *findAction(const QString &qualifiedName)
{
    for (const Action *action : registry())
        if (action->qualifiedName() == qualifiedName)
            return action;
    return nullptr;
}

} // namespace vexafunc
