#include "finishfixture.h"

#include "frame/appwindows.h"
#include "panel/warnsubwindow.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexaui/pushbutton.h"
#include "vexaui/vexaui.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

namespace finishtest {

namespace {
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

Windows::~Windows()
{
    delete finish.data();
    delete start.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

WarnSubwindow *panelOf(BaseWindowFrame *window)
{
    return static_cast<WarnSubwindow *>(window->Warn_subwindow);
}

void fillStartWindow(StartWindow *start, const QStringList &namesAndLevels, const QString &path)
{
    QTableWidget *table = start->User_table;
    table->setRowCount(0);
    table->setRowCount(namesAndLevels.size() / 2);
    for (int i = 0; i < namesAndLevels.size(); ++i)
        table->setItem(i / 2, i % 2, new QTableWidgetItem(namesAndLevels[i]));
    start->LineEdit_secretdir->setText(path);
}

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

void tick(FinishWindow *finish, const QStringList &names)
{
    for (const QString &name : names)
        lineNamed(finish, name)->Checkbx->setChecked(true);
}

} // namespace finishtest
