#include "printers/printerssubwindow.h"

#include "frame/slotguard.h"
#include "panel/warnsubwindow.h"
#include "printers/printerfile.h"

#include "vexadata/maindata.h"
#include "vexafunc/accessory.h"
#include "vexafunc/console.h"
#include "vexafunc/errors.h"
#include "vexafunc/files.h"
#include "vexafunc/runner.h"
#include "vexafunc/wholetext.h"
#include "vexafunc/wrapper.h"
#include "vexarelease/unwind.h"
#include "vexarelease/vexalog.h"
#include "vexaui/checklabel.h"
#include "vexaui/pushbutton.h"
#include "vexaui/uistylesheet.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace {

const QString notFound = QStringLiteral("EXPT:ПРИНТЕРЫ НЕ НАЙДЕНЫ!");

const QString comboSheet = QStringLiteral(
    "QComboBox {background-color: white;padding: 7px;border: 2px solid #a3a0a0;border: 2px solid "
    "#9397a3;min-width: 240px;font: 14px;font-family: \"FreeSerif\";font-family: \"Liberation "
    "Serif\";}QComboBox::drop-down {border-top-right-radius: 3px;border-bottom-right-radius: "
    "3px;}QComboBox QAbstractItemView {background-color: white;}");

// The line's mark cell shows `mark` in place of its field and of the mark it showed before.
void showMark(LevelFrameline *line, QLabel *mark)
{
    line->Label_mark->hide();
    line->Label_mark = mark;
    line->LineE_lvl->hide();
    line->Label_mark->show();
}

void markChecked(LevelFrameline *line)
{
    showMark(line, line->Label_mark_checked);
}

void markFailed(LevelFrameline *line)
{
    showMark(line, line->Label_mark_failure);
}

// Runs a command line through the shell; a non-zero exit status throws. Its error stream goes
// to the program's own; its standard output, when it prints any, to the console.
void runCommand(const QString &commandLine)
{
    vexafunc::RunOptions options;
    options.captureErrors = false;
    QString output = vexafunc::runShell(commandLine, options).output;
    if (output.isEmpty())
        return;
    if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    vexafunc::consoleLine(output);
}

} // namespace

