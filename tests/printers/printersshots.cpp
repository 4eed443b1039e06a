/*
 * Registers the "printers-tuned" screenshot scene. Its builder first requires the sandbox, then
 * writes CUPS configuration files with two printers. It builds the printers window under a
 * start-kind frame, fills in a printer and both levels, and clicks the start button, so the shot
 * shows the window after it has acted on them.
 */
#include "printersshots.h"

#include "printers/printerssubwindow.h"

#include "support/sandbox.h"
#include "uishots.h"

#include "vexaui/pushbutton.h"

#include <QComboBox>
#include <QLineEdit>

namespace printersshots {

namespace {

// Builds one printers.conf section. Only the name and the Info line vary; the device, state and
// policy lines are always the same.
QByteArray printer(const QByteArray &name, const QByteArray &info)
{
    return "<Printer " + name + ">\nInfo " + info +
           "\nDeviceURI ipp://10.0.0.5/ipp/print\nState Idle\nAccepting Yes\nOpPolicy default\n"
           "ErrorPolicy stop-printer\n</Printer>\n";
}

QWidget *tunedWindow()
{
    // Checked before anything is written, because the files below go to /etc/cups.
    vexatest::requireSandbox();
    vexatest::writeFile(QStringLiteral("/etc/cups/cupsd.conf"), "LogLevel warn\nListen localhost:631\n", 0640);
    vexatest::writeFile(QStringLiteral("/etc/cups/printers.conf"),
                        "# Written by cupsd\n" + printer("office", "Office") +
                            printer("Принтер бухгалтерии", "Бухгалтерия"),
                        0600);
    // The start window: the header height and the status button.
    auto *start = new BaseWindowFrame(BaseWindowFrame::Kind::Start);
    auto *statusButton = new vexaui::QPushButton(QStringLiteral("НЕ  НАСТРОЕН"), start);
    auto *window = new PrintersSubwindow(start);
    // The frame has no parent, so it is deleted once the returned window is destroyed.
    QObject::connect(window, &QObject::destroyed, start, &QObject::deleteLater);
    window->Printers_searching();
    window->Printers_tunestatus(statusButton);
    window->move(0, 0);
    // Index 1 is the second entry of the list, set only after the calls above.
    window->Combo_printers->setCurrentIndex(1);
    window->Frame_minlvl->LineE_lvl->setText(QStringLiteral("1"));
    window->Frame_maxlvl->LineE_lvl->setText(QStringLiteral("2"));
    // Clicking runs the window's own handler, so the scene shows its result and not a state set by
    // hand.
    window->Button_start->click();
    return window;
}

} // namespace

void addScenes()
{
    uishots::addScene(QStringLiteral("printers-tuned"), tunedWindow);
}

} // namespace printersshots
