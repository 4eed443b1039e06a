// Update runs driven through the update window inside the sandbox: the checks before the run,
// the checksum test, the mount, apt-cdrom, the update log and the two terminals, their failures,
// a second start and "X" during a run. Every show and hide of a widget is recorded with the
// thread that made it.
#include "../func/funcsupport.h"
#include "support/panelcolour.h"
#include "vexaui/checklabel.h"
#include "support/sandbox.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"
#include "update/updatesubwindow.h"
#include "update/updating.h"
#include "workers/rungate.h"

#include "vexadata/maindata.h"
#include "vexarelease/hash.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace {

// The trailing slash matters: the log path and the terminal scripts are built by plain joining, as
// in "/opt/VeXA/" + "Update.log".
const QString installFolder = QStringLiteral("/opt/VeXA/");
const QString updateLog = installFolder + QStringLiteral("Update.log");
// A blkid line whose label passes the disc check; init writes it for each test, and
// checksFailBeforeTheRun overwrites it to make the check fail.
const QString cdromLine = QStringLiteral("/dev/cdrom: LABEL=\"Astra smolensk amd64\" TYPE=\"iso9660\"");
const QByteArray imageContent("update image content\n");
// Panel text shown when a start is refused because another run holds the gate.
const QString busyText = QStringLiteral("ВНИМАНИЕ! Выполняется другая операция.\nДождитесь ее завершения");

QString stateFile(const QString &tool, const QString &name)
{
    return vexatest::standinStateFile(tool, name);
}

// Shows and hides of widgets, in order, with the thread that made them.
class VisibilityRecorder : public QObject {
public:
    // One show or hide; cleanup fails the test for any change whose inGuiThread is false.
    struct Change {
        QObject *widget;
        bool shown;
        bool inGuiThread;
    };

    // Installed on the application, so it sees every object's ShowToParent and HideToParent; it
    // only records them and returns false, so no event is swallowed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            changes.append({watched, event->type() == QEvent::ShowToParent,
                            QThread::currentThread() == qApp->thread()});
        return false;
    }

    // The order in which `wanted` (widget, shown) appear among the changes: true when they all
    // appear in this order (others may come between).
    bool inOrder(const QList<QPair<QObject *, bool>> &wanted) const
    {
        // Greedy subsequence match: a change advances next only when it equals the next wanted
        // pair. With changes (panel shown, veil shown, panel hidden), wanted (panel shown, panel
        // hidden) ends at next 2, true; wanted (panel hidden, panel shown) ends at 1, false.
        int next = 0;
        for (const Change &c : changes)
            if (next < wanted.size() && c.widget == wanted[next].first && c.shown == wanted[next].second)
                ++next;
        return next == wanted.size();
    }

    // Cleared by init once the window is shown, so each test sees only its own changes.
    QVector<Change> changes;
};

// The line's mark as the administrator sees it: "hidden", "-", "fine" or "X".
QString mark(Frameline *line)
{
    // isVisibleTo(line) ignores whether the window is shown, so after "X" hides the window,
    // "hidden" still means the mark itself was hidden. Label_mark is compared by identity with the
    // labels it can be, and the first mark gives its own text, such as "-" when the checksum was
    // skipped.
    if (line->Checkbx->isVisibleTo(line))
        return QStringLiteral("check box");
    if (!line->Label_mark->isVisibleTo(line))
        return QStringLiteral("hidden");
    if (line->Label_mark == static_cast<QLabel *>(line->Label_mark_checked))
        return QStringLiteral("fine");
    if (line->Label_mark == line->Label_mark_failure)
        return QStringLiteral("X");
    if (line->Label_mark == line->Label_mark_first)
        return line->Label_mark->text();
    // Any other label gives "?", so a comparison with a known mark fails visibly.
    return QStringLiteral("?");
}

// Reduces journal calls to program names, except that apt-get keeps its arguments, so "apt-get
// update" and "apt-get dist-upgrade -yq" stay distinct.
QStringList tools(const QList<QStringList> &calls)
{
    QStringList result;
    for (const QStringList &call : calls)
        result << (call.value(0) == QLatin1String("apt-get") ? call.join(QLatin1Char(' ')) : call.value(0));
    return result;
}

// The exact bash -c text the upgrade terminal must get; folder has to end with "/" so that tee
// appends to /opt/VeXA/Update.log.
QString upgradeScript(const QString &folder)
{
    return QStringLiteral("echo -e \"\\n*** Далее будет приведен вывод процеса обновления ***\\n\"; sleep 3; "
                          "DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -yq | tee -a ") +
           folder +
           QStringLiteral("Update.log; echo -e \"\\n*** Обновление системы закончено ***\\n\"; sleep 30; exit; "
                          "exec bash");
}

// The exact bash -c text of the repair terminal, which runs apt-get -fyy install and appends to
// the same log.
QString repairScript(const QString &folder)
{
    return QStringLiteral("echo -e \"\\n*** Далее будет приведен вывод процесса исправления зависимостей пакетов "
                          "***\\n\"; sleep 3;DEBIAN_FRONTEND=noninteractive apt-get -fyy install | tee -a ") +
           folder +
           QStringLiteral("Update.log; echo -e \"\\n*** Обновление системы закончено ***\\n\"; sleep 30; exit; "
                          "exec bash");
}

// What apt-get prints in the sandbox for update, dist-upgrade and -f install; after its header the
// update log must hold them in that order.
const QString updateOutput = QStringLiteral("Reading package lists... Done\n");
const QString upgradeOutput = QStringLiteral(
    "Reading package lists...\nCalculating upgrade...\n0 upgraded, 0 newly installed, 0 to remove and 0 not "
    "upgraded.\n");
const QString repairOutput =
    QStringLiteral("Reading package lists...\n0 upgraded, 0 newly installed, 0 to remove and 0 not upgraded.\n");

} // namespace

