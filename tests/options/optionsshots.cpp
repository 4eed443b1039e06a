/*
 * Registers two screenshot scenes with uishots, each built by a factory that returns a new options
 * window. The refusal scene also shows the window and runs one datacheck on the maximum-days field
 * before returning it.
 */
#include "optionsshots.h"

#include "frame/appwindows.h"
#include "options/optionswindow.h"

#include "uishots.h"

#include <QLineEdit>

namespace optionsshots {

namespace {

QWidget *optionsWindow()
{
    // Not registered in Options_Window, unlike the refusal scene.
    return new OptionsWindow;
}

QWidget *refusedMaxDays()
{
    auto *window = new OptionsWindow;
    Options_Window = window;   // the panel veils the process-wide options window
    uishots::realise(window);
    window->LineEdit_maxDays->setText(QStringLiteral("365"));
    window->Pass_politics_datacheck(window->LineEdit_maxDays, QStringLiteral("180"));
    return window;
}

} // namespace

void addScenes()
{
    uishots::addScene(QStringLiteral("options"), optionsWindow);
    uishots::addScene(QStringLiteral("options-refusal"), refusedMaxDays);
}

} // namespace optionsshots
