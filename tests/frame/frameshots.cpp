/*
 * Registers two screenshot scenes with uishots as factories that each build a fresh window. The
 * first is an empty start window. The second is a finish window whose green block holds ten status
 * lines, each with a title, a tick state and a list of statuses replayed through Show_result_icon.
 */
#include "frameshots.h"

#include "frame/basewindowframe.h"

#include "uishots.h"

#include <QCheckBox>
#include <QLabel>

namespace frameshots {

namespace {

QWidget *emptyWindow()
{
    return new BaseWindowFrame(BaseWindowFrame::Kind::Start);
}

// One line of the status scene: a UTF-8 title, the statuses applied in order, and whether its
// checkbox is ticked.
struct LineState {
    const char *title;
    QStringList statuses;
    bool ticked;
};

QWidget *statusLines()
{
    auto *window = new BaseWindowFrame(BaseWindowFrame::Kind::Finish);
    auto *block = new BaseWindowFrame::Frameblock(window);
    block->setObjectName(QStringLiteral("frameBlock_green"));
    block->setGeometry(20, 80, 710, 510);
    const LineState states[] = {
        {"Новая строка: флажок", {}, false},
        {"Флажок отмечен", {}, true},
        {"\"fine\": выполнено", {"fine"}, true},
        {"\"failure\": ошибка", {"failure"}, false},
        {"\"fine\", затем \"failure\"", {"fine", "failure"}, true},
        {"\"pass\": не отмечено, пропущено", {"pass"}, false},
        {"\"reset\" после \"fine\"", {"fine", "reset"}, true},
        {"Пустой статус на новой строке", {""}, false},
        {"\"fine\", \"reset\", пустой статус", {"fine", "reset", ""}, true},
        {"\"Fine\" (другой регистр): как пустой", {"Fine"}, false},
    };
    // Lines start 12 pixels down and are 49 apart, so the tenth sits at y = 12 + 9 × 49 = 453
    // inside the 510-high block.
    int y = 12;
    for (const LineState &s : states) {
        auto *line = new BaseWindowFrame::Frameline(block);
        line->move(100, y);
        line->Label_title->setText(QString::fromUtf8(s.title));
        line->Checkbx->setChecked(s.ticked);
        // Statuses are applied one after another, so each line shows the result of its whole
        // sequence.
        for (const QString &status : s.statuses)
            line->Show_result_icon(status);
        y += 49;
    }
    return window;
}

} // namespace

void addScenes()
{
    // Each scene is passed as a function that builds it, not as a built widget.
    uishots::addScene(QStringLiteral("frame"), emptyWindow);
    uishots::addScene(QStringLiteral("frame-lines"), statusLines);
}

} // namespace frameshots