// Drives UpdateSubwindow through its buttons and checks marks, panels, tool calls, logs and the
// run gate after each run.
class TestUpdateRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void wholeRun_data();
    void wholeRun();
    void twoRunsTwoHeaders();
    void chosenImage_data();
    void chosenImage();
    void checksFailBeforeTheRun_data();
    void checksFailBeforeTheRun();
    void checksum_data();
    void checksum();
    void priorityPrint_data();
    void priorityPrint();
    void laterStepsFail_data();
    void laterStepsFail();
    void secondStartAndCloseDuringRun();
    void refusedWhileAnotherJobHoldsTheGate();
    void workerThatThrows();
    void retiredWindowWaitsForItsRun();
    // Last: it takes the permission overrides away from every program this process starts.
    void imageSearchFailsAfterAHit();

private:
    // The start window's part of the checksum wait: its panel's wait message over its veil.
    std::function<void(bool)> startWindowWait();
    // Clicks "Запуск" and waits until the run has ended and its widget changes have been made.
    // Returns the console lines of the run.
    QStringList runUpdate(UpdateSubwindow *window = nullptr);
    QStringList logLines() const { return m_log->lines(); }
    bool logHas(const QString &line) const;

    std::unique_ptr<functest::LogReader> m_log;
    // Built once in initTestCase and published as Start_window; its veil and panel are the only
    // parts set up.
    BaseWindowFrame *m_start = nullptr;
    WarnSubwindow *m_startPanel = nullptr;
    // Remade by init for each test; cleanup retires it and then only releases ownership, because
    // the retired window is deleted later through a deferred delete, after its run.
    std::unique_ptr<UpdateSubwindow> m_window;
    VisibilityRecorder m_recorder;
    QString m_image;
    QString m_digest;
};

void TestUpdateRun::initTestCase()
{
    vexatest::requireSandbox();
    OSRelease::release = OSRelease::Release_defining();
    vexadata::initialise();
    vexaui::initialise();
    m_log = std::make_unique<functest::LogReader>();
    OSRelease::localAppDistribPath = installFolder.toStdString();
    QVERIFY(QDir().mkpath(installFolder));

    // Only what the update window uses is built: a hidden veil over the start window and a
    // WarnSubwindow as its panel, which startWindowWait shows during the checksum.
    m_start = new BaseWindowFrame(BaseWindowFrame::Kind::Start);
    m_start->Frame_veil = new QFrame(m_start);
    m_start->Frame_veil->setGeometry(m_start->rect());
    m_start->Frame_veil->hide();
    m_startPanel = new WarnSubwindow(m_start);
    m_start->Warn_subwindow = m_startPanel;
    // Published before init makes any UpdateSubwindow with m_start as parent.
    Start_window = m_start;
    m_start->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_start, 60000));
    // From here on, every widget's shows and hides during the tests reach the recorder.
    qApp->installEventFilter(&m_recorder);
}

void TestUpdateRun::cleanupTestCase()
{
    qApp->removeEventFilter(&m_recorder);
    delete m_start;
}

void TestUpdateRun::init()
{
    vexatest::resetStandins();
    for (const QString &f : {stateFile("mount", "mounted"), stateFile("gostsum", "output"),
                             stateFile("fly-term", "hold"), stateFile("apt-cdrom", "names")})
        QFile::remove(f);
    // Update.log is removed both as a file and as a folder, because laterStepsFail turns it into a
    // folder to make it unwritable.
    QFile::remove(updateLog);
    QDir(updateLog).removeRecursively();
    QVERIFY(vexatest::writeFile(stateFile("mount", "discs"), "/dev/sr0\n"));
    QVERIFY(vexatest::writeFile(stateFile("blkid", "devices"), cdromLine + QLatin1Char('\n')));

    m_image = QStringLiteral("/srv/upd/20200722SE16.iso");
    QVERIFY(vexatest::writeFile(m_image, imageContent));
    m_digest = vexatest::standinDigest(imageContent);
    OSRelease::Hash::updISO = m_digest.toStdString();
    // priorityPrint switches this to choose the source named in the printed reference line.
    OSRelease::Hash::hashGottenFromHashfile = true;
    PARAMS::viewSubsysPriority = false;
    // Set by a run when its checksum and apt-cdrom succeed; cleared so each test sees only what
    // its own run set.
    MainData::Updates::hashsum = false;
    MainData::Updates::apt_cdrom = false;
    MainData::Updates::updateISO = m_image;

    m_window = std::make_unique<UpdateSubwindow>(m_start);
    // The checksum wait goes to the start window's panel, so the tests look for the wait message
    // there and not on the update window.
    m_window->setChecksumWait(startWindowWait());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 60000));
    // The recorder is cleared and the log marked only after the window is exposed, so the window's
    // own appearance is not counted.
    m_recorder.changes.clear();
    m_log->mark();
}

void TestUpdateRun::cleanup()
{
    // Removing hold lets a waiting terminal finish, so a run still going can end and free the gate
    // within the wait below.
    QFile::remove(stateFile("fly-term", "hold"));
    if (m_window)
        m_window->retire();
    m_window.release();
    // The next test needs a free gate; deferred deletes are then flushed so the retired window
    // goes now.
    QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld(), 60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A failed test can leave the start window's panel and veil shown, so they are hidden for the
    // next test.
    m_startPanel->hide();
    m_start->Frame_veil->hide();
    // Checked last, so it covers every change made during the test.
    for (const VisibilityRecorder::Change &c : m_recorder.changes)
        QVERIFY2(c.inGuiThread, "a widget was shown or hidden outside the GUI thread");
}

std::function<void(bool)> TestUpdateRun::startWindowWait()
{
    // true shows the wait message on the start window's panel, false closes it; wholeRun expects
    // the start veil to come and go with it.
    return [this](bool waiting) {
        if (waiting)
            m_startPanel->StartWindow_dig_signing({}, QStringLiteral("Контрольное суммирование образа. Ожидайте..."));
        else
            m_startPanel->closeDialog();
    };
}

