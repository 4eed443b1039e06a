// The style sheets as a user sees them: widgets styled by each sheet are rendered per release
// and their colours, borders and fonts read back.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QtTest>

#include <map>

#include "uitest.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

using uitest::pixel;

namespace {

// Reference colours: kFrame is what a plain frame under the window sheet shows, kBlock the
// background of section strips and status lines, kGrey the border of a hovered status button.
const QColor kFrame("#e3e3e3");
const QColor kBlock("#f7f4f4");
const QColor kGrey("#808080");   // "grey" in a style sheet

// Families a requested family may resolve to: itself or a metric-compatible equivalent
// (kept in step with scripts/check-fonts.sh).
const std::map<QString, QStringList>& equivalents()
{
    // Built once, on first use. The key is the family wanted and the value lists the families
    // accepted after resolution, the key itself included; a wanted family missing from the table
    // fails usesFamily even when it resolves to itself, so every family a test checks needs an
    // entry.
    static const std::map<QString, QStringList> table = {
        {QStringLiteral("Times New Roman"), {"Times New Roman", "Tinos", "Liberation Serif"}},
        {QStringLiteral("Tinos"), {"Tinos", "Times New Roman", "Liberation Serif"}},
        {QStringLiteral("Liberation Serif"), {"Liberation Serif", "Tinos", "Times New Roman"}},
        {QStringLiteral("Century Schoolbook L"), {"Century Schoolbook L", "C059", "TeX Gyre Schola"}},
        {QStringLiteral("FreeSerif"), {"FreeSerif"}},
        {QStringLiteral("FreeSans"), {"FreeSans"}},
    };
    return table;
}

// Set by the last usesFamily call that failed and printed by UI_VERIFY_FAMILY as its message.
QString fontFailure;

// The widget asks for `family` (a UIFonts text or a plain name) and gets a font that is that
// family or its equivalent, with Cyrillic letters. Empty when so; else what went wrong.
bool usesFamily(QWidget* w, const QString& family)
{
    // The requested text is first passed through uishots::familyOf; the widget's font must ask for
    // exactly that name.
    const QString wanted = uishots::familyOf(family);
    const QString asked = w->font().family();
    if (asked != wanted) {
        fontFailure = QStringLiteral("%1 asks for \"%2\", want \"%3\"").arg(w->objectName(), asked, wanted);
        return false;
    }
    // QFontInfo gives the family the font database actually matched on this machine, which may
    // differ from the one asked for.
    QString resolved = QFontInfo(w->font()).family();
    // Strips a trailing bracketed foundry, e.g. "Liberation Serif [Foundry]" becomes "Liberation
    // Serif", so it can be looked up in the table.
    resolved.remove(QRegularExpression(QStringLiteral("\\s*\\[[^]]*\\]$")));
    const auto it = equivalents().find(wanted);
    if (it == equivalents().end() || !it->second.contains(resolved)) {
        fontFailure = QStringLiteral("\"%1\" resolves to \"%2\"").arg(wanted, resolved);
        return false;
    }
    // The resolved family must support the Cyrillic writing system, since the widgets in these
    // tests carry Russian texts.
    if (!QFontDatabase().writingSystems(resolved).contains(QFontDatabase::Cyrillic)) {
        fontFailure = QStringLiteral("\"%1\" has no Cyrillic").arg(resolved);
        return false;
    }
    return true;
}

// Makes the check fail with fontFailure as its message when usesFamily returns false.
#define UI_VERIFY_FAMILY(widget, family) QVERIFY2(usesFamily((widget), (family)), qPrintable(fontFailure))

// A top-level frame carrying a sheet, as a window of the program does.
QFrame* window(const QString& sheet, int w = 420, int h = 300)
{
    // A top-level frame owned by the caller; each test keeps it in a QScopedPointer, and the
    // children created on it are deleted with it.
    auto* root = new QFrame;
    root->setStyleSheet(sheet);
    root->resize(w, h);
    return root;
}

template <class W>
W* child(QWidget* parent, const char* name, QRect geometry, const QString& text = QString())
{
    // The object name set next is what the sheets' ID selectors match, and an empty name leaves
    // the widget unnamed, so only type rules apply to it.
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    // if constexpr keeps setText out of the instantiations for types that have no setText, such as
    // QFrame; a QLineEdit gets no text either.
    if constexpr (std::is_base_of_v<QLabel, W> || std::is_base_of_v<QAbstractButton, W>)
        w->setText(text);
    return w;
}

QImage shotOf(QWidget* w)
{
    // Renders the whole window, then crops the widget's rectangle, so the parents' backgrounds and
    // sheets are included; e.g. a 100x40 child at (80,10) crops QRect(80, 10, 100, 40).
    return uishots::render(w->window()).copy(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()));
}

QString releaseFolder()
{
    // The data tag up to its first blank names the folder, e.g. "1.5 showStatus_updates" gives
    // sheets/1.5 and "1.4" gives sheets/1.4.
    return QStringLiteral("sheets/") + QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0);
}

