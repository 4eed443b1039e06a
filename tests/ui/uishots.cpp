/*
 * Builds, shows and grabs widget scenes for UI tests and screenshots: it sets the release the
 * styling follows, realises windows off screen, fakes pointer hover and renders widgets to images.
 * makeScene looks a name up among added and built-in scenes, runs its maker, realises the result,
 * then hovers the widgets the maker queued with hoverLater and fills the labels it queued with
 * magnified. Those two queues live at file level and are cleared before and after each build, so
 * they only do anything while a maker runs inside makeScene. A built-in scene replaces an added
 * one of the same name.
 */
#include "uishots.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <vector>
#include <map>

#include "vexarelease/osrelease.h"
#include "vexaui/buttonnext.h"
#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

namespace uishots {

void useRelease(double release)
{
    // The release is stored before vexaui::initialise runs, so anything it derives from
    // OSRelease::release sees the new value.
    OSRelease::release = release;
    vexaui::initialise();
}

void realise(QWidget* widget)
{
    QWidget* window = widget->window();
    // A window that is already visible, such as one makeScene showed on screen, is left alone;
    // otherwise it is shown with WA_DontShowOnScreen, so it gets realised without appearing.
    if (!window->isVisible()) {
        window->setAttribute(Qt::WA_DontShowOnScreen, true);
        window->show();
    }
    // Lets pending show, polish and layout events run, so geometry and style are settled before
    // the caller sends events or grabs.
    QApplication::processEvents();
}

void hover(QWidget* widget, bool over)
{
    // A push button shows :hover only while it is under the mouse and its own hover flag, set
    // by a mouse move over it once the style has switched mouse tracking on, is true.
    realise(widget);
    // Positions are in widget coordinates; a 34 x 34 button gives (17, 17).
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    // No real pointer moves, so the under-mouse flag that :hover depends on is set by hand.
    widget->setAttribute(Qt::WA_UnderMouse, over);
    if (over) {
        // Local, window and screen positions are all given as the centre.
        QEnterEvent enter(centre, centre, centre);
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
    // The move is sent after both Enter and Leave, so the widget's hover flag is refreshed in
    // either direction.
    QMouseEvent move(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    // Schedules a repaint so the next processEvents or grab shows the new state.
    widget->update();
}

QImage render(QWidget* widget)
{
    realise(widget);
    // Converting to ARGB32 gives every rendered image one pixel format for comparison.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage enlarge(const QImage& image, int factor)
{
    // A factor of one, zero or less returns the image unchanged.
    if (factor <= 1)
        return image;
    // FastTransformation copies each pixel into a factor x factor block with no smoothing: a 34 x
    // 34 image at factor 4 becomes 136 x 136.
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool savePng(const QImage& image, const QString& path)
{
    return image.save(path, "PNG");
}

QString resolvedFamily(const QString& family)
{
    // The toolkit adds the foundry in brackets when two fonts share a family name.
    QString resolved = QFontInfo(QFont(family)).family();
    // Only a bracketed part at the very end is removed, along with the spaces before it; a family
    // with no brackets is returned as the toolkit resolved it.
    resolved.remove(QRegularExpression(QStringLiteral("\\s*\\[[^]]*\\]$")));
    return resolved;
}

QString familyOf(const QString& fontText)
{
    QString f = fontText;
    // Only one trailing semicolon is dropped: "Sans;" gives "Sans", while "Sans;;" gives "Sans;".
    if (f.endsWith(QLatin1Char(';')))
        f.chop(1);
    return f;
}

namespace {

// Widgets a scene wants under the pointer; hovered once the scene's window is shown.
std::vector<QWidget*> pendingHover;

void hoverLater(QWidget* w)
{
    // Hovering needs a realised window, so makeScene does it once the scene has been shown.
    pendingHover.push_back(w);
}

// Labels that show another widget of the scene enlarged, filled in once it is hovered.
std::vector<std::pair<QWidget*, QLabel*>> pendingMagnify;

QLabel* magnified(QWidget* source, int factor)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("frameBlock_background"));
    // The size comes from the source's maximum size, so the source needs a fixed size first: 34 x
    // 34 at factor 4 gives a 136 x 136 label. The pixmap is set later, in makeScene.
    label->setFixedSize(source->maximumSize() * factor);
    pendingMagnify.emplace_back(source, label);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("frameBlock_background"));
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    return l;
}

QFrame* block(const char* objectName, const QString& title, QVBoxLayout* outer)
{
    auto* frame = new QFrame;
    frame->setObjectName(QLatin1String(objectName));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(10, 8, 10, 8);
    // An empty title adds no header label.
    if (!title.isEmpty()) {
        auto* header = new QLabel(title);
        header->setObjectName(QStringLiteral("header"));
        v->addWidget(header);
    }
    outer->addWidget(frame);
    return frame;
}

// A widget with its caption underneath, as one grid cell.
void cell(QGridLayout* grid, int row, int column, QWidget* w, const QString& text)
{
    // Each logical row takes two grid rows: row r puts the widget in grid row 2r and its caption
    // in 2r + 1.
    grid->addWidget(w, row * 2, column, Qt::AlignCenter);
    grid->addWidget(caption(text), row * 2 + 1, column, Qt::AlignCenter);
}

ButtonNext* nextButton(bool reversed, bool over)
{
    auto* b = new ButtonNext;
    if (reversed)
        b->Reverse();
    // The fixed 34 x 34 size is also the maximum size that magnified reads.
    b->setFixedSize(34, 34);
    if (over)
        hoverLater(b);
    return b;
}

vexaui::QPushButton* statusButton(const QString& sheet, bool over)
{
    auto* b = new vexaui::QPushButton(QStringLiteral("Обновления"));
    b->setObjectName(QStringLiteral("showStatus_updates"));
    b->setStyleSheet(sheet);
    b->setFixedSize(150, 30);
    if (over)
        hoverLater(b);
    return b;
}

struct StatusSheet {
    const char* name;
    const QString* sheet;
};

// Shared by the gallery and by scenes(): each entry gives a scene name and the sheet its status
// buttons use.
const StatusSheet kStatusSheets[] = {
    {"showStatus_updates", &UIStyleSheet::QPushButton::showStatus_updates},
    {"showStatus_updates_alter", &UIStyleSheet::QPushButton::showStatus_updates_alter},
    {"showStatus_updates_passive", &UIStyleSheet::QPushButton::showStatus_updates_passive},
    {"showStatus_updates_warning", &UIStyleSheet::QPushButton::showStatus_updates_warning},
};

QString fontLine(const char* member, const QString& fontText)
{
    const QString family = familyOf(fontText);
    // Reads as "member: family → resolved family", with any trailing semicolon already dropped
    // from the family.
    return QStringLiteral("%1: %2 → %3").arg(QLatin1String(member), family, resolvedFamily(family));
}

QWidget* makeGallery()
{
    auto* root = new QFrame;
    root->setObjectName(QStringLiteral("gallery"));
    root->setStyleSheet(UIStyleSheet::baseWindowStyle);
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("vexaui, release %1").arg(
        QString::fromStdString(OSRelease::releaseText(OSRelease::release))));
    title->setObjectName(QStringLiteral("header"));
    outer->addWidget(title);
    auto* fonts = new QLabel(fontLine("QFrame_font", UIFonts::QFrame_font) + QStringLiteral("    ")
                             + fontLine("WarnSubwin_QLabel_font", UIFonts::WarnSubwin_QLabel_font)
                             + QStringLiteral("    ")
                             + fontLine("QButt_showstatus", UIFonts::QButt_showstatus));
    outer->addWidget(fonts);

    // Painted widgets.
    {
        QFrame* f = block("frameBlock_green", QStringLiteral("CheckLabel, ButtonNext"), outer);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(24);
        // block always gives its frame a QVBoxLayout, so this cast and the ones in later sections
        // hold.
        static_cast<QVBoxLayout*>(f->layout())->addLayout(grid);
        auto* check = new CheckLabel;
        check->setFixedSize(34, 34);
        QWidget* painted[] = {check, nextButton(false, false), nextButton(false, true),
                              nextButton(true, false), nextButton(true, true)};
        const QString names[] = {QStringLiteral("check mark"), QStringLiteral("next"),
                                 QStringLiteral("next, hovered"), QStringLiteral("back (Reverse)"),
                                 QStringLiteral("back, hovered")};
        auto* large = new QHBoxLayout;
        large->setSpacing(24);
        // Each of the five painted widgets gets a captioned cell and a four-times copy in the row
        // below.
        for (int i = 0; i < 5; ++i) {
            cell(grid, 0, i, painted[i], names[i]);
            large->addWidget(magnified(painted[i], 4));
        }
        large->addWidget(caption(QStringLiteral("the same, four times larger")));
        large->addStretch(1);
        // Column 5 is empty and takes the spare width, keeping the five cells packed to the left.
        grid->setColumnStretch(5, 1);
        static_cast<QVBoxLayout*>(f->layout())->addLayout(large);
    }

    // Status buttons.
    {
        QFrame* f = block("frameBlock_blue", QStringLiteral("UIStyleSheet::QPushButton"), outer);
        auto* grid = new QGridLayout;
        static_cast<QVBoxLayout*>(f->layout())->addLayout(grid);
        int column = 0;
        // One column per sheet, holding a button at rest above a button queued for hover.
        for (const StatusSheet& s : kStatusSheets) {
            auto* pair = new QWidget;
            auto* v = new QVBoxLayout(pair);
            v->setContentsMargins(0, 0, 0, 0);
            v->addWidget(statusButton(*s.sheet, false));
            v->addWidget(statusButton(*s.sheet, true));
            cell(grid, 0, column++, pair, QLatin1String(s.name) + QStringLiteral("\nat rest / hovered"));
        }
    }

    // Step status line marks.
    {
        QFrame* f = block("frameBlock_green", QStringLiteral("Step marks"), outer);
        auto* line = new QFrame;
        line->setObjectName(QStringLiteral("statusBar"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(8, 4, 8, 4);
        auto* title = new QLabel(QStringLiteral("Создание пользователей"));
        title->setObjectName(QStringLiteral("updProgress"));
        h->addWidget(title, 1);
        auto* check = new CheckLabel;
        check->setFixedSize(34, 34);
        h->addWidget(check);
        auto* dash = new QLabel(QStringLiteral("—"));
        dash->setObjectName(QStringLiteral("updXV"));
        dash->setAlignment(Qt::AlignCenter);
        dash->setFixedSize(34, 34);
        h->addWidget(dash);
        auto* cross = new QLabel(QStringLiteral("X"));
        cross->setObjectName(QStringLiteral("updXV"));
        cross->setAlignment(Qt::AlignCenter);
        cross->setFixedSize(34, 34);
        h->addWidget(cross);
        auto* pass = new QLabel(QStringLiteral("—"));
        pass->setObjectName(QStringLiteral("updXV"));
        pass->setStyleSheet(UIStyleSheet::QLabel::showStatus_pass);
        pass->setAlignment(Qt::AlignCenter);
        pass->setFixedSize(34, 34);
        h->addWidget(pass);
        f->layout()->addWidget(line);
        f->layout()->addWidget(caption(
            QStringLiteral("statusBar + updProgress; CheckLabel; updXV \"—\" and \"X\"; showStatus_pass")));
    }

    // Push buttons under the three sheets.
    {
        QFrame* f = block("frameBlock_red", QStringLiteral("vexaui::QPushButton"), outer);
        auto* grid = new QGridLayout;
        static_cast<QVBoxLayout*>(f->layout())->addLayout(grid);
        // state 0 leaves the button at rest, 1 queues it for hover, 2 holds it down with setDown.
        auto plain = [](const QString& text, int state) {
            auto* b = new vexaui::QPushButton(text);
            if (state == 1)
                hoverLater(b);
            if (state == 2)
                b->setDown(true);
            return b;
        };
        cell(grid, 0, 0, plain(QStringLiteral("Запустить"), 0), QStringLiteral("window sheet"));
        cell(grid, 0, 1, plain(QStringLiteral("Запустить"), 1), QStringLiteral("hovered"));
        cell(grid, 0, 2, plain(QStringLiteral("Запустить"), 2), QStringLiteral("pressed"));

        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("main"));
        panel->setStyleSheet(UIStyleSheet::warnSubwindow);
        auto* pv = new QGridLayout(panel);
        auto* message = new QLabel(QStringLiteral("Удалить пользователя?"));
        pv->addWidget(message, 0, 0, 1, 4);
        auto* yes = plain(QStringLiteral("Да"), 0);
        auto* yesOver = plain(QStringLiteral("Да"), 1);
        auto* no = plain(QStringLiteral("Нет"), 0);
        // The two "Нет" buttons get the object name "decline", so rules in the warnSubwindow sheet
        // that select that name apply to them.
        no->setObjectName(QStringLiteral("decline"));
        auto* noOver = plain(QStringLiteral("Нет"), 1);
        noOver->setObjectName(QStringLiteral("decline"));
        pv->addWidget(yes, 1, 0);
        pv->addWidget(yesOver, 1, 1);
        pv->addWidget(no, 1, 2);
        pv->addWidget(noOver, 1, 3);
        cell(grid, 0, 3, panel, QStringLiteral("warnSubwindow: label, button, hovered, decline, hovered"));

        auto* upd = new QFrame;
        upd->setStyleSheet(UIStyleSheet::updateSubwindow);
        auto* uh = new QHBoxLayout(upd);
        auto* header = new QFrame;
        header->setObjectName(QStringLiteral("frameHeader"));
        header->setFixedSize(60, 30);
        uh->addWidget(header);
        uh->addWidget(plain(QStringLiteral("Запуск"), 0));
        cell(grid, 0, 4, upd, QStringLiteral("updateSubwindow: header, button"));
        grid->setColumnStretch(5, 1);
    }

    // Section strips.
    {
        auto* row = new QHBoxLayout;
        const char* names[] = {"frameBlock", "frameBlock_green", "frameBlock_red", "frameBlock_blue",
                               "frameBlock_reversed_red", "frameBlock_alter_green"};
        for (const char* name : names) {
            auto* f = new QFrame;
            f->setObjectName(QLatin1String(name));
            f->setFixedSize(172, 64);
            auto* v = new QVBoxLayout(f);
            auto* header = new QLabel(QStringLiteral("Заголовок"));
            header->setObjectName(QStringLiteral("header"));
            v->addWidget(header);
            v->addWidget(caption(QLatin1String(name)));
            row->addWidget(f);
        }
        outer->addLayout(row);
    }
    // Sizes the gallery to its layout's size hint before it is shown.
    root->adjustSize();
    return root;
}

// One widget on a small strip that carries the window sheet, as in a window.
QWidget* single(QWidget* w, int width, int height)
{
    auto* root = new QFrame;
    root->setObjectName(QStringLiteral("frameBlock_background"));
    root->setStyleSheet(UIStyleSheet::baseWindowStyle);
    // The strip is the widget plus 4 px on each side: 34 + 8 = 42 for the painted widgets, 150 + 8
    // = 158 and 30 + 8 = 38 for the status buttons.
    root->setFixedSize(width, height);
    w->setParent(root);
    w->move(4, 4);
    return root;
}

using Maker = std::function<QWidget*()>;

std::map<QString, Maker>& addedScenes()
{
    // A function-local static, so addScene works whenever it is called and the added makers last
    // for the whole run.
    static std::map<QString, Maker> added;
    return added;
}

std::map<QString, Maker> scenes()
{
    // Added scenes are copied first and the built-in ones assigned over them, so a built-in name
    // always wins.
    std::map<QString, Maker> m = addedScenes();
    m[QStringLiteral("gallery")] = [] { return makeGallery(); };
    m[QStringLiteral("checklabel")] = [] { return single(new CheckLabel, 42, 42); };
    m[QStringLiteral("next")] = [] { return single(nextButton(false, false), 42, 42); };
    m[QStringLiteral("next-hover")] = [] { return single(nextButton(false, true), 42, 42); };
    m[QStringLiteral("back")] = [] { return single(nextButton(true, false), 42, 42); };
    m[QStringLiteral("back-hover")] = [] { return single(nextButton(true, true), 42, 42); };
    for (const StatusSheet& s : kStatusSheets) {
        const QString* sheet = s.sheet;
        // Each lambda captures its own sheet pointer, which points into UIStyleSheet and stays
        // valid after the loop.
        m[QLatin1String(s.name)] = [sheet] { return single(statusButton(*sheet, false), 158, 38); };
        m[QLatin1String(s.name) + QStringLiteral("-hover")] = [sheet] {
            return single(statusButton(*sheet, true), 158, 38);
        };
    }
    return m;
}

} // namespace

void addScene(const QString& name, const std::function<QWidget*()>& maker)
{
    // Adding a name a second time replaces the earlier maker.
    addedScenes()[name] = maker;
}

QStringList sceneNames()
{
    QStringList names;
    // The names come out in the map's sorted QString order.
    for (const auto& s : scenes())
        names << s.first;
    return names;
}

QWidget* makeScene(const QString& name, bool onScreen)
{
    const auto all = scenes();
    const auto it = all.find(name);
    // An unknown name returns null before the queues are touched.
    if (it == all.end())
        return nullptr;
    // Cleared first so only widgets queued by this maker are hovered or magnified.
    pendingHover.clear();
    pendingMagnify.clear();
    QWidget* scene = it->second();
    // A scene shown here is visible, so realise does not set WA_DontShowOnScreen on it.
    if (onScreen)
        scene->show();
    realise(scene);
    // Hovering runs before the magnified grabs, so the enlarged copies show the hovered look.
    for (QWidget* w : pendingHover)
        hover(w, true);
    for (const auto& [source, label] : pendingMagnify) {
        // Grabs the source's area of the scene by mapping its origin into scene coordinates.
        const QImage image = scene->grab(QRect(source->mapTo(scene, QPoint(0, 0)), source->size())).toImage();
        // The factor is label width over image width, e.g. 136 / 34 = 4; qMax keeps a zero-width
        // grab from dividing by zero.
        label->setPixmap(QPixmap::fromImage(enlarge(image, label->width() / qMax(1, image.width()))));
    }
    // Cleared afterwards so the queues keep no pointers to widgets that now belong to the returned
    // scene.
    pendingHover.clear();
    pendingMagnify.clear();
    // The caller owns the returned top-level widget.
    return scene;
}

} // namespace uishots
