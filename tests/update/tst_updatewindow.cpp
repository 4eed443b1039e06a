// The update window as built per release, its close button, the image search and chooser, and a
// run that cannot start.
#include "../frame/framefixture.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"
#include "update/updatesubwindow.h"
#include "update/updating.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"

#include "support/eventloop.h"
#include "support/threadstart.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Creates an empty file at the path, making any missing parent folders first. It returns whether
// the open for writing worked, so callers can wrap it in QVERIFY. An existing file is truncated to
// zero bytes.
bool touch(const QString &path)
{
    // The result of mkpath is not checked here; if the folders cannot be made, the open below
    // fails and the caller's QVERIFY reports it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// What find itself prints first for the folder, for comparison.
QString firstFound(const QString &folder)
{
    QProcess find;
    // find's -name test is case-sensitive, so "upd/20200722SE16.ISO" is not listed. It also
    // matches folders, so a folder named "x.iso" is listed. Paths come in find's own walk order,
    // which is the order the window's choice is compared against.
    find.start(QStringLiteral("find"), {folder, QStringLiteral("-name"), QStringLiteral("*.iso")});
    // The -1 timeout waits as long as find takes.
    find.waitForFinished(-1);
    // Keeps only the text before the first newline. With no match, find prints nothing and the
    // result is empty, which the found rows of imageSearch reject.
    return QString::fromUtf8(find.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

// Each slot gets a fresh temporary install folder as the image search root. A window is built only
// through makeWindow, and its constructor already runs the image search, so files must exist
// before makeWindow is called.
class TestUpdateWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void pathFieldTakesNoTyping();
    void closeHidesThenSignals();

    void imageSearch_data();
    void imageSearch();
    void imageSearchFails();

    void chooser_data();
    void chooser();

    void runThatCannotStart();

private:
    // Builds a new start frame and an update window on it. The old window is released before its
    // frame is replaced, so a window never outlives the frame it was built with.
    UpdateSubwindow *makeWindow();

    // Removed with its contents when replaced in init or at the end of the run.
    std::unique_ptr<QTemporaryDir> m_installFolder;
    std::unique_ptr<BaseWindowFrame> m_start;
    std::unique_ptr<UpdateSubwindow> m_window;
};

void TestUpdateWindow::init()
{
    // Release 1.6 is the default; layout calls setUp again with its own row's release.
    frametest::setUp(1.6);
    m_installFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_installFolder->isValid());
    // The trailing slash makes the install path a folder prefix, so the search sees only this
    // slot's temporary folder.
    OSRelease::localAppDistribPath = (m_installFolder->path() + QStringLiteral("/")).toStdString();
    // Clears the chosen image, so one slot's choice cannot show up in another slot's comparisons.
    MainData::Updates::updateISO.clear();
}

void TestUpdateWindow::cleanup()
{
    // Same order as in makeWindow: the window goes before the frame it was built on.
    m_window.reset();
    m_start.reset();
}

UpdateSubwindow *TestUpdateWindow::makeWindow()
{
    m_window.reset();
    m_start = std::make_unique<BaseWindowFrame>(BaseWindowFrame::Kind::Start);
    m_window = std::make_unique<UpdateSubwindow>(m_start.get());
    return m_window.get();
}

void TestUpdateWindow::layout_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<QRect>("path");
    QTest::addColumn<QPoint>("skipBox");
    QTest::addColumn<QRect>("skipLabel");

    // Only a few geometries depend on the release. Rows 1.4 and 1.6 carry the same values, while
    // 1.5 moves the path field, the checkbox and its label.
    QTest::newRow("1.4") << 1.4 << QRect(131, 24, 240, 32) << QPoint(131, 66) << QRect(171, 64, 250, 25);
    QTest::newRow("1.5") << 1.5 << QRect(131, 25, 240, 30) << QPoint(131, 70) << QRect(156, 65, 250, 25);
    QTest::newRow("1.6") << 1.6 << QRect(131, 24, 240, 32) << QPoint(131, 66) << QRect(171, 64, 250, 25);
}

