// The program's push button, the painted check mark and the painted next button.
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "uitest.h"
#include "vexaui/buttonnext.h"
#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

using uitest::pixel;

namespace {

const QColor kGreen("#49ba87");
const QColor kLightGreen("#55d69c");
const QColor kWhite(Qt::white);
const QColor kBlockBackground("#f7f4f4");
const QColor kMagenta("#ff00ff");

// A window of a colour no painted widget uses, so that anything the widget paints shows.
QWidget* host(int w = 100, int h = 80)
{
    auto* window = new QWidget;
    window->resize(w, h);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, kMagenta);
    window->setPalette(p);
    window->setAutoFillBackground(true);
    return window;
}

QImage shotOf(QWidget* w)
{
    return uishots::render(w->window()).copy(w->geometry());
}

} // namespace

class TestUiWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void pushButtonConstruction_data();
    void pushButtonConstruction();
    void pushButtonNeverTakesFocus();
    void pushButtonHoverChangesNothing();
    void pushButtonColorProperty();
    void pushButtonAnimateColor();

    void checkLabelPaintsDiscAndTick();
    void checkLabelIgnoresTextSizeAndHover();

    void buttonNextConstruction();
    void buttonNextStates_data();
    void buttonNextStates();
    void buttonNextIgnoresOtherSources();
};

void TestUiWidgets::initTestCase()
{
    uishots::useRelease(1.6);
}

// --- vexaui::QPushButton --------------------------------------------------------------------

void TestUiWidgets::pushButtonConstruction_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("no arguments") << 0;
    QTest::newRow("parent") << 1;
    QTest::newRow("text, parent") << 2;
    QTest::newRow("icon, text, parent") << 3;
}

void TestUiWidgets::pushButtonConstruction()
{
    QFETCH(int, form);
    QWidget parent;
    QScopedPointer<vexaui::QPushButton> owned;
    vexaui::QPushButton* b = nullptr;
    switch (form) {
    case 0: owned.reset(new vexaui::QPushButton); b = owned.data(); break;
    case 1: b = new vexaui::QPushButton(&parent); break;
    case 2: b = new vexaui::QPushButton(QStringLiteral("Запуск"), &parent); break;
    default: b = new vexaui::QPushButton(QIcon(), QStringLiteral("Запуск"), &parent); break;
    }
    QCOMPARE(b->parentWidget(), form == 0 ? nullptr : &parent);
    QCOMPARE(b->text(), form >= 2 ? QStringLiteral("Запуск") : QString());
    QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    QCOMPARE(b->checkbxAffilation, false);
    QVERIFY(!b->property(vexaui::noAnimation).isValid());
    // No size of its own: a child button the window only moves stays 100 x 30.
    if (form != 0)
        QCOMPARE(b->size(), QSize(100, 30));
    // The toolkit's class name, so that style-sheet rules for QPushButton select it.
    QVERIFY(b->inherits("QPushButton"));
    QCOMPARE(QByteArray(b->metaObject()->className()), QByteArray("vexaui::QPushButton"));
    // Not the painted next button.
    QVERIFY(!qobject_cast<ButtonNext*>(static_cast<QObject*>(b)));
}

void TestUiWidgets::pushButtonNeverTakesFocus()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* button = new vexaui::QPushButton(QStringLiteral("Сохранить"));
    auto* last = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(button);
    layout->addWidget(last);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window, 60000));

    first->setFocus();
    first->setText(QStringLiteral("abc"));
    QSignalSpy clicked(button, &::QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);              // the own filter stops nothing
    QCOMPARE(QApplication::focusWidget(), first);

    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), last);  // Tab moves past the button
    QTest::keyClick(last, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), first);
}

void TestUiWidgets::pushButtonHoverChangesNothing()
{
    QScopedPointer<QWidget> window(host(200, 60));
    auto* button = new vexaui::QPushButton(QStringLiteral("Запуск"), window.data());
    button->move(10, 10);
    const QImage before = shotOf(button);
    const QRect geometry = button->geometry();
    uishots::hover(button, true);
    QCOMPARE(button->geometry(), geometry);
    uishots::hover(button, false);
    QCOMPARE(button->geometry(), geometry);
    QCOMPARE(shotOf(button), before);
}

void TestUiWidgets::pushButtonColorProperty()
{
    vexaui::QPushButton button(QStringLiteral("Запуск"));
    const QPalette before = button.palette();
    const QColor colour(10, 20, 30);
    QVERIFY(button.setProperty("color", colour));   // registered under the name "color"
    const QPalette after = button.palette();
    QCOMPARE(button.backgroundRole(), QPalette::Button);
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            if (role == QPalette::Button)
                QCOMPARE(after.color(group, role), colour);
            else
                QCOMPARE(after.color(group, role), before.color(group, role));
        }
    }
    QCOMPARE(button.property("color").value<QColor>(), colour);
}

