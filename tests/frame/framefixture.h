#pragma once
// Test support of the window frame: set-up of the look and the log, two small windows of the
// start and finish kinds with a directory field and a confirmation panel, mouse helpers and
// pixel reads.
#include "frame/basewindowframe.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QLineEdit;

// Mouse buttons pressed one after another, in test tables.
using Buttons = QList<Qt::MouseButton>;
Q_DECLARE_METATYPE(Buttons)

namespace frametest {

// Sets the release, builds the look library for it and opens the log in a fresh folder.
void setUp(double release);
// The log's lines so far, without line breaks.
QStringList logLines();

// A confirmation panel that counts the existing-directory questions it is asked.
class TestPanel : public BaseWindowFrame {
    Q_OBJECT

public:
    explicit TestPanel(QWidget *owner, int *questions);
    void StartWindow_docpath() override;

private:
    int *m_questions;
};

// A start or finish window as the frame sees it: its own bookmark, a directory field (start
// window), a panel, and a content widget rebuilt with the window; the finish window's rebuild
// takes the start window's geometry.
class TestWindow : public BaseWindowFrame {
    Q_OBJECT

public:
    explicit TestWindow(Kind kind);

    void reinit() override;
    QString secretDirText() const override;

    QLineEdit *LineEdit_secretdir = nullptr;   // start window only
    QWidget *content = nullptr;
    int rebuilds = 0;
    int questions = 0;

private:
    void buildContent();
};

// Both test windows, registered as the process-wide start and finish windows; the start window
// is shown off screen, the finish window hidden. Deleted (and unregistered) with the fixture.
struct WindowPair {
    WindowPair();
    ~WindowPair();
    QPointer<TestWindow> start;
    QPointer<TestWindow> finish;
};

// Moves a top-level window and lets the window system's answer arrive.
void moveWindow(QWidget *window, QPoint pos);

// Shows a top-level window and waits until it is exposed.
void showWindow(QWidget *window);

// Renders a window as it is painted now and reads one pixel at a point in its coordinates.
QImage shot(QWidget *window);
QColor pixelAt(const QImage &image, QPoint point);

// Presses (and releases) `buttons` one after another on `widget` at `pos` (its centre when
// null) through the window system's path, so the buttons held add up as with a real mouse.
void pressButtons(QWidget *widget, const Buttons &buttons, QPoint pos = QPoint());
void releaseButtons(QWidget *widget, const Buttons &buttons, QPoint pos = QPoint());

// Moves the pointer onto a widget (Enter) or away onto another one (Leave), as the toolkit
// reports it.
void hover(QWidget *widget);

} // namespace frametest