void TestUpdateWindow::layout()
{
    QFETCH(double, release);
    QFETCH(QRect, path);
    QFETCH(QPoint, skipBox);
    QFETCH(QRect, skipLabel);
    frametest::setUp(release);

    UpdateSubwindow *w = makeWindow();
    QVERIFY(w->isHidden());
    // The window is given m_start, yet it has no QObject parent, so it is shown as its own
    // top-level window.
    QVERIFY(!w->parent());
    QCOMPARE(w->size(), QSize(500, 500));
    QCOMPARE(w->styleSheet(), UIStyleSheet::updateSubwindow);

    QCOMPARE(w->LineE_updPath->geometry(), path);
    QCOMPARE(w->Checkbx_SkipHash->pos(), skipBox);
    QCOMPARE(w->Label_SkipHash->geometry(), skipLabel);
    QCOMPARE(w->Button_browse->geometry(), QRect(371, 25, 30, 30));
    QCOMPARE(w->Button_start->geometry(), QRect(20, 25, 70, 30));
    QCOMPARE(w->Button_start->text(), QStringLiteral("Запуск"));
    QCOMPARE(w->Button_browse->text(), QStringLiteral("+"));
    QCOMPARE(w->Frame_statusbars->geometry(), QRect(30, 220, 440, 240));
    QCOMPARE(w->Frame_statusbars->objectName(), QStringLiteral("frameBlock_green"));
    QCOMPARE(w->Frame_preparations->geometry(), QRect(30, 101, 440, 99));
    QCOMPARE(w->Frame_preparations->objectName(), QStringLiteral("frameBlock_red"));
    QCOMPARE(w->Button_Close_app->geometry(), QRect(455, 16, 28, 28));
    QCOMPARE(w->Frame_bottomLine->geometry(), QRect(0, 497, 500, 3));
    QCOMPARE(w->Lable_WinTitle->geometry(), QRect(150, 0, 200, 60));
    QCOMPARE(w->Lable_WinTitle->text(), QStringLiteral("ОБНОВЛЕНИЯ"));
    QCOMPARE(w->Frame_veil->geometry(), QRect(0, 0, 500, 500));
    QCOMPARE(w->Frame_veil->objectName(), QStringLiteral("veil"));
    // Warn_subwindow is checked to really be a WarnSubwindow, because runThatCannotStart casts it
    // statically.
    QVERIFY(qobject_cast<WarnSubwindow *>(w->Warn_subwindow));
    QCOMPARE(w->Warn_subwindow->geometry(), QRect(45, 175, 410, 150));

    QCOMPARE(w->LineE_updPath->placeholderText(), QStringLiteral("Укажите путь к файлу обновлений ..."));
    QVERIFY(w->LineE_updPath->isReadOnly());
    QCOMPARE(w->LineE_updPath->objectName(), QStringLiteral("updPath"));
    QCOMPARE(w->Checkbx_SkipHash->focusPolicy(), Qt::NoFocus);
    QVERIFY(!w->Checkbx_SkipHash->isChecked());
    QCOMPARE(w->Label_SkipHash->text(), QStringLiteral("Пропустить проверку контрольных сумм"));
    QCOMPARE(w->Label_SkipHash->styleSheet(), QStringLiteral("background-color: #f7f4f4;"));

    const QList<Frameline *> lines{w->Frame_hash, w->Frame_mount, w->Frame_update};
    const QStringList titles{QStringLiteral("Контрольное суммирование"), QStringLiteral("Монтирование образа"),
                             QStringLiteral("Обновление")};
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i]->parentWidget(), w->Frame_statusbars);
        // The lines stand 50 px apart inside the status frame: hash at y 50, mount at y 100 and
        // update at y 150, each 400×40.
        QCOMPARE(lines[i]->geometry(), QRect(20, 50 + 50 * i, 400, 40));
        QCOMPARE(lines[i]->Label_title->text(), titles[i]);
    }

    // As the administrator sees it: only the title and "X" in the header, lines with titles alone.
    w->show();
    // The visibility checks below are made on a window that is really on screen. The 60 s limit
    // allows for slow test displays.
    QVERIFY(QTest::qWaitForWindowExposed(w, 60000));
    QVERIFY(w->Button_Close_app->isVisible());
    QVERIFY(w->Lable_WinTitle->isVisible());
    for (QWidget *gone : {static_cast<QWidget *>(w->Menu_frame_1_B), static_cast<QWidget *>(w->Menu_frame_2_B),
                          static_cast<QWidget *>(w->Menu_underline_1_B),
                          static_cast<QWidget *>(w->Menu_underline_2_B),
                          static_cast<QWidget *>(w->Lable_buildver), static_cast<QWidget *>(w->Frame_veil),
                          static_cast<QWidget *>(w->Warn_subwindow)})
        QVERIFY(!gone->isVisible());
    // Minimize and Options are not required to be hidden. They only have to lie wholly outside the
    // 500×500 window area.
    QVERIFY(!QRect(0, 0, 500, 500).intersects(w->Button_Minimize->geometry()));
    QVERIFY(!QRect(0, 0, 500, 500).intersects(w->Button_Options_B->geometry()));
    for (Frameline *line : lines) {
        QVERIFY(line->Label_title->isVisible());
        // Before any run, each line shows its title alone: no checkbox and neither result mark.
        QVERIFY(!line->Checkbx->isVisible());
        QVERIFY(!line->Label_mark->isVisible());
        QVERIFY(!line->Label_mark_failure->isVisible());
    }
}

