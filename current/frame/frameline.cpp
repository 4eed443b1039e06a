/*
 * Builds one step line, in which three mark labels share the 34 × 34 cell at the right end.
 * Label_mark points at whichever one is current, and Show_result_icon() switches and shows it. The
 * check box sits in the same place, and the title's event filter toggles it.
 */
#include "frame/frameline.h"

#include "vexarelease/osrelease.h"
#include "vexaui/checklabel.h"
#include "vexaui/uistylesheet.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>

Frameline::Frameline(QWidget *parentWidg, int width, int height)
    : QFrame(nullptr)
{
    setParent(parentWidg);
    setGeometry(0, 0, width, height);
    setObjectName(QStringLiteral("statusBar"));
    // Read back after setGeometry, so every later place follows the size actually set.
    const int w = this->width();
    const int h = this->height();

    Label_title = new QLabel(this);
    // The title leaves the last 50 pixels free for the cell.
    Label_title->setGeometry(0, 0, w - 50, h - 1);
    Label_title->setObjectName(QStringLiteral("updProgress"));
    Label_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label_title->setAttribute(Qt::WA_TranslucentBackground);
    Label_title->installEventFilter(this);

    Label_mark = new QLabel(QStringLiteral("-"), this);
    // With the default width of 500, the cell starts at x 466.
    Label_mark->setGeometry(w - 34, 0, 34, 34);
    Label_mark->setObjectName(QStringLiteral("updXV"));
    Label_mark->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label_mark->hide();
    Label_mark_first = Label_mark;

    Label_mark_failure = new QLabel(QStringLiteral("X"), this);
    Label_mark_failure->setGeometry(w - 34, 0, 34, 34);
    Label_mark_failure->setObjectName(QStringLiteral("updXV"));
    Label_mark_failure->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label_mark_failure->hide();

    Label_mark_checked = new CheckLabel(this);
    Label_mark_checked->setGeometry(w - 34, 0, 34, 34);
    Label_mark_checked->hide();

    // Halves of the height are exact; the place drops the fraction.
    Checkbx = new QCheckBox(this);
    // With the defaults 500 × 40, the box lands at x 474 and at y 10, or at y 14 where
    // OSRelease::release is 1.5. A height of 35 gives x 476.
    const int x = static_cast<int>(w - h / 2.0 - 6);
    const int y = static_cast<int>(OSRelease::release == 1.5 ? h / 2.0 - 6 : h / 2.0 - 10);
    Checkbx->move(x, y);
    Checkbx->setFocusPolicy(Qt::NoFocus);
    Checkbx->show();
}

void Frameline::Show_result_icon(const QString &status)
{
    if (status == QLatin1String("fine")) {
        Label_mark = Label_mark_checked;
        Label_mark->show();
    }
    if (status == QLatin1String("failure")) {
        Label_mark->hide();
        Label_mark = Label_mark_failure;
        Label_mark->show();
    }
    if (status == QLatin1String("pass")) {
        Label_mark->setText(QStringLiteral("-"));
        Label_mark->setStyleSheet(UIStyleSheet::QLabel::showStatus_pass);
        Label_mark->show();
    }
    // Returns early so that the check box stays visible.
    if (status == QLatin1String("reset")) {
        Checkbx->setChecked(false);
        Checkbx->setEnabled(true);
        Checkbx->show();
        Label_mark->hide();
        return;
    }
    Label_mark->hide();
    Label_mark->show();
    Checkbx->hide();
}

bool Frameline::eventFilter(QObject *source, QEvent *event)
{
    // Label_title is the only widget here that installs this filter.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QLabel *>(source)) {
        if (!Checkbx->isChecked() && Checkbx->isEnabled())
            Checkbx->setChecked(true);
        else if (Checkbx->isChecked())
            Checkbx->setChecked(false);
    }
    return QFrame::eventFilter(source, event);
}

void Frameline::Checkbx_checked()
{
    Checkbx->hide();
    Label_mark->show();
}

void Frameline::Mark_label_clicked()
{
    Checkbx->show();
    Label_mark->hide();
}