QStringList TestUpdateRun::runUpdate(UpdateSubwindow *window)
{
    if (!window)
        window = m_window.get();
    // The run has ended only when updateThread is null and the gate is free; posted events are
    // then delivered and processed so the widget changes the worker posted are made before the
    // console capture ends.
    return functest::captureConsole([window] {
        QTest::mouseClick(window->Button_start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->updateThread, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld(), 60000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    });
}

bool TestUpdateRun::logHas(const QString &line) const
{
    // Compares whole trimmed lines since the mark set in init; prefix checks read logLines
    // directly.
    for (const QString &l : logLines())
        if (l.trimmed() == line)
            return true;
    return false;
}

void TestUpdateRun::wholeRun_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("name");

    QTest::newRow("named image") << QStringLiteral("/srv/upd/20200722SE16.iso") << QStringLiteral("20200722SE16");
    // The path holds blanks, a quote, $(...) and backquotes; the test then checks that no
    // "injected" file exists, so the path must reach every tool as one argument. The name
    // 20190329SE15 is still taken from the file name.
    QTest::newRow("blanks, quote, $(...), backquotes, Cyrillic")
        << QStringLiteral("/srv/об раз 'x' $(touch injected) `touch injected2`/20190329SE15 d.iso")
        << QStringLiteral("20190329SE15");
    // With no dated name in the file name, apt-cdrom is given MainData::Updates::last_upd.
    QTest::newRow("no name in the path") << QStringLiteral("/srv/upd/update.iso") << MainData::Updates::last_upd;
}

void TestUpdateRun::wholeRun()
{
    QFETCH(QString, image);
    QFETCH(QString, name);
    QVERIFY(vexatest::writeFile(image, imageContent));
    MainData::Updates::updateISO = image;

    const QStringList console = runUpdate();

    QCOMPARE(mark(m_window->Frame_hash), QStringLiteral("fine"));
    QCOMPARE(mark(m_window->Frame_mount), QStringLiteral("fine"));
    QCOMPARE(mark(m_window->Frame_update), QStringLiteral("fine"));
    QVERIFY(MainData::Updates::hashsum);
    QVERIFY(MainData::Updates::apt_cdrom);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->Warn_subwindow->isVisible());
    QVERIFY(!m_startPanel->isVisible());
    QVERIFY(!m_start->Frame_veil->isVisible());

    // Hashed and mounted: the private copy, gone after the run.
    const QString copy = vexatest::journalCalls(QStringLiteral("gostsum")).value(0).value(1);
    QVERIFY2(copy.startsWith(QStringLiteral("/var/tmp/vexa-update.")), qPrintable(copy));
    QVERIFY(!QFile::exists(copy));
    QVERIFY(logHas(QStringLiteral("INFO Образ обновлений ") + image + QStringLiteral(" скопирован в ") + copy +
                   QStringLiteral(" (%1 байт): проверяется и монтируется копия").arg(imageContent.size())));
    const QString folder = installFolder;
    // The full order of calls: the copy is hashed, /media/cdrom is unmounted before the copy is
    // mounted read-only, and after dist-upgrade the disc at /dev/sr0 is mounted again for the
    // repair terminal; three umount calls in all.
    const QList<QStringList> expected{
        {"blkid", "/dev/cdrom"},
        {"gostsum", copy},
        {"umount", "/media/cdrom"},
        {"mount", "-o", "ro", "--", copy, "/media/cdrom"},
        {"apt-cdrom", "-m", "add"},
        {"apt-get", "update"},
        {"fly-term", "-e", "bash", "-c", upgradeScript(folder)},
        {"apt-get", "dist-upgrade", "-yq"},
        {"umount", "/media/cdrom"},
        {"mount", "-o", "ro", "/dev/sr0", "/media/cdrom"},
        {"fly-term", "-e", "bash", "-c", repairScript(folder)},
        {"apt-get", "-fyy", "install"},
        {"umount", "/media/cdrom"},
    };
    QCOMPARE(vexatest::journalCalls(), expected);
    QCOMPARE(vexatest::readTextFile(stateFile("apt-cdrom", "names")), name + QLatin1Char('\t') + copy + QLatin1Char('\n'));
    QVERIFY(!QFile::exists(stateFile("mount", "mounted")));
    // Looks both in the working folder and at the root, so none of the commands embedded in the
    // path ran.
    QVERIFY(!QFile::exists(QStringLiteral("injected")) && !QFile::exists(QStringLiteral("/injected")));
    QVERIFY(!QFile::exists(QStringLiteral("injected2")) && !QFile::exists(QStringLiteral("/injected2")));

    const QString text = vexatest::readTextFile(updateLog);
    // Two blank lines and a timestamp with optional microseconds open the log; after the header it
    // must hold the three outputs exactly, with nothing else.
    const QRegularExpression header(QStringLiteral(
        "^\n\n ## Updating output from \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?: ##\n"));
    const QRegularExpressionMatch m = header.match(text);
    QVERIFY2(m.hasMatch(), qPrintable(text));
    QCOMPARE(text.mid(m.capturedLength()), updateOutput + upgradeOutput + repairOutput);

    // The upgrade terminal's output on one console line, the repair terminal's passed on.
    const QString all = console.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("##!! dist-upgrade stdout:  \n*** Далее будет приведен вывод процеса "
                                         "обновления ***\n\n") +
                          upgradeOutput + QStringLiteral("\n*** Обновление системы закончено ***\n\n !!##")),
             qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("*** Далее будет приведен вывод процесса исправления зависимостей пакетов ***")));
    QCOMPARE(console.first(), QStringLiteral("Updating Thread start:"));
    QCOMPARE(console.last(), QStringLiteral("Updating Tread finished!"));

    // Each wanted entry must begin some log line, in this order, with other lines allowed between;
    // matched entries leave the front, so an empty list means all were found in order.
    QStringList wanted{QStringLiteral("INFO Updating Thread start:"),
                       QStringLiteral("INFO *** Вывод установки обновлений: Начало ***"),
                       QStringLiteral("INFO Выполнено!: Сверка хэша образа"),
                       QStringLiteral("INFO Выполнено!: Монтирование образа обновлений"),
                       QStringLiteral("INFO bash: \"apt-cdrom -m add\" executed with current output: Using CD-ROM"),
                       QStringLiteral("INFO bash: \"dist-upgrade\" executed with current output: "),
                       QStringLiteral("INFO Выполнено!: Добавление образа обн. в репозиторий, апдейт"),
                       QStringLiteral("INFO *** Вывод установки обновлений: Конец ***"),
                       QStringLiteral("INFO Updating Tread finished!")};
    for (const QString &line : logLines())
        if (!wanted.isEmpty() && line.startsWith(wanted.first()))
            wanted.removeFirst();
    QVERIFY2(wanted.isEmpty(), qPrintable(wanted.join('\n') + "\n---\n" + logLines().join('\n')));

    // The wait message on the start window while the checksum is computed, then back.
    QVERIFY(m_recorder.inOrder({{m_startPanel, true},
                                {m_start->Frame_veil, true},
                                {m_window.get(), false},
                                {m_start->Frame_veil, false},
                                {m_startPanel, false},
                                {m_window.get(), true}}));
    // The panel keeps the wait text after it closes, so it can still be read after the run.
    QCOMPARE(m_startPanel->Lable_warn->text(), QStringLiteral("Контрольное суммирование образа. Ожидайте..."));
}

