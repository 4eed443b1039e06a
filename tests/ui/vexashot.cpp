// vexashot: renders a widget scene of the look library to a PNG, shows it in a window, or
// grabs the whole screen of the current display (for a program running under Xvfb).
//
//   vexashot [--release 1.4|1.5|1.6] [--scale N] --out FILE.png SCENE
//   vexashot [--release 1.4|1.5|1.6] --show SCENE
//   vexashot --screen [--painted SECONDS] --out FILE.png
//   vexashot --list
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <memory>

#include "frameshots.h"
#include "optionsshots.h"
#include "panelshots.h"
#include "printersshots.h"
#include "startshots.h"
#include "uishots.h"

namespace {

// Prints the message to standard error after the tool's prefix and returns 2, so every usage,
// screen or write error ends main with that same exit status when main returns this value
// directly.
int fail(const QString& message)
{
    QTextStream(stderr) << "vexashot: " << message << '\n';
    return 2;
}

// True when every pixel has the colour of the first: nothing painted yet.
bool plain(const QImage& image)
{
    // Converting to RGB32 makes every pixel opaque, so pixels that differ only in alpha count as
    // one colour; an image that converts to null counts as plain, and the --painted loop then
    // keeps polling.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return true;
    // Every pixel is compared with the top-left one and the first difference returns false; an
    // all-black 1024x768 grab compares all 786432 pixels and returns true.
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        // Each scan line of an RGB32 image holds width packed QRgb values, so the row is read
        // directly instead of calling pixel() for every point.
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before any widget is built or the primary screen is
    // asked for.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders look-library widgets or the screen to PNG."));
    parser.addHelpOption();
    QCommandLineOption releaseOpt(QStringLiteral("release"), QStringLiteral("OS release 1.4, 1.5 or 1.6 (default 1.6)."),
                                  QStringLiteral("release"), QStringLiteral("1.6"));
    QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file"));
    QCommandLineOption scaleOpt(QStringLiteral("scale"), QStringLiteral("Enlarge N times, pixel for pixel."),
                                QStringLiteral("N"), QStringLiteral("1"));
    QCommandLineOption showOpt(QStringLiteral("show"), QStringLiteral("Show the scene in a window until it is closed."));
    QCommandLineOption screenOpt(QStringLiteral("screen"), QStringLiteral("Grab the whole primary screen."));
    QCommandLineOption paintedOpt(QStringLiteral("painted"),
                                  QStringLiteral("With --screen: first wait up to SECONDS until the screen shows "
                                                 "more than one colour."),
                                  QStringLiteral("seconds"));
    QCommandLineOption listOpt(QStringLiteral("list"), QStringLiteral("List the scene names."));
    parser.addOptions({releaseOpt, outOpt, scaleOpt, showOpt, screenOpt, paintedOpt, listOpt});
    parser.addPositionalArgument(QStringLiteral("scene"), QStringLiteral("Scene to render (see --list)."));
    // process() ends the program itself on --help or on an unknown option, before any scene is
    // registered.
    parser.process(app);
    // Each module adds its scenes to the list kept by uishots; this has to happen before --list or
    // makeScene, or those scene names would be unknown.
    frameshots::addScenes();
    panelshots::addScenes();
    printersshots::addScenes();
    startshots::addScenes();
    optionsshots::addScenes();

    if (parser.isSet(listOpt)) {
        for (const QString& name : uishots::sceneNames())
            QTextStream(stdout) << name << '\n';
        return 0;
    }

    bool ok = false;
    // --scale defaults to "1", so it is checked even for --screen; "0", "17" or "2x" are all
    // refused before anything is grabbed or rendered.
    const int scale = parser.value(scaleOpt).toInt(&ok);
    if (!ok || scale < 1 || scale > 16)
        return fail(QStringLiteral("--scale wants a whole number from 1 to 16"));

    // --screen needs no scene and ignores --release: it grabs window 0, the whole primary screen,
    // instead of rendering a widget.
    if (parser.isSet(screenOpt)) {
        if (!parser.isSet(outOpt))
            return fail(QStringLiteral("--screen needs --out"));
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return fail(QStringLiteral("no screen"));
        QImage grabbed = screen->grabWindow(0).toImage();
        if (parser.isSet(paintedOpt)) {
            const double seconds = parser.value(paintedOpt).toDouble(&ok);
            if (!ok || seconds < 0)
                return fail(QStringLiteral("--painted wants seconds"));
            QElapsedTimer waited;
            waited.start();
            // Grabs again every 100 ms until the image shows more than one colour; with --painted
            // 2 the loop gives up after 2000 ms of a plain screen and ends with status 2.
            while (plain(grabbed)) {
                if (waited.elapsed() > seconds * 1000)
                    return fail(QStringLiteral("the screen stayed one plain colour for %1 s").arg(seconds));
                QThread::msleep(100);
                grabbed = screen->grabWindow(0).toImage();
            }
        }
        // The scale applies to screen grabs too; a null image is reported as a failure to write
        // the file.
        const QImage image = uishots::enlarge(grabbed, scale);
        if (image.isNull() || !uishots::savePng(image, parser.value(outOpt)))
            return fail(QStringLiteral("cannot write ") + parser.value(outOpt));
        return 0;
    }

    const QString release = parser.value(releaseOpt);
    if (release != QLatin1String("1.4") && release != QLatin1String("1.5") && release != QLatin1String("1.6"))
        return fail(QStringLiteral("--release must be 1.4, 1.5 or 1.6"));
    // The release is set before makeScene, because the look library is rebuilt for it and the
    // scene is styled from it.
    uishots::useRelease(release.toDouble());

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return fail(QStringLiteral("name one scene (see --list)"));
    const bool show = parser.isSet(showOpt);
    // makeScene gives a new top-level widget or nullptr; the unique_ptr deletes it on every return
    // path. With --show it is shown on screen instead of off screen.
    std::unique_ptr<QWidget> scene(uishots::makeScene(positional.first(), show));
    if (!scene)
        return fail(QStringLiteral("unknown scene: ") + positional.first());

    if (show) {
        scene->setWindowTitle(QStringLiteral("vexashot: ") + positional.first());
        // Runs until the window is closed, and the event loop's result becomes the exit status;
        // --out is not used on this path.
        return app.exec();
    }
    if (!parser.isSet(outOpt))
        return fail(QStringLiteral("--out is needed"));
    // For example, --scale 4 turns a rendered 200x100 scene into an 800x400 PNG.
    const QImage image = uishots::enlarge(uishots::render(scene.get()), scale);
    if (!uishots::savePng(image, parser.value(outOpt)))
        return fail(QStringLiteral("cannot write ") + parser.value(outOpt));
    return 0;
}
