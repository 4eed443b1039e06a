#pragma once
// The Red-Book routine and its check routine as workers: a new object per start, the six flags
// as they stood at the start in, the six flags out by value when the routine has run, a failure
// text with the flags the items set before it when it broke off. Neither touches a widget, a
// window, the panel or anything shared.
#include "vexafunc/steps/redbook/redbook.h"

#include <QMetaType>
#include <QString>
#include <QThread>

#include <functional>

Q_DECLARE_METATYPE(vexafunc::redbook::Flags)

namespace Threads {

// Runs one routine in its thread on its own copy of the flags and reports how it ended.
class RedBookWorker : public QThread {
    Q_OBJECT

public:
    using Flags = vexafunc::redbook::Flags;
    using Routine = std::function<void(Flags &flags)>;

signals:
    // The routine has run to its end: the six flags as it left them.
    void flagsSet(vexafunc::redbook::Flags flags);
    // An error left the routine (it is logged at critical level): its text, and the flags as the
    // items before it left them.
    void failed(const QString &error, vexafunc::redbook::Flags flags);

protected:
    // `name` stands in the critical log line of an error that left the routine.
    RedBookWorker(Flags flags, Routine routine, QString name);
    // Runs the routine; emits exactly one of flagsSet and failed. No error leaves it.
    void run() override;

private:
    Flags m_flags;
    const Routine m_routine;
    const QString m_name;
};

// Applies the Red-Book items (vexafunc::redbook::apply unless a routine is given) to `flags`.
class RedBook : public RedBookWorker {
    Q_OBJECT

public:
    explicit RedBook(Flags flags, Routine routine = vexafunc::redbook::apply);
};

// Looks whether the items are in place (vexafunc::redbook::check). Nothing in the program starts
// it.
class RedBookCheking : public RedBookWorker {
    Q_OBJECT

public:
    explicit RedBookCheking(Flags flags, Routine routine = vexafunc::redbook::check);
};

} // namespace Threads