void addReleases()
{
    // One row per release, each tag being the release itself, which releaseFolder reads back.
    QTest::addColumn<double>("release");
    QTest::newRow("1.4") << 1.4;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("1.6") << 1.6;
}

// Columns holding white text: the leftmost and rightmost, or -1 when there is none.
QPair<int, int> whiteColumns(const QImage& image)
{
    // Scans columns left to right and stops each one at its first exactly white pixel; e.g. white
    // text in columns 8 to 60 gives {8, 60}. Anti-aliased pixels that are not pure white do not
    // count.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (pixel(image, x, y) == QColor(Qt::white)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

// Each test builds a small window for its data row, saves the whole picture with uitest::keep and
// then reads back pixels, font families and sizes; the _data slots supply the releases or the
// sheet cases.
class TestUiSheets : public QObject {
    Q_OBJECT

private slots:
    void windowFrames_data() { addReleases(); }
    void windowFrames();
    void windowMarks_data() { addReleases(); }
    void windowMarks();
    void windowPushButtons_data() { addReleases(); }
    void windowPushButtons();
    void statusButtons_data();
    void statusButtons();
    void panelSheet_data() { addReleases(); }
    void panelSheet();
    void updateSheet_data() { addReleases(); }
    void updateSheet();
    void ruleColours_data();
    void ruleColours();
};

void TestUiSheets::windowFrames()
{
    QFETCH(double, release);
    // The release is set before any widget is built, and every row repeats the same layout.
    uishots::useRelease(release);
    QScopedPointer<QFrame> root(window(UIStyleSheet::baseWindowStyle, 420, 200));
    // An unnamed frame gets only the window sheet's generic frame rule and should show kFrame.
    auto* plain = child<QFrame>(root.data(), "", QRect(10, 10, 60, 40));
    auto* red = child<QFrame>(root.data(), "frameBlock_red", QRect(80, 10, 100, 40));
    auto* green = child<QFrame>(root.data(), "frameBlock_green", QRect(190, 10, 100, 40));
    auto* blue = child<QFrame>(root.data(), "frameBlock_blue", QRect(300, 10, 100, 40));
    auto* reversed = child<QFrame>(root.data(), "frameBlock_reversed_red", QRect(10, 60, 100, 40));
    auto* table = child<QFrame>(root.data(), "frameBlock_alter_green", QRect(120, 60, 100, 40));
    // The header is a child of the green strip, so it is drawn on the strip's background.
    auto* header = child<QLabel>(green, "header", QRect(5, 5, 90, 30), QStringLiteral("Пользователи"));
    auto* veil = child<QFrame>(root.data(), "veil", QRect(230, 60, 60, 40));
    auto* bottom = child<QFrame>(root.data(), "bottomLine", QRect(10, 110, 100, 3));
    auto* menu = child<QFrame>(root.data(), "frameHeader", QRect(120, 110, 100, 40));
    // The picture is saved before any check runs, so a failing check still leaves it on disk.
    uitest::keep(uishots::render(root.data()), releaseFolder(), QStringLiteral("window-frames"));

    // (30, 20) is the middle of the 60x40 frame, away from any border.
    UI_COMPARE_COLOUR(pixel(shotOf(plain), 30, 20), kFrame, 0);
    UI_VERIFY_FAMILY(plain, UIFonts::QFrame_font);

    // Section strips: the block background, a 1 px border and a 3 px coloured top.
    const struct {
        QFrame* frame;
        QColor top;
    } strips[] = {{red, QColor("#f29085")}, {green, QColor("#58d8ab")}, {blue, QColor("#89c2ff")}};
    for (const auto& s : strips) {
        const QImage image = shotOf(s.frame);
        // In each 100x40 strip rows 0 to 2 hold the top colour and row 3 is already the block;
        // column 0, column 99 and row 39 hold the #d1d1d1 border.
        for (int y = 0; y < 3; ++y)
            UI_COMPARE_COLOUR(pixel(image, 50, y), s.top, 0);
        UI_COMPARE_COLOUR(pixel(image, 50, 3), kBlock, 0);
        UI_COMPARE_COLOUR(pixel(image, 0, 20), QColor("#d1d1d1"), 0);
        UI_COMPARE_COLOUR(pixel(image, 99, 20), QColor("#d1d1d1"), 0);
        UI_COMPARE_COLOUR(pixel(image, 50, 39), QColor("#d1d1d1"), 0);
        UI_VERIFY_FAMILY(s.frame, QStringLiteral("Tinos"));
    }
    {
        const QImage image = shotOf(reversed);
        // The reversed strip turns the layout over: the grey line at the top, the block in the
        // middle, the red bar in rows 38 and 39 at the bottom.
        UI_COMPARE_COLOUR(pixel(image, 50, 0), QColor("#d1d1d1"), 0);
        UI_COMPARE_COLOUR(pixel(image, 50, 20), kBlock, 0);
        UI_COMPARE_COLOUR(pixel(image, 50, 38), QColor("#f29085"), 0);
        UI_COMPARE_COLOUR(pixel(image, 50, 39), QColor("#f29085"), 0);
    }
    {
        // The user-table strip: the last of its three backgrounds, lines above and below only.
        const QImage image = shotOf(table);
        UI_COMPARE_COLOUR(pixel(image, 50, 20), QColor("#f0e9e9"), 0);
        // Column 0 at row 20 shows the background, proving the strip has no side border.
        UI_COMPARE_COLOUR(pixel(image, 0, 20), QColor("#f0e9e9"), 0);
        UI_COMPARE_COLOUR(pixel(image, 50, 0), QColor("#d1d1d1"), 0);
        UI_COMPARE_COLOUR(pixel(image, 50, 39), QColor("#d1d1d1"), 0);
    }
    // A section header: bold 14 px in the frame family of the release.
    QVERIFY(header->font().bold());
    // QFont::pixelSize is -1 for a font sized in points, so 14 shows the size is set in pixels.
    QCOMPARE(header->font().pixelSize(), 14);
    UI_VERIFY_FAMILY(header, UIFonts::QFrame_font);

    // The veil is grey at alpha 128 over the window's kFrame; uitest::over gives the blended
    // colour it should show.
    UI_COMPARE_COLOUR(pixel(shotOf(veil), 30, 20), uitest::over(QColor(112, 108, 108, 128), kFrame), 1);
    // Row 1 of the 3 px bottom line, in the middle of its thickness.
    UI_COMPARE_COLOUR(pixel(shotOf(bottom), 50, 1), QColor("orange"), 0);
    UI_COMPARE_COLOUR(pixel(shotOf(menu), 50, 20), QColor("#223754"), 0);
}

void TestUiSheets::windowMarks()
{
    QFETCH(double, release);
    uishots::useRelease(release);
    QScopedPointer<QFrame> root(window(UIStyleSheet::baseWindowStyle, 300, 60));
    // The status line is 50 px high: row 49 holds its bottom line and row 48 is already the block
    // background.
    auto* line = child<QFrame>(root.data(), "statusBar", QRect(0, 0, 300, 50));
    auto* title = child<QLabel>(line, "updProgress", QRect(5, 5, 150, 40), QStringLiteral("Создание пользователей"));
    auto* cross = child<QLabel>(line, "updXV", QRect(170, 8, 34, 34), QStringLiteral("X"));
    cross->setAlignment(Qt::AlignCenter);
    // The second mark shares the updXV name, but its own showStatus_pass sheet on top of the
    // window sheet changes it, as the checks below show.
    auto* pass = child<QLabel>(line, "updXV", QRect(220, 8, 34, 34), QStringLiteral("—"));
    pass->setAlignment(Qt::AlignCenter);
    pass->setStyleSheet(UIStyleSheet::QLabel::showStatus_pass);
    uitest::keep(uishots::render(root.data()), releaseFolder(), QStringLiteral("window-marks"));

    // The step line: block background, a 1 px line #e0d3d3 along its bottom.
    const QImage lineImage = shotOf(line);
    UI_COMPARE_COLOUR(pixel(lineImage, 160, 2), kBlock, 0);
    UI_COMPARE_COLOUR(pixel(lineImage, 160, 49), QColor("#e0d3d3"), 0);
    UI_COMPARE_COLOUR(pixel(lineImage, 160, 48), kBlock, 0);

    // The step title: the frame family of the release (declared after "Tinos"), 12 px, normal.
    UI_VERIFY_FAMILY(title, UIFonts::QFrame_font);
    QCOMPARE(title->font().pixelSize(), 12);
    QVERIFY(!title->font().bold());
    // More than 10 pixels near black show the title text is actually drawn in a dark colour.
    QVERIFY(uitest::countNear(shotOf(title), Qt::black, 60) > 10);

    // The "X" mark: #ff6969 on the block background inside a 3 px #ff6969 ring; FreeSerif 22 px.
    const QImage crossImage = shotOf(cross);
    // In the 34x34 mark, columns 1 and 32 and row 1 lie in the 3 px ring; column 5 at row 17 is
    // already inside it.
    UI_COMPARE_COLOUR(pixel(crossImage, 1, 17), QColor("#ff6969"), 0);
    UI_COMPARE_COLOUR(pixel(crossImage, 32, 17), QColor("#ff6969"), 0);
    UI_COMPARE_COLOUR(pixel(crossImage, 17, 1), QColor("#ff6969"), 0);
    UI_COMPARE_COLOUR(pixel(crossImage, 5, 17), kBlock, 0);
    // The X is looked for only in the central 17x17 square from (9, 9), away from the ring.
    QVERIFY(uitest::countColour(crossImage, QColor("#ff6969"), QRect(9, 9, 17, 17)) > 5);
    UI_VERIFY_FAMILY(cross, QStringLiteral("FreeSerif"));
    QCOMPARE(cross->font().pixelSize(), 22);
    QVERIFY(cross->font().bold());

    // Passed over: no ring, the text in #d1cfcf, 32 px bold.
    const QImage passImage = shotOf(pass);
    UI_COMPARE_COLOUR(pixel(passImage, 1, 17), kBlock, 0);
    QVERIFY(uitest::countColour(passImage, QColor("#d1cfcf")) > 10);
    // No #ff6969 anywhere: neither the ring nor the red text of the plain mark survives the pass
    // sheet.
    QCOMPARE(uitest::countColour(passImage, QColor("#ff6969")), 0);
    QCOMPARE(pass->font().pixelSize(), 32);
    QVERIFY(pass->font().bold());
}

void TestUiSheets::windowPushButtons()
{
    QFETCH(double, release);
    uishots::useRelease(release);
    QScopedPointer<QFrame> root(window(UIStyleSheet::baseWindowStyle, 420, 120));
    // The first three buttons differ only in state: at rest, hovered through uishots::hover, and
    // held down with setDown.
    auto* rest = new vexaui::QPushButton(QStringLiteral("Запустить"), root.data());
    rest->setGeometry(10, 10, 120, 34);
    auto* over = new vexaui::QPushButton(QStringLiteral("Запустить"), root.data());
    over->setGeometry(140, 10, 120, 34);
    auto* pressed = new vexaui::QPushButton(QStringLiteral("Запустить"), root.data());
    pressed->setGeometry(270, 10, 120, 34);
    pressed->setDown(true);
    auto* status = new vexaui::QPushButton(QStringLiteral("Обновления"), root.data());
    status->setObjectName(QStringLiteral("showStatus_updates"));
    status->setGeometry(10, 60, 150, 30);
    auto* add = new vexaui::QPushButton(QStringLiteral("+"), root.data());
    add->setObjectName(QStringLiteral("rowButtons"));
    add->setGeometry(180, 60, 30, 30);
    // Hover is applied after every widget is built and before the window is rendered.
    uishots::hover(over, true);
    uitest::keep(uishots::render(root.data()), releaseFolder(), QStringLiteral("window-buttons"));

    UI_COMPARE_COLOUR(pixel(shotOf(rest), 3, 3), QColor("#6b91fa"), 0);
    UI_COMPARE_COLOUR(pixel(shotOf(over), 3, 3), QColor("#82a0f2"), 0);
    // The pressed face is pure red, unlike both the rest and the hover faces.
    UI_COMPARE_COLOUR(pixel(shotOf(pressed), 3, 3), QColor(Qt::red), 0);
    // More than 10 pixels near white show the label is drawn in white on the blue face.
    QVERIFY(uitest::countNear(shotOf(rest), Qt::white, 30) > 10);
    UI_VERIFY_FAMILY(rest, UIFonts::QButt_showstatus);
    UI_VERIFY_FAMILY(over, UIFonts::QButt_showstatus);

    // A status button before any status sheet: the window sheet's green.
    UI_COMPARE_COLOUR(pixel(shotOf(status), 3, 3), QColor("#49ba87"), 0);
    UI_VERIFY_FAMILY(status, UIFonts::QButt_showstatus);
    // The window sheet alone already sets 11 px for a button named showStatus_updates.
    QCOMPARE(status->font().pixelSize(), 11);

    // The add-row button: a round face #f0e9e9 in a 2 px #40576e ring.
    const QImage addImage = shotOf(add);
    // In the 30x30 add button, column 0 at mid-height is the ring, column 5 the face, and corner
    // (0, 0), outside the round face, shows the window.
    UI_COMPARE_COLOUR(pixel(addImage, 0, 15), QColor("#40576e"), 0);
    UI_COMPARE_COLOUR(pixel(addImage, 5, 15), QColor("#f0e9e9"), 0);
    UI_COMPARE_COLOUR(pixel(addImage, 0, 0), kFrame, 0);
}

void TestUiSheets::statusButtons_data()
{
    // sheet is an index into the four status sheets of statusButtons; normal and hover are the
    // faces expected at rest and under the pointer.
    QTest::addColumn<double>("release");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QColor>("normal");
    QTest::addColumn<QColor>("hover");
    const QColor green("#49ba87"), red("#f78888"), orange("orange");
    // The passive grey has alpha 51 of 255, 20 %, blended over kFrame, so the window tints it.
    const QColor grey = uitest::over(QColor(112, 108, 108, 51), kFrame);
    for (double release : {1.4, 1.5, 1.6}) {
        // QByteArray::number(1.4) gives "1.4", so each tag starts with the release, as
        // releaseFolder expects.
        const QByteArray r = QByteArray::number(release);
        QTest::newRow(r + " showStatus_updates") << release << 0 << green << green;
        QTest::newRow(r + " showStatus_updates_alter") << release << 1 << red << red;
        // Only the passive sheet changes colour on hover, from grey to red; the other three keep
        // one face.
        QTest::newRow(r + " showStatus_updates_passive") << release << 2 << grey << red;
        QTest::newRow(r + " showStatus_updates_warning") << release << 3 << orange << orange;
    }
}

void TestUiSheets::statusButtons()
{
    QFETCH(double, release);
    QFETCH(int, sheet);
    QFETCH(QColor, normal);
    QFETCH(QColor, hover);
    uishots::useRelease(release);
    // In the same order as the sheet column of statusButtons_data, 0 to 3.
    const QString* sheets[] = {&UIStyleSheet::QPushButton::showStatus_updates,
                               &UIStyleSheet::QPushButton::showStatus_updates_alter,
                               &UIStyleSheet::QPushButton::showStatus_updates_passive,
                               &UIStyleSheet::QPushButton::showStatus_updates_warning};

    QScopedPointer<QFrame> root(window(UIStyleSheet::baseWindowStyle, 340, 50));
    vexaui::QPushButton* buttons[2];
    // Button 0 stays at rest and button 1 is hovered; both get the same sheets and name.
    for (int i = 0; i < 2; ++i) {
        buttons[i] = new vexaui::QPushButton(QStringLiteral("Обновления"), root.data());
        buttons[i]->setObjectName(QStringLiteral("showStatus_updates"));
        buttons[i]->setGeometry(10 + 170 * i, 10, 150, 30);
        buttons[i]->setProperty(vexaui::noAnimation, true);
        // setStyleSheet replaces a widget's sheet, so setting _alter first and then the row's
        // sheet checks that nothing of _alter remains; for the _alter row both calls set the same
        // sheet.
        buttons[i]->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_alter);
        buttons[i]->setStyleSheet(*sheets[sheet]);   // the last sheet set is the one shown
    }
    uishots::hover(buttons[1], true);
    // Everything after the first blank of the tag, e.g. "showStatus_updates_passive", names the
    // saved shots.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 1);
    uitest::keep(shotOf(buttons[0]), releaseFolder(), name + QStringLiteral("-rest"));
    uitest::keep(shotOf(buttons[1]), releaseFolder(), name + QStringLiteral("-hover"));

    for (int i = 0; i < 2; ++i) {
        const QImage image = shotOf(buttons[i]);
        const bool over = i == 1;
        const QColor face = over ? hover : normal;
        if (over) {
            // A 2 px grey border, the face inside it.
            UI_COMPARE_COLOUR(pixel(image, 0, 0), kGrey, 0);
            UI_COMPARE_COLOUR(pixel(image, 1, 15), kGrey, 0);
            // (75, 29) is the bottom edge at mid-width of the 150x30 button.
            UI_COMPARE_COLOUR(pixel(image, 75, 29), kGrey, 0);
            UI_COMPARE_COLOUR(pixel(image, 3, 3), face, 1);
        } else {
            // No border: the face reaches the square left corners.
            UI_COMPARE_COLOUR(pixel(image, 0, 0), face, 1);
            UI_COMPARE_COLOUR(pixel(image, 0, 29), face, 1);
            UI_COMPARE_COLOUR(pixel(image, 3, 3), face, 1);
        }
        // Rounded right-hand corners show the window behind them.
        UI_COMPARE_COLOUR(pixel(image, 149, 0), kFrame, 0);
        UI_COMPARE_COLOUR(pixel(image, 149, 29), kFrame, 0);
        // White text, aligned left after the padding (7 px at rest, 2 + 5 under the pointer).
        const auto columns = whiteColumns(image);
        // Both paddings put the first white column near 7, so 6 to 12 admits either; a button
        // without white text gives -1 and fails here.
        QVERIFY2(columns.first >= 6 && columns.first <= 12, qPrintable(QString::number(columns.first)));
        // Text ending before column 100 of a 150 px button shows left alignment rather than
        // centring.
        QVERIFY2(columns.second < 100, qPrintable(QString::number(columns.second)));
        QVERIFY(buttons[i]->font().bold());
        QCOMPARE(buttons[i]->font().pixelSize(), 11);
        UI_VERIFY_FAMILY(buttons[i], UIFonts::QButt_showstatus);
    }
}

