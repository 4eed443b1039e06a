#pragma once
// Small helpers for the widget tests: pixel comparison and the pictures they leave behind.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QtTest>

#include <cstdlib>

#include "uishots.h"

namespace uitest {

inline QString describe(const QColor& c)
{
    return c.alpha() == 255 ? c.name() : c.name(QColor::HexArgb);
}

// True when every channel is within tol.
inline bool near(const QColor& a, const QColor& b, int tol = 0)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol
        && std::abs(a.blue() - b.blue()) <= tol && std::abs(a.alpha() - b.alpha()) <= tol;
}

inline QColor pixel(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

// A colour painted with the given alpha over an opaque background.
inline QColor over(const QColor& top, const QColor& background)
{
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return int(t * a + b * (1 - a) + 0.5); };
    return QColor(mix(top.red(), background.red()), mix(top.green(), background.green()),
                  mix(top.blue(), background.blue()));
}

// Counts pixels within tol of a colour inside a rectangle (the whole image by default).
inline int countNear(const QImage& image, const QColor& c, int tol, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(pixel(image, x, y), c, tol))
                ++n;
    return n;
}

inline int countColour(const QImage& image, const QColor& c, QRect area = QRect())
{
    return countNear(image, c, 0, area);
}

// Writes a picture under the build folder's ui-shots/<folder>/<name>.png; tiny pictures also
// get an eightfold enlargement beside them, so single pixels can be seen.
inline void keep(const QImage& image, const QString& folder, const QString& name)
{
    const QString dir = QStringLiteral(VEXA_UI_SHOT_DIR) + QLatin1Char('/') + folder;
    QDir().mkpath(dir);
    QVERIFY2(uishots::savePng(image, dir + QLatin1Char('/') + name + QStringLiteral(".png")),
             qPrintable(dir));
    if (image.width() <= 64 && image.height() <= 64)
        uishots::savePng(uishots::enlarge(image, 8), dir + QLatin1Char('/') + name + QStringLiteral("@8x.png"));
}

} // namespace uitest

#define UI_COMPARE_COLOUR(actual, expected, tol)                                                   \
    QVERIFY2(uitest::near((actual), (expected), (tol)),                                            \
             qPrintable(QStringLiteral("got %1, want %2").arg(uitest::describe(actual),            \
                                                               uitest::describe(expected))))
