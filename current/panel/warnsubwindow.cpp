#include "panel/warnsubwindow.h"

#include "frame/appwindows.h"
#include "start/startwindow.h"
#include "update/updatesubwindow.h"

#include "vexafunc/accessory.h"
#include "vexafunc/errors.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"

#include "vexadata/maindata.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QRect>


namespace {

const int buttonWidth = 70;
const int buttonHeight = 30;

void showVeil(BaseWindowFrame *window)
{
    if (window && window->Frame_veil)
        window->Frame_veil->show();
}

void hideVeil(BaseWindowFrame *window)
{
    if (window && window->Frame_veil)
        window->Frame_veil->hide();
}

void showWindow(QWidget *window)
{
    if (window)
        window->show();
}

void hideWindow(QWidget *window)
{
    if (window)
        window->hide();
}

bool isLeftButtonAlone(const QEvent *event)
{
    return static_cast<const QMouseEvent *>(event)->buttons() == Qt::LeftButton;
}

} // namespace

WarnSubwindow::WarnSubwindow(BaseWindowFrame *parentwidget) : BaseWindowFrame(Kind::Panel)
{
    build(parentwidget);
}

WarnSubwindow *WarnSubwindow::buildVeilAndPanel(BaseWindowFrame *window)
{
    window->Frame_veil = new QFrame(window);
    window->Frame_veil->setGeometry(0, 0, window->width(), window->height());
    window->Frame_veil->setObjectName(QStringLiteral("veil"));
    window->Frame_veil->hide();
    auto *panel = new WarnSubwindow(window);
    window->Warn_subwindow = panel;
    return panel;
}

void WarnSubwindow::reinit(BaseWindowFrame *parentwidget)
{
    const std::optional<QPoint> pressedAt = win_drug_pos;
    // The frame's own construction deletes every child widget: widgets a window added to the
    // panel wait outside meanwhile and come back on top.
    struct Added {
        QPointer<QWidget> widget;
        QRect geometry;
        bool hidden;
    };
    QList<Added> added;
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (m_ownWidgets.contains(child) || m_formerWidgets.contains(child))
            continue;
        added.append({child, child->geometry(), child->isHidden()});
        child->setParent(nullptr);
    }
    m_formerWidgets.append(m_ownWidgets);
    m_formerWidgets.removeAll(nullptr);

    buildFrame();
    build(parentwidget);
    win_drug_pos = pressedAt;

    for (const Added &a : added) {
        if (!a.widget)
            continue;
        a.widget->setParent(this);
        a.widget->setGeometry(a.geometry);
        a.widget->setHidden(a.hidden);
        a.widget->raise();
    }
}

void WarnSubwindow::reinit()
{
    reinit(m_owner ? m_owner.data() : qobject_cast<BaseWindowFrame *>(parentWidget()));
}

// Steps 2 to 8 of the construction, after the frame's own.
void WarnSubwindow::build(BaseWindowFrame *parentwidget)
{
    const int W = parentwidget->width() - 90;
    const int H = 150;
    resize(W, H);
    setParent(parentwidget, windowFlags() & ~Qt::WindowType_Mask);
    m_owner = parentwidget;
    centre();

    Menu_frame_1_B->hide();
    Menu_frame_2_B->hide();
    Menu_underline_1_B->hide();
    Menu_underline_2_B->hide();
    Frame_Header_B->resize(W, H);

    Frame_main = new Frameblock(this);
    Frame_main->setGeometry(2, 2, W - 4, H - 4);
    Frame_main->setObjectName(QStringLiteral("main"));
    Frame_main->installEventFilter(this);

    Lable_warn = new QLabel(Frame_main);
    Lable_warn->setGeometry(5, 10, Frame_main->width() - 10, Frame_main->height() - 50);
    Lable_warn->setAlignment(Qt::AlignCenter);
    Lable_warn->setTextFormat(Qt::PlainText);

    Button_confirm = new vexaui::QPushButton(QStringLiteral("ОК"), Frame_main);
    Button_confirm->setGeometry((W - buttonWidth) / 2, H - buttonHeight - 20, buttonWidth, buttonHeight);
    Button_confirm->setFocusPolicy(Qt::NoFocus);
    Button_confirm->show();
    connect(Button_confirm, &QAbstractButton::clicked, this, &WarnSubwindow::Confirm_clicked);

    Button_accept = new vexaui::QPushButton(QStringLiteral("Да"), Frame_main);
    const int acceptX = (W - (2 * buttonWidth + 10)) / 2;
    Button_accept->setGeometry(acceptX, H - buttonHeight - 20, buttonWidth, buttonHeight);
    Button_accept->setFocusPolicy(Qt::NoFocus);
    Button_accept->hide();

    Button_decline = new vexaui::QPushButton(QStringLiteral("Нет"), Frame_main);
    Button_decline->setGeometry(acceptX + buttonWidth + 10, H - buttonHeight - 20, buttonWidth,
                                buttonHeight);
    Button_decline->setObjectName(QStringLiteral("decline"));
    Button_decline->setFocusPolicy(Qt::NoFocus);
    Button_decline->hide();

    setStyleSheet(UIStyleSheet::warnSubwindow);
    hide();

    // The handlers of a former dialog went with its buttons.
    m_dialogHandlers.clear();
    m_ownWidgets.clear();
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!m_formerWidgets.contains(child))
            m_ownWidgets.append(child);
}

