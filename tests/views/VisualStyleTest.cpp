// The shared look: colours, the light appearance, the symbol icons, the mark, the capsule
// button and the card.
#include "TestSupport.h"
#include "views/kit/Brand.h"
#include "views/kit/Decoration.h"
#include "views/kit/LightAppearance.h"
#include "views/kit/PillButton.h"
#include "views/kit/RobotMark.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SymbolIcons.h"

#include <QAccessible>
#include <QApplication>
#include <QProxyStyle>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The symbol names that the two drawing tests walk through. A name missing from this list is not
// checked by them.
const QStringList usedSymbols = {
    u"waveform"_s, u"hourglass"_s, u"circle.fill"_s, u"checkmark"_s, u"exclamationmark.circle.fill"_s,
    u"stop.circle"_s, u"mic"_s, u"text.alignleft"_s, u"doc.on.doc"_s, u"slider.horizontal.3"_s, u"stop.fill"_s,
    u"ellipsis"_s, u"key"_s, u"checkmark.circle"_s, u"xmark"_s, u"menubar.rectangle"_s, u"lock"_s,
    u"checkmark.shield"_s, u"clock"_s};

// ARGB32 keeps a real alpha channel, so qAlpha on each pixel reads coverage.
QImage imageOf(const QPixmap &pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// Counts every pixel with any alpha above 0, so antialiased edge pixels count as covered.
int coveredPixels(const QImage &image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 0;
    return covered;
}

// Gives 0 for a fully transparent image.
int maxAlpha(const QImage &image)
{
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    return alpha;
}

QImage renderMark(QSize size)
{
    // The image starts transparent, so pixels the mark does not paint keep alpha 0, which the
    // samples with an invalid colour rely on.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RobotMark::paint(painter, QRectF(QPointF(0, 0), size));
    return image;
}

// Mean absolute difference of all four channels, 0..255.
double meanDifference(const QImage &a, const QImage &b)
{
    // The loops follow a's size and read b at the same points, so b must be at least as large as
    // a.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    // Divides the channel sum by four per pixel. For example, two 24×24 images that differ only by
    // full alpha on 18 pixels give 18·255/(4·576) ≈ 1.99.
    return sum / (4.0 * a.width() * a.height());
}

bool near(QRgb pixel, const QColor &colour, int tolerance = 3)
{
    // Only red, green and blue are compared, each within the tolerance inclusive; alpha is
    // ignored.
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

QImage grabbed(QWidget &widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST(Brand, HasTheFiveColours)
{
    // Component tolerance 0.002 is about half of one 8-bit step (1/255 ≈ 0.0039), so each colour
    // must match to its byte.
    const auto rgb = [](const QColor &c) { return std::array{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; };
    const auto expect = [&](const QColor &colour, std::array<double, 4> expected) {
        const auto actual = rgb(colour);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(actual[i], expected[i], 0.002);
    };
    expect(Brand::ink(), {0.067, 0.067, 0.071, 1});
    expect(Brand::muted(), {0.43, 0.43, 0.45, 1});
    expect(Brand::line(), {0.9, 0.9, 0.9, 1});
    expect(Brand::surface(), {0.97, 0.97, 0.97, 1});
    expect(Brand::recording(), {0.78, 0.23, 0.15, 1});
}

TEST(LightAppearance, IsFusionOnWhiteWithInkTextWhateverThePaletteWasBefore)
{
    // A dark palette is set first, so the checks below show that apply() replaces the palette
    // rather than inheriting a light one.
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, Qt::black);
    QApplication::setPalette(dark);

    LightAppearance::apply();

    // Fusion under the program's own proxy, which only marks destructive menu items.
    const auto *proxy = qobject_cast<const QProxyStyle *>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name(), u"fusion"_s);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(palette.color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(palette.color(QPalette::WindowText), Brand::ink());
    EXPECT_EQ(palette.color(QPalette::Text), Brand::ink());
    EXPECT_EQ(palette.color(QPalette::Highlight), Brand::ink());
    // A widget created after apply() takes the application palette, so new windows come up white.
    QWidget window;
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white)) << "new windows take the light palette";
}

TEST(SymbolIcons, DrawsEverySymbolTheProgramUsesInTheTintOnly)
{
    const QColor tint = Brand::recording();
    for (const QString &name : usedSymbols) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(SymbolIcons::names().contains(name));
        // The list and the 32×32 size are checked first, so the pixel checks below read a known
        // grid.
        const QImage image = imageOf(SymbolIcons::pixmap(name, tint, {32, 32}));
        ASSERT_EQ(image.size(), QSize(32, 32));
        const int covered = coveredPixels(image);
        EXPECT_GT(covered, 32) << "a visible drawing";
        // 32·32·0.8 is 819.2, so at most 819 of the 1024 pixels may be covered.
        EXPECT_LT(covered, 32 * 32 * 0.8) << "not a filled square";
        EXPECT_EQ(maxAlpha(image), 255) << "fully opaque somewhere";
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Pixels that are more than half opaque must be within 4 of the tint on every
                // channel. Antialiasing may show only in alpha, never as another colour.
                if (qAlpha(pixel) > 128) {
                    ASSERT_TRUE(near(pixel, tint, 4)) << x << "," << y;
                }
            }
        EXPECT_FALSE(SymbolIcons::icon(name, tint).isNull());
    }
}