void TestUpdateRun::twoRunsTwoHeaders()
{
    runUpdate();
    // A mark of the first run does not survive into the second.
    QVERIFY(vexatest::writeFile(stateFile("fly-term", "hold"), ""));
    QTest::mouseClick(m_window->Button_start, Qt::LeftButton);
    // While hold exists the terminal waits; three fly-term calls mean the second run reached its
    // upgrade terminal (the first run made two), so the update mark left "fine" by the first run
    // must be hidden by now while mount is already "fine".
    QTRY_VERIFY_WITH_TIMEOUT(vexatest::journalCalls(QStringLiteral("fly-term")).size() == 3, 60000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(mark(m_window->Frame_update), QStringLiteral("hidden"));
    QCOMPARE(mark(m_window->Frame_mount), QStringLiteral("fine"));
    QFile::remove(stateFile("fly-term", "hold"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->updateThread, 60000);
    QCoreApplication::sendPostedEvents();

    const QString text = vexatest::readTextFile(updateLog);
    // Two runs give two headers, and the text before the second header must end with the first
    // run's repair output.
    QCOMPARE(text.count(QStringLiteral("## Updating output from ")), 2);
    const int second = text.lastIndexOf(QStringLiteral("\n\n ## Updating output from "));
    QVERIFY(text.left(second).endsWith(repairOutput));
    QCOMPARE(mark(m_window->Frame_update), QStringLiteral("fine"));
}

void TestUpdateRun::chosenImage_data()
{
    QTest::addColumn<QString>("chosen");   // empty: the dialog is cancelled

    QTest::newRow("image with blanks, quote, $(...), backquotes, Cyrillic")
        << QStringLiteral("/srv/выбор/об раз 'x' $(touch injected) `id`.iso");
    QTest::newRow("capital extension") << QStringLiteral("/srv/upd/20200722SE16.ISO");
    QTest::newRow("cancelled") << QString();
}

void TestUpdateRun::chosenImage()
{
    QFETCH(QString, chosen);
    if (!chosen.isEmpty())
        QVERIFY(vexatest::writeFile(chosen, imageContent));
    bool answered = false;
    // The click below blocks inside the modal file dialog's event loop; this zero timer fires
    // within that loop and answers the dialog. answered stays false if no file dialog was active.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answered = true;
        if (chosen.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(m_window->Button_browse, Qt::LeftButton);
    QVERIFY(answered);
    // After a cancel the path field is empty, so the run that follows finds no image and stops
    // after blkid.
    QCOMPARE(m_window->LineE_updPath->text(), chosen);

    runUpdate();

    if (chosen.isEmpty()) {
        QCOMPARE(static_cast<WarnSubwindow *>(m_window->Warn_subwindow)->Lable_warn->text(),
                 QStringLiteral("Образ файла обновлений не найден"));
        QCOMPARE(tools(vexatest::journalCalls()), QStringList{QStringLiteral("blkid")});
        return;
    }
    const QString copy = vexatest::journalCalls(QStringLiteral("gostsum")).value(0).value(1);
    QVERIFY(logHas(QStringLiteral("INFO Образ обновлений ") + chosen + QStringLiteral(" скопирован в ") + copy +
                   QStringLiteral(" (%1 байт): проверяется и монтируется копия").arg(imageContent.size())));
    // The copy comes after "--", so a path beginning with a dash cannot become an option of mount.
    QCOMPARE(vexatest::journalCalls(QStringLiteral("mount")).value(0),
             (QStringList{"mount", "-o", "ro", "--", copy, "/media/cdrom"}));
    QCOMPARE(mark(m_window->Frame_update), QStringLiteral("fine"));
    QVERIFY(!QFile::exists(QStringLiteral("injected")) && !QFile::exists(QStringLiteral("/injected")));
}

void TestUpdateRun::checksFailBeforeTheRun_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("console");
    QTest::addColumn<QString>("panel");

    const QString noDisc = QStringLiteral("Диск Астра не вставлен");
    const QString insert = QStringLiteral("Вставьте диск Astra Linux");
    const QString noFile = QStringLiteral("ISO file not found");
    const QString noImage = QStringLiteral("Образ файла обновлений не найден");
    QTest::newRow("no disc") << "no disc" << noDisc << insert;
    QTest::newRow("another label") << "another label" << noDisc << insert;
    // The same label with one letter in capitals fails like a different label, so the label check
    // is case-sensitive.
    QTest::newRow("label in another case") << "label case" << noDisc << insert;
    QTest::newRow("blkid fails") << "blkid fails" << noDisc << insert;
    QTest::newRow("no image chosen") << "empty path" << noFile << noImage;
    // A folder named like an image is refused as if no file existed.
    QTest::newRow("a folder named x.iso") << "folder" << noFile << noImage;
    QTest::newRow("image removed after the choice") << "removed" << noFile << noImage;
    const QString noRoom = QStringLiteral("Недостаточно места для копии образа обновлений в /var/tmp:");
    // A 64 KiB image against a 4 KiB tmpfs on /var/tmp; the message shows 1 MB needed and 0 MB
    // free.
    QTest::newRow("no room for the image's copy") << "no room" << noRoom << noRoom + QStringLiteral("\nнужно 1 МБ, свободно 0 МБ");
}

void TestUpdateRun::checksFailBeforeTheRun()
{
    QFETCH(QString, problem);
    QFETCH(QString, console);
    QFETCH(QString, panel);
    // Marks of an earlier run go back to the first mark.
    m_window->Frame_hash->Show_result_icon(QStringLiteral("fine"));
    m_window->Frame_update->Show_result_icon(QStringLiteral("failure"));

    if (problem == QLatin1String("no disc"))
        QFile::remove(stateFile("blkid", "devices"));
    if (problem == QLatin1String("another label"))
        QVERIFY(vexatest::writeFile(stateFile("blkid", "devices"), "/dev/cdrom: LABEL=\"Debian 10\" TYPE=\"iso9660\"\n"));
    if (problem == QLatin1String("label case"))
        QVERIFY(vexatest::writeFile(stateFile("blkid", "devices"), "/dev/cdrom: LABEL=\"Astra Smolensk amd64\"\n"));
    if (problem == QLatin1String("blkid fails"))
        vexatest::setFailure(QStringLiteral("blkid"), QStringLiteral("exit:2"));
    if (problem == QLatin1String("empty path"))
        MainData::Updates::updateISO.clear();
    if (problem == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(QStringLiteral("/srv/upd/x.iso")));
        MainData::Updates::updateISO = QStringLiteral("/srv/upd/x.iso");
    }
    if (problem == QLatin1String("removed"))
        QVERIFY(QFile::remove(m_image));
    const QByteArray varTmp("/var/tmp");
    if (problem == QLatin1String("no room")) {
        // The tmpfs gets mode 1777, so the program can still create entries in it; after the run
        // it is checked to be empty and then detached.
        QVERIFY(vexatest::writeFile(m_image, QByteArray(64 * 1024, 'x')));
        QCOMPARE(::mount("tmpfs", varTmp.constData(), "tmpfs", 0, "size=4k,mode=1777"), 0);
    }

    const QStringList printed = runUpdate();
    if (problem == QLatin1String("no room")) {
        QCOMPARE(QDir(QStringLiteral("/var/tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(::umount2(varTmp.constData(), MNT_DETACH), 0);
    }

    QVERIFY2(printed.contains(console), qPrintable(printed.join('\n')));
    QVERIFY(m_window->Warn_subwindow->isVisible());
    QVERIFY(m_window->Frame_veil->isVisible());
    QCOMPARE(static_cast<WarnSubwindow *>(m_window->Warn_subwindow)->Lable_warn->text(), panel);
    QCOMPARE(vexatest::buttonColour(m_window.get(), static_cast<WarnSubwindow *>(m_window->Warn_subwindow)->Button_confirm),
             QStringLiteral("#77d856"));
    for (Frameline *line : {m_window->Frame_hash, m_window->Frame_mount, m_window->Frame_update})
        QCOMPARE(mark(line), QStringLiteral("hidden"));
    // Every failing check stops after blkid, so no other tool runs, even for the image checks.
    QCOMPARE(tools(vexatest::journalCalls()), QStringList{QStringLiteral("blkid")});
    QVERIFY(!logHas(QStringLiteral("INFO *** Вывод установки обновлений: Начало ***")));
    // The start marker is absent but the end marker and the thread's end are logged, so a run that
    // stops before the start marker still writes its end lines.
    QVERIFY(logHas(QStringLiteral("INFO *** Вывод установки обновлений: Конец ***")));
    QVERIFY(logHas(QStringLiteral("INFO Updating Tread finished!")));
    QVERIFY(!m_startPanel->isVisible());

    // "ОК" lets the window be used again.
    QTest::mouseClick(static_cast<WarnSubwindow *>(m_window->Warn_subwindow)->Button_confirm, Qt::LeftButton);
    QVERIFY(!m_window->Frame_veil->isVisible());
    QVERIFY(!m_window->Warn_subwindow->isVisible());
}

void TestUpdateRun::checksum_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("gostsum");     // "" as the stand-in computes it; "fail:MODE"; else the output
    QTest::addColumn<QString>("reference");   // "=" the image's digest; "=upper" in capitals
    QTest::addColumn<bool>("goesOn");

    // The entry of 63 digits and the one with a non-hex letter are refused even though the
    // reference equals them, so the printed digest must be exactly 64 hexadecimal digits.
    const QString hex63(63, QLatin1Char('a'));
    QTest::newRow("match") << false << "" << "=" << true;
    QTest::newRow("skipped") << true << "" << "" << true;
    QTest::newRow("another digest") << false << "" << QString(64, QLatin1Char('0')) << false;
    QTest::newRow("reference in capitals") << false << "" << "=upper" << false;
    QTest::newRow("empty reference") << false << "" << "" << false;
    QTest::newRow("gostsum prints nothing") << false << "fail:stderr" << "=" << false;
    QTest::newRow("gostsum fails") << false << "fail:exit:1" << "=" << false;
    QTest::newRow("63 digits") << false << hex63 + " /srv/upd/20200722SE16.iso\n" << hex63 << false;
    QTest::newRow("65 digits") << false << hex63 + "aa /srv/upd/20200722SE16.iso\n" << hex63 + "a" << false;
    QTest::newRow("a word that is not hexadecimal")
        << false << hex63 + "g /srv/upd/20200722SE16.iso\n" << hex63 + "g" << false;
    // A digest printed in capitals is refused against the same digest in small letters, so the
    // comparison is case-sensitive.
    QTest::newRow("capitals printed, small letters referenced")
        << false << QString(64, QLatin1Char('A')) + " /srv/upd/20200722SE16.iso\n" << QString(64, QLatin1Char('a'))
        << false;
    // A matching digest after a warning line is not accepted.
    QTest::newRow("digest on the second line")
        << false << "gostsum: warning\n" + QString(64, QLatin1Char('a')) + " x\n" << QString(64, QLatin1Char('a'))
        << false;
}

void TestUpdateRun::checksum()
{
    QFETCH(bool, skip);
    QFETCH(QString, gostsum);
    QFETCH(QString, reference);
    QFETCH(bool, goesOn);

    // The part after "fail:" is the failure mode, so "fail:exit:1" gives "exit:1"; any other
    // non-empty text replaces what gostsum prints.
    if (gostsum.startsWith(QLatin1String("fail:")))
        vexatest::setFailure(QStringLiteral("gostsum"), gostsum.mid(5));
    else if (!gostsum.isEmpty())
        QVERIFY(vexatest::writeFile(stateFile("gostsum", "output"), gostsum));
    if (reference == QLatin1String("="))
        reference = m_digest;
    else if (reference == QLatin1String("=upper"))
        reference = m_digest.toUpper();
    OSRelease::Hash::updISO = reference.toStdString();
    m_window->Checkbx_SkipHash->setChecked(skip);

    runUpdate();

    const QStringList used = tools(vexatest::journalCalls());
    QCOMPARE(used.contains(QStringLiteral("gostsum")), !skip);
    QCOMPARE(used.contains(QStringLiteral("mount")), goesOn);
    QVERIFY(logHas(QStringLiteral("INFO *** Вывод установки обновлений: Начало ***")));
    // hashsum is set only when the checksum ran and matched; a skipped checksum leaves it false
    // even though the run goes on.
    QCOMPARE(MainData::Updates::hashsum, goesOn && !skip);
    // The wait message comes and goes only when the checksum is computed.
    QCOMPARE(m_recorder.inOrder({{m_startPanel, true}, {m_startPanel, false}}), !skip);
    QVERIFY(!m_startPanel->isVisible());
    QVERIFY(!m_start->Frame_veil->isVisible());
    QVERIFY(m_window->isVisible());

    auto *panel = static_cast<WarnSubwindow *>(m_window->Warn_subwindow);
    if (goesOn) {
        // A skipped checksum leaves the line on its first mark, "-".
        QCOMPARE(mark(m_window->Frame_hash), skip ? QStringLiteral("-") : QStringLiteral("fine"));
        QCOMPARE(mark(m_window->Frame_update), QStringLiteral("fine"));
        QVERIFY(!panel->isVisible());
        QCOMPARE(skip, logHas(QStringLiteral("INFO ВНИМАНИЕ! Проверка контрольной суммы образа обновлений пропущена")));
    } else {
        QCOMPARE(mark(m_window->Frame_hash), QStringLiteral("X"));
        QCOMPARE(mark(m_window->Frame_mount), QStringLiteral("hidden"));
        QCOMPARE(mark(m_window->Frame_update), QStringLiteral("hidden"));
        QVERIFY(panel->isVisible());
        QVERIFY(m_window->Frame_veil->isVisible());
        QCOMPARE(panel->Lable_warn->text(), QStringLiteral("Хэш-сумма образа обновлений не совпадает с эталоном\n"));
        // A failed checksum stops right after gostsum: nothing is mounted.
        QCOMPARE(used, (QStringList{QStringLiteral("blkid"), QStringLiteral("gostsum")}));
        const QStringList log = logLines();
        QVERIFY(std::any_of(log.begin(), log.end(), [](const QString &l) {
            return l.startsWith(QStringLiteral("ERROR ОШИБКА! Сверка хэша образа: "));
        }));
    }
}

void TestUpdateRun::priorityPrint_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("source");

    QTest::newRow("reference from the file") << true << QStringLiteral("файла \"hash\"");
    QTest::newRow("built-in reference") << false << QStringLiteral("Векса");
}

void TestUpdateRun::priorityPrint()
{
    QFETCH(bool, fromFile);
    QFETCH(QString, source);
    // Turns on the printing of the hashes; it is switched off again right after the run, and init
    // also clears it.
    PARAMS::viewSubsysPriority = true;
    OSRelease::Hash::hashGottenFromHashfile = fromFile;
    const QString reference = QString(64, QLatin1Char('b'));
    OSRelease::Hash::updISO = reference.toStdString();

    const QStringList console = runUpdate();
    PARAMS::viewSubsysPriority = false;

    // Three lines follow one another: the heading, the current image's digest, and the reference
    // with its source, which depends on hashGottenFromHashfile.
    const int at = console.indexOf(QStringLiteral("##!! Хэши обновлений:"));
    QVERIFY2(at >= 0, qPrintable(console.join('\n')));
    QCOMPARE(console.mid(at, 3), (QStringList{QStringLiteral("##!! Хэши обновлений:"),
                                              QStringLiteral("Текущий образ: ") + m_digest,
                                              QStringLiteral("Хэш из ") + source + QStringLiteral(": ") + reference}));
}

void TestUpdateRun::laterStepsFail_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("mountMark");
    QTest::addColumn<QString>("updateMark");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("logged");    // the update log after the header

    // The copy of the image is unmounted before it goes, where a failed step left it mounted.
    const QStringList head{"blkid", "gostsum", "umount", "mount"};
    // Nothing was mounted, so no umount follows the failed mount; head already holds the umount
    // made before it.
    QTest::newRow("image mount fails") << "mount" << "X" << "hidden" << head << QString();
    QTest::newRow("apt-cdrom fails") << "apt-cdrom" << "fine" << "X" << head + QStringList{"apt-cdrom", "umount"}
                                     << QString();
    // With Update.log a folder the log cannot be opened; the step fails before apt-get update and
    // the copy is unmounted.
    QTest::newRow("update log not writable")
        << "log" << "fine" << "X" << head + QStringList{"apt-cdrom", "umount"} << QString();
    QTest::newRow("package lists fail")
        << "apt-get update" << "fine" << "X" << head + QStringList{"apt-cdrom", "apt-get update", "umount"} << QString();
    // With no disc listed for mount, mounting /dev/sr0 again after dist-upgrade fails, so the log
    // holds the update and upgrade output but not the repair's.
    QTest::newRow("no disc at /dev/sr0")
        << "sr0" << "fine" << "X"
        << head + QStringList{"apt-cdrom", "apt-get update", "fly-term", "apt-get dist-upgrade -yq", "umount", "mount"}
        << updateOutput + upgradeOutput;
    // The terminal program is renamed away, so the upgrade terminal cannot start after apt-get
    // update; the next line puts it back.
    QTest::newRow("no terminal") << "fly-term" << "fine" << "X"
                                 << head + QStringList{"apt-cdrom", "apt-get update", "umount"} << updateOutput;
}

void TestUpdateRun::laterStepsFail()
{
    QFETCH(QString, failure);
    QFETCH(QString, mountMark);
    QFETCH(QString, updateMark);
    QFETCH(QStringList, calls);
    QFETCH(QString, logged);

    const QString terminal = QStringLiteral("/usr/bin/fly-term");
    if (failure == QLatin1String("mount"))
        vexatest::setFailure(QStringLiteral("mount"), QStringLiteral("exit:32"));
    if (failure == QLatin1String("apt-cdrom"))
        vexatest::setFailure(QStringLiteral("apt-cdrom"), QStringLiteral("exit:100"));
    if (failure == QLatin1String("log"))
        QVERIFY(QDir().mkpath(updateLog));
    if (failure == QLatin1String("apt-get update"))
        vexatest::setFailure(QStringLiteral("apt-get"), QStringLiteral("stderr"), QStringLiteral("update"));
    if (failure == QLatin1String("sr0"))
        QFile::remove(stateFile("mount", "discs"));
    if (failure == QLatin1String("fly-term"))
        QVERIFY(QFile::rename(terminal, terminal + QStringLiteral(".away")));

    const QStringList console = runUpdate();
    if (failure == QLatin1String("fly-term"))
        QVERIFY(QFile::rename(terminal + QStringLiteral(".away"), terminal));

    QCOMPARE(mark(m_window->Frame_hash), QStringLiteral("fine"));
    QCOMPARE(mark(m_window->Frame_mount), mountMark);
    QCOMPARE(mark(m_window->Frame_update), updateMark);
    QCOMPARE(tools(vexatest::journalCalls()), calls);
    QVERIFY(!QFile::exists(stateFile("mount", "mounted")));
    QCOMPARE(QDir(QStringLiteral("/var/tmp")).entryList({QStringLiteral("vexa-update.*")}, QDir::Dirs), QStringList());
    // apt_cdrom stays false only when the run failed at mount or at apt-cdrom.
    QCOMPARE(MainData::Updates::apt_cdrom, failure != QLatin1String("mount") && failure != QLatin1String("apt-cdrom"));
    if (failure != QLatin1String("log")) {
        const QString text = vexatest::readTextFile(updateLog);
        // Everything after the header's ": ##\n" is compared; the unwritable-log row has no file
        // to read.
        QCOMPARE(text.section(QStringLiteral(": ##\n"), 1), logged);
    }
    QVERIFY(!m_window->Warn_subwindow->isVisible());
    const QStringList log = logLines();
    QVERIFY(std::any_of(log.begin(), log.end(), [](const QString &l) { return l.startsWith("ERROR ОШИБКА!: "); }));
    QCOMPARE(console.last(), QStringLiteral("Updating Tread finished!"));
    QVERIFY(logHas(QStringLiteral("INFO Updating Tread finished!")));
}

void TestUpdateRun::secondStartAndCloseDuringRun()
{
    // hold keeps the terminal, and with it the run, waiting until the file is removed.
    QVERIFY(vexatest::writeFile(stateFile("fly-term", "hold"), ""));
    QSignalSpy closing(m_window.get(), &UpdateSubwindow::closing);
    QTest::mouseClick(m_window->Button_start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!vexatest::journalCalls(QStringLiteral("fly-term")).isEmpty(), 60000);
    QCoreApplication::sendPostedEvents();
    QVERIFY(Threads::RunGate::isHeld());
    // Kept so the second click can be shown not to replace the worker.
    Threads::Updating *const worker = m_window->updateThread;

    // A second start, on this window and on a new window of a rebuilt start window.
    auto *panel = static_cast<WarnSubwindow *>(m_window->Warn_subwindow);
    QTest::mouseClick(m_window->Button_start, Qt::LeftButton);
    QCOMPARE(m_window->updateThread, worker);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->Lable_warn->text(), busyText);
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    QVERIFY(!m_window->Frame_veil->isVisible());

    // A second window on the same start window is refused too, because the gate is shared by all
    // windows.
    UpdateSubwindow other(m_start);
    other.show();
    QTest::mouseClick(other.Button_start, Qt::LeftButton);
    QVERIFY(!other.updateThread);
    QCOMPARE(static_cast<WarnSubwindow *>(other.Warn_subwindow)->Lable_warn->text(), busyText);
    QVERIFY(other.Frame_veil->isVisible());

    // "X": hidden, the marks hidden, the start window told; the run goes on.
    QCOMPARE(mark(m_window->Frame_mount), QStringLiteral("fine"));
    // "X" emits closing once and hides the window and its marks, while the worker keeps running.
    QTest::mouseClick(m_window->Button_Close_app, Qt::LeftButton);
    QCOMPARE(closing.count(), 1);
    QVERIFY(m_window->isHidden());
    QCOMPARE(mark(m_window->Frame_mount), QStringLiteral("hidden"));
    QVERIFY(m_window->updateThread && m_window->updateThread->isRunning());

    QFile::remove(stateFile("fly-term", "hold"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->updateThread, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!Threads::RunGate::isHeld(), 60000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(mark(m_window->Frame_update), QStringLiteral("fine"));
    QVERIFY(m_window->isHidden());
    // One blkid call only: the refused starts ran no check.
    QCOMPARE(vexatest::journalCalls(QStringLiteral("blkid")).size(), 1);

    // Free again: a start goes ahead.
    m_window->show();
    runUpdate();
    QCOMPARE(vexatest::journalCalls(QStringLiteral("blkid")).size(), 2);
}

void TestUpdateRun::refusedWhileAnotherJobHoldsTheGate()
{
    m_window->Frame_hash->Show_result_icon(QStringLiteral("fine"));
    auto *panel = static_cast<WarnSubwindow *>(m_window->Warn_subwindow);
    {
        // Takes the gate for this block; while the ticket lives a start is refused before any tool
        // runs and the earlier mark stays as it was. Leaving the block frees the gate for the run
        // below.
        const Threads::RunGate::Ticket other = Threads::RunGate::Ticket::take();
        QVERIFY(other);
        QTest::mouseClick(m_window->Button_start, Qt::LeftButton);
        QCoreApplication::processEvents();

        QVERIFY(!m_window->updateThread);
        QVERIFY(panel->isVisible());
        QVERIFY(m_window->Frame_veil->isVisible());
        QCOMPARE(panel->Lable_warn->text(), busyText);
        QCOMPARE(mark(m_window->Frame_hash), QStringLiteral("fine"));
        QCOMPARE(vexatest::journalCalls(), QList<QStringList>());
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_startPanel->isVisible());
    }
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);

    // The other job has ended: a start goes ahead.
    runUpdate();
    QCOMPARE(mark(m_window->Frame_update), QStringLiteral("fine"));
}