void TestUpdateWindow::pathFieldTakesNoTyping()
{
    QVERIFY(touch(m_installFolder->path() + QStringLiteral("/a.iso")));
    UpdateSubwindow *w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w, 60000));
    // The constructor's search has already filled the field with the one image in the folder, so
    // the text before typing is that path.
    const QString before = w->LineE_updPath->text();
    QCOMPARE(before, m_installFolder->path() + QStringLiteral("/a.iso"));
    w->LineE_updPath->setFocus();
    QTest::keyClicks(w->LineE_updPath, QStringLiteral("xyz"));
    QTest::keyClick(w->LineE_updPath, Qt::Key_Backspace);
    // Typed letters and Backspace must leave the path as it was, because the field is read-only.
    QCOMPARE(w->LineE_updPath->text(), before);
}

void TestUpdateWindow::closeHidesThenSignals()
{
    UpdateSubwindow *w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w, 60000));
    // Marks are put on the lines first, so the close can be seen clearing them. The check below
    // shows that at least the "failure" mark took effect.
    w->Frame_hash->Show_result_icon(QStringLiteral("pass"));
    w->Frame_mount->Show_result_icon(QStringLiteral("fine"));
    w->Frame_update->Show_result_icon(QStringLiteral("failure"));
    QVERIFY(w->Frame_update->Label_mark->isVisible());

    QList<bool> visibleAtSignal;
    // Records the window's visibility at the moment closing is emitted. The single false compared
    // below proves the signal comes once and only after the hide.
    connect(w, &UpdateSubwindow::closing, this, [&] { visibleAtSignal << w->isVisible(); });
    QTest::mouseClick(w->Button_Close_app, Qt::LeftButton);

    QCOMPARE(visibleAtSignal, QList<bool>{false});
    QVERIFY(w->isHidden());
    for (Frameline *line : {w->Frame_hash, w->Frame_mount, w->Frame_update}) {
        QVERIFY(line->Label_mark->isHidden());
        QVERIFY(line->Checkbx->isHidden());
        // isVisibleTo(w) is used because isVisible would be false for every child of a hidden
        // window. It shows the titles are still set to show.
        QVERIFY(line->Label_title->isVisibleTo(w));
    }
}