void TestUiSheets::panelSheet()
{
    QFETCH(double, release);
    uishots::useRelease(release);
    // The panel is a child of its window: the window sheet still reaches it.
    QScopedPointer<QFrame> root(window(UIStyleSheet::baseWindowStyle, 420, 220));
    // The panel frame is unnamed and carries the panel sheet, so its children get both the window
    // sheet and its own.
    auto* panel = child<QFrame>(root.data(), "", QRect(10, 10, 400, 200));
    panel->setStyleSheet(UIStyleSheet::warnSubwindow);
    auto* header = child<QFrame>(panel, "frameHeader", QRect(0, 0, 400, 30));
    auto* main = child<QFrame>(panel, "main", QRect(0, 30, 400, 150));
    auto* bottom = child<QFrame>(panel, "bottomLine", QRect(0, 190, 400, 3));
    auto* message = child<QLabel>(main, "", QRect(10, 10, 380, 30), QStringLiteral("Удалить пользователя?"));
    auto* yes = new vexaui::QPushButton(QStringLiteral("Да"), main);
    yes->setGeometry(10, 60, 80, 34);
    auto* yesOver = new vexaui::QPushButton(QStringLiteral("Да"), main);
    yesOver->setGeometry(100, 60, 80, 34);
    auto* yesDown = new vexaui::QPushButton(QStringLiteral("Да"), main);
    yesDown->setGeometry(190, 60, 80, 34);
    // As in windowPushButtons, each kind of button is built three times: at rest, hovered and held
    // down.
    yesDown->setDown(true);
    auto* no = new vexaui::QPushButton(QStringLiteral("Нет"), main);
    // Named decline, the no buttons get their own red faces instead of the green of the unnamed
    // yes buttons.
    no->setObjectName(QStringLiteral("decline"));
    no->setGeometry(10, 100, 80, 34);
    auto* noOver = new vexaui::QPushButton(QStringLiteral("Нет"), main);
    noOver->setObjectName(QStringLiteral("decline"));
    noOver->setGeometry(100, 100, 80, 34);
    auto* noDown = new vexaui::QPushButton(QStringLiteral("Нет"), main);
    noDown->setObjectName(QStringLiteral("decline"));
    noDown->setGeometry(190, 100, 80, 34);
    noDown->setDown(true);
    uishots::hover(yesOver, true);
    uishots::hover(noOver, true);
    uitest::keep(uishots::render(root.data()), releaseFolder(), QStringLiteral("panel"));

    const QColor panelColour("#f7f7f7");
    // Header, main area, bottom line and the message all show the same panel colour.
    UI_COMPARE_COLOUR(pixel(shotOf(header), 200, 15), panelColour, 0);
    UI_COMPARE_COLOUR(pixel(shotOf(main), 300, 140), panelColour, 0);
    UI_COMPARE_COLOUR(pixel(shotOf(bottom), 200, 1), panelColour, 0);
    // (370, 2) is the top-right corner of the 380x30 label, away from its text, so only its
    // background shows.
    UI_COMPARE_COLOUR(pixel(shotOf(message), 370, 2), panelColour, 0);
    QVERIFY(message->font().bold());
    QCOMPARE(message->font().pixelSize(), 14);
    UI_VERIFY_FAMILY(message, UIFonts::WarnSubwin_QLabel_font);

    UI_COMPARE_COLOUR(pixel(shotOf(yes), 3, 3), QColor("#77d856"), 0);
    UI_COMPARE_COLOUR(pixel(shotOf(yesOver), 3, 3), QColor("#66bc49"), 0);
    UI_COMPARE_COLOUR(pixel(shotOf(yesDown), 3, 3), QColor(Qt::red), 0);
    UI_COMPARE_COLOUR(pixel(shotOf(no), 3, 3), QColor("#ff7a7a"), 0);
    UI_COMPARE_COLOUR(pixel(shotOf(noOver), 3, 3), QColor("#c15d5d"), 0);
    UI_COMPARE_COLOUR(pixel(shotOf(noDown), 3, 3), QColor(Qt::red), 0);
    QVERIFY(uitest::countNear(shotOf(no), Qt::white, 30) > 10);
    UI_VERIFY_FAMILY(yes, UIFonts::QButt_showstatus);
    UI_VERIFY_FAMILY(no, UIFonts::QButt_showstatus);
}