PrintersSubwindow::PrintersSubwindow(const BaseWindowFrame *parentWidg)
    : BaseWindowFrame(Kind::Printers)
{
    Menu_frame_1_B->hide();
    Menu_frame_2_B->hide();
    Menu_underline_1_B->hide();
    Menu_underline_2_B->hide();
    resize(500, 500);
    const int headerHeight = (parentWidg ? parentWidg : this)->Frame_Header_B->height();
    Button_Close_app->move(width() - 45, headerHeight / 2 - 14);
    Frame_bottomLine->setGeometry(0, height() - 3, width(), 3);
    Lable_WinTitle_init(QStringLiteral("ПРИНТЕРЫ"));
    connect(Button_Close_app, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно принтеров, CloseWindow"), [this] { CloseWindow(); }));

    Frame_preparations = new Frameblock(this);
    Frame_preparations->setGeometry(30, 120, width() - 60, 270);
    Frame_preparations->setObjectName(QStringLiteral("frameBlock_red"));

    Button_start = new vexaui::QPushButton(QStringLiteral("Настроить"), Frame_preparations);
    Button_start->setGeometry(20, 25, 90, 30);
    Button_start->setFocusPolicy(Qt::NoFocus);
    Button_start->show();
    connect(Button_start, &QPushButton::clicked, this,
            vexaframe::guarded(QStringLiteral("Окно принтеров, Printers_tuning"), [this] { Printers_tuning(); }));

    Combo_printers = new QComboBox(Frame_preparations);
    Combo_printers->setGeometry(131, Button_start->y(), 290, 30);
    Combo_printers->setObjectName(QStringLiteral("printers"));
    Combo_printers->setStyleSheet(comboSheet);
    Combo_printers->show();
    connect(Combo_printers, QOverload<int>::of(&QComboBox::activated), this,
            vexaframe::guarded(QStringLiteral("Окно принтеров, Combo_clicked"), [this] { Combo_clicked(); }));

    const int lineWidth = Frame_preparations->width() - 40;
    Frame_minlvl = new LevelFrameline(Frame_preparations, lineWidth);
    Frame_minlvl->move(20, 100);
    Frame_minlvl->Label_title->setText(QStringLiteral("Минимальный уровень задания"));
    Frame_minlvl->setObjectName(QStringLiteral("statusBar"));

    Frame_maxlvl = new LevelFrameline(Frame_preparations, lineWidth);
    Frame_maxlvl->move(Frame_minlvl->x(), Frame_minlvl->y() + 50);
    Frame_maxlvl->Label_title->setText(QStringLiteral("Максимальный уровень задания"));
    Frame_maxlvl->setObjectName(QStringLiteral("statusBar"));
    Frame_maxlvl->LineE_lvl->setText(QStringLiteral("3"));

    Frame_tunecups = new LevelFrameline(Frame_preparations, lineWidth);
    Frame_tunecups->move(Frame_minlvl->x(), Frame_minlvl->y() + 100);
    Frame_tunecups->Label_title->setText(QStringLiteral("Настройка параметров  CUPS"));
    Frame_tunecups->setObjectName(QStringLiteral("statusBar"));
    Frame_tunecups->LineE_lvl->hide();
    Frame_tunecups->Label_mark->show();
    Frame_tunecups->hide();

    setStyleSheet(UIStyleSheet::updateSubwindow);

    WarnSubwindow::buildVeilAndPanel(this);

    hide();
}

void PrintersSubwindow::UI_clearing()
{
    Frame_tunecups->hide();
    Frame_maxlvl->LineE_lvl->show();
    Frame_maxlvl->Label_mark->hide();
    Frame_minlvl->LineE_lvl->show();
    Frame_minlvl->Label_mark->hide();
}

void PrintersSubwindow::CloseWindow()
{
    hide();
    UI_clearing();
}

void PrintersSubwindow::Combo_clicked()
{
    UI_clearing();
}

std::optional<int> PrintersSubwindow::Printers_searching()
{
    if (!printerfile::exists()) {
        Combo_printers->addItem(notFound);
        return 1;
    }
    AccessoryFunctions::trying(QStringLiteral("Поиск принтера"), [] {
        const QStringList lines = vexafunc::linesKeepingEnds(printerfile::readForUpdate());
        for (int i = 0; i < lines.size(); ++i) {
            const std::optional<QString> name = printerfile::headerName(lines[i], i + 1);
            if (!name)
                continue;
            MainData::Printers::base.insert(*name, printerfile::sectionPattern(*name));
            if (!MainData::Printers::names.contains(*name))
                MainData::Printers::names.append(*name);
        }
    });
    if (MainData::Printers::names.isEmpty())
        Combo_printers->addItem(notFound);
    else
        Combo_printers->addItems(MainData::Printers::names);
    return std::nullopt;
}

std::optional<int> PrintersSubwindow::Printers_tunestatus(QPushButton *statusButton)
{
    m_statusButton = statusButton;
    if (!statusButton)
        return std::nullopt;
    const auto setAbsent = [statusButton] {
        statusButton->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_passive);
        statusButton->setText(QStringLiteral("ОТСУТСТВУЮТ"));
        statusButton->setEnabled(false);
    };
    if (!printerfile::exists()) {
        setAbsent();
        return 1;
    }
    AccessoryFunctions::trying(QStringLiteral("Проверка настройки принтера"), [&] {
        const QString text = printerfile::readForUpdate();
        int found = 0;
        bool allSet = true;
        for (const QString &name : qAsConst(MainData::Printers::names)) {
            const QRegularExpressionMatch section =
                QRegularExpression(MainData::Printers::base.value(name)).match(text);
            if (!section.hasMatch()) {
                VLOG_INFO(QStringLiteral("ВНИМАНИЕ! Раздел принтера \"") + name +
                          QStringLiteral("\" не найден в ") + printerfile::printersConf);
                continue;
            }
            ++found;
            allSet = allSet && printerfile::levelsSet(section.captured(0));
        }
        if (MainData::Printers::names.isEmpty())
            return;
        if (found == 0) {
            setAbsent();
        } else if (allSet) {
            statusButton->setText(QStringLiteral("НАСТРОЕНЫ"));
            statusButton->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates);
        } else {
            statusButton->setText(QStringLiteral("НЕ НАСТРОЕНЫ"));
            statusButton->setStyleSheet(UIStyleSheet::QPushButton::showStatus_updates_alter);
        }
    });
    return std::nullopt;
}

