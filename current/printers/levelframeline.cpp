/*
 * A Frameline made into a level line: a centred 34 x 34 field holding "0" starts 15 px after the
 * title, with the mark and check box hidden.
 */
#include "printers/levelframeline.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

LevelFrameline::LevelFrameline(QWidget *parentWidg, int width, int height)
    : Frameline(parentWidg, width, height)
{
    LineE_lvl = new QLineEdit(QStringLiteral("0"), this);
    LineE_lvl->setGeometry(Label_title->width() + 15, 0, 34, 34);
    LineE_lvl->setObjectName(QStringLiteral("updPath"));
    LineE_lvl->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label_mark->hide();
    Checkbx->hide();
}