void TestUiSheets::updateSheet()
{
    QFETCH(double, release);
    uishots::useRelease(release);
    // Here the update sheet itself is the window's sheet, not layered over the window sheet.
    QScopedPointer<QFrame> root(window(UIStyleSheet::updateSubwindow, 420, 200));
    auto* plain = child<QFrame>(root.data(), "", QRect(10, 10, 60, 40));
    auto* header = child<QFrame>(root.data(), "frameHeader", QRect(80, 10, 100, 40));
    auto* start = new vexaui::QPushButton(QStringLiteral("Запуск"), root.data());
    start->setGeometry(190, 10, 100, 34);
    auto* close = new vexaui::QPushButton(QStringLiteral("X"), root.data());
    close->setObjectName(QStringLiteral("hintButtons"));
    close->setGeometry(300, 10, 30, 30);
    auto* path = child<QLineEdit>(root.data(), "updPath", QRect(10, 60, 200, 36));
    auto* line = child<QFrame>(root.data(), "statusBar", QRect(10, 110, 300, 50));
    auto* mark = child<QLabel>(line, "updXV", QRect(200, 8, 34, 34), QStringLiteral("X"));
    mark->setAlignment(Qt::AlignCenter);
    auto* title = child<QLabel>(line, "updProgress", QRect(5, 5, 150, 40), QStringLiteral("Проверка образа"));
    uitest::keep(uishots::render(root.data()), releaseFolder(), QStringLiteral("update-window"));

    // Every frame is #f0e9e9. Its "border: solid 3px black" draws nothing: the toolkit reads a
    // border width only in first place.
    const QImage plainImage = shotOf(plain);
    // Column 1 at mid-height would lie in a 3 px border, so #f0e9e9 there shows none is drawn.
    UI_COMPARE_COLOUR(pixel(plainImage, 30, 20), QColor("#f0e9e9"), 0);
    UI_COMPARE_COLOUR(pixel(plainImage, 1, 20), QColor("#f0e9e9"), 0);
    // A named header frame shows its own colour instead of the plain frame colour.
    UI_COMPARE_COLOUR(pixel(shotOf(header), 50, 20), QColor("#ffbb33"), 0);

    // Push buttons use "Century Schoolbook L" whatever the release.
    UI_COMPARE_COLOUR(pixel(shotOf(start), 3, 3), QColor("#6b91fa"), 0);
    UI_VERIFY_FAMILY(start, QStringLiteral("Century Schoolbook L"));
    UI_COMPARE_COLOUR(pixel(shotOf(close), 5, 15), QColor("#223754"), 0);
    // Column 0 of the close button shows the window background, column 5 its dark face.
    UI_COMPARE_COLOUR(pixel(shotOf(close), 0, 15), QColor("#f0e9e9"), 0);

    const QImage pathImage = shotOf(path);
    // Columns 0 and 1 both carry the edge colour, so the path field's border is 2 px; column 100
    // is its white inside.
    UI_COMPARE_COLOUR(pixel(pathImage, 0, 18), QColor("#9397a3"), 0);
    UI_COMPARE_COLOUR(pixel(pathImage, 1, 18), QColor("#9397a3"), 0);
    UI_COMPARE_COLOUR(pixel(pathImage, 100, 18), QColor(Qt::white), 0);
    QCOMPARE(path->font().pixelSize(), 14);

    UI_COMPARE_COLOUR(pixel(shotOf(mark), 1, 17), QColor("#ff6969"), 0);
    // Under the update sheet the mark is 18 px, unlike the 22 px it has under the window sheet in
    // windowMarks.
    QCOMPARE(mark->font().pixelSize(), 18);
    // The title keeps Tinos here, whatever the release.
    UI_VERIFY_FAMILY(title, QStringLiteral("Tinos"));
    QCOMPARE(title->font().pixelSize(), 12);
}

