// Fonts by release, colours, palettes, and the form of every style sheet.
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include "uitest.h"
#include "vexarelease/osrelease.h"
#include "vexaui/buttonnext.h"
#include "vexaui/vexaui.h"

namespace {

// Collects the warnings and critical messages raised while one sheet is applied.
// sheetsAreWellFormed clears it before each capture, so one row's messages never reach the next.
QStringList styleWarnings;

// Debug and info messages are dropped so that only real complaints fail the check. A warning text
// is appended whole, one entry per message.
void collectStyleWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        styleWarnings << message;
}

// Row description for one style sheet: the label used in the row name, where the sheet lives, and
// how many selector{...} blocks it must contain.
struct Sheet {
    const char* name;
    // Held as a pointer, not a copy, so that reading *text after useRelease sees the sheet as it
    // stands for that release. sheetsFollowTheRelease shows these strings change when the release
    // does.
    const QString* text;
    int rules;
};

// Indexed by the int "sheet" column, so reordering entries renames rows but keeps checks
// consistent; the third field is compared with the counted rules.
const Sheet kSheets[] = {
    {"baseWindowStyle", &UIStyleSheet::baseWindowStyle, 53},
    {"updateSubwindow", &UIStyleSheet::updateSubwindow, 18},
    {"warnSubwindow", &UIStyleSheet::warnSubwindow, 13},
    {"QLabel::showStatus_pass", &UIStyleSheet::QLabel::showStatus_pass, 1},
    {"QPushButton::showStatus_updates", &UIStyleSheet::QPushButton::showStatus_updates, 2},
    {"QPushButton::showStatus_updates_alter", &UIStyleSheet::QPushButton::showStatus_updates_alter, 2},
    {"QPushButton::showStatus_updates_passive", &UIStyleSheet::QPushButton::showStatus_updates_passive, 2},
    {"QPushButton::showStatus_updates_warning", &UIStyleSheet::QPushButton::showStatus_updates_warning, 2},
    {"UIColors::notice_window_XV_success", &UIColors::notice_window_XV_success, 1},
};

} // namespace

class TestUiStyles : public QObject {
    Q_OBJECT

private slots:
    void fontsByRelease_data();
    void fontsByRelease();
    void colourTexts_data();
    void colourTexts();
    void palettesSetOnlyBase();
    void buttonNextPensFollowColours();
    void sheetsAreWellFormed_data();
    void sheetsAreWellFormed();
    void sheetsFollowTheRelease();
    void successMarkSheet();
};

void TestUiStyles::fontsByRelease_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("panelLabel");
    QTest::addColumn<QString>("statusButton");
    QTest::newRow("1.4") << 1.4 << "Times New Roman;" << "Times New Roman;" << "Century Schoolbook L;";
    QTest::newRow("1.5") << 1.5 << "Tinos;" << "Liberation Serif;" << "Century Schoolbook L;";
    QTest::newRow("1.6") << 1.6 << "Times New Roman;" << "Liberation Serif;" << "Liberation Serif;";
    // A release that is none of the three keeps the defaults, the 1.4 choice.
    QTest::newRow("1.7") << 1.7 << "Times New Roman;" << "Times New Roman;" << "Century Schoolbook L;";
    // A value a hair above 1.5 gets the defaults, so the choice is made on the exact release
    // value, not a rounded one.
    QTest::newRow("near 1.5") << 1.5000001 << "Times New Roman;" << "Times New Roman;" << "Century Schoolbook L;";
}

void TestUiStyles::fontsByRelease()
{
    QFETCH(double, release);
    QFETCH(QString, frame);
    QFETCH(QString, panelLabel);
    QFETCH(QString, statusButton);
    // Switching to 1.6 first makes every row start from fonts that differ from the defaults. If
    // useRelease(1.7) left them alone, the 1.7 row would then fail instead of passing on the 1.4
    // row's leftovers.
    uishots::useRelease(1.6);   // a choice made before must not linger
    uishots::useRelease(release);
    QCOMPARE(UIFonts::QFrame_font, frame);
    QCOMPARE(UIFonts::WarnSubwin_QLabel_font, panelLabel);
    QCOMPARE(UIFonts::QButt_showstatus, statusButton);
    // The variants stay readable whatever the release.
    QCOMPARE(UIFonts::QFrame_font_14, QStringLiteral("Times New Roman;"));
    // Unlike the three fonts above, the per-release variants are fixed: 1.5 keeps Tinos for frames
    // even while 1.6 is active.
    QCOMPARE(UIFonts::QFrame_font_15, QStringLiteral("Tinos;"));
    QCOMPARE(UIFonts::QFrame_font_16, QStringLiteral("Times New Roman;"));
    QCOMPARE(UIFonts::WarnSubwin_QLabel_font_14, QStringLiteral("Times New Roman;"));
    QCOMPARE(UIFonts::WarnSubwin_QLabel_font_15, QStringLiteral("Liberation Serif;"));
    QCOMPARE(UIFonts::WarnSubwin_QLabel_font_16, QStringLiteral("Liberation Serif;"));
    QCOMPARE(UIFonts::QButt_showstatus_14, QStringLiteral("Century Schoolbook L;"));
    QCOMPARE(UIFonts::QButt_showstatus_15, QStringLiteral("Century Schoolbook L;"));
    QCOMPARE(UIFonts::QButt_showstatus_16, QStringLiteral("Liberation Serif;"));
}