TEST(SymbolIcons, EachSymbolIsADrawingOfItsOwn)
{
    QList<QImage> images;
    for (const QString &name : usedSymbols)
        images.append(imageOf(SymbolIcons::pixmap(name, Qt::black, {24, 24})));
    for (qsizetype i = 0; i < images.size(); ++i)
        for (qsizetype j = i + 1; j < images.size(); ++j)
            EXPECT_GT(meanDifference(images[i], images[j]), 2.0) << usedSymbols[i].toStdString() << " and "
                                                                  << usedSymbols[j].toStdString();
}

TEST(SymbolIcons, AnUnknownNameGivesNothing)
{
    // An empty name, an unknown name and a path-like name all count as unknown. icon() and
    // pixmap() give null results for them.
    EXPECT_FALSE(SymbolIcons::contains(u"star.fill"_s));
    EXPECT_FALSE(SymbolIcons::contains(QString()));
    EXPECT_TRUE(SymbolIcons::icon(u"star.fill"_s, Qt::black).isNull());
    EXPECT_TRUE(SymbolIcons::pixmap(u"../icons/mic"_s, Qt::black, {16, 16}).isNull());
}

TEST(SymbolIcons, IsSharpAtTheScreensDensityAndDimmedWhenDisabled)
{
    // At ratio 2.0 the 16×16 logical size is backed by 32×32 device pixels.
    const QPixmap doubled = SymbolIcons::pixmap(u"mic"_s, Qt::black, {16, 16}, 2.0);
    EXPECT_EQ(doubled.size(), QSize(32, 32));
    EXPECT_EQ(doubled.devicePixelRatio(), 2.0);
    EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(16, 16));

    const QIcon icon = SymbolIcons::icon(u"circle.fill"_s, Qt::black);
    EXPECT_EQ(maxAlpha(imageOf(icon.pixmap(QSize(20, 20), 1.0, QIcon::Normal))), 255);
    // 40 % of full alpha 255 is 102; the ±2 allows for rounding in the disabled pixmap.
    EXPECT_NEAR(maxAlpha(imageOf(icon.pixmap(QSize(20, 20), 1.0, QIcon::Disabled))), 102, 2) << "40 % opacity";
}