void TestUiSheets::ruleColours_data()
{
    // Where a rule declares a colour more than once, or two sheets differ, the colour read back
    // at one point of a widget: the last declaration and the right sheet must win.
    QTest::addColumn<int>("sheet");        // 0 window, 1 update and printers windows, 2 panel
    QTest::addColumn<QString>("kind");     // frame, label, edit, combo, progress, button, main
    QTest::addColumn<QString>("name");     // object name
    QTest::addColumn<QString>("state");    // "", "hover", "down"
    QTest::addColumn<QPoint>("at");        // in the 120 x 40 widget
    QTest::addColumn<QColor>("want");
    // edge is the border colour shared by the edit and combo box rows.
    const QColor white(Qt::white), edge("#9397a3");
    const QPoint middle(60, 20);
    QTest::newRow("window frameBlock") << 0 << "frame" << "frameBlock" << "" << middle << kBlock;
    // Row 1 of a frame named frameBlock lies in its coloured top, here green.
    QTest::newRow("window frameBlock top") << 0 << "frame" << "frameBlock" << "" << QPoint(60, 1) << QColor("#58d8ab");
    QTest::newRow("window frame frameBlock_background") << 0 << "frame" << "frameBlock_background" << "" << middle << kBlock;
    QTest::newRow("window label frameBlock_background") << 0 << "label" << "frameBlock_background" << "" << middle << kBlock;
    QTest::newRow("window frameMenu") << 0 << "frame" << "frameMenu" << "" << middle << QColor("#40576e");
    QTest::newRow("window menuUnderline_1") << 0 << "frame" << "menuUnderline_1" << "" << middle << QColor("#52a0ff");
    QTest::newRow("window menuUnderline_2") << 0 << "frame" << "menuUnderline_2" << "" << middle << QColor("#fa6616");
    QTest::newRow("window lableMenu") << 0 << "label" << "lableMenu" << "" << middle << QColor("#223754");
    QTest::newRow("window lableMenu hovered") << 0 << "label" << "lableMenu" << "hover" << middle << QColor("#40576e");
    QTest::newRow("window winTitle") << 0 << "label" << "winTitle" << "" << middle << QColor("#ffbb33");
    QTest::newRow("window line edit") << 0 << "edit" << "" << "" << middle << white;
    // A default edit has a 1 px border: column 0 is the edge colour and column 1 already white.
    QTest::newRow("window default edit 1 px border") << 0 << "edit" << "default" << "" << QPoint(0, 20) << edge;
    QTest::newRow("window default edit inside") << 0 << "edit" << "default" << "" << QPoint(1, 20) << white;
    // secretDir has a 2 px border, so column 1 is still the edge colour.
    QTest::newRow("window secretDir 2 px border") << 0 << "edit" << "secretDir" << "" << QPoint(1, 20) << edge;
    QTest::newRow("window combo box border") << 0 << "combo" << "" << "" << QPoint(1, 20) << edge;
    // The bar is at 50 of 100 over 120 px: x = 10 falls in the chunk and x = 110 in the groove.
    QTest::newRow("window progress chunk") << 0 << "progress" << "" << "" << QPoint(10, 20) << QColor("#49ba87");
    QTest::newRow("window progress groove") << 0 << "progress" << "" << "" << QPoint(110, 20) << QColor("#dbdbe0");
    QTest::newRow("window exp_imp face") << 0 << "button" << "exp_imp" << "" << QPoint(60, 3) << QColor("#f0e9e9");
    QTest::newRow("window exp_imp border") << 0 << "button" << "exp_imp" << "" << QPoint(60, 0) << QColor("#40576e");
    // exp_imp_alter has the same colour for its border and its face, so both points read #59697F.
    QTest::newRow("window exp_imp_alter face") << 0 << "button" << "exp_imp_alter" << "" << QPoint(60, 3) << QColor("#59697F");
    QTest::newRow("window exp_imp_alter border") << 0 << "button" << "exp_imp_alter" << "" << QPoint(60, 0) << QColor("#59697F");
    QTest::newRow("window main window") << 0 << "main" << "" << "" << middle << QColor("#f0e9e9");
    QTest::newRow("update statusBar") << 1 << "frame" << "statusBar" << "" << middle << kBlock;
    QTest::newRow("update statusBar line") << 1 << "frame" << "statusBar" << "" << QPoint(60, 39) << QColor("#e0d3d3");
    // The same veil as in windowFrames, now blended over the #f0e9e9 the update sheet gives its
    // frames.
    QTest::newRow("update veil") << 1 << "frame" << "veil" << "" << middle << uitest::over(QColor(112, 108, 108, 128), QColor("#f0e9e9"));
    QTest::newRow("update bottomLine") << 1 << "frame" << "bottomLine" << "" << middle << QColor("orange");
    QTest::newRow("update frameBlock_green top") << 1 << "frame" << "frameBlock_green" << "" << QPoint(60, 1) << QColor("#58d8ab");
    QTest::newRow("update frameBlock_red top") << 1 << "frame" << "frameBlock_red" << "" << QPoint(60, 1) << QColor("#f29085");
    QTest::newRow("update button hovered") << 1 << "button" << "" << "hover" << QPoint(3, 3) << QColor("#82a0f2");
    QTest::newRow("update button pressed") << 1 << "button" << "" << "down" << QPoint(3, 3) << QColor(Qt::red);
    // The main rows render a QMainWindow, whose colour differs from one sheet to the next.
    QTest::newRow("update main window") << 1 << "main" << "" << "" << middle << QColor("#e3dce8");
    QTest::newRow("panel frameBlock") << 2 << "frame" << "frameBlock" << "" << middle << kBlock;
    QTest::newRow("panel main window") << 2 << "main" << "" << "" << middle << QColor("#f0e9e9");
}

