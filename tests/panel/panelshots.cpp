/*
 * Registers the "panel-question" screenshot scene. The scene builds a start-kind window with a
 * hidden veil the size of the window and a panel above it. It sets MainData::secretDocsPath to a
 * Cyrillic folder, raises the existing-directory question, and returns the window.
 */
#include "panelshots.h"

#include "frame/basewindowframe.h"
#include "panel/warnsubwindow.h"

#include "vexadata/maindata.h"

#include "uishots.h"

#include <QFrame>

namespace panelshots {

namespace {

QWidget *question()
{
    auto *window = new BaseWindowFrame(BaseWindowFrame::Kind::Start);
    window->Frame_veil = new QFrame(window);
    window->Frame_veil->setObjectName(QStringLiteral("veil"));
    window->Frame_veil->setGeometry(0, 0, window->width(), window->height());
    window->Frame_veil->hide();
    auto *panel = new WarnSubwindow(window);
    window->Warn_subwindow = panel;
    MainData::secretDocsPath = QStringLiteral("/home/документы/");
    panel->StartWindow_docpath();
    return window;
}

} // namespace

void addScenes()
{
    uishots::addScene(QStringLiteral("panel-question"), question);
}

} // namespace panelshots
