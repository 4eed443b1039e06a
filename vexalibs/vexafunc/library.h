#pragma once
// The action library: one registered Action per member of the namespaces (AccessoryFunctions,
// ProcessingFunctions, SecurityFunctions, UtilityFunctions, ReservedFunctions). An Action is the
// member's identity for the whole run: its name, its step title (the fourteen step actions only),
// its description and, for a step action, the function the step runner calls. The order of the
// members, the fourteen step titles and each member's file are fixed in library.cpp
// (memberTable()); an Action picks them up there by its qualified name, so the files that define
// actions never repeat them.
//
// Adding an action, in the file that defines it (nothing else to edit):
//
//   // steps/users/users.cpp
//   namespace ProcessingFunctions {
//   static const vexafunc::Action users_creation_action(
//       "ProcessingFunctions::users_creation",
//       "Создание пользователей ОС из таблицы стартового окна",
//       [](const vexafunc::StepCall &call) {
//           users_creation(call.windowObject, false, call.frameline);
//       });
//
//   void users_creation(ActionWindow *windowObject, bool ALD_status, StepStatusLine *frameline)
//   {
//       vexafunc::vexawrapper(users_creation_action, frameline, [&] {
//           ... // throw VexaError on failure; the wrapper reports it
//       });
//   }
//   } // namespace ProcessingFunctions
//
// A wrapped member that is not a step passes no step function. The step runner finds the steps
// with vexafunc::stepActions() or findAction() and calls action->runStep({table, line, values})
// with the run's user table snapshot and values for every step; user creation, folder creation
// and the report snapshot read the table.
#include "vexafunc/interfaces.h"
#include "vexafunc/runvalues.h"
#include "vexafunc/wrapper.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vexafunc {

// What the step runner hands to a step action.
struct StepCall {
    ActionWindow *windowObject = nullptr; // the run's user table (the start window's snapshot)
    StepStatusLine *frameline = nullptr;  // the step's status line
    RunValues *values = nullptr;          // the run's values; none: the step keeps its own
};

using StepFunction = void (*)(const StepCall &call);

// One row of the fixed member table, in library order.
struct MemberInfo {
    const char *qualifiedName; // C++ spelling, e.g. "ProcessingFunctions::users_creation"
    bool wrapped;              // runs through vexawrapper
    const char *stepTitle;     // nullptr except on the fourteen step actions
    const char *sourceFile;    // the file with the member's code, under vexalibs/vexafunc/,
                               // e.g. "steps/users/users.cpp"
};

// The whole member table, in library order.
QList<MemberInfo> memberTable();

class Action {
public:
    // Registers the action at library load. Define it as a static object at namespace scope.
    Action(const char *qualifiedName, const QString &description, StepFunction step = nullptr);
    ~Action();
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;

    const QString &qualifiedName() const; // "ProcessingFunctions::users_creation"
    const QString &name() const;          // "users_creation": what the wrapper's log lines show
    const std::optional<QString> &stepTitle() const;
    const QString &description() const;
    bool isStep() const; // has a step function
    int order() const;   // place in the member table; unknown names come after all of it

    // Runs the step (its function wraps itself). Does nothing for an action without one.
    void runStep(const StepCall &call) const;

private:
    QString m_qualifiedName;
    QString m_name;
    std::optional<QString> m_stepTitle;
    QString m_description;
    StepFunction m_step;
    int m_order;
};

// Every registered action, in library order.
QList<const Action *> actions();
// The registered actions that carry a step function, in library order.
QList<const Action *> stepActions();
// The registered action of that qualified name, or nullptr.
const Action *findAction(const QString &qualifiedName);

// vexawrapper under the action's own name.
template <class Body>
auto vexawrapper(const Action &action, StepStatusLine *frameline, Body &&body)
{
    return vexawrapper(action.name(), frameline, std::forward<Body>(body));
}

} // namespace vexafunc