void TestUpdateWindow::imageSearch_data()
{
    // Each entry is made under the install folder before the window is built.
    QTest::addColumn<QStringList>("files");     // under the install folder; "/" at the end: a folder
    QTest::addColumn<bool>("found");

    QTest::newRow("nothing there") << QStringList() << false;
    // A capital ".ISO" extension does not count as found.
    QTest::newRow("capital extension") << QStringList{QStringLiteral("upd/20200722SE16.ISO")} << false;
    QTest::newRow("one image deep down") << QStringList{QStringLiteral("a/b/c/20200722SE16.iso")} << true;
    QTest::newRow("several images")
        << QStringList{QStringLiteral("one.iso"), QStringLiteral("x/two.iso"), QStringLiteral("y/three.iso")}
        << true;
    // A folder whose name ends in ".iso" is reported as found, just as find lists it.
    QTest::newRow("a folder named x.iso") << QStringList{QStringLiteral("x.iso/")} << true;
    QTest::newRow("blanks and Cyrillic") << QStringList{QStringLiteral("обн овл/образ 1.iso")} << true;
}

void TestUpdateWindow::imageSearch()
{
    QFETCH(QStringList, files);
    QFETCH(bool, found);
    const QString root = m_installFolder->path();
    for (const QString &f : files) {
        if (f.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + f));
        else
            QVERIFY(touch(root + QLatin1Char('/') + f));
    }
    const QString chosenBefore = QStringLiteral("/srv/chosen before.iso");
    // A previous choice is set before the window exists. A search that finds nothing must keep it,
    // and one that finds must replace it.
    MainData::Updates::updateISO = chosenBefore;

    UpdateSubwindow *w = makeWindow();
    if (found) {
        // The folder is given with the same trailing slash as the install path, so find prints
        // paths in exactly the form the window stores.
        const QString first = firstFound(root + QLatin1Char('/'));
        QVERIFY(!first.isEmpty());
        QCOMPARE(w->LineE_updPath->text(), first);
        QCOMPARE(MainData::Updates::updateISO, first);
    } else {
        QCOMPARE(w->LineE_updPath->text(), QString());
        QCOMPARE(MainData::Updates::updateISO, chosenBefore);
    }
    // The success line is logged even when nothing was found, as in the "nothing there" row.
    QVERIFY(frametest::logLines().last().endsWith(QStringLiteral("Выполнено!: Поиск образа обновлений")));
}

void TestUpdateWindow::imageSearchFails()
{
    // The install path names a folder that does not exist, so the search itself fails rather than
    // finding nothing.
    OSRelease::localAppDistribPath = (m_installFolder->path() + QStringLiteral("/missing/")).toStdString();
    MainData::Updates::updateISO = QStringLiteral("/srv/kept.iso");
    UpdateSubwindow *w = makeWindow();
    QCOMPARE(w->LineE_updPath->text(), QString());
    QCOMPARE(MainData::Updates::updateISO, QStringLiteral("/srv/kept.iso"));
    const QStringList log = frametest::logLines();
    // An ERROR line names the failed search, and no success line appears anywhere in the log.
    QVERIFY(std::any_of(log.begin(), log.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("# ERROR")) &&
               l.contains(QStringLiteral("ОШИБКА!: Поиск образа обновлений: "));
    }));
    QVERIFY(std::none_of(log.begin(), log.end(), [](const QString &l) {
        return l.contains(QStringLiteral("Выполнено!: Поиск образа обновлений"));
    }));
}

void TestUpdateWindow::chooser_data()
{
    // Each name is created as a file in the install folder and then chosen in the dialog.
    QTest::addColumn<QString>("name");   // empty: the dialog is cancelled

    QTest::newRow("an image") << QStringLiteral("20200722SE16.iso");
    // Blanks, quotes and shell syntax must come back verbatim in the stored path.
    QTest::newRow("blanks, quote, $(...), backquotes, Cyrillic")
        << QStringLiteral("об раз 'x' $(touch y) `id`.iso");
    // The dialog's choice is taken even without a ".iso" ending.
    QTest::newRow("no .iso at the end") << QStringLiteral("update.img");
    QTest::newRow("cancelled") << QString();
}