void TestUiStyles::colourTexts_data()
{
    // The release is set in the data function because each row copies its colour text when the row
    // is built. colourTexts then compares those 1.5 copies, whatever the release is when it runs.
    uishots::useRelease(1.5);
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    using C = UIColors;
    QTest::newRow("updates_butt_green") << C::updates_butt_green << "#49ba87;";
    QTest::newRow("updates_butt_red") << C::updates_butt_red << "#f78888;";
    QTest::newRow("updates_butt_orange") << C::updates_butt_orange << "orange;";
    QTest::newRow("frame_block_background") << C::frame_block_background << "#f7f4f4;";
    QTest::newRow("start_window_status_butt_updates_bckgrd") << C::start_window_status_butt_updates_bckgrd << "#49ba87;";
    QTest::newRow("start_window_status_butt_intcheck_bckgrd") << C::start_window_status_butt_intcheck_bckgrd << "#49ba87;";
    QTest::newRow("start_window_status_butt_printers_bckgrd") << C::start_window_status_butt_printers_bckgrd << "#49ba87;";
    QTest::newRow("notice_window_main") << C::notice_window_main << "#e3dce8;";
    QTest::newRow("notice_window_status_buttons") << C::notice_window_status_buttons << "#49ba87;";
    QTest::newRow("notice_window_XV_border") << C::notice_window_XV_border << "#ff6969;";
    QTest::newRow("notice_window_XV_background") << C::notice_window_XV_background << "#e3dce8;";
    QTest::newRow("notice_window_XV_text") << C::notice_window_XV_text << "#ff6969;";
    QTest::newRow("printers_button_grey") << C::printers_button_grey << "rgba(112,108,108,0.2);";
    QTest::newRow("veil_frame") << C::veil_frame << "rgba(112,108,108,0.5);";
    QTest::newRow("warn_window_frame_main") << C::warn_window_frame_main << "#f7f7f7;";
    // QColor::name() yields "#rrggbb" without the trailing ";", unlike the sheet fragments above.
    QTest::newRow("qcolor_checked_label") << C::qcolor_checked_label.name() << "#49ba87";
    QTest::newRow("qcolor_checked_label_alter") << C::qcolor_checked_label_alter.name() << "#55d69c";
}

