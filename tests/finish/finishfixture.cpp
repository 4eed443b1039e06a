/*
 * Test helpers for the finish window. setUp sets the release, runs the data and look initialisers,
 * and replaces the log reader that log() then hands out, so log() is only usable after setUp.
 * Windows builds the start window (shown) and the finish window and stores them in Start_window
 * and Finish_window. putSystemFixtures writes the files the steps read, inside the sandbox. The
 * line helpers map a member name to its position in lineNames and take the line at that same index
 * of FinishWindow::stepLines, so the two lists must keep the same order.
 */
#include "finishfixture.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

#include "support/sandbox.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

namespace finishtest {

namespace {
// Replaced by each setUp, so every test reads a log that begins with that test.
std::unique_ptr<functest::LogReader> logReader;
}

void setUp(double release)
{
    OSRelease::release = release;
    vexadata::initialise();
    vexaui::initialise();
    logReader = std::make_unique<functest::LogReader>();
}

functest::LogReader &log()
{
    return *logReader;
}

Windows::Windows(QPoint startAt, QSize size)
{
    start = new StartWindow;
    start->setGeometry(QRect(startAt, size));
    start->show();
    Start_window = start.data();
    finish = new FinishWindow;
    Finish_window = finish.data();
}

// The QPointers read null for a window already destroyed, so deleting through them is then a
// no-op; flushing DeferredDelete runs pending deleteLater calls before the next test builds its
// windows.
Windows::~Windows()
{
    delete finish.data();
    delete start.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The static_cast relies on Warn_subwindow being a WarnSubwindow; no type check is made.
WarnSubwindow *panelOf(BaseWindowFrame *window)
{
    return static_cast<WarnSubwindow *>(window->Warn_subwindow);
}

bool putSystemFixtures()
{
    vexatest::requireSandbox();
    // The digsig file's contents are chosen by an exact comparison of the release with 1.6; any
    // other release gets the second text.
    const QList<QPair<QString, QByteArray>> files = {
        {"/etc/default/grub", "# grub settings\nGRUB_DEFAULT=0\nGRUB_TIMEOUT=5\nGRUB_CMDLINE_LINUX=\"\"\n"},
        {"/etc/digsig/digsig_initramfs.conf",
         OSRelease::release == 1.6 ? "DIGSIG_LOAD_KEYS=0\nDIGSIG_ENFORCE=0\n" : "DIGSIG_ELF_MODE=0\nDIGSIG_ENFORCE=0\n"},
        {"/etc/afick.conf", "/etc/passwd\n/etc/group\n"},
        {"/etc/fstab", "UUID=0a1b2c3d-1111-2222-3333-444455556666 / ext4 errors=remount-ro 0 1\n"},
        {"/etc/parsec/swap_wiper.conf", "# swap wiper\nENABLED=N\nZERO_PAGES=N\n"},
        {"/etc/pam.d/common-password", "password [success=1 default=ignore] pam_unix.so obscure sha512\n"},
        {"/etc/pam.d/common-auth", "auth [success=1 default=ignore] pam_unix.so nullok_secure\n"},
        {"/etc/pam.d/login", "auth optional pam_faildelay.so delay=3000000\n"},
        {"/etc/parsec/privsock.conf", "/usr/sbin/cupsd\n"},
        {"/etc/default/cups", "# cups\n"},
    };
    // Stops at the first file that fails, leaving the files before it written.
    for (const auto &file : files)
        if (!vexatest::writeFile(file.first, file.second, 0644))
            return false;
    // The return value is ignored, so a missing backup is not an error.
    QFile::remove("/etc/fstab.VeXAbackup");
    // True only when the grub drop-ins are emptied and /parsecfs exists; mkpath also returns true
    // for a directory that is already there.
    return vexatest::emptyGrubDropIns() && QDir().mkpath("/parsecfs");
}

void fillStartWindow(StartWindow *start, const QStringList &namesAndLevels, const QString &path)
{
    // Setting the row count to zero first drops the items of any earlier fill.
    QTableWidget *table = start->User_table;
    table->setRowCount(0);
    table->setRowCount(namesAndLevels.size() / 2);
    // Item i goes to row i/2, column i%2: {"ivan","1","a b","2"} gives rows (ivan, 1) and (a b,
    // 2).
    for (int i = 0; i < namesAndLevels.size(); ++i)
        table->setItem(i / 2, i % 2, new QTableWidgetItem(namesAndLevels[i]));
    start->LineEdit_secretdir->setText(path);
}

// qWait processes events between checks, so the run's updates to the panel can arrive while this
// loop polls every 10 ms.
bool runToCompletion(FinishWindow *finish)
{
    QTest::mouseClick(finish->Button_Finish, Qt::LeftButton);
    QElapsedTimer timer;
    timer.start();
    while (panelOf(finish)->Lable_warn->text() != QStringLiteral("Завершено")) {
        if (timer.elapsed() > 60000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Index i here must name the line at index i of FinishWindow::stepLines; lineNamed and tickedLines
// both rely on it.
QStringList lineNames()
{
    return {QStringLiteral("Frame_folder_creation"), QStringLiteral("Frame_users_creation"),
            QStringLiteral("Frame_memory_subs"),     QStringLiteral("Frame_iCheck_subs"),
            QStringLiteral("Frame_digsig_subs"),     QStringLiteral("Frame_KSZ"),
            QStringLiteral("Frame_passwd_polit"),    QStringLiteral("Frame_storages_prohibit"),
            QStringLiteral("Frame_mac_lvl_names"),   QStringLiteral("Frame_MIC_control"),
            QStringLiteral("Frame_Xbite_ban"),       QStringLiteral("Frame_No_Mark"),
            QStringLiteral("Frame_printcontrol_web"), QStringLiteral("Frame_get_OSconfig")};
}

Frameline *lineNamed(const FinishWindow *finish, const QString &name)
{
    const int i = lineNames().indexOf(name);
    // An unknown name, or an index past the end of stepLines, gives nullptr.
    return i < 0 ? nullptr : finish->stepLines().value(i);
}

QStringList tickedLines(const FinishWindow *finish)
{
    QStringList ticked;
    const QList<Frameline *> lines = finish->stepLines();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i]->Checkbx->isChecked())
            ticked << lineNames().at(i);
    return ticked;
}

// Every name must be in lineNames, since the line is used without a null check.
void tick(FinishWindow *finish, const QStringList &names)
{
    for (const QString &name : names)
        lineNamed(finish, name)->Checkbx->setChecked(true);
}

} // namespace finishtest