void WarnSubwindow::centre()
{
    if (QWidget *owner = parentWidget())
        move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
}

void WarnSubwindow::Confirm_clicked()
{
    hideVeil(m_owner);
    hide();
    centre();
}

bool WarnSubwindow::eventFilter(QObject *source, QEvent *event)
{
    if (source != Frame_main || !Frame_main)
        return false;
    if (event->type() == QEvent::MouseButtonPress && isLeftButtonAlone(event))
        win_drug_pos = static_cast<QMouseEvent *>(event)->pos();
    if (event->type() == QEvent::MouseMove && isLeftButtonAlone(event)) {
        const QPoint pointer = static_cast<QMouseEvent *>(event)->pos();
        AccessoryFunctions::trying(QStringLiteral("Дрыгающиеся кнопки"), false, [&] {
            if (!win_drug_pos)
                throw VexaError(QStringLiteral("панель не захвачена: перемещение без нажатия"));
            QPoint target = pos() + pointer - *win_drug_pos;
            // Kept inside its window: a panel dragged out of reach would leave the veil up.
            if (const QWidget *owner = parentWidget()) {
                target.setX(qBound(0, target.x(), qMax(0, owner->width() - width())));
                target.setY(qBound(0, target.y(), qMax(0, owner->height() - height())));
            }
            move(target);
        });
    }
    return false;
}

void WarnSubwindow::dropDialogHandlers()
{
    for (const QMetaObject::Connection &handler : qAsConst(m_dialogHandlers))
        disconnect(handler);
    m_dialogHandlers.clear();
}

void WarnSubwindow::openDialog(const QString &message, Buttons buttons,
                               const std::function<void()> &confirm,
                               const std::function<void()> &accept,
                               const std::function<void()> &decline,
                               const QList<BaseWindowFrame *> &veils)
{
    dropDialogHandlers();
    Lable_warn->setText(message);
    Button_confirm->setVisible(buttons == Buttons::Confirm);
    if (buttons == Buttons::Confirm)
        Button_confirm->setText(QStringLiteral("ОК"));
    Button_accept->setVisible(buttons == Buttons::Question);
    Button_decline->setVisible(buttons == Buttons::Question);
    if (confirm)
        m_dialogHandlers.append(connect(Button_confirm, &QAbstractButton::clicked, this, confirm));
    if (accept)
        m_dialogHandlers.append(connect(Button_accept, &QAbstractButton::clicked, this, accept));
    if (decline)
        m_dialogHandlers.append(connect(Button_decline, &QAbstractButton::clicked, this, decline));
    show();
    for (BaseWindowFrame *window : veils)
        showVeil(window);
}

void WarnSubwindow::tell(const QString &message, const QList<BaseWindowFrame *> &veils)
{
    QList<QPointer<BaseWindowFrame>> lifted;
    for (BaseWindowFrame *window : veils)
        lifted.append(window);
    openDialog(message, Buttons::Confirm,
               [this, lifted] {
                   hide();
                   for (BaseWindowFrame *window : lifted)
                       hideVeil(window);
               },
               {}, {}, veils);
}

void WarnSubwindow::FinishWindow_processing()
{
    openDialog(QStringLiteral("Идет конфигурирование, ожидайте..."), Buttons::None,
               [this] {
                   hide();
                   hideVeil(Finish_window);
                   reinit();
               },
               {}, {}, {Finish_window});
}