void TestUiStyles::colourTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestUiStyles::palettesSetOnlyBase()
{
    uishots::useRelease(1.6);
    const QPalette pink = UIColors::secretdirPinkBackground;
    const QPalette white = UIColors::secretdirWhiteBackground;
    const QColor pinkBase = pink.color(QPalette::Base);
    // The pink base is pure red; only the alpha is checked with a tolerance, because it is stored
    // as an integer channel and 0.2 does not come back exactly.
    QCOMPARE(pinkBase.redF(), 1.0);
    QCOMPARE(pinkBase.greenF(), 0.0);
    QCOMPARE(pinkBase.blueF(), 0.0);
    QVERIFY(qAbs(pinkBase.alphaF() - 0.2) < 0.003);
    QCOMPARE(white.color(QPalette::Base), QColor(Qt::white));
    // resolve() has only the Base bit set, so each palette defines one role. When set on a widget,
    // every other role keeps the widget's own colour, as the field checks below confirm.
    QCOMPARE(pink.resolve(), uint(1u << QPalette::Base));
    QCOMPARE(white.resolve(), uint(1u << QPalette::Base));

    // Set on a field, the palettes change its base colour and nothing else.
    QLineEdit field;
    // Taken before setPalette so the untouched roles can be compared afterwards.
    const QPalette before = field.palette();
    field.setPalette(pink);
    QCOMPARE(field.palette().color(QPalette::Base), pinkBase);
    QCOMPARE(field.palette().color(QPalette::Text), before.color(QPalette::Text));
    QCOMPARE(field.palette().color(QPalette::Window), before.color(QPalette::Window));
    field.setPalette(white);
    QCOMPARE(field.palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(field.palette().color(QPalette::Highlight), before.color(QPalette::Highlight));
}

void TestUiStyles::buttonNextPensFollowColours()
{
    // At 1.4 the class-wide pen still equals its origin colour; nothing has switched it to the
    // alter colour.
    uishots::useRelease(1.4);
    QCOMPARE(ButtonNext::Common::pen_origin, UIColors::qcolor_checked_label);
    QCOMPARE(ButtonNext::Common::pen_alter, UIColors::qcolor_checked_label_alter);
    QCOMPARE(ButtonNext::Common::pen, ButtonNext::Common::pen_origin);
    // The class-wide arrows keep their four points in order.
    QCOMPARE(ButtonNext::Common::triangle, ButtonNext::Common::triangle_origin);
    // The forward arrows end on a fourth point 4 px below the first, while the backward arrows
    // repeat their first point. Both orders are fixed here.
    QCOMPARE(ButtonNext::Common::triangle_origin,
             QPolygonF({QPointF(13, 6), QPointF(25, 17), QPointF(13, 28), QPointF(13, 10)}));
    QCOMPARE(ButtonNext::Common::triangle_alter,
             QPolygonF({QPointF(10, 6), QPointF(30, 17), QPointF(10, 28), QPointF(10, 10)}));
    QCOMPARE(ButtonNext::Common::triangle_backward,
             QPolygonF({QPointF(21, 6), QPointF(9, 17), QPointF(21, 28), QPointF(21, 6)}));
    QCOMPARE(ButtonNext::Common::triangle_backward_alter,
             QPolygonF({QPointF(24, 6), QPointF(5, 17), QPointF(24, 28), QPointF(24, 6)}));
}

void TestUiStyles::sheetsAreWellFormed_data()
{
    QTest::addColumn<double>("release");
    QTest::addColumn<int>("sheet");
    // Every sheet is checked under each of the three releases: 3 × 9 = 27 rows, named like "1.5
    // warnSubwindow".
    for (double release : {1.4, 1.5, 1.6})
        for (int i = 0; i < int(std::size(kSheets)); ++i)
            QTest::addRow("%s %s", qPrintable(QString::number(release)), kSheets[i].name) << release << i;
}

void TestUiStyles::sheetsAreWellFormed()
{
    QFETCH(double, release);
    QFETCH(int, sheet);
    uishots::useRelease(release);
    const Sheet& s = kSheets[sheet];
    // The copy is taken after useRelease, so the text checked is the one built for this row's
    // release.
    const QString text = *s.text;

    // selector{property: value;...} one after another, each declaration closed by one ";".
    static const QRegularExpression ruleRe(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    // A declaration is a lowercase, hyphenated property, a colon, exactly one space, then one
    // value. The value is either a quoted run of letters and spaces, or an unquoted run free of
    // quotes, semicolons, colons and braces. One more space and quoted name may follow. "border:
    // 3px solid red" passes; "border:3px" and "color: red;" do not.
    static const QRegularExpression declRe(
        QStringLiteral("^[a-z-]+: (\"[A-Za-z ]+\"|[^\";:{}]+)( \"[A-Za-z ]+\")?$"));
    int rules = 0;
    // Offset just past the last matched rule. The next match must start exactly there, so a stray
    // brace, or anything else the rule pattern skips over, shows up as a gap.
    int consumed = 0;
    auto it = ruleRe.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QCOMPARE(m.capturedStart(), consumed);   // nothing between rules
        consumed = m.capturedEnd();
        ++rules;
        const QString body = m.captured(2);
        QVERIFY2(body.endsWith(QLatin1Char(';')), qPrintable(m.captured(0)));
        // The closing ";" is dropped before splitting, so "a: b;c: d;" yields "a: b" and "c: d". A
        // doubled ";;" leaves an empty declaration that fails declRe.
        const QStringList declarations = body.left(body.size() - 1).split(QLatin1Char(';'));
        for (const QString& d : declarations)
            QVERIFY2(declRe.match(d).hasMatch(), qPrintable(QStringLiteral("%1 in %2").arg(d, m.captured(1))));
    }
    // Catches trailing text after the last rule. An empty sheet passes this with 0 == 0, so only
    // the rule count below rejects it.
    QCOMPARE(consumed, text.size());
    QCOMPARE(rules, s.rules);

    // The toolkit parses it without a complaint.
    styleWarnings.clear();
    // The handler is swapped only around building and rendering. The window is destroyed inside
    // the block before the old handler returns, so warnings raised while tearing down are caught
    // too.
    const QtMessageHandler previous = qInstallMessageHandler(collectStyleWarnings);
    {
        QWidget window;
        window.setStyleSheet(text);
        // The label carries the updXV name so selectors aimed at that object have a target to
        // style. The window owns it and deletes it at the end of the block.
        auto* label = new QLabel(QStringLiteral("Проверка"), &window);
        label->setObjectName(QStringLiteral("updXV"));
        // Rendering forces the widgets to be polished, which is when the toolkit parses and
        // applies the sheet and reports problems.
        uishots::render(&window);
    }
    qInstallMessageHandler(previous);
    // All collected warnings are joined into the failure message so the offending sheet text is
    // visible.
    QVERIFY2(styleWarnings.isEmpty(), qPrintable(styleWarnings.join(QLatin1Char('\n'))));
}

void TestUiStyles::sheetsFollowTheRelease()
{
    // The fonts are baked in when the sheets are built: rebuilding for another release changes
    // exactly the sheets that name a release font.
    uishots::useRelease(1.5);
    // Value copies taken at 1.5, compared after the rebuild for 1.6.
    const QString base15 = UIStyleSheet::baseWindowStyle;
    const QString warn15 = UIStyleSheet::warnSubwindow;
    const QString update15 = UIStyleSheet::updateSubwindow;
    const QString status15 = UIStyleSheet::QPushButton::showStatus_updates;
    const QString pass15 = UIStyleSheet::QLabel::showStatus_pass;
    uishots::useRelease(1.6);
    QVERIFY(UIStyleSheet::baseWindowStyle != base15);
    QVERIFY(UIStyleSheet::warnSubwindow != warn15);
    QVERIFY(UIStyleSheet::QPushButton::showStatus_updates != status15);
    // These two sheets are expected to come out identical for 1.5 and 1.6.
    QCOMPARE(UIStyleSheet::updateSubwindow, update15);
    QCOMPARE(UIStyleSheet::QLabel::showStatus_pass, pass15);
    uishots::useRelease(1.5);
    // Returning to 1.5 rebuilds the exact earlier text, so a rebuild replaces the sheet rather
    // than adding to it.
    QCOMPARE(UIStyleSheet::baseWindowStyle, base15);
}

void TestUiStyles::successMarkSheet()
{
    uishots::useRelease(1.6);
    QWidget window;
    // The label fills the top-left 40 × 40 of a 60 × 60 window. The rendered image is cropped to
    // the label's geometry, so the pixel coordinates below are label-local.
    window.resize(60, 60);
    auto* mark = new QLabel(QStringLiteral("V"), &window);
    mark->setObjectName(QStringLiteral("updXV"));
    mark->setAlignment(Qt::AlignCenter);
    mark->setGeometry(0, 0, 40, 40);
    mark->setStyleSheet(UIColors::notice_window_XV_success);
    const QImage image = uishots::render(&window).copy(mark->geometry());
    uitest::keep(image, QStringLiteral("sheets"), QStringLiteral("notice_window_XV_success"));
    // (20, 2) lies inside the top border. (8, 20) is inside the label but left of the centred
    // glyph, so it sees the background. A tolerance of 0 demands the exact colour.
    UI_COMPARE_COLOUR(uitest::pixel(image, 20, 2), QColor("#49ba87"), 0);   // 3 px border
    UI_COMPARE_COLOUR(uitest::pixel(image, 8, 20), QColor("#49ba87"), 0);   // background
    // Counting white pixels shows the text colour is white rather than a colour that only matches
    // the background.
    QVERIFY(uitest::countColour(image, Qt::white) > 10);                     // white wins
    QCOMPARE(mark->font().family(), QStringLiteral("FreeSerif"));            // the last family
    // Size and weight are read back from the label's font after the sheet is applied, so they
    // reflect what the toolkit resolved from the sheet.
    QCOMPARE(mark->font().pixelSize(), 23);
    QVERIFY(mark->font().weight() >= int(QFont::Black));                     // 900
}

QTEST_MAIN(TestUiStyles)
#include "tst_uistyles.moc"
