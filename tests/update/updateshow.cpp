// Shows the update window after a whole run, for a screenshot: inside the sandbox only, with an
// installation disc, an image whose digest is the reference, and the stand-ins' terminals.
// Ends by itself after 15 seconds.
//   sandbox/vexa-sandbox --display -- build/bin/update_show
#include "support/sandbox.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"
#include "update/updatesubwindow.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexarelease/hash.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char **argv)
{
    // Nothing below runs outside the sandbox, because the program writes under /opt and into tool
    // state files.
    vexatest::requireSandbox();
    OSRelease::release = OSRelease::Release_defining();
    vexadata::initialise();
    QApplication app(argc, argv);
    vexaui::initialise();
    QTemporaryDir data;
    OSRelease::Logging_and_env((data.path() + QStringLiteral("/")).toStdString());
    // The window's image search looks in this folder, where the image below is written.
    OSRelease::localAppDistribPath = "/opt/VeXA/";

    const QString image = QStringLiteral("/opt/VeXA/20200722SE16.iso");
    const QByteArray content("update image\n");
    // If any of the three files cannot be written, the program ends with status 1 before a window
    // is made.
    if (!vexatest::writeFile(image, content) ||
        !vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("blkid"), QStringLiteral("devices")),
                             "/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"\n") ||
        !vexatest::writeFile(vexatest::standinStateFile(QStringLiteral("mount"), QStringLiteral("discs")),
                             "/dev/sr0\n"))
        return 1;
    // The expected digest is taken from the very content written to the image, so the checksum
    // step passes.
    OSRelease::Hash::updISO = vexatest::standinDigest(content).toStdString();

    // The start frame gets its own hidden veil and warning panel and is made the global
    // Start_window, because the wait callback below shows its panel.
    BaseWindowFrame start(BaseWindowFrame::Kind::Start);
    start.Frame_veil = new QFrame(&start);
    start.Frame_veil->setGeometry(start.rect());
    start.Frame_veil->hide();
    start.Warn_subwindow = new WarnSubwindow(&start);
    Start_window = &start;

    auto *window = new UpdateSubwindow(&start);
    // While waiting is true, the callback shows the checksum message on the start frame's panel;
    // when it turns false, it closes the panel.
    window->setChecksumWait([&start](bool waiting) {
        auto *panel = static_cast<WarnSubwindow *>(start.Warn_subwindow);
        if (waiting)
            panel->StartWindow_dig_signing({}, QStringLiteral("Контрольное суммирование образа. Ожидайте..."));
        else
            panel->closeDialog();
    });
    window->move(150, 50);
    window->show();
    // Start is clicked half a second after the window is shown, so the whole run plays out on
    // screen.
    QTimer::singleShot(500, window, [window] { window->Button_start->click(); });
    QTimer::singleShot(15000, &app, &QCoreApplication::quit);
    const int status = app.exec();
    // The program waits for the workers before the window is deleted, so no step still runs while
    // the window is destroyed.
    Threads::waitForWorkers();
    delete window;
    return status;
}