void WarnSubwindow::StartWindow_Rollbacking(bool successfull)
{
    tell(successfull ? QStringLiteral("Откат конфигурации выполнен успешно")
                     : QStringLiteral("ОШИБКА! Откат конфигурации не завершен!"),
         {Start_window});
}

void WarnSubwindow::StartWindow_dig_signing(bool updater)
{
    openDialog(QStringLiteral("Ожидайте...."), Buttons::None,
               [this, updater] {
                   hide();
                   hideVeil(Start_window);
                   // The update window comes back where it last stood.
                   if (auto *start = qobject_cast<StartWindow *>(Start_window.data()); start && updater)
                       showWindow(start->Update_subwindow);
               },
               {}, {}, {Start_window});
    Button_confirm->setText(QString());
}

void WarnSubwindow::StartWindow_table_levelcheck()
{
    tell(QStringLiteral("Значение Уровня доступа в таблице введено неверно\n"
              "Уровень указывается исключительно одной из цифр:\n 0 1 2 3"),
         {Start_window, Finish_window});
}

void WarnSubwindow::StartWindow_table_usercheck()
{
    tell(QStringLiteral("Имя пользователя в таблице введено некорректно\n"
              "Попробуйте в формате: \n"
              " \"Латинские литеры и/или цифры\", \"Кириллические литеры и/или цифры\""),
         {Start_window, Finish_window});
}

void WarnSubwindow::StartWindow_docpath_datacheck()
{
    tell(QStringLiteral("Грифованная директория должна распологаться непосредственно в каталоге\n"
              " \"/home/\" и иметь формат пути: /home/директория/"),
         {Start_window, Finish_window});
}

void WarnSubwindow::StartWindow_docpath()
{
    // Asked on the start window's panel, or on the finish window's for its own "Подсистемы":
    // either way the panel's own window is veiled and the panel stays in it.
    BaseWindowFrame *owner = m_owner;
    openDialog(QStringLiteral("Директория ") + MainData::secretDocsPath +
                   QStringLiteral(" уже существует.\n"
                                  " Если директория не пуста, выполнение программы может вызвать ошибки и\n"
                                  " изменить мандатные атрибуты текущего содержимого папки.\n"
                                  " Bсе равно продолжить?"),
               Buttons::Question, {},
               [this, owner] {
                   showWindow(Finish_window);
                   hideWindow(Start_window);
                   hide();
                   hideVeil(owner);
                   reinit();
               },
               [this, owner] {
                   hide();
                   hideVeil(owner);
                   reinit();
               },
               {owner});
}

void WarnSubwindow::StartWindow_user_deletion(const QString &user,
                                              const std::function<void()> &deletefunction)
{
    openDialog(QStringLiteral("Действительно удалить пользователя \"") + user +
                   QStringLiteral("\"\n и его домашний каталог из операционной системы?"),
               Buttons::Question, {},
               [this, deletefunction] {
                   try {
                       deletefunction();
                   } catch (const std::exception &error) {
                       VLOG_ERROR(QStringLiteral("ОШИБКА!: Удаление пользователя: ") +
                                  vexafunc::errorMessage(error));
                   } catch (...) {
                       vexarelease::rethrowForcedUnwind();
                       VLOG_ERROR(QStringLiteral("ОШИБКА!: Удаление пользователя"));
                   }
                   hide();
                   hideVeil(Start_window);
                   showWindow(Start_window);
                   reinit();
               },
               [this] {
                   hide();
                   showWindow(Start_window);
                   hideVeil(Start_window);
                   reinit();
               },
               {Start_window});
}

void WarnSubwindow::OptionsWindow_savebutton(const QString &text, QWidget *parenttohide)
{
    const QPointer<QWidget> toHide(parenttohide);
    openDialog(text, Buttons::Confirm,
               [this, toHide] {
                   hide();
                   hideVeil(Options_Window);
                   hideWindow(toHide);
               },
               {}, {}, {Options_Window});
}

void WarnSubwindow::PrintersWindow_tuningcheck(const QString &text)
{
    openDialog(text, Buttons::Confirm, {}, {}, {}, {m_owner});
}

void WarnSubwindow::StartWindow_message(const QString &text)
{
    tell(text, {Start_window});
}
