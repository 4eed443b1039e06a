// The start window: its widgets, the directory field's two checks (read by pixel), the next
// button and the rebuild by its bookmark.
#include "startfixture.h"

#include "framefixture.h"

#include "panel/warnsubwindow.h"

#include "support/panelcolour.h"
#include "vexadata/maindata.h"
#include "vexaui/buttonnext.h"
#include "vexaui/pushbutton.h"
#include "workers/buttonanimation.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace starttest;

namespace {

// Text the finish window's panel must show when the check before a run rejects a path;
// finishPathCheck compares the whole label with it, so a change of wording in the window must be
// made here too.
const QString pathMessage = QStringLiteral(
    "Грифованная директория должна распологаться непосредственно в каталоге\n \"/home/\" и иметь "
    "формат пути: /home/директория/");

// Paths with what the live check and the check before a run make of them.
void pathTable()
{
    // Shared by livePathCheck and finishPathCheck: "live" is the tint expected while typing,
    // "finish" the verdict of SecDir_datacheck. The live check passes "/home/", "/home/x/y/",
    // "/opt/x/" and even "///", while the check before a run also wants exactly one name directly
    // under "/home/".
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("finish");
    QTest::newRow("initial path") << "/home/документы/" << true << true;
    QTest::newRow("underscore") << "/home/a_b/" << true << true;
    QTest::newRow("no closing slash") << "/home/x" << false << false;
    QTest::newRow("/home/") << "/home/" << true << false;
    QTest::newRow("two levels") << "/home/x/y/" << true << false;
    QTest::newRow("outside /home") << "/opt/x/" << true << false;
    // A hyphen, a dot, "ё" and a blank fail even the live check, while Cyrillic letters, as in the
    // initial path, and an underscore pass.
    QTest::newRow("hyphen") << "/home/a-b/" << false << false;
    QTest::newRow("dot") << "/home/a.b/" << false << false;
    QTest::newRow("ё") << "/home/ё/" << false << false;
    QTest::newRow("blank") << "/home/a b/" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("relative") << "home" << false << false;
    // "//" fails the live check and "///" passes it, so that check is more than a count of
    // slashes.
    QTest::newRow("two slashes") << "//" << false << false;
    QTest::newRow("three slashes") << "///" << true << false;
    // livePathCheck puts this row in with setText, since the field does not take a line feed as
    // typed input.
    QTest::newRow("line feed at the end") << "/home/x/\n" << false << false;
}

} // namespace

class TestStartWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void widgets_data();
    void widgets();
    void table();
    void hoverMovesOnlyTheTableButtons();
    void livePathCheck_data();
    void livePathCheck();
    void fieldTakesAtMost43Characters();
    void finishPathCheck_data();
    void finishPathCheck();
    void next_data();
    void next();
    void nextWithAnExistingDirectory();
    void nextWhileThePanelIsOpen();
    void nextAfterADrag();
    void rebuildByItsBookmark();

private:
    // Created once for the whole run; nextWithAnExistingDirectory uses its path as a directory
    // that exists, and next writes an empty regular file inside it.
    QTemporaryDir m_dir;
};

void TestStartWindow::initTestCase()
{
    // Without the temporary directory both Next tests would lose their meaning, so the run stops
    // here.
    QVERIFY(m_dir.isValid());
    frametest::setUp(1.6);
}

void TestStartWindow::widgets_data()
{
    // Geometries are relative to each widget's parent. The first column picks the widget in
    // widgets(), and an empty objectName means the widget has no object name set.
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("objectName");

    QTest::newRow("table block") << "Frame_Table" << QRect(35, 100, 323, 479) << "frameBlock_alter_green";
    // The table starts 53 pixels down in its block and keeps the block's full width of 323, the
    // width the two header sections add up to in table().
    QTest::newRow("table") << "User_table" << QRect(0, 53, 323, 425) << "";
    QTest::newRow("L") << "L" << QRect(153, 13, 30, 30) << "exp_imp_alter";
    QTest::newRow("E") << "E" << QRect(203, 13, 30, 30) << "exp_imp";
    QTest::newRow("I") << "I" << QRect(240, 13, 30, 30) << "exp_imp_alter";
    QTest::newRow("+") << "+" << QRect(290, 13, 30, 30) << "rowButtons";
    QTest::newRow("directory block") << "Frame_secretdir" << QRect(405, 100, 300, 114) << "frameBlock_red";
    QTest::newRow("options block") << "Frame_options" << QRect(405, 514, 300, 65) << "frameBlock_reversed_red";
    QTest::newRow("next") << "Button_Next" << QRect(245, 19, 34, 34) << "";
    // The veil spans the whole 750 by 615 window from its corner, so once shown it can cover every
    // other child.
    QTest::newRow("veil") << "Frame_veil" << QRect(0, 0, 750, 615) << "veil";
}

