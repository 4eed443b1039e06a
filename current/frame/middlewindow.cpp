/*
 * Builds a serial-number window whose "Назад" and "Далее" buttons hand over between Finish_window
 * and Start_window through AccessoryFunctions::onNextClick.
 */
#include "frame/middlewindow.h"

#include "frame/appwindows.h"
#include "frame/basewindowframe.h"
#include "frame/slotguard.h"

#include "vexafunc/accessory.h"
#include "vexaui/pushbutton.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Does nothing when either window is null.
void handOver(QWidget *previousWindow, QWidget *nextWindow)
{
    if (previousWindow && nextWindow)
        AccessoryFunctions::onNextClick<QWidget>(previousWindow, nextWindow);
}

} // namespace

MiddleWindow::MiddleWindow()
    : QMainWindow(nullptr)
{
    initUI();
}

void MiddleWindow::initUI()
{
    setGeometry(300, 300, 661, 350);
    setWindowTitle(QStringLiteral("Носители"));

    auto *label = new QLabel(this);
    label->setGeometry(300, 10, 390, 31);
    label->setText(QStringLiteral("Ведите серийный номер регистрируемого устройства"));

    auto *serial = new QLineEdit(this);
    serial->setGeometry(300, 55, 191, 20);
    serial->setPlaceholderText(QStringLiteral("№"));
    // The field accepts at most 23 characters.
    serial->setMaxLength(23);

    auto *next = new vexaui::QPushButton(QStringLiteral("Далее"), this);
    next->move(510, 291);

    auto *back = new vexaui::QPushButton(QStringLiteral("Назад"), this);
    back->move(410, 291);
    back->setObjectName(QStringLiteral("nextButton"));
    back->installEventFilter(this);

    // "Назад" goes from the finish window to the start window, and "Далее" from the start window
    // to the finish window.
    connect(back, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Промежуточное окно, Назад"), [] { handOver(Finish_window, Start_window); }));
    connect(next, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Промежуточное окно, Далее"), [] { handOver(Start_window, Finish_window); }));
}