void TestUpdateRun::workerThatThrows()
{
    // The first unmount prints what is not UTF-8: the runner throws outside every step's guard.
    QVERIFY(vexatest::writeFile(QStringLiteral("/etc/vexa-sandbox/fail/umount"), QByteArray("stderr:\xff\xfe\n")));

    const QStringList console = runUpdate();

    auto *panel = static_cast<WarnSubwindow *>(m_window->Warn_subwindow);
    QVERIFY(panel->isVisible());
    QVERIFY(m_window->Frame_veil->isVisible());
    QVERIFY2(panel->Lable_warn->text().startsWith(QStringLiteral("ОШИБКА! Обновление прервано: ")),
             qPrintable(panel->Lable_warn->text()));
    // After the throw the gate is free, the thread is gone, the copy is removed and the end line
    // is still logged.
    QVERIFY(!Threads::RunGate::isHeld());
    QVERIFY(!m_window->updateThread);
    QCOMPARE(mark(m_window->Frame_hash), QStringLiteral("fine"));
    QCOMPARE(mark(m_window->Frame_mount), QStringLiteral("hidden"));
    QCOMPARE(tools(vexatest::journalCalls()), (QStringList{"blkid", "gostsum", "umount"}));
    QCOMPARE(QDir(QStringLiteral("/var/tmp")).entryList({QStringLiteral("vexa-update.*")}, QDir::Dirs), QStringList());
    QVERIFY(logHas(QStringLiteral("INFO Updating Tread finished!")));
    QCOMPARE(console.last(), QStringLiteral("Updating Tread finished!"));

    // "ОК", and the next start runs.
    QTest::mouseClick(panel->Button_confirm, Qt::LeftButton);
    // Clears the umount failure so the next run goes through.
    vexatest::resetStandins();
    runUpdate();
    QCOMPARE(mark(m_window->Frame_update), QStringLiteral("fine"));
}