void TestStartWindow::widgets()
{
    QFETCH(QString, widget);
    QFETCH(QRect, geometry);
    QFETCH(QString, objectName);

    Windows w;
    StartWindow *s = w.start;
    const QHash<QString, QWidget *> widgets{
        {QStringLiteral("Frame_Table"), s->Frame_Table},
        {QStringLiteral("User_table"), s->User_table},
        {QStringLiteral("L"), tableButton(s, QStringLiteral("L"))},
        {QStringLiteral("E"), tableButton(s, QStringLiteral("E"))},
        {QStringLiteral("I"), tableButton(s, QStringLiteral("I"))},
        {QStringLiteral("+"), s->Button_add_row},
        {QStringLiteral("Frame_secretdir"), s->Frame_secretdir},
        {QStringLiteral("Frame_options"), s->Frame_options},
        {QStringLiteral("Button_Next"), s->Button_Next},
        {QStringLiteral("Frame_veil"), s->Frame_veil},
    };
    // An unknown name yields a null pointer from the hash, which the next check turns into a
    // failure rather than a crash.
    QWidget *found = widgets.value(widget);
    QVERIFY(found);
    QCOMPARE(found->geometry(), geometry);
    QCOMPARE(found->objectName(), objectName);
    // Every listed widget is shown right after construction except the veil, which stays hidden
    // until a panel opens.
    QCOMPARE(found->isVisible(), widget != QLatin1String("Frame_veil"));
    // Only widgets of the vexaui push-button type have their focus policy checked; frames and the
    // table skip this step.
    if (auto *button = qobject_cast<vexaui::QPushButton *>(found))
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
}

void TestStartWindow::table()
{
    Windows w;
    StartWindow *s = w.start;
    QTableWidget *table = s->User_table;
    // A new window offers one row whose two cells have no items yet.
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->columnCount(), 2);
    QVERIFY(!table->item(0, 0));
    QVERIFY(!table->item(0, 1));
    QVERIFY(!table->showGrid());
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->rowHeight(0), 40);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("ИМЯ"));
    QCOMPARE(table->horizontalHeaderItem(0)->toolTip(), QStringLiteral("Введите ия (логин) пользователя"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("УРОВЕНЬ"));
    // 200 plus 123 gives the 323-pixel table width, so the two columns fill it exactly, with the
    // first section fixed.
    QCOMPARE(table->horizontalHeader()->sectionSize(0), 200);
    QCOMPARE(table->horizontalHeader()->sectionSize(1), 123);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(!table->horizontalHeader()->highlightSections());

    // The field starts from the default path and carries no tint while no check has run.
    QCOMPARE(s->LineEdit_secretdir->text(), QStringLiteral("/home/документы/"));
    QCOMPARE(s->LineEdit_secretdir->pos(), QPoint(20, 53));
    QCOMPARE(fieldTint(s), Tint::None);
    QCOMPARE(s->Button_Rollback->pos(), QPoint(20, 21));
    QCOMPARE(s->Button_Rollback->text(), QStringLiteral("Откатить"));
    QCOMPARE(s->Button_Next->toolTip(), QStringLiteral("Далее"));
    // The panel lies above the veil, and the veil above everything else, header included.
    s->Frame_veil->show();
    // Point (10, 10) lies above the table block at (35, 100), so the veil must cover the header
    // strip as well as the blocks.
    QCOMPARE(s->childAt(10, 10), s->Frame_veil);
    QCOMPARE(s->childAt(s->Frame_Table->geometry().center()), s->Frame_veil);
    // The panel is a child of the start window, not a window of its own, and stays hidden until a
    // message is shown.
    QCOMPARE(s->panel()->parentWidget(), s);
    QVERIFY(!s->panel()->isVisible());
}

