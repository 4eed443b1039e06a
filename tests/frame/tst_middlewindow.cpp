// The hidden middle window "Носители".
#include "framefixture.h"

#include "frame/appwindows.h"
#include "frame/middlewindow.h"

#include "vexaui/pushbutton.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// Finds a button anywhere under the window by its text; the first match in findChildren order
// wins, and nullptr means no button has that text.
QPushButton *buttonNamed(MiddleWindow &w, const QString &text)
{
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestMiddleWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void construction();
    void serialField();
    void buttonsHandOver();
    void buttonsStayStill();
};

void TestMiddleWindow::initTestCase()
{
    frametest::setUp(1.6);
}

void TestMiddleWindow::construction()
{
    MiddleWindow w;
    QVERIFY(!w.isVisible());
    QCOMPARE(w.geometry(), QRect(300, 300, 661, 350));
    QCOMPARE(w.windowTitle(), QStringLiteral("Носители"));
    QVERIFY(!w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(w.styleSheet().isEmpty());
    // Only direct children are counted, so labels inside nested widgets would not change the count
    // of one.
    const auto labels = w.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->geometry(), QRect(300, 10, 390, 31));
    QCOMPARE(labels.first()->text(), QStringLiteral("Ведите серийный номер регистрируемого устройства"));

    QPushButton *next = buttonNamed(w, QStringLiteral("Далее"));
    QPushButton *back = buttonNamed(w, QStringLiteral("Назад"));
    QVERIFY(qobject_cast<vexaui::QPushButton *>(next) && qobject_cast<vexaui::QPushButton *>(back));
    QCOMPARE(next->pos(), QPoint(510, 291));
    QCOMPARE(back->pos(), QPoint(410, 291));
    QCOMPARE(back->objectName(), QStringLiteral("nextButton"));
    QCOMPARE(next->focusPolicy(), Qt::NoFocus);
    QCOMPARE(back->focusPolicy(), Qt::NoFocus);
}

void TestMiddleWindow::serialField()
{
    MiddleWindow w;
    auto *field = w.findChild<QLineEdit *>();
    QVERIFY(field);
    QCOMPARE(field->geometry(), QRect(300, 55, 191, 20));
    QCOMPARE(field->placeholderText(), QStringLiteral("№"));
    QCOMPARE(field->maxLength(), 23);
    // Twenty-nine characters go in; the limit of 23 keeps the first 23, up to Ч, and drops ШЩ0123.
    field->setText(QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩ0123"));
    QCOMPARE(field->text(), QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧ"));
}

void TestMiddleWindow::buttonsHandOver()
{
    frametest::WindowPair pair;
    MiddleWindow middle;
    // The global Middle_window points at this local window for the rest of the test.
    Middle_window = &middle;
    frametest::moveWindow(pair.start, QPoint(111, 222));

    // "Далее" must show the finish window at the start window's position, hide the start window,
    // and leave its rebuild count at zero.
    buttonNamed(middle, QStringLiteral("Далее"))->click();
    QVERIFY(pair.finish->isVisible());
    QVERIFY(!pair.start->isVisible());
    QCOMPARE(pair.finish->pos(), QPoint(111, 222));
    QCOMPARE(pair.finish->rebuilds, 0);

    frametest::moveWindow(pair.finish, QPoint(50, 60));
    // "Назад" goes the other way: it carries the finish window's position back to the start window
    // and also hides this middle window.
    buttonNamed(middle, QStringLiteral("Назад"))->click();
    QVERIFY(pair.start->isVisible());
    QVERIFY(!pair.finish->isVisible());
    QCOMPARE(pair.start->pos(), QPoint(50, 60));
    QVERIFY(!middle.isVisible());

    // Without both windows a button does nothing.
    Finish_window = nullptr;
    // With Finish_window cleared, the click must leave the start window shown.
    buttonNamed(middle, QStringLiteral("Далее"))->click();
    QVERIFY(pair.start->isVisible());
}

void TestMiddleWindow::buttonsStayStill()
{
    MiddleWindow w;
    frametest::showWindow(&w);
    // Each button in turn gets a hover, a short wait and the checks below.
    for (const QString &text : {QStringLiteral("Далее"), QStringLiteral("Назад")}) {
        QPushButton *b = buttonNamed(w, text);
        frametest::hover(b);
        QTest::qWait(100);   // a fixed wait: no shake may start
        // dance_thread must report nothing for the hovered button, and its y must stay at 291, its
        // place from construction.
        QVERIFY(!BaseWindowFrame::dance_thread(b));
        QCOMPARE(b->pos().y(), 291);
    }
}

QTEST_MAIN(TestMiddleWindow)
#include "tst_middlewindow.moc"
