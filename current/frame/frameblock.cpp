/*
 * Sizes the section strip from its parent's width when it is made.
 */
#include "frame/frameblock.h"

Frameblock::Frameblock(QWidget *parentWidg)
    : QFrame(nullptr)
{
    setParent(parentWidg);
    setGeometry(10, 10, parentWidg->width() - 60, 20);
    setObjectName(QStringLiteral("frameBlock"));
}