void TestStartWindow::hoverMovesOnlyTheTableButtons()
{
    Windows w;
    // Hovering each of the four table buttons must start a worker for it; the button's text names
    // a failing case.
    for (const QString &text : {QStringLiteral("+"), QStringLiteral("L"), QStringLiteral("E"), QStringLiteral("I")}) {
        vexaui::QPushButton *button = tableButton(w.start, text);
        frametest::hover(button);
        QVERIFY2(BaseWindowFrame::dance_thread(button), qPrintable(text));
    }
    frametest::hover(w.start->Button_Rollback);
    // Rollback is hovered the same way but must start no worker.
    QVERIFY(!BaseWindowFrame::dance_thread(w.start->Button_Rollback));
    // Waits for the started workers, so none is still running when the windows are destroyed at
    // the end of the slot.
    BaseWindowFrame::waitForHoverWorkers();
}

void TestStartWindow::livePathCheck_data()
{
    pathTable();
}

void TestStartWindow::livePathCheck()
{
    QFETCH(QString, path);
    QFETCH(bool, live);
    Windows w;
    if (path.contains(QLatin1Char('\n'))) {
        // A line feed cannot be typed into a one-line field.
        w.start->LineEdit_secretdir->setText(path);
    } else {
        // Typing goes through the field's live check key by key; comparing the text shows the
        // field kept every character.
        typeIntoField(w.start, path);
        QCOMPARE(w.start->LineEdit_secretdir->text(), path);
    }
    // tintName turns a tint into text, so a failure prints a readable name; only None and Pink are
    // expected here.
    QCOMPARE(tintName(fieldTint(w.start)), tintName(live ? Tint::None : Tint::Pink));
    // The stored path is not touched by typing.
    QCOMPARE(MainData::secretDocsPath, QStringLiteral("/home/документы/"));
}

void TestStartWindow::fieldTakesAtMost43Characters()
{
    Windows w;
    // "/home/" is 6 characters, the 40 letters make 46 and the closing slash 47, so the field
    // keeps the first 43: "/home/" and 37 letters, with no closing slash.
    const QString typed = QStringLiteral("/home/") + QString(40, QLatin1Char('a')) + QStringLiteral("/");
    typeIntoField(w.start, typed);
    QCOMPARE(w.start->LineEdit_secretdir->text(), typed.left(43));
    // The cut text lacks its closing slash, so it gets the same pink as the "no closing slash"
    // row.
    QCOMPARE(fieldTint(w.start), Tint::Pink);
    // Clearing the field keeps the pink, since the empty row fails the live check as well.
    typeIntoField(w.start, QString());
    QCOMPARE(fieldTint(w.start), Tint::Pink);
}

void TestStartWindow::finishPathCheck_data()
{
    pathTable();
}

void TestStartWindow::finishPathCheck()
{
    QFETCH(QString, path);
    QFETCH(bool, finish);
    Windows w;
    // The finish window is shown before the check, since it is the window whose panel receives the
    // message.
    frametest::showWindow(w.finish);
    w.start->LineEdit_secretdir->setText(path);
    // Called directly, without the Next button, with the finish window as the target; the row's
    // "finish" value is the expected verdict.
    w.start->SecDir_datacheck(w.finish);
    // The message goes to the given window's panel, the colour to the start window's field.
    QCOMPARE(w.finish->panel()->isVisible(), !finish);
    QVERIFY(!w.start->panel()->isVisible());
    // A rejection has to be answered; after "ОК" the start window's veil stays hidden, because the
    // message never went to it.
    if (!finish) {
        QCOMPARE(w.finish->panel()->Lable_warn->text(), pathMessage);
        answer(w.finish->panel(), QStringLiteral("ОК"));
        QVERIFY(w.start->Frame_veil->isHidden());
    }
    // The verdict is written into the field as a stylesheet, white on a pass and #ff9b9b on a
    // failure, and fieldTint reads the same result from the pixels.
    QCOMPARE(w.start->LineEdit_secretdir->styleSheet(),
             finish ? QStringLiteral("background-color: white;") : QStringLiteral("background-color: #ff9b9b;"));
    QCOMPARE(tintName(fieldTint(w.start)), tintName(finish ? Tint::None : Tint::Pink));
    // Its colour stays until the next check of this kind, whatever is typed meanwhile.
    typeIntoField(w.start, finish ? QStringLiteral("/home/x/") : QStringLiteral("/home/x"));
    QCOMPARE(tintName(fieldTint(w.start)), tintName(finish ? Tint::None : Tint::Pink));
}