void TestUiSheets::ruleColours()
{
    QFETCH(int, sheet);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, state);
    QFETCH(QPoint, at);
    QFETCH(QColor, want);
    // Every row uses release 1.6: these rows test which declaration and which sheet wins, not
    // differences between releases.
    uishots::useRelease(1.6);
    const QString* sheets[] = {&UIStyleSheet::baseWindowStyle, &UIStyleSheet::updateSubwindow,
                               &UIStyleSheet::warnSubwindow};
    const QRect geometry(10, 10, 120, 40);

    QScopedPointer<QWidget> root;
    QWidget* w = nullptr;
    // A "main" row styles a QMainWindow sized 120x40 itself, so the points given for a 120x40
    // widget apply unchanged.
    if (kind == QLatin1String("main")) {
        root.reset(new QMainWindow);
        root->setStyleSheet(*sheets[sheet]);
        root->resize(geometry.size());
        w = root.data();
    } else {
        // Any other kind sits at (10, 10), sized 120x40, in a 140x60 frame window that carries the
        // row's sheet.
        root.reset(window(*sheets[sheet], 140, 60));
        if (kind == QLatin1String("frame"))
            w = new QFrame(root.data());
        else if (kind == QLatin1String("label"))
            w = new QLabel(root.data());
        else if (kind == QLatin1String("edit"))
            w = new QLineEdit(root.data());
        else if (kind == QLatin1String("combo"))
            w = new QComboBox(root.data());
        else if (kind == QLatin1String("progress")) {
            auto* bar = new QProgressBar(root.data());
            bar->setRange(0, 100);
            bar->setValue(50);
            bar->setTextVisible(false);
            w = bar;
        } else {
            auto* button = new vexaui::QPushButton(QStringLiteral("Импорт"), root.data());
            button->setDown(state == QLatin1String("down"));
            w = button;
        }
        w->setObjectName(name);
        w->setGeometry(geometry);
    }
    // Hover applies to any kind, e.g. the lableMenu label row, not only to buttons.
    if (state == QLatin1String("hover"))
        uishots::hover(w, true);
    // The main window is rendered as a whole; any other widget is cropped out of its window by
    // shotOf.
    const QImage image = w == root.data() ? uishots::render(w) : shotOf(w);
    UI_COMPARE_COLOUR(pixel(image, at.x(), at.y()), want, 1);
}

// Creates the application object and runs every test slot with its data rows.
QTEST_MAIN(TestUiSheets)
#include "tst_uisheets.moc"