void TestUiWidgets::pushButtonAnimateColor()
{
    vexaui::QPushButton button(QStringLiteral("Запуск"));
    button.setProperty("color", QColor(100, 120, 140));
    QPropertyAnimation* animation = button.animateColor();
    QVERIFY(animation);
    QCOMPARE(animation->targetObject(), &button);
    QCOMPARE(animation->propertyName(), QByteArray("color"));
    QCOMPARE(animation->duration(), 2000);
    QCOMPARE(animation->startValue().value<QColor>(), QColor(100, 120, 140));
    QCOMPARE(animation->endValue().value<QColor>(), QColor(100, 120, 90));
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);   // prepared, never started
    QCOMPARE(button.animateColor(), animation);                   // one per button

    button.setProperty("color", QColor(1, 2, 3));                // blue cannot go below 0
    QCOMPARE(button.animateColor()->endValue().value<QColor>(), QColor(1, 2, 0));
}

// --- CheckLabel -----------------------------------------------------------------------------

void TestUiWidgets::checkLabelPaintsDiscAndTick()
{
    QScopedPointer<QWidget> window(host());
    auto* mark = new CheckLabel(window.data());
    QCOMPARE(mark->geometry(), QRect(0, 0, 34, 34));
    const QImage image = shotOf(mark);
    uitest::keep(image, QStringLiteral("widgets"), QStringLiteral("checklabel"));

    // The disc fills the circle inscribed in (1, 1, 32, 32).
    UI_COMPARE_COLOUR(pixel(image, 17, 30), kGreen, 0);
    UI_COMPARE_COLOUR(pixel(image, 6, 17), kGreen, 0);
    UI_COMPARE_COLOUR(pixel(image, 28, 20), kGreen, 0);
    // The tick is white: its right arm and the bottom of its V.
    UI_COMPARE_COLOUR(pixel(image, 22, 12), kWhite, 0);
    UI_COMPARE_COLOUR(pixel(image, 17, 20), kWhite, 0);
    // Around the disc, the label's own background, not its parent's.
    UI_COMPARE_COLOUR(pixel(image, 2, 2), kBlockBackground, 0);
    UI_COMPARE_COLOUR(pixel(image, 2, 31), kBlockBackground, 0);
    UI_COMPARE_COLOUR(pixel(image, 31, 31), kBlockBackground, 0);
    // The long arm breaks out of the circle at the upper right (its tip is at (31, 1)).
    const QColor outside = pixel(image, 29, 2);
    QVERIFY2(!uitest::near(outside, kBlockBackground, 40), qPrintable(outside.name()));
    QVERIFY(outside.green() > outside.red());
}

void TestUiWidgets::checkLabelIgnoresTextSizeAndHover()
{
    QScopedPointer<QWidget> window(host(200, 100));
    auto* plain = new CheckLabel(window.data());
    plain->resize(80, 60);
    auto* withText = new CheckLabel(QStringLiteral("ЖЖЖЖЖЖ"), window.data());
    withText->setGeometry(100, 0, 80, 60);
    QFont big = withText->font();
    big.setPixelSize(40);
    withText->setFont(big);
    QPixmap picture(80, 60);
    picture.fill(Qt::black);
    auto* withPicture = new CheckLabel(window.data());
    withPicture->setGeometry(0, 70, 80, 60);
    withPicture->setPixmap(picture);
    window->resize(200, 140);

    const QImage reference = shotOf(plain);
    uitest::keep(reference, QStringLiteral("widgets"), QStringLiteral("checklabel-80x60"));
    // Nothing scaled or centred: same disc, and plain background beyond it.
    UI_COMPARE_COLOUR(pixel(reference, 17, 30), kGreen, 0);
    UI_COMPARE_COLOUR(pixel(reference, 22, 12), kWhite, 0);
    UI_COMPARE_COLOUR(pixel(reference, 60, 40), kBlockBackground, 0);
    QCOMPARE(uitest::countColour(reference, kGreen, QRect(34, 0, 46, 60)), 0);
    // Text and pictures are never drawn.
    QCOMPARE(shotOf(withText), reference);
    QCOMPARE(shotOf(withPicture), reference);
    // No hover look.
    uishots::hover(plain, true);
    QCOMPARE(shotOf(plain), reference);
}

// --- ButtonNext -----------------------------------------------------------------------------

void TestUiWidgets::buttonNextConstruction()
{
    QWidget parent;
    auto* b = new ButtonNext(&parent);
    QCOMPARE(b->geometry(), QRect(0, 0, 34, 34));
    QCOMPARE(b->toolTip(), QStringLiteral("Далее"));
    QCOMPARE(b->property(vexaui::noAnimation), QVariant(true));
    // Not the program's push button: default focus policy, no checkbxAffilation.
    QVERIFY(!qobject_cast<vexaui::QPushButton*>(static_cast<QObject*>(b)));
    QCOMPARE(b->focusPolicy(), QPushButton(&parent).focusPolicy());
    QCOMPARE(b->triangle, ButtonNext::Common::triangle_origin);
    QCOMPARE(b->triangle_origin, ButtonNext::Common::triangle_origin);
    QCOMPARE(b->triangle_alter, ButtonNext::Common::triangle_alter);
    QCOMPARE(b->pen, UIColors::qcolor_checked_label);
    QCOMPARE(ButtonNext::Common::pen_alter, UIColors::qcolor_checked_label_alter);

    // Still a push button: a click is delivered.
    QSignalSpy clicked(b, &::QPushButton::clicked);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(17, 17));
    QCOMPARE(clicked.count(), 1);

    b->Reverse();
    QCOMPARE(b->toolTip(), QStringLiteral("Далее"));
}

