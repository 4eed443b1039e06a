#pragma once
// The Red-Book routine and its check routine as workers: a new object per start, no input, the
// six flags out by value when the routine has run, a failure text when it broke off. Neither
// touches a widget, a window or the panel.
#include "vexafunc/steps/redbook/redbook.h"

#include <QMetaType>
#include <QString>
#include <QThread>

#include <functional>

Q_DECLARE_METATYPE(vexafunc::redbook::Flags)

namespace Threads {

// Runs one routine in its thread and reports how it ended.
class RedBookWorker : public QThread {
    Q_OBJECT

public:
    using Routine = std::function<vexafunc::redbook::Flags()>;

signals:
    // The routine has run to its end: the six flags of MainData::RedBook as they stand then.
    void flagsSet(vexafunc::redbook::Flags flags);
    // An error left the routine (it is logged at critical level): its text.
    void failed(const QString &error);

protected:
    // `name` stands in the critical log line of an error that left the routine.
    RedBookWorker(Routine routine, QString name);
    // Runs the routine; emits exactly one of flagsSet and failed. No error leaves it.
    void run() override;

private:
    const Routine m_routine;
    const QString m_name;
};

// Applies the Red-Book items (vexafunc::redbook::apply unless a routine is given).
class RedBook : public RedBookWorker {
    Q_OBJECT

public:
    explicit RedBook(Routine routine = vexafunc::redbook::apply);
};

// Looks whether the items are in place (vexafunc::redbook::check). Nothing in the program starts
// it.
class RedBookCheking : public RedBookWorker {
    Q_OBJECT

public:
    explicit RedBookCheking(Routine routine = vexafunc::redbook::check);
};

} // namespace Threads