TEST(RobotMark, IsDrawnOnItsGrid)
{
    // All samples below are 64×64 coordinates. An invalid colour means the pixel must be fully
    // transparent; otherwise it must be opaque and within 6 of the colour.
    const QImage mark = renderMark({64, 64});
    const QColor white(Qt::white);
    struct Sample
    {
        QPoint at;
        QColor colour; // invalid: transparent
    };
    const Sample samples[] = {
        {{2, 2}, {}},              // outside the head, nothing behind it
        {{32, 6}, Brand::ink()},   // antenna
        {{20, 50}, Brand::ink()},  // head, below the face
        {{16, 40}, white},         // face
        {{22, 31}, Brand::ink()},  // left eye
        {{42, 31}, Brand::ink()},  // right eye
        {{33, 35}, Brand::ink()},  // middle of the sound wave
        {{31, 35}, white},         // between two wave lines
        {{32, 51}, white},         // mouth
        {{32, 55}, Brand::ink()},  // chin below the mouth
        {{60, 30}, {}},            // right of the head
    };
    for (const Sample &sample : samples) {
        const QRgb pixel = mark.pixel(sample.at);
        SCOPED_TRACE(testing::Message() << sample.at.x() << "," << sample.at.y());
        if (!sample.colour.isValid()) {
            EXPECT_EQ(qAlpha(pixel), 0);
        } else {
            EXPECT_EQ(qAlpha(pixel), 255);
            EXPECT_TRUE(near(pixel, sample.colour, 6)) << std::hex << pixel;
        }
    }
}

TEST(RobotMark, IsTheSamePictureAtEighteenAndSixtyFourPixelsAndStretchesToItsBox)
{
    const QImage large = renderMark({64, 64});
    const QImage small = renderMark({18, 18});
    // The 64 px mark is scaled down to 18 px for comparison with the 18 px drawing.
    const QImage downscaled = large.scaled(18, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double sameScaled = meanDifference(small, downscaled);
    EXPECT_LT(sameScaled, 8.0);
    // The vertically flipped copy must differ at least twice as much as the matching one, which
    // shows the measure tells two pictures apart.
    EXPECT_GT(meanDifference(small, downscaled.mirrored(false, true)), 2 * sameScaled)
        << "the comparison tells pictures apart";

    // Not square: stretched to the box, not fitted into it.
    const QImage wide = renderMark({64, 32});
    const QImage squeezed = large.scaled(64, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The square mark is painted into a centred 32×32 box at x = 16. A mark fitted to its box
    // would look like this, not like the squeezed one.
    QImage fitted(64, 32, QImage::Format_ARGB32);
    fitted.fill(Qt::transparent);
    {
        QPainter painter(&fitted);
        RobotMark::paint(painter, QRectF(16, 0, 32, 32));
    }
    const double stretched = meanDifference(wide, squeezed);
    EXPECT_LT(stretched, 8.0);
    // The wide render must differ from the fitted one at least three times as much as from the
    // squeezed one.
    EXPECT_GT(meanDifference(wide, fitted), 3 * stretched);
}

TEST(RobotMark, IsHiddenFromScreenReaders)
{
    // The mark is constructed with size 30 and comes out 30×30.
    RobotMark mark(30);
    mark.show();
    EXPECT_EQ(mark.size(), QSize(30, 30));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&mark);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    // A label shown the same way is not invisible, so the invisible state belongs to the mark.
    QLabel text(u"voxtrel"_s);
    text.show();
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&text)->state().invisible);
}

TEST(PillButton, OpacityFollowsEnablementAndPress)
{
    LightAppearance::apply();
    // Both looks must follow the same exact opacities: 1.0 at rest, 0.7 while pressed and 0.4 when
    // disabled.
    for (PillButton::Look look : {PillButton::Look::prominent, PillButton::Look::plain}) {
        PillButton button(u"Subscribe"_s, look);
        button.resize(button.sizeHint());
        button.show();
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        EXPECT_EQ(button.drawnOpacity(), 1.0);

        // x = 8 lies inside the rounded end of the capsule, so the click lands on the capsule and
        // not on the label.
        const QPoint corner(8, button.height() / 2); // inside the capsule, off the text
        QTest::mousePress(&button, Qt::LeftButton, {}, corner);
        EXPECT_EQ(button.drawnOpacity(), 0.7);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, corner);
        EXPECT_EQ(button.drawnOpacity(), 1.0);
        EXPECT_EQ(clicks.count(), 1) << "the whole capsule is clickable";

        button.setEnabled(false);
        EXPECT_EQ(button.drawnOpacity(), 0.4);
        QTest::mouseClick(&button, Qt::LeftButton, {}, corner);
        EXPECT_EQ(clicks.count(), 1) << "a disabled button does not react";
    }
}