void TestStartWindow::next_data()
{
    // None of these paths is an existing directory, so Next stores each and goes on without
    // asking; "a b ё" fails both form checks, yet Next does not stop on it.
    QTest::addColumn<QString>("path");
    QTest::newRow("no such directory") << "/home/vexa-no-such-folder/";
    QTest::newRow("empty") << "";
    QTest::newRow("a regular file") << "regular-file";
    QTest::newRow("form not checked") << "a b ё";
}

void TestStartWindow::next()
{
    QFETCH(QString, path);
    // The marker is swapped for a real empty file in the temporary directory, so the path exists
    // but is not a directory.
    if (path == QLatin1String("regular-file")) {
        path = m_dir.filePath(QStringLiteral("file"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Windows w;
    // The start window is moved first, so the hand-over can be seen to place the finish window at
    // the same point.
    frametest::moveWindow(w.start, QPoint(120, 80));
    w.start->LineEdit_secretdir->setText(path);
    QTest::mouseClick(w.start->Button_Next, Qt::LeftButton);
    // Next stores the field text as it stands, even an empty string.
    QCOMPARE(MainData::secretDocsPath, path);
    QVERIFY(!w.start->panel()->isVisible());
    QVERIFY(w.finish->isVisible());
    QVERIFY(!w.start->isVisible());
    QCOMPARE(w.finish->pos(), QPoint(120, 80));
}

void TestStartWindow::nextWithAnExistingDirectory()
{
    Windows w;
    // The temporary directory exists, so Next must ask before going on.
    const QString path = m_dir.path() + QStringLiteral("/");
    w.start->LineEdit_secretdir->setText(path);
    QTest::mouseClick(w.start->Button_Next, Qt::LeftButton);
    // The path is stored before the question is answered and is still stored after "Нет".
    QCOMPARE(MainData::secretDocsPath, path);
    WarnSubwindow *panel = w.start->panel();
    QVERIFY(panel->isVisible());
    QVERIFY(panel->Lable_warn->text().startsWith(QStringLiteral("Директория ") + path + QStringLiteral(" уже существует.")));
    QVERIFY(w.start->Frame_veil->isVisible());
    QVERIFY(!w.finish->isVisible());
    // Accept is drawn green and decline red, both read from the rendered start window.
    QCOMPARE(vexatest::buttonColour(w.start, panel->Button_accept), QStringLiteral("#77d856"));
    QCOMPARE(vexatest::buttonColour(w.start, panel->Button_decline), QStringLiteral("#ff7a7a"));

    answer(panel, QStringLiteral("Нет"));
    QVERIFY(w.start->isVisible());
    QVERIFY(!w.finish->isVisible());
    QCOMPARE(MainData::secretDocsPath, path);

    // A second click asks again, and "Да" lets the hand-over go on.
    QTest::mouseClick(w.start->Button_Next, Qt::LeftButton);
    answer(w.start->panel(), QStringLiteral("Да"));
    QVERIFY(w.finish->isVisible());
    QVERIFY(!w.start->isVisible());
}

void TestStartWindow::nextWhileThePanelIsOpen()
{
    Windows w;
    // The stored and typed paths differ, so the check can tell whether the call copied the field.
    MainData::secretDocsPath = QStringLiteral("/home/before/");
    w.start->LineEdit_secretdir->setText(QStringLiteral("/home/after/"));
    // Opens a message on the start window's panel, which brings up the veil as well.
    w.start->panel()->StartWindow_message(QStringLiteral("ОШИБКА! Таблица пользователей не сохранена"));
    // Called directly, since a mouse click would land on the veil; with the panel open it stores
    // nothing and does not switch windows.
    w.start->Button_Next_click();
    QCOMPARE(MainData::secretDocsPath, QStringLiteral("/home/before/"));
    QVERIFY(w.start->isVisible());
    QVERIFY(!w.finish->isVisible());
    // The veil keeps the pointer away from the button as well.
    const QPoint centre = w.start->Button_Next->mapTo(w.start, QPoint(17, 17));
    QCOMPARE(w.start->childAt(centre), w.start->Frame_veil);
}

void TestStartWindow::nextAfterADrag()
{
    Windows w;
    frametest::moveWindow(w.start, QPoint(100, 100));
    w.start->LineEdit_secretdir->setText(QStringLiteral("/home/vexa-no-such-folder/"));
    // (400, 30) lies above every block, which start at y 100, so pressing there grabs the window
    // and no child.
    const QPoint grab(400, 30);
    QTest::mousePress(w.start, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(w.start, grab + QPoint(60, 25));
    // The grabbed point stays under the pointer.
    QTest::mouseRelease(w.start, Qt::LeftButton, Qt::NoModifier, grab);
    // From (100, 100), the drag of (60, 25) gives (160, 125).
    QCOMPARE(w.start->pos(), QPoint(160, 125));
    QTest::mouseClick(w.start->Button_Next, Qt::LeftButton);
    QVERIFY(w.finish->isVisible());
    // The finish window opens where the dragged start window now stands, not where it was first
    // placed.
    QCOMPARE(w.finish->pos(), QPoint(160, 125));
}

void TestStartWindow::rebuildByItsBookmark()
{
    Windows w;
    StartWindow *s = w.start;
    // A stored path, a different typed one and a typed name show which of them the rebuild keeps.
    MainData::secretDocsPath = QStringLiteral("/home/stored/");
    typeIntoCell(s, 0, 0, QStringLiteral("ivanov"));
    typeIntoField(s, QStringLiteral("/home/typed/"));
    frametest::moveWindow(s, QPoint(30, 40));
    // QPointer clears itself when its widget is deleted, which lets the test see that the old
    // table and panel are gone.
    QPointer<QTableWidget> oldTable = s->User_table;
    QPointer<QWidget> oldPanel = s->Warn_subwindow;

    QTest::mouseClick(s->Lable_Mframe_1_B, Qt::LeftButton);
    // The old widgets are deleted through deferred deletion; flushing those events here makes that
    // happen before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(oldTable.isNull());
    QVERIFY(oldPanel.isNull());
    // The rebuild returns the window to (400, 300) at 750 by 615, undoing the move to (30, 40).
    QCOMPARE(s->geometry(), QRect(400, 300, 750, 615));
    QCOMPARE(s->User_table->rowCount(), 1);
    QVERIFY(!s->User_table->item(0, 0));
    // The field is refilled from the stored path rather than the typed one, and the fresh table
    // has lost the typed name.
    QCOMPARE(s->LineEdit_secretdir->text(), QStringLiteral("/home/stored/"));
    QVERIFY(s->User_table->isVisible());
    QVERIFY(s->Button_Next->isVisible());
    QVERIFY(s->Frame_veil->isHidden());
    QVERIFY(!s->panel()->isVisible());
    QCOMPARE(s->activeBookmark, s->Lable_Mframe_1_B);
    QCOMPARE(s->secretDirText(), QStringLiteral("/home/stored/"));

    // The new widgets are wired: typing tints, the new next button hands over.
    typeIntoCell(s, 0, 0, QStringLiteral("a b"));
    // "a b" turns the cell pink, which shows the new table's cells are connected to their check.
    QCOMPARE(cellTint(s, 0, 0), Tint::Pink);
    s->LineEdit_secretdir->setText(QStringLiteral("/home/vexa-no-such-folder/"));
    QTest::mouseClick(s->Button_Next, Qt::LeftButton);
    QVERIFY(w.finish->isVisible());
}

QTEST_MAIN(TestStartWindow)
#include "tst_startwindow.moc"
