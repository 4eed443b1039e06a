#pragma once
// The frameless window that every window of the program and the confirmation panel derive from:
// a 60-pixel header with the bookmarks "Данные" and "Подсистемы", the build label, a title label
// and the buttons "X", "—" and "Ω", and a 3-pixel bottom line. Its event filter colours the
// active bookmark, hands over between the start and finish windows, drags the window by its
// header and shakes hovered push buttons.
#include "frame/frameblock.h"
#include "frame/frameline.h"

#include <QMainWindow>
#include <QPoint>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace vexaui {
class QPushButton;
}
namespace Threads {
class ButtonAnimation;
}

class BaseWindowFrame : public QMainWindow {
    Q_OBJECT

public:
    // Which window is being built: the header depends on it ("X" ends the program on the start
    // and finish windows, the options window has no "Ω", the update window no build label).
    enum class Kind { Start, Finish, Options, Update, Printers, Panel };

    using Frameblock = ::Frameblock;
    using Frameline = ::Frameline;

    // A hidden, parentless window with its header built (buildFrame()).
    explicit BaseWindowFrame(Kind kind);

    Kind kind() const;

    // The window's own construction: geometry (400, 300, 750, 615), frameless window flags,
    // title "VeXA", the window sheet, and a complete new header. On a window built before, every
    // widget of the previous build (header and content, all direct child widgets) is hidden at
    // once and deleted later, and activeBookmark, bookmarkUnderline, Frame_veil and
    // Warn_subwindow are null again.
    void buildFrame();

    // Builds the window again on the live object. This one rebuilds the frame; a window with
    // content of its own runs buildFrame() first, then its content, then showBuiltWidgets().
    virtual void reinit();

    // Shows the title (default "WinTile") centred in the header, 200 wide.
    void Lable_WinTitle_init(const QString &title = QStringLiteral("WinTile"));

    // "X" on the start and finish windows: logs "APPLICATION FINISHED!" and quits the event loop;
    // while the run gate is held it only says so on the window's panel.
    void Close_app();
    // "—": the window becomes minimised.
    void minimizeWindow();
    // "Ω": the options window moves to the start window's position and is shown.
    void Options_Window_appear();
    // Hides the finish window and shows the start window; connected to nothing.
    void Menu_Mframe_1_B_click();

    // The text the bookmark "Подсистемы" stores in MainData::secretDocsPath when this window is
    // the start window: the start window returns its directory field. Empty here.
    virtual QString secretDirText() const;
    // The confirmation panel's question about an existing protected directory; the panel asks
    // it, other frames do nothing.
    virtual void StartWindow_docpath();

    // Never consumes an event (always false). Subclasses call it first from their own filter.
    bool eventFilter(QObject *source, QEvent *event) override;

    // The hover worker of a push button, made at its first animated hover; null before.
    static Threads::ButtonAnimation *dance_thread(const QPushButton *button);
    // Waits for every hover worker and deletes them; start-up calls it before the process ends.
    static void waitForHoverWorkers();

    // The header (all public: the windows place, hide and read these directly).
    QFrame *Frame_Header_B = nullptr;
    QFrame *Menu_frame_1_B = nullptr;
    QLabel *Lable_Mframe_1_B = nullptr;
    QFrame *Menu_underline_1_B = nullptr;
    QFrame *Menu_frame_2_B = nullptr;
    QLabel *Lable_Mframe_2_B = nullptr;
    QLabel *Lable_buildver = nullptr;
    QFrame *Menu_underline_2_B = nullptr;
    QLabel *Lable_WinTitle = nullptr;
    vexaui::QPushButton *Button_Close_app = nullptr;
    vexaui::QPushButton *Button_Minimize = nullptr;
    vexaui::QPushButton *Button_Options_B = nullptr;   // null on the options window
    QFrame *Frame_bottomLine = nullptr;

    // Set by the window after each build; null until then.
    QLabel *activeBookmark = nullptr;      // coloured while the window is shown
    QFrame *bookmarkUnderline = nullptr;   // shown while the window is shown
    QFrame *Frame_veil = nullptr;
    BaseWindowFrame *Warn_subwindow = nullptr;   // the window's confirmation panel

    // Where the left button went down on the header, in its coordinates; none before.
    std::optional<QPoint> win_drug_pos;

protected:
    // A window-system close request does what "X" does: Close_app on the start and finish
    // windows; elsewhere the window is hidden.
    void closeEvent(QCloseEvent *event) override;

    // Shows every direct child widget that was made on the visible window and not hidden
    // explicitly, as the window's first show does with the children of a fresh build.
    void showBuiltWidgets();

private:
    void hoverButton(vexaui::QPushButton *button);
    void handOverToStart();
    void handOverToFinish();

    const Kind m_kind;
};