void TestUpdateRun::retiredWindowWaitsForItsRun()
{
    QVERIFY(vexatest::writeFile(stateFile("fly-term", "hold"), ""));
    QTest::mouseClick(m_window->Button_start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!vexatest::journalCalls(QStringLiteral("fly-term")).isEmpty(), 60000);
    // Taken out of m_window so cleanup does not retire it a second time; the QPointer turns null
    // when the window is deleted.
    QPointer<UpdateSubwindow> window = m_window.release();
    window->retire();
    // Flushing deferred deletes here still leaves the window alive while its run is held: it is
    // deleted only after the run ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(window->isHidden());

    QFile::remove(stateFile("fly-term", "hold"));
    QTRY_VERIFY_WITH_TIMEOUT(!window, 60000);
    QVERIFY(!Threads::RunGate::isHeld());
    // Three umount calls show the run went through to its end before the window was deleted.
    QCOMPARE(vexatest::journalCalls(QStringLiteral("umount")).size(), 3);
}

void TestUpdateRun::imageSearchFailsAfterAHit()
{
    // Root reads every folder: without these two capabilities find cannot enter a folder of
    // mode 000 and ends with status 1 after printing the image it found before.
    QVERIFY(vexatest::writeFile(installFolder + QStringLiteral("a.iso"), "x"));
    const QString closed = installFolder + QStringLiteral("closed");
    QVERIFY(QDir().mkpath(closed));
    QVERIFY(vexatest::writeFile(closed + QStringLiteral("/b.iso"), "x"));
    QCOMPARE(::chmod(QFile::encodeName(closed).constData(), 0), 0);
    // The capabilities are dropped from the bounding set, so programs started from now on cannot
    // have them.
    QCOMPARE(::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0), 0);
    QCOMPARE(::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0), 0);
    // A path kept in MainData must survive the failed search, while the path field stays empty.
    MainData::Updates::updateISO = QStringLiteral("/srv/kept.iso");

    // The search runs while the window is constructed, with no click.
    UpdateSubwindow window(m_start);

    QCOMPARE(window.LineE_updPath->text(), QString());
    QCOMPARE(MainData::Updates::updateISO, QStringLiteral("/srv/kept.iso"));
    const QStringList log = logLines();
    QVERIFY(std::any_of(log.begin(), log.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("ERROR ОШИБКА!: Поиск образа обновлений: "));
    }));
    ::chmod(QFile::encodeName(closed).constData(), 0755);
    QDir(closed).removeRecursively();
    QFile::remove(installFolder + QStringLiteral("a.iso"));
}

QTEST_MAIN(TestUpdateRun)
#include "tst_updaterun.moc"