TEST(PillButton, IsDrawnInItsLookAtItsOpacity)
{
    LightAppearance::apply();
    const auto fillAt = [](PillButton::Look look, bool enabled) {
        // The backdrop fills its background from the light palette, and the button is its child.
        // The grab of the backdrop therefore shows the translucent button blended over the
        // backdrop.
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        auto *button = new PillButton(u"Go"_s, look, &backdrop);
        button->setEnabled(enabled);
        backdrop.resize(button->sizeHint());
        button->resize(button->sizeHint());
        return grabbed(backdrop).pixel(8, button->height() / 2); // inside the capsule, off the text
    };
    // Blends a colour over white at the given opacity. For example, ink's 0.067 at 0.4 gives
    // 0.067·0.4 + 0.6 ≈ 0.627, about 160 of 255.
    const auto blend = [](const QColor &colour, double opacity) {
        return QColor::fromRgbF(float(colour.redF() * opacity + (1 - opacity)), float(colour.greenF() * opacity + (1 - opacity)),
                                float(colour.blueF() * opacity + (1 - opacity)));
    };
    EXPECT_TRUE(near(fillAt(PillButton::Look::prominent, true), Brand::ink()));
    EXPECT_TRUE(near(fillAt(PillButton::Look::prominent, false), blend(Brand::ink(), 0.4)));
    EXPECT_TRUE(near(fillAt(PillButton::Look::plain, true), QColor::fromRgbF(0.93f, 0.93f, 0.93f)));

    PillButton sized(u"Save in keyring"_s, PillButton::Look::prominent);
    EXPECT_EQ(sized.font().pixelSize(), 12);
    // The size hint is the text's advance plus 34 px wide and the font's height plus 22 px tall,
    // with the 12 px font.
    EXPECT_EQ(sized.sizeHint().width(), QFontMetrics(sized.font()).horizontalAdvance(sized.text()) + 34);
    EXPECT_EQ(sized.sizeHint().height(), QFontMetrics(sized.font()).height() + 22);
}

TEST(SettingsCard, WrapsALongSubtitleInsteadOfWideningTheCard)
{
    LightAppearance::apply();
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    // With zero margins, the card's width equals the column's fixed 320 px.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new SettingsCard(u"Names worth getting right."_s,
                                  u"Add names or specialist terms, one per line. Up to 100 terms, 50 characters each. "
                                  "And a few more words so that this subtitle cannot fit on one line."_s);
    layout->addWidget(card);
    column.setFixedWidth(320);
    column.show();
    // Activating the layout and draining the events gives the card its final geometry and the
    // wrapped label its height before anything is measured.
    layout->activate();
    drainPostedEvents();

    EXPECT_EQ(card->width(), 320) << "the card takes the full width";
    const QFontMetrics metrics(card->subtitleLabel().font());
    EXPECT_GE(card->subtitleLabel().height(), 2 * metrics.lineSpacing()) << "the subtitle wraps";
    // 320 − 44 leaves 276 px for the subtitle inside the card.
    EXPECT_LE(card->subtitleLabel().width(), 320 - 44);
    EXPECT_EQ(card->titleLabel().font().pixelSize(), 16);
    EXPECT_EQ(card->subtitleLabel().font().pixelSize(), 12);
    EXPECT_EQ(card->subtitleLabel().palette().color(QPalette::WindowText), Brand::muted());

    const QImage image = grabbed(*card);
    // 8 px above the bottom, at the centre, sits inside the card on its surface colour.
    EXPECT_TRUE(near(image.pixel(card->width() / 2, card->height() - 8), Brand::surface(), 2)) << "surface inside";
    // The tolerance of 12 allows for the antialiased one-pixel border on the top row.
    EXPECT_TRUE(near(image.pixel(card->width() / 2, 0), Brand::line(), 12)) << "hairline border";
}
