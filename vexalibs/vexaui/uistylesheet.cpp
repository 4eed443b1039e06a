/*
 * Builds every window style sheet once, as plain text, from the fonts and colours current at the
 * time of the call. UIFonts and UIColors must therefore be built first, and later changes to them
 * reach no sheet. rule() appends one selector block at a time, d() turns literals into QString,
 * and each build function returns a sheet that buildStyleSheets stores in a UIStyleSheet static.
 * Within one block a property declared twice takes its last value, as in CSS.
 */
#include "vexaui/uistylesheet.h"

#include <initializer_list>

#include "vexaui/build_p.h"
#include "vexaui/uicolors.h"
#include "vexaui/uifonts.h"

QString UIStyleSheet::baseWindowStyle;
QString UIStyleSheet::updateSubwindow;
QString UIStyleSheet::warnSubwindow;
QString UIStyleSheet::QLabel::showStatus_pass;
QString UIStyleSheet::QPushButton::showStatus_updates;
QString UIStyleSheet::QPushButton::showStatus_updates_alter;
QString UIStyleSheet::QPushButton::showStatus_updates_passive;
QString UIStyleSheet::QPushButton::showStatus_updates_warning;

namespace {

using F = UIFonts;
using C = UIColors;

// Appends "selector{decl;decl;...}". A declaration that ends with a font or colour text
// already carries its ";".
void rule(QString& sheet, const char* selector, std::initializer_list<QString> declarations)
{
    // Blocks are written back to back with no separator, which the sheet syntax allows after a
    // closing brace. The selector is read as Latin-1, so it must stay plain ASCII, as every caller
    // here passes.
    sheet += QLatin1String(selector);
    sheet += QLatin1Char('{');
    for (const QString& d : declarations) {
        sheet += d;
        // Example: "padding: 7px" gains ";", while "background-color: " + "#f7f4f4;" is kept as
        // is; an empty declaration would add a lone ";".
        if (!d.endsWith(QLatin1Char(';')))
            sheet += QLatin1Char(';');
    }
    sheet += QLatin1Char('}');
}

QString d(const char* text)
{
    // Declarations are decoded as UTF-8, while rule() reads selectors as Latin-1.
    return QString::fromUtf8(text);
}

QString buildBaseWindowStyle()
{
    // Prefixes for the colour and font texts, which bring their own ";".
    const QString bg = d("background-color: ");
    const QString family = d("font-family: ");
    QString s;
    // The padding and border declarations repeat, so the last border, 2px solid #9397a3, is the
    // one shown. The next rule gives the combo box named printers the same values by object name.
    rule(s, "QComboBox", {d("background-color: white"), d("padding: 7px"), d("padding: 7px"),
                          d("border: 2px solid #a3a0a0"), d("border: 2px solid #9397a3"),
                          d("min-width: 240px"), d("font: 16px")});
    rule(s, "QComboBox#printers", {d("background-color: white"), d("padding: 7px"),
                                   d("border: 2px solid #a3a0a0"), d("border: 2px solid #9397a3"),
                                   d("min-width: 240px"), d("font: 16px")});
    // F::QFrame_font follows the fixed colour, so for release 1.5, for example, frames get
    // "font-family: Tinos;".
    rule(s, "QFrame", {d("background-color: #e3e3e3"), d("background-color: #e3e3e3"),
                       family + F::QFrame_font});
    // The frameBlock variants differ only in border colour and side: green #58d8ab, red #f29085
    // and blue #89c2ff on top, and red 2px on the bottom for the reversed one.
    rule(s, "QFrame#frameBlock", {bg + C::frame_block_background, d("border: 1px solid #d1d1d1"),
                                  d("border-top: 3px solid #58d8ab"), d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock_background", {bg + C::frame_block_background,
                                             d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock_green", {bg + C::frame_block_background,
                                        d("border: 1px solid #d1d1d1"),
                                        d("border-top: 3px solid #58d8ab"),
                                        d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock_red", {bg + C::frame_block_background,
                                      d("border: 1px solid #d1d1d1"),
                                      d("border-top: 3px solid #f29085"),
                                      d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock_blue", {bg + C::frame_block_background,
                                       d("border: 1px solid #d1d1d1"),
                                       d("border-top: 3px solid #89c2ff"),
                                       d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock_reversed_red", {bg + C::frame_block_background,
                                               d("border: 1px solid #d1d1d1"),
                                               d("border-bottom: 2px solid #f29085"),
                                               d("border-radius: 2px"),
                                               d("font-family: \"Tinos\"")});
    // Three background declarations; the last, the shorthand "background: #f0e9e9", is the one
    // applied.
    rule(s, "QFrame#frameBlock_alter_green", {bg + C::frame_block_background,
                                              d("background-color: #e3e3e3"),
                                              d("background: #f0e9e9"),
                                              d("border-top: 1px solid #d1d1d1"),
                                              d("border-bottom: 1px solid #d1d1d1"),
                                              d("font-family: \"Tinos\"")});
    rule(s, "QFrame#bottomLine", {d("background-color: orange"), d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameHeader", {d("background-color: #223754"), d("border-radius: 0px")});
    // For the menu frame and its underlines the last background-color wins: #52a0ff for the first
    // underline and #fa6616 for the second.
    rule(s, "QFrame#frameMenu", {d("background-color: #40576e"), d("background-color: #40576e")});
    rule(s, "QFrame#menuUnderline_1", {d("background-color: #40576e"),
                                       d("background-color: #52a0ff")});
    rule(s, "QFrame#menuUnderline_2", {d("background-color: #40576e"),
                                       d("background-color: #52a0ff"),
                                       d("background-color: #fa6616")});
    // Of three background-color values, the third, the frame block colour, is applied.
    rule(s, "QFrame#statusBar", {d("background-color: #40576e"), d("background-color: #52a0ff"),
                                 bg + C::frame_block_background, d("border-bottom-width: 1px"),
                                 d("border-bottom-style: solid"),
                                 d("border-bottom-color: #e0d3d3")});
    rule(s, "QLabel#header", {d("font: bold 14px")});
    // veil_frame is a half-transparent grey, rgba(112,108,108,0.5), so whatever lies under the
    // veil shows through.
    rule(s, "QFrame#veil", {bg + C::veil_frame});
    rule(s, "QLabel#frameBlock_background", {bg + C::frame_block_background});
    rule(s, "QLabel#lableMenu", {d("font: bold 15px"), d("color: white"),
                                 d("background-color: #223754")});
    // With the pseudo-state before the ID, this applies only while the pointer is over the label
    // named lableMenu, turning it from #223754 to #40576e.
    rule(s, "QLabel:hover#lableMenu", {d("background-color: #40576e")});
    // The last values win: background #ffbb33, text #223754 and family from F::QFrame_font.
    rule(s, "QLabel#winTitle", {d("font: bold 15px"), d("background-color: #223754"),
                                d("background-color: red"), d("background-color: #ffbb33"),
                                family + F::QFrame_font, d("color: #40576e"), d("color: #223754")});
    // Colours come from UIColors. "font: bold 15px" sets weight and size, then font-size 22px and
    // FreeSerif, the last of each, override the size and family.
    rule(s, "QLabel#updXV", {d("font: bold 15px"), d("color: ") + C::notice_window_XV_text,
                             bg + C::frame_block_background,
                             d("border: 3px solid ") + C::notice_window_XV_border,
                             d("font-size: 18px"), d("font-size: 22px"), d("border-radius: 17px"),
                             d("padding-left: 2px"), d("font-family: \"FreeSans\""),
                             d("font-family: \"FreeSerif\"")});
    // The release font follows "Tinos" and so replaces it, and size 12px with normal weight
    // overrides the bold 15px shorthand.
    rule(s, "QLabel#updProgress", {d("font: bold 15px"), d("color: black"),
                                   bg + C::frame_block_background, d("font-family: \"Tinos\""),
                                   family + F::QFrame_font, d("font-size: 12px"),
                                   d("font-weight: normal")});
    rule(s, "QLineEdit", {d("background-color: white"), d("font-family: \"Times New Roman\"")});
    // #default ends with a 1px #9397a3 border. #secretDir copies the combo-box look, with 7px
    // padding and a 240px minimum width.
    rule(s, "QLineEdit#default", {d("background-color: white"), d("padding: 2px"),
                                  d("border: 2px solid #a3a0a0"), d("border: 1px solid #9397a3")});
    rule(s, "QLineEdit#secretDir", {d("background-color: white"), d("padding: 7px"),
                                    d("border: 2px solid #a3a0a0"), d("border: 2px solid #9397a3"),
                                    d("min-width: 240px"), d("font: 16px")});
    // In both the bar and its chunk, the later color #49ba87 replaces white.
    rule(s, "QProgressBar", {d("background-color: #dbdbe0"), d("color: white"),
                             d("color: #49ba87"), d("border-radius: 0px"), d("border: 0px")});
    rule(s, "QProgressBar::chunk", {d("background-color: #49ba87"), d("color: white"),
                                    d("color: #49ba87"), d("border-radius: 0px"), d("border: 0px")});
    // Default for every push button in windows using this sheet: the last background is #6b91fa
    // and the font comes from F::QButt_showstatus. The hover and pressed rules follow with their
    // own colours, and the pressed one ends in red.
    rule(s, "QPushButton", {d("background-color: #7fc5fa"), d("background-color: #6b91fa"),
                            d("color: white"), d("border-radius: 0px"), d("padding: 7px"),
                            family + F::QButt_showstatus, d("font-style: bold")});
    rule(s, "QPushButton:hover", {d("background-color: #82a0f2"), d("color: white"),
                                  family + F::QButt_showstatus, d("font-style: bold")});
    rule(s, "QPushButton:pressed", {d("background-color: #567fef"), d("background-color: #354c89"),
                                    d("background-color: red"), d("color: white"),
                                    family + F::QButt_showstatus, d("font-style: bold")});
    // Status buttons are rounded on the right only. Under the pointer a 2px grey border appears
    // and padding drops from 7px to 5px. The total inset therefore stays 7px (0 + 7, then 2 + 5),
    // and the text keeps its place.
    rule(s, "QPushButton#showStatus_intcheck",
         {bg + C::start_window_status_butt_intcheck_bckgrd, d("color: white"), d("border: 0px"),
          d("border-radius: 0px"), d("border-top-right-radius: 12px"),
          d("border-bottom-right-radius: 12px"), d("padding: 7px"), family + F::QButt_showstatus,
          d("font-weight: bold"), d("font-size: 11px"), d("text-align: left")});
    rule(s, "QPushButton:hover#showStatus_intcheck",
         {bg + C::start_window_status_butt_intcheck_bckgrd, d("color: white"),
          d("border: 2px solid grey"), d("border-radius: 0px"), d("border-top-right-radius: 12px"),
          d("border-bottom-right-radius: 12px"), d("padding: 5px"), family + F::QButt_showstatus,
          d("font-weight: bold"), d("font-size: 11px"), d("text-align: left")});
    // Uses start_window_status_butt_updates_bckgrd, which buildColors copies from
    // updates_butt_green. The sheets from buildStatusButton repeat this rule with other colours.
    rule(s, "QPushButton#showStatus_updates",
         {bg + C::start_window_status_butt_updates_bckgrd, d("color: white"), d("border: 0px"),
          d("border-radius: 0px"), d("border-top-right-radius: 12px"),
          d("border-bottom-right-radius: 12px"), d("padding: 7px"), family + F::QButt_showstatus,
          d("font-weight: bold"), d("font-size: 11px"), d("text-align: left")});
    rule(s, "QPushButton#showStatus_printers",
         {bg + C::start_window_status_butt_printers_bckgrd, d("color: white"), d("border: 0px"),
          d("border-radius: 0px"), d("border-top-right-radius: 12px"),
          d("border-bottom-right-radius: 12px"), d("padding: 7px"), family + F::QButt_showstatus,
          d("font-weight: bold"), d("font-size: 11px"), d("text-align: left")});
    rule(s, "QPushButton:hover#showStatus_printers",
         {bg + C::start_window_status_butt_printers_bckgrd, d("color: white"),
          d("border: 2px solid grey"), d("border-radius: 0px"), d("border-top-right-radius: 12px"),
          d("border-bottom-right-radius: 12px"), d("padding: 5px"), family + F::QButt_showstatus,
          d("font-weight: bold"), d("font-size: 11px"), d("text-align: left")});
    // Light buttons with a 2px #40576e outline. #nextButton adds a 30px font in the release
    // family, and #exp_imp_alter ends with a #59697F fill and #f0e9e9 text as its last values.
    rule(s, "QPushButton#rowButtons", {d("background-color: #f0e9e9"), d("border-radius: 14px"),
                                       d("border-style: solid"), d("border-color: #40576e"),
                                       d("border-width: 2px"), d("color: #40576e"),
                                       d("font: 18px bold")});
    rule(s, "QPushButton#nextButton", {d("background-color: #f0e9e9"), d("border-radius: 17px"),
                                       d("border-style: solid"), d("border-color: #40576e"),
                                       d("border-width: 2px"), d("color: #40576e"),
                                       d("font: 30px bold"), family + F::QFrame_font});
    rule(s, "QPushButton#exp_imp", {d("background-color: #f0e9e9"), d("border-radius: 15px"),
                                    d("border-style: solid"), d("border-color: #40576e"),
                                    d("border-width: 2px"), d("color: #40576e"), d("font: bold")});
    rule(s, "QPushButton#exp_imp_alter", {d("background-color: #f0e9e9"),
                                          d("background-color: #59697F"), d("border-radius: 15px"),
                                          d("border-style: solid"), d("border-color: #40576e"),
                                          d("border-color: #59697F"), d("border-width: 2px"),
                                          d("color: #40576e"), d("color: #f0e9e9"), d("font: bold")});
    // Dark buttons with a light outline, the reverse of the row buttons.
    rule(s, "QPushButton#hintButtons", {d("background-color: #223754"), d("color: white"),
                                        d("border-radius: 14px"), d("border-style: solid"),
                                        d("border-color: #f0e9e9"), d("border-width: 2px"),
                                        d("font-weight: bold")});
    // Table body and rows: each item has a grey bottom rule, and a selected item loses its border
    // and turns #93c7fa.
    rule(s, "QTableWidget", {d("font: bold 15px \"Liberation Serif\""), d("border: 0px"),
                             d("background-color: white"), d("border-bottom-width: 4px"),
                             d("border-bottom-style: solid"), d("border-bottom-color: #e0d3d3")});
    rule(s, "QTableWidget::item", {d("padding-left: 10px"), d("border-bottom: 2px solid #c9ced4")});
    rule(s, "QTableWidget::item:selected", {d("padding-left: 10px"), d("border: 0px"),
                                            d("background-color: #93c7fa")});
    rule(s, "QTableWidget::item::text", {d("color: #524747")});
    rule(s, "QHeaderView", {d("background-color: white"), d("font-style: bold")});
    // Column headers are dark #59697F with white text.
    rule(s, "QHeaderView::section", {d("background-color: #59697F"), d("color: white"),
                                     d("text-align: left"), d("font-family: \"Liberation Serif\""),
                                     d("font: bold 13px"), d("padding-left: 15px"),
                                     d("border: white")});
    // A checked section turns white, matching the header's own background.
    rule(s, "QHeaderView::section::checked", {d("background-color: white")});
    rule(s, "QTableCornerButton::section", {d("border: 0px white"), d("background-color: white"),
                                            d("border-color: white")});
    // Radio buttons, tooltips named showStatus_updates and main windows get fixed values not tied
    // to UIFonts or UIColors.
    rule(s, "QRadioButton", {d("font-family: \"Tinos\"")});
    rule(s, "QToolTip#showStatus_updates", {d("background-color: #2cade8")});
    rule(s, "QMainWindow", {d("background: #f0e9e9")});
    return s;
}

// Sheet for the update subwindow: a smaller rule set, fonts fixed to literal families instead of
// UIFonts, and a #ffbb33 header in place of #223754.
QString buildUpdateSubwindow()
{
    const QString bg = d("background-color: ");
    QString s;
    // Frames whose own rules set no border, such as #bottomLine and #veil, keep this 3px black
    // border; the frameBlock rules replace it with their own.
    rule(s, "QFrame", {d("background-color: #f0e9e9"), d("border: solid 3px black"),
                       d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock", {bg + C::frame_block_background, d("border: 1px solid #d1d1d1"),
                                  d("border-top: 3px solid #58d8ab"), d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock_green", {bg + C::frame_block_background,
                                        d("border: 1px solid #d1d1d1"),
                                        d("border-top: 3px solid #58d8ab"),
                                        d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock_red", {bg + C::frame_block_background,
                                      d("border: 1px solid #d1d1d1"),
                                      d("border-top: 3px solid #f29085"),
                                      d("font-family: \"Tinos\"")});
    rule(s, "QFrame#bottomLine", {d("background-color: orange"), d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameHeader", {d("background-color: #ffbb33"), d("border-radius: 0px")});
    rule(s, "QFrame#statusBar", {d("background-color: #40576e"), d("background-color: #52a0ff"),
                                 bg + C::frame_block_background, d("border-bottom-width: 1px"),
                                 d("border-bottom-style: solid"),
                                 d("border-bottom-color: #e0d3d3")});
    rule(s, "QFrame#veil", {bg + C::veil_frame});
    rule(s, "QLabel#header", {d("font: bold 14px")});
    // The same label as in the base sheet but without the later size and family overrides, so its
    // size stays 18px.
    rule(s, "QLabel#updXV", {d("font: bold 15px"), d("color: ") + C::notice_window_XV_text,
                             bg + C::frame_block_background,
                             d("border: 3px solid ") + C::notice_window_XV_border,
                             d("font-size: 18px"), d("border-radius: 17px")});
    rule(s, "QLabel#updProgress", {d("font: bold 15px"), d("color: black"),
                                   bg + C::frame_block_background, d("font-family: \"Tinos\""),
                                   d("font-size: 12px"), d("font-weight: normal")});
    rule(s, "QLineEdit", {d("background-color: white"), d("font-family: \"Times New Roman\"")});
    // The second border wins: 2px solid #9397a3.
    rule(s, "QLineEdit#updPath", {d("background-color: white"), d("padding: 7px"),
                                  d("border: 2px solid #a3a0a0"), d("border: 2px solid #9397a3"),
                                  d("font: 14px")});
    // Buttons here use the literal Century Schoolbook L rather than F::QButt_showstatus, so the
    // release does not change them.
    rule(s, "QPushButton", {d("background-color: #7fc5fa"), d("background-color: #6b91fa"),
                            d("color: white"), d("border-radius: 0px"), d("padding: 7px"),
                            d("font-family: \"Century Schoolbook L\""), d("font-style: bold")});
    rule(s, "QPushButton:hover", {d("background-color: #82a0f2"), d("color: white"),
                                  d("font-family: \"Century Schoolbook L\""),
                                  d("font-style: bold")});
    rule(s, "QPushButton:pressed", {d("background-color: #567fef"), d("background-color: #354c89"),
                                    d("background-color: red"), d("color: white"),
                                    d("font-family: \"Century Schoolbook L\""),
                                    d("font-style: bold")});
    rule(s, "QPushButton#hintButtons", {d("background-color: #223754"), d("color: white"),
                                        d("border-radius: 14px"), d("border-style: solid"),
                                        d("border-color: #f0e9e9"), d("border-width: 2px"),
                                        d("font-weight: bold")});
    // The second declaration wins: notice_window_main, #e3dce8.
    rule(s, "QMainWindow", {d("background: #f0e9e9"), d("background: ") + C::notice_window_main});
    return s;
}

// Sheet for warning subwindows: frames, labels, header and bottom line share
// warn_window_frame_main, and buttons are green, with #decline in red.
QString buildWarnSubwindow()
{
    const QString bg = d("background-color: ");
    const QString family = d("font-family: ");
    QString s;
    rule(s, "QFrame", {d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameBlock", {bg + C::frame_block_background, d("font-family: \"Tinos\"")});
    rule(s, "QFrame#main", {bg + C::warn_window_frame_main, d("font-family: \"Tinos\"")});
    // In this rule and the header rule, warn_window_frame_main comes last and replaces the orange
    // or #ffbb33 before it.
    rule(s, "QFrame#bottomLine", {d("background-color: orange"), bg + C::warn_window_frame_main,
                                  d("border: 0px"), d("font-family: \"Tinos\"")});
    rule(s, "QFrame#frameHeader", {d("background-color: #ffbb33"), bg + C::warn_window_frame_main,
                                   d("border-radius: 0px")});
    // F::WarnSubwin_QLabel_font comes after the fixed Times New Roman, so the release font is
    // used.
    rule(s, "QLabel", {d("font: bold 14px"), d("font-family: \"Times New Roman\""),
                       family + F::WarnSubwin_QLabel_font, bg + C::warn_window_frame_main});
    // Four backgrounds: #77d856 is applied, with #66bc49 under the pointer.
    rule(s, "QPushButton", {d("background-color: #7fc5fa"), d("background-color: #6b91fa"),
                            d("background-color: green"), d("background-color: #77d856"),
                            d("color: white"), d("border-radius: 0px"), d("padding: 7px"),
                            family + F::QButt_showstatus, d("font-style: bold")});
    rule(s, "QPushButton:hover", {d("background-color: #66bc49"), d("color: white"),
                                  family + F::QButt_showstatus, d("font-style: bold")});
    rule(s, "QPushButton:pressed", {d("background-color: #567fef"), d("background-color: #354c89"),
                                    d("background-color: red"), d("color: white"),
                                    family + F::QButt_showstatus, d("font-style: bold")});
    // #decline overrides the green with #ff7a7a, and #c15d5d on hover; its pressed rule repeats
    // the default one.
    rule(s, "QPushButton#decline", {d("background-color: #ff7a7a"), d("color: white"),
                                    d("border-radius: 0px"), d("padding: 7px"),
                                    family + F::QButt_showstatus, d("font-style: bold")});
    rule(s, "QPushButton:hover#decline", {d("background-color: #c15d5d"), d("color: white"),
                                          family + F::QButt_showstatus, d("font-style: bold")});
    rule(s, "QPushButton:pressed#decline", {d("background-color: #567fef"),
                                            d("background-color: #354c89"),
                                            d("background-color: red"), d("color: white"),
                                            family + F::QButt_showstatus, d("font-style: bold")});
    // The last declaration, #f0e9e9, is applied.
    rule(s, "QMainWindow", {d("background: #f0e9e9"), d("background: ") + C::notice_window_main,
                            d("background: #f0e9e9")});
    return s;
}

// A one-rule sheet for the pass label: no border, 32px text in #d1cfcf, which replaces the XV text
// colour before it.
QString buildShowStatusPass()
{
    QString s;
    rule(s, "QLabel#updXV", {d("font: bold 15px"), d("color: ") + C::notice_window_XV_text,
                             d("color: #d1cfcf"), d("background-color: ") + C::frame_block_background,
                             d("border: 0px"), d("font-size: 32px")});
    return s;
}

// The status-button sheets differ only in the colour at rest and under the pointer.
QString buildStatusButton(const QString& normal, const QString& hover)
{
    // The at-rest rule paints with normal. The hover rule paints with hover and adds a 2px grey
    // border with 5px padding, keeping the inset at 7px.
    const QString family = d("font-family: ");
    QString s;
    rule(s, "QPushButton#showStatus_updates",
         {d("background-color: ") + normal, d("color: white"), d("border: 0px"),
          d("border-radius: 0px"), d("border-top-right-radius: 12px"),
          d("border-bottom-right-radius: 12px"), d("padding: 7px"), family + F::QButt_showstatus,
          d("font-weight: bold"), d("font-size: 11px"), d("text-align: left")});
    rule(s, "QPushButton:hover#showStatus_updates",
         {d("background-color: ") + hover, d("color: white"), d("border: 2px solid grey"),
          d("border-radius: 0px"), d("border-top-right-radius: 12px"),
          d("border-bottom-right-radius: 12px"), d("padding: 5px"), family + F::QButt_showstatus,
          d("font-weight: bold"), d("font-size: 11px"), d("text-align: left")});
    return s;
}

} // namespace

void vexaui::detail::buildStyleSheets()
{
    // Must run after buildFonts and buildColors. Each assignment stores a finished string, so
    // later changes to fonts or colours need this function to run again.
    UIStyleSheet::baseWindowStyle = buildBaseWindowStyle();
    UIStyleSheet::updateSubwindow = buildUpdateSubwindow();
    UIStyleSheet::warnSubwindow = buildWarnSubwindow();
    UIStyleSheet::QLabel::showStatus_pass = buildShowStatusPass();
    // The plain status is green in both states, the alter one red and the warning one orange.
    UIStyleSheet::QPushButton::showStatus_updates =
        buildStatusButton(C::updates_butt_green, C::updates_butt_green);
    UIStyleSheet::QPushButton::showStatus_updates_alter =
        buildStatusButton(C::updates_butt_red, C::updates_butt_red);
    // Passive is grey, rgba(112,108,108,0.2), at rest and turns red #f78888 under the pointer.
    UIStyleSheet::QPushButton::showStatus_updates_passive =
        buildStatusButton(C::printers_button_grey, C::updates_butt_red);
    UIStyleSheet::QPushButton::showStatus_updates_warning =
        buildStatusButton(C::updates_butt_orange, C::updates_butt_orange);
}
