#pragma once
// Rendering helpers shared by the widget tests and the screenshot tool: release set-up, hover
// simulation, offscreen rendering to images, and the widget scenes (the gallery of all states).
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace uishots {

// Sets OSRelease::release and rebuilds the look library for it.
void useRelease(double release);

// Puts a widget under the pointer or takes it away, as the toolkit does for a real mouse: the
// widget is marked as under the mouse (style-sheet :hover) and receives Enter or Leave.
void hover(QWidget* widget, bool over);

// Renders a widget with its children into an ARGB32 image (no window system needed).
QImage render(QWidget* widget);

// Nearest-neighbour enlargement, so single pixels stay visible in documentation pictures.
QImage enlarge(const QImage& image, int factor);

// Writes an image as PNG; false when it cannot be written.
bool savePng(const QImage& image, const QString& path);

// The resolved font family for a requested family (what fontconfig gives the toolkit).
QString resolvedFamily(const QString& family);

// A family text of UIFonts ("Tinos;") without its trailing ";".
QString familyOf(const QString& fontText);

// Scenes: "gallery" and one scene per painted widget state and status sheet, and the scenes that
// other parts of the program add.
QStringList sceneNames();
// Adds a scene under a name of its own; the maker returns a new top-level widget.
void addScene(const QString& name, const std::function<QWidget*()>& maker);
// A new top-level widget for the scene (nullptr for an unknown name), shown (off screen unless
// onScreen), laid out, with its hovered widgets under the pointer.
QWidget* makeScene(const QString& name, bool onScreen = false);

// Shows a widget's window off screen when it is not shown yet, so that styles, layouts and
// hover tracking are in force.
void realise(QWidget* widget);

} // namespace uishots