void TestUiWidgets::buttonNextStates_data()
{
    // Actions, in order: E the pointer enters, L it leaves, R Reverse(), T a text and a larger size.
    QTest::addColumn<QString>("actions");
    QTest::addColumn<int>("shape");   // 0 forward, 1 forward larger, 2 backward, 3 backward larger
    QTest::addColumn<bool>("light");  // disc in the lighter green
    QTest::newRow("forward") << "" << 0 << false;
    QTest::newRow("forward, over") << "E" << 1 << true;
    QTest::newRow("forward, over, away") << "EL" << 0 << false;
    QTest::newRow("leave while away") << "L" << 0 << false;
    QTest::newRow("backward") << "R" << 2 << false;
    QTest::newRow("backward, over") << "RE" << 3 << true;
    QTest::newRow("backward, over, away") << "REL" << 2 << false;
    QTest::newRow("reversed while over") << "ER" << 2 << true;
    QTest::newRow("reversed while over, away") << "ERL" << 2 << false;
    QTest::newRow("reversed while over, away, over") << "ERLE" << 3 << true;
    QTest::newRow("reversed twice") << "RR" << 2 << false;
    QTest::newRow("text, larger") << "T" << 0 << false;
    QTest::newRow("text, larger, backward, over") << "TRE" << 3 << true;
}

void TestUiWidgets::buttonNextStates()
{
    QFETCH(QString, actions);
    QFETCH(int, shape);
    QFETCH(bool, light);

    QScopedPointer<QWidget> window(host());
    auto* b = new ButtonNext(window.data());
    uishots::realise(b);
    for (const QChar a : actions) {
        if (a == QLatin1Char('E'))
            uishots::hover(b, true);
        else if (a == QLatin1Char('L'))
            uishots::hover(b, false);
        else if (a == QLatin1Char('R'))
            b->Reverse();
        else if (a == QLatin1Char('T')) {
            b->setText(QStringLiteral("Далее"));
            b->resize(70, 50);
        }
    }

    const QPolygonF* shapes[] = {&ButtonNext::Common::triangle_origin, &ButtonNext::Common::triangle_alter,
                                 &ButtonNext::Common::triangle_backward,
                                 &ButtonNext::Common::triangle_backward_alter};
    QCOMPARE(b->triangle, *shapes[shape]);
    const QColor disc = light ? kLightGreen : kGreen;
    QCOMPARE(b->pen, disc);

    const QImage image = shotOf(b);
    uitest::keep(image, QStringLiteral("widgets"),
                 QStringLiteral("buttonnext-") + QString(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("-")).replace(QLatin1Char(' '), QLatin1Char('_')));

    // Probe pixels well inside or well outside each arrow: W white, P disc colour, - either.
    struct Probe {
        int x, y;
        const char* expect;   // one letter per shape
    };
    const Probe probes[] = {
        {17, 30, "PPPP"},   // disc below every arrow
        {17, 17, "WWWW"},   // the middle of every arrow
        {26, 17, "PWPP"},   // only the larger forward arrow reaches x 30
        {11, 17, "PWWW"},   // the forward arrow starts at x 13, the larger one at x 10
        {22, 17, "WWPW"},   // the backward arrow ends at x 21, the larger one at x 24
        {8, 17, "PP-W"},    // only the larger backward arrow reaches x 5
    };
    for (const Probe& p : probes) {
        const char want = p.expect[shape];
        if (want == '-')
            continue;
        const QColor got = pixel(image, p.x, p.y);
        QVERIFY2(uitest::near(got, want == 'W' ? kWhite : disc),
                 qPrintable(QStringLiteral("(%1, %2): got %3, want %4")
                                .arg(p.x).arg(p.y).arg(got.name(), want == 'W' ? kWhite.name() : disc.name())));
    }
    // Nothing of the toolkit's button face or text, beyond the disc either.
    if (actions.contains(QLatin1Char('T')))
        QCOMPARE(uitest::countColour(image, kMagenta, QRect(36, 0, 34, 50)), 34 * 50);
}

void TestUiWidgets::buttonNextIgnoresOtherSources()
{
    QScopedPointer<QWidget> window(host());
    auto* b = new ButtonNext(window.data());
    auto* other = new QWidget(window.data());
    other->setGeometry(50, 0, 30, 30);
    other->installEventFilter(b);
    uishots::hover(other, true);
    QCOMPARE(b->triangle, ButtonNext::Common::triangle_origin);
    QCOMPARE(b->pen, UIColors::qcolor_checked_label);
    uishots::hover(b, true);
    uishots::hover(other, false);   // a Leave of another widget leaves the button as it is
    QCOMPARE(b->triangle, ButtonNext::Common::triangle_alter);
    QCOMPARE(b->pen, UIColors::qcolor_checked_label_alter);
}

QTEST_MAIN(TestUiWidgets)
#include "tst_uiwidgets.moc"
