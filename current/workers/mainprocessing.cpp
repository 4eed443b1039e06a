#include "workers/mainprocessing.h"

#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/library.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"

#include <QCoreApplication>
#include <QCheckBox>

#include <optional>
#include <utility>

namespace Threads {
namespace {

const vexafunc::Action *usersCreation()
{
    static const vexafunc::Action *action =
        vexafunc::findAction(QStringLiteral("ProcessingFunctions::users_creation"));
    return action;
}

const vexafunc::Action *directoriesCreation()
{
    static const vexafunc::Action *action =
        vexafunc::findAction(QStringLiteral("ProcessingFunctions::directories_creation"));
    return action;
}

// Queued to the GUI thread behind every change the run caused before.
void disableBox(const QPointer<Frameline> &line)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [line] {
            if (line)
                line->Checkbx->setEnabled(false);
        },
        Qt::QueuedConnection);
}

template <std::size_t N>
int placeOf(const std::array<Frameline *, N> &places, const Frameline *line)
{
    for (std::size_t i = 0; i < N; ++i)
        if (places[i] == line)
            return int(i);
    return -1;
}

template <std::size_t N>
void appendPlaced(QList<MainProcessing::Line> &to, const std::array<std::optional<MainProcessing::Line>, N> &from)
{
    for (const auto &line : from)
        if (line)
            to.append(*line);
}

} // namespace

MainProcessing::MainProcessing(Snapshot snapshot)
    : QThread(nullptr)
    , m_snapshot(std::move(snapshot))
{
}

void MainProcessing::run()
{
    try {
        VLOG_INFO("MainProcessing Thread started:");
        int progress_counter = 10;
        QList<Line> unchecked_boxes;
        std::array<std::optional<Line>, 2> headBoxes;
        QList<Line> unsortedBoxes;
        std::array<std::optional<Line>, 4> special_boxes;
        QList<Line> checked_boxes;

        AccessoryFunctions::trying(QStringLiteral("Разделение чекбоксов"), [&] {
            for (int i = 0; i < m_snapshot.lines.size(); ++i) {
                const Line &line = m_snapshot.lines.at(i);
                if (!line.ticked) {
                    unchecked_boxes.append(line);
                    continue;
                }
                if (!line.action)
                    throw VexaError(QStringLiteral("у строки %1 нет действия").arg(i + 1));
                const int head = placeOf(m_snapshot.head, line.identity);
                const int special = placeOf(m_snapshot.special, line.identity);
                if (head >= 0)
                    headBoxes[head] = line;
                else if (special >= 0)
                    special_boxes[special] = line;
                else
                    unsortedBoxes.append(line);
            }
            appendPlaced(checked_boxes, headBoxes);
            checked_boxes.append(unsortedBoxes);
            appendPlaced(checked_boxes, special_boxes);
        });

        for (const Line &line : qAsConst(unchecked_boxes))
            line.relay->Show_result_icon(QStringLiteral("pass"));
        for (const Line &line : qAsConst(checked_boxes))
            disableBox(line.line);

        for (const Line &line : qAsConst(checked_boxes)) {
            if (PARAMS::viewSubsysPriority) {
                vexafunc::consoleLine(QStringLiteral("#priority#:  ") +
                                      line.action->stepTitle().value_or(QString()) +
                                      QStringLiteral("\n"));
            } else if (line.action == usersCreation() || line.action == directoriesCreation()) {
                line.action->runStep({m_snapshot.startWindow, line.relay.get()});
            } else {
                line.action->runStep({nullptr, line.relay.get()});
                emit progress(progress_counter);
                progress_counter += 10;
            }
        }
        emit progress(100);
        VLOG_INFO("MainProcessing Tread finished!");
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        VLOG_CRITICAL("СБОЙ! MainProcessing");
    }
}

} // namespace Threads