void PrintersSubwindow::refuse(const QString &reason)
{
    QString line = reason;
    vexafunc::consoleLine(QStringLiteral("EXPT:") + line.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (auto *panel = qobject_cast<WarnSubwindow *>(Warn_subwindow))
        panel->PrintersWindow_tuningcheck(reason);
}

std::optional<int> PrintersSubwindow::Printers_tuning()
{
    static const QRegularExpression level = vexafunc::wholeText(QStringLiteral("[0-3]"));
    if (!printerfile::exists()) {
        refuse(QStringLiteral("ОШИБКА! Файл принтеров\n") + printerfile::printersConf +
               QStringLiteral(" не найден"));
        return 1;
    }
    if (MainData::Printers::base.isEmpty()) {
        refuse(QStringLiteral("ПРИНТЕРЫ НЕ НАЙДЕНЫ!"));
        return 1;
    }
    const QString name = Combo_printers->currentText();
    if (!MainData::Printers::base.contains(name)) {
        refuse(QStringLiteral("ОШИБКА! Принтер\n\"") + name +
               QStringLiteral("\"\nотсутствует в списке найденных принтеров"));
        return 1;
    }
    const QString minimum = Frame_minlvl->LineE_lvl->text();
    const QString maximum = Frame_maxlvl->LineE_lvl->text();
    for (const LevelFrameline *line : {Frame_minlvl, Frame_maxlvl}) {
        if (!level.match(line->LineE_lvl->text()).hasMatch()) {
            refuse(QStringLiteral("ОШИБКА! ") + line->Label_title->text() +
                   QStringLiteral(" принтера\nуказывается одной из цифр: 0 1 2 3"));
            return 1;
        }
    }
    if (minimum > maximum) {
        refuse(QStringLiteral("ОШИБКА! Минимальный уровень задания принтера\n"
                              "не может быть больше его максимального уровня"));
        return 1;
    }
    MainData::Parsec::minMacLvl = minimum;
    MainData::Parsec::maxMacLvl = maximum;

    if (!tuneLevels(name, minimum, maximum))
        return 1;
    tuneCups();
    return std::nullopt;
}

bool PrintersSubwindow::tuneLevels(const QString &name, const QString &minimum, const QString &maximum)
{
    try {
        vexafunc::makeBackup(printerfile::printersConf);
        vexafunc::makeBackup(printerfile::cupsdConf);
        runCommand(QStringLiteral("service cups stop > /dev/null"));
        QString text = printerfile::readForUpdate();
        const QRegularExpressionMatch section =
            QRegularExpression(MainData::Printers::base.value(name)).match(text);
        if (!section.hasMatch())
            throw VexaError(QStringLiteral("раздел принтера \"") + name + QStringLiteral("\" не найден в ") +
                            printerfile::printersConf);
        text.replace(section.capturedStart(), section.capturedLength(),
                     printerfile::withLevels(section.captured(0), minimum, maximum));
        printerfile::replaceThroughNewFile(text);
        runCommand(QStringLiteral("service cups start> /dev/null"));
        Printers_tunestatus(m_statusButton);
        markChecked(Frame_minlvl);
        markChecked(Frame_maxlvl);
        const QString done = QStringLiteral("Конфигурация принтера (уровни) выполнена!");
        vexafunc::consoleLine(done);
        VLOG_INFO(done);
        return true;
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        vexafunc::consoleLine(QStringLiteral("EXPT:Ошибка! Конфигурация принтера не отработана(printers): ") +
                              vexafunc::detail::currentErrorMessage());
        VLOG_ERROR(QStringLiteral("Конфигурация принтера не отработана(printers)"));
    }
    QFile::remove(printerfile::newPrintersConf);
    try {
        runCommand(QStringLiteral("service cups start > /dev/null"));
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        const QString failed = QStringLiteral("EXPT:Ошибка! CUPS не запущен(printers): ") +
                               vexafunc::detail::currentErrorMessage();
        vexafunc::consoleLine(failed);
        VLOG_ERROR(failed);
    }
    markFailed(Frame_minlvl);
    markFailed(Frame_maxlvl);
    return false;
}

void PrintersSubwindow::tuneCups()
{
    try {
        runCommand(QStringLiteral("cupsctl MarkerUser=ip"));
        runCommand(QStringLiteral("cupsctl DefaultPolicy=default"));
        runCommand(QStringLiteral("cupsctl MacEnable=ON"));
        markChecked(Frame_tunecups);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        vexafunc::consoleLine(QStringLiteral("EXPT:Ошибка! Конфигурация Cups не отработана(printers): ") +
                              vexafunc::detail::currentErrorMessage());
        VLOG_ERROR(QStringLiteral("Конфигурация Cups не отработана(printers)"));
        markFailed(Frame_tunecups);
    }
    Frame_tunecups->show();
}