void TestUpdateWindow::chooser()
{
    QFETCH(QString, name);
    // found.iso makes the field non-empty first. The cancelled row then proves that a cancel
    // clears the field rather than keeping the found path.
    QVERIFY(touch(m_installFolder->path() + QStringLiteral("/found.iso")));
    UpdateSubwindow *w = makeWindow();
    QVERIFY(!w->LineE_updPath->text().isEmpty());
    const QString path = m_installFolder->path() + QStringLiteral("/") + name;
    if (!name.isEmpty())
        QVERIFY(touch(path));

    QString caption;
    QString folder;
    bool answered = false;
    // A zero timer runs inside the modal dialog's own event loop, after the click below has opened
    // the dialog. If no modal QFileDialog is active, nothing is answered and the check of answered
    // fails.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        answered = true;
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w->show();
    QTest::mouseClick(w->Button_browse, Qt::LeftButton);

    QVERIFY(answered);
    QCOMPARE(caption, QStringLiteral("Укажите директорию"));
    // The dialog opens in /opt whatever the install folder is.
    QCOMPARE(folder, QStringLiteral("/opt"));
    // Cancel leaves both the field and the stored choice empty; otherwise both hold the full
    // selected path.
    const QString expected = name.isEmpty() ? QString() : path;
    QCOMPARE(w->LineE_updPath->text(), expected);
    QCOMPARE(MainData::Updates::updateISO, expected);
}

// The run's thread cannot be created: the window's panel says so with "ОК", nothing holds the
// gate, and "X" of the start window quits.
void TestUpdateWindow::runThatCannotStart()
{
    // An image is placed so the window has a path and the start button begins a run.
    QVERIFY(touch(m_installFolder->path() + QStringLiteral("/20200722SE16.iso")));
    UpdateSubwindow *w = makeWindow();
    m_start->show();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w, 60000));
    // Counts the lines already logged, so only the lines from this click are searched below.
    const int logged = frametest::logLines().size();
    QVERIFY(vexatest::failNextThreadStart());
    // The forced failure makes QThread print a critical message. Declaring it ignored keeps it
    // from failing the test.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^QThread::start: Thread creation error")));
    QTest::mouseClick(w->Button_start, Qt::LeftButton);

    // The armed failure was used up by this click and is not left over for a later thread start.
    QVERIFY(!vexatest::threadStartFailurePending());
    // No thread object is kept, the run gate is free and no workers are counted.
    QVERIFY(!w->updateThread);
    QVERIFY(!Threads::RunGate::isHeld());
    QVERIFY(!Threads::workersRunning());
    auto *panel = static_cast<WarnSubwindow *>(w->Warn_subwindow);
    QVERIFY(panel->isVisible() && w->Frame_veil->isVisible());
    // The panel shows the gate's message for a run that was not started.
    QCOMPARE(panel->Lable_warn->text(), Threads::RunGate::notStartedMessage());
    QVERIFY(panel->Button_confirm->isVisible());
    QVERIFY(frametest::logLines().mid(logged).join(QLatin1Char('\n')).contains(
        QStringLiteral("ОШИБКА! Поток Threads::Updating не запущен")));

    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    // Confirming hides the panel and the veil together.
    QVERIFY(!panel->isVisible() && !w->Frame_veil->isVisible());
    // Clicking the start window's close button ends the event loop with exit status 0.
    QCOMPARE(vexatest::runEventLoop([this] { QTest::mouseClick(m_start->Button_Close_app, Qt::LeftButton); }), 0);
    // A ticket can be taken, so a later run is not blocked by this failed one.
    QVERIFY(Threads::RunGate::Ticket::take());
}

QTEST_MAIN(TestUpdateWindow)
#include "tst_updatewindow.moc"
