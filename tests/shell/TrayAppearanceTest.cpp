/*
 * Checks the tray's look for each dictation indicator value against one table. TrayAppearance::of
 * must map each value to the symbol, tint, status line and tool tip in its row. A TrayItem built
 * on a fake tray icon must turn each row into the icon's colour, the tool tip and the status line
 * action's text. Both tests walk the same table, so changing a row changes what both expect.
 */
#include "shell/TrayAppearance.h"
#include "shell/TrayItem.h"

#include "FakeTrayIcon.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Tint = TrayAppearance::Tint;

namespace {
// One expected rendering per indicator value; the tool tip is the status line, sometimes followed
// by a second line after a newline.
struct Row
{
    DictationIndicator indicator;
    QString symbol;
    Tint tint;
    QString line;
    QString toolTip;
};

const Row table[] = {
    {DictationIndicator::hidden, u"waveform"_s, Tint::label, u"Voxtrel · Ready"_s, u"Voxtrel · Ready"_s},
    {DictationIndicator::connecting, u"hourglass"_s, Tint::label, u"Voxtrel · Connecting…"_s,
     u"Voxtrel · Connecting…\nGetting ready for your voice"_s},
    {DictationIndicator::recording, u"circle.fill"_s, Tint::red, u"Voxtrel · Listening"_s,
     u"Voxtrel · Listening\nPress your shortcut to stop"_s},
    {DictationIndicator::transcribing, u"hourglass"_s, Tint::label, u"Voxtrel · Transcribing…"_s,
     u"Voxtrel · Transcribing…\nFinishing your last words"_s},
    {DictationIndicator::delivering, u"hourglass"_s, Tint::label, u"Voxtrel · Pasting your text…"_s,
     u"Voxtrel · Pasting your text…\nInto your selected text field"_s},
    {DictationIndicator::delivered, u"checkmark"_s, Tint::label, u"Voxtrel · Done · text delivered"_s,
     u"Voxtrel · Done · text delivered\nAlso on your clipboard · Ctrl+V"_s},
    {DictationIndicator::copied, u"checkmark"_s, Tint::label, u"Voxtrel · Done · text copied"_s,
     u"Voxtrel · Done · text copied\nPress Ctrl+V to paste into a text field"_s},
    {DictationIndicator::failed, u"exclamationmark.circle.fill"_s, Tint::orange, u"Voxtrel · Recording interrupted"_s,
     u"Voxtrel · Recording interrupted\nOpen Voxtrel for details and retry"_s},
    {DictationIndicator::cancelled, u"stop.circle"_s, Tint::label, u"Voxtrel · Recording cancelled"_s,
     u"Voxtrel · Recording cancelled\nPress your shortcut for a new recording"_s},
    {DictationIndicator::empty, u"exclamationmark.circle.fill"_s, Tint::orange, u"Voxtrel · No speech detected"_s,
     u"Voxtrel · No speech detected\nCheck your microphone"_s},
    {DictationIndicator::preview, u"checkmark"_s, Tint::label, u"Voxtrel · Tray status · preview"_s,
     u"Voxtrel · Tray status · preview\nPreview · microphone stays off"_s},
};

// The colour most opaque pixels of the icon are drawn in.
QColor drawnColour(const QIcon &icon)
{
    // Converting to ARGB32 gives every pixel a readable alpha, whatever format the icon's pixmap
    // came in.
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    // Scans rows top to bottom and left to right, stopping at the first fully opaque pixel;
    // antialiased edge pixels below 255 alpha are skipped so they cannot skew the colour.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255)
                return pixel;
        }
    }
    // An invalid colour when nothing is fully opaque, which equals no tint's colour, so the
    // comparison fails.
    return {};
}
}

TEST(TrayAppearance, EveryIndicatorValueHasItsSymbolTintLineAndToolTip)
{
    // Pins the table at eleven rows; adding or removing a row breaks the build until this count is
    // changed with it.
    static_assert(std::size(table) == 11, "one row per indicator value");
    for (const Row &row : table) {
        // Labels each failure with its row's status line.
        SCOPED_TRACE(row.line.toStdString());
        EXPECT_EQ(TrayAppearance::of(row.indicator), (TrayAppearance{row.symbol, row.tint, row.line, row.toolTip}));
    }
}

TEST(TrayItem, RendersEachValueIntoTheIconItsToolTipAndTheStatusLine)
{
    FakeTrayIcon tray;
    QMenu menu;
    QAction statusLine;
    QAction open;
    const QColor label(0x20, 0x40, 0x60);
    // The item starts on hidden, and the constructor renders that value at once.
    TrayItem item(tray, menu, statusLine, open, label, DictationIndicator::hidden);
    ASSERT_EQ(tray.menu, &menu) << "the item is in the tray with its menu";
    ASSERT_EQ(tray.primary, &open) << "a click on the item opens the window";
    ASSERT_EQ(tray.renderings.size(), 1) << "the value it starts with is rendered at once";

    // The colour each tint must reach the icon in: the label tint uses the colour passed to the
    // item, and the other two are fixed.
    const std::map<Tint, QColor> colours = {
        {Tint::label, label}, {Tint::red, QColor(0xFF, 0x3B, 0x30)}, {Tint::orange, QColor(0xFF, 0x95, 0x00)}};
    for (const Row &row : table) {
        SCOPED_TRACE(row.line.toStdString());
        item.render(row.indicator);
        // Each render appends one rendering to the fake, so the last one belongs to this row.
        const FakeTrayIcon::Rendering &shown = tray.renderings.constLast();
        EXPECT_EQ(shown.toolTip, row.toolTip);
        EXPECT_EQ(statusLine.text(), row.line);
        ASSERT_FALSE(shown.icon.isNull()) << "every symbol has a drawing";
        EXPECT_EQ(drawnColour(shown.icon), colours.at(row.tint));
    }
    // One rendering from construction plus one per row: 1 + 11 = 12, so no render call may draw
    // twice or skip.
    EXPECT_EQ(tray.renderings.size(), 12);
}
