/*
 * Draws the overlays into transparent images, or grabs them from widgets, and checks sampled
 * pixels against positions worked out from the layout. Lightness thresholds tell text and badges
 * from the dark card, and alpha tells the card from its shadow or from empty panel. Small helpers
 * build a profile from a kind and a name, render a wheel at rest and compare two colours. One
 * wheel test steps a live widget's animation by hand and then lets its timer finish, so it needs a
 * running Qt application.
 */
#include "ui/common/ProfileLogoView.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/overlays/ContextControllerOverlay.h"
#include "ui/overlays/ProfileWheelOverlay.h"
#include "ui/overlays/ReasoningControllerOverlay.h"

#include "platform/sim/SimWorkspace.h"
#include "testsupport/TestTime.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

namespace jh::test {
namespace {

ControllerProfile named(ProfileKind kind, std::string name) {
    ControllerProfile p;
    p.kind = kind;
    p.name = std::move(name);
    return p;
}

QImage render(const ProfileWheelOverlayModel& wheel) {
    QImage image(760, 760, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so without this fill the checks for clear pixels would
    // read leftover memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintProfileWheel(painter, QRectF(0, 0, 760, 760), wheel, nullptr);
    return image;
}

// Compares red, green and blue but not alpha, so a fully transparent pixel counts as black. Tests
// that care about coverage check alpha separately. The default tolerance absorbs small differences
// from blending and rounding.
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(ProfileWheelView, TheSelectedSectorIsFilledAndReachesTenFurtherOut) {
    std::vector<ControllerProfile> profiles;
    for (const auto& slot : ProfileWheelSlot::defaults())
        profiles.push_back(named(slot.profileKind, std::string(caseName(slot.profileKind))));
    ProfileWheelOverlayModel wheel{profileWheelEntries(profiles, ProfileWheelSlot::defaults()), ProfileKind::codex, 2};
    const QImage image = render(wheel);
    const QColor selected = QColor::fromRgbF(0.06f, 0.67f, 0.94f);
    // The centre of the 760-wide panel; `r` is the R that the comments here measure in.
    const int c = 380;
    const double r = 275;
    // Slot 2 points right: its fill reaches past 0.92 R, pushed 10 outward.
    EXPECT_TRUE(near(image.pixelColor(c + int(0.95 * r + 10), c), selected));
    EXPECT_TRUE(near(image.pixelColor(c + int(0.45 * r + 10), c), selected));
    // This point is 123 right of the centre and 200 above it, about 58 degrees up from slot 2's
    // axis. That is well outside a 45-degree sector, so a fill that spills into its neighbours
    // fails here.
    EXPECT_FALSE(near(image.pixelColor(c + int(0.45 * r), c - 200), selected));
    // Slot 6 points left, unselected: dark inside, nothing of it beyond 0.92 R.
    const QColor unselectedAt = image.pixelColor(c - int(0.8 * r), c);
    const QColor beyond = image.pixelColor(c - int(0.95 * r), c);
    EXPECT_FALSE(near(unselectedAt, selected));
    // Both colours are dark, so the tolerance drops to 2; with the default 6 a faint difference
    // between the sector and what lies beyond it could pass as equal.
    EXPECT_FALSE(near(unselectedAt, beyond, 2));
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);  // outside the disc the panel stays clear

    // The same model without an index must lose the highlight both beyond the resting edge and
    // well inside the sector.
    wheel.selectedIndex.reset();
    const QImage none = render(wheel);
    EXPECT_FALSE(near(none.pixelColor(c + int(0.95 * r + 10), c), selected));
    EXPECT_FALSE(near(none.pixelColor(c + int(0.6 * r), c), selected));
}

TEST(ProfileWheelView, TheHubsSymbolAndLinesAreCentredOnIt) {
    // With no entries there are no profile badges or names whose light ink could enter the scan
    // around the hub.
    const ProfileWheelOverlayModel wheel{{}, ProfileKind::codex, {}};
    const QImage image = render(wheel);
    // The light ink inside the hub's disc (radius 95 around the centre).
    int top = 760, bottom = -1;
    for (int y = 380 - 90; y <= 380 + 90; ++y)
        for (int x = 380 - 60; x <= 380 + 60; ++x)
            if (image.pixelColor(x, y).lightness() > 120) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // `bottom` stays at -1 when no light pixel is found, so this stops the test before it takes
    // the middle of an empty range.
    ASSERT_GE(bottom, 0);
    // Compares the middle of the inked rows with the centre: ink from 335 to 427 gives 381, which
    // passes.
    EXPECT_NEAR((top + bottom) / 2.0, 380, 4);
}

TEST(ProfileWheelView, MidSpringTheSectorLiesBetweenItsTwoEnds) {
    std::vector<ControllerProfile> profiles;
    for (const auto& slot : ProfileWheelSlot::defaults())
        profiles.push_back(named(slot.profileKind, std::string(caseName(slot.profileKind))));
    const ProfileWheelOverlayModel wheel{profileWheelEntries(profiles, ProfileWheelSlot::defaults()), ProfileKind::codex, 2};
    // Calls the painter directly with a chosen progress instead of using the widget, so no timer
    // or spring decides the frame. The value-initialised selection leaves the other slots at 0.
    const auto renderAt = [&](double progress) {
        WheelSelection selection{};
        selection[2] = progress;
        QImage image(760, 760, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ProfileWheelPainter(nullptr).paint(painter, QRectF(0, 0, 760, 760), wheel, selection);
        return image;
    };
    const int c = 380;
    const double r = 275;
    // Slot 2 points right. Halfway, its outer edge is at 0.955 R + 5 and its fill halfway
    // from the dark of the others to the selected blue.
    const QImage half = renderAt(0.5);
    // The three samples move out with the sector, by 0, 10 and 5, so they compare the same part of
    // its fill at both ends and halfway.
    const QColor dark = renderAt(0).pixelColor(c + int(0.45 * r), c);
    const QColor blue = renderAt(1).pixelColor(c + int(0.45 * r + 10), c);
    const QColor mid = half.pixelColor(c + int(0.45 * r + 5), c);
    for (const auto& [from, to, at] : {std::tuple{dark.red(), blue.red(), mid.red()},
                                       std::tuple{dark.green(), blue.green(), mid.green()},
                                       std::tuple{dark.blue(), blue.blue(), mid.blue()}})
        EXPECT_NEAR(at, (from + to) / 2.0, 0.15 * std::abs(to - from) + 3);
    // This sample is 260 out: beyond the resting edge at 253 and inside the halfway edge at about
    // 267.
    EXPECT_TRUE(near(half.pixelColor(c + int(0.93 * r + 5), c), mid, 12));  // past the resting edge
    // This one is 279 out: beyond the halfway edge, but still inside the selected edge at 0.99 ×
    // 275 + 10, about 282.
    EXPECT_FALSE(near(half.pixelColor(c + int(0.98 * r + 10), c), mid, 12));  // short of the selected one
    // Its badge sits between 185 and 198 out, its size between 49 and 56: the tile's
    // light edge is found where neither end has it.
    const auto tileTop = [](const QImage& image, int x) {
        for (int y = 0; y < 760; ++y)
            if (image.pixelColor(x, y).lightness() > 200) return y;
        return -1;
    };
    // 191 lies between the two badge distances, so this column crosses the tile at each of the
    // three stages.
    const int x = c + 191;
    // The tile is centred on y 380, so its top edge should move from about 355.5 at size 49 to 352
    // at size 56, with the halfway frame in between. The comparisons below are strict, so a frame
    // that snaps to either end fails.
    const int topAt0 = tileTop(renderAt(0), x), topAtHalf = tileTop(half, x), topAt1 = tileTop(renderAt(1), x);
    EXPECT_LT(topAt1, topAtHalf);
    EXPECT_LT(topAtHalf, topAt0);
}

TEST(ProfileWheelView, ASelectionChangeSpringsAndTheFramesStopWhenSettled) {
    std::vector<ControllerProfile> profiles;
    for (const auto& slot : ProfileWheelSlot::defaults())
        profiles.push_back(named(slot.profileKind, std::string(caseName(slot.profileKind))));
    ProfileWheelOverlayModel wheel{profileWheelEntries(profiles, ProfileWheelSlot::defaults()), ProfileKind::codex, 1};
    // Built with slot 1 selected. The constructor must take that as the starting position and not
    // animate towards it.
    ProfileWheelOverlay view(wheel, nullptr);
    EXPECT_FALSE(view.ticking());  // the first look is at rest
    EXPECT_EQ(view.selection(), restingSelection(wheel));

    wheel.selectedIndex = 2;
    view.setWheel(wheel);
    EXPECT_TRUE(view.ticking());
    // Advances the spring by hand. No event loop runs between these lines, so the frame timer
    // cannot add steps of its own and the values do not depend on the machine's speed.
    view.advance(0.04);
    const WheelSelection moving = view.selection();
    // Both slots must be under way at once, slot 2 rising from 0 and slot 1 falling from 1. Slot 0
    // takes no part and has to stay at exactly 0.
    EXPECT_GT(moving[2], 0.1);
    EXPECT_LT(moving[2], 0.9);
    EXPECT_GT(moving[1], 0.1);
    EXPECT_LT(moving[1], 0.9);
    EXPECT_EQ(moving[0], 0.0);
    // Back to slot 1 mid-flight: it turns from where it is.
    wheel.selectedIndex = 1;
    view.setWheel(wheel);
    // Exact equality: changing the target may not move the current position, or the sector would
    // visibly jump.
    EXPECT_EQ(view.selection(), moving);
    // The real frame timer runs it to rest and then stops.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.ticking(); }, jh::test::guardMs(jh::test::eventGuard)));
    // The comparison is exact, so the spring has to finish on the resting values themselves and
    // not merely close to them.
    EXPECT_EQ(view.selection(), restingSelection(wheel));
    // The same selection again starts nothing.
    view.setWheel(wheel);
    EXPECT_FALSE(view.ticking());
}

TEST(ProfileLogoView, TheTileFillsItsSquareWithRoundedCorners) {
    // The badge sizes of a resting and a selected wheel sector; the odd one also exercises
    // rounding.
    for (const int size : {49, 56}) {
        SCOPED_TRACE(size);
        // Ten clear pixels on each side make a tile that is too large or out of place show up.
        QImage image(size + 20, size + 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintProfileLogo(painter, QRectF(10, 10, size, size), named(ProfileKind::general, "General"), nullptr);
        // Ends painting before the pixels are read, since the painter is still in scope here.
        painter.end();
        const QColor edge = image.pixelColor(10 + 2, 10 + size / 2);  // inside the tile, outside the glyph
        EXPECT_GT(edge.alpha(), 200);
        EXPECT_GT(edge.red(), 200);
        EXPECT_EQ(image.pixelColor(10, 10).alpha(), 0);  // the rounded corner
        // Checks just outside the square and just inside it. At size 49 the tile covers columns 10
        // to 58, so column 60 must be clear and column 57 painted.
        EXPECT_EQ(image.pixelColor(8, 10 + size / 2).alpha(), 0);
        EXPECT_EQ(image.pixelColor(10 + size + 1, 10 + size / 2).alpha(), 0);
        EXPECT_GT(image.pixelColor(10 + size - 2, 10 + size / 2).alpha(), 200);
    }
}

TEST(ProfileLogoView, AnIconFitsItsSquareKeepingItsShapeElseTheTile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wide = dir.filePath("wide.png");
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(wide));
    // What should end up in the square: the plain tile, or the icon scaled to fit.
    enum class Drawn { tile, wideIcon };
    struct Case {
        const char* name;
        ApplicationIcon icon;
        Drawn drawn;
    };
    // The two failing icons break in different ways, one with a path to a missing file and one
    // with an unknown theme name, yet both must fall back to the tile.
    const Case cases[] = {
        {"a wide file, letterboxed", {ApplicationIcon::Kind::file, wide.toStdString()}, Drawn::wideIcon},
        {"a file that is gone", {ApplicationIcon::Kind::file, dir.filePath("gone.png").toStdString()}, Drawn::tile},
        {"a name no theme has", {ApplicationIcon::Kind::themeName, "jh-no-such-icon"}, Drawn::tile},
    };
    const int size = 56;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh workspace and resolver for each case, so an icon found for one cannot turn up in
        // the next.
        SimWorkspace workspace;
        workspace.installIcon("com.example.app", k.icon);
        ProfileIconResolver resolver(workspace);
        ControllerProfile p = named(ProfileKind::chrome, "Browser");
        // This identifier has to equal the one given to installIcon, as it is what ties the
        // profile to the icon.
        p.bundleIdentifiers = {"com.example.app"};
        QImage image(size + 20, size + 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintProfileLogo(painter, QRectF(10, 10, size, size), p, &resolver);
        }
        const QColor leftEdge = image.pixelColor(10 + 2, 10 + size / 2);
        const QColor topMiddle = image.pixelColor(10 + size / 2, 10 + 2);
        if (k.drawn == Drawn::wideIcon) {
            EXPECT_TRUE(near(leftEdge, Qt::red));  // as wide as the square
            EXPECT_TRUE(near(image.pixelColor(10 + size / 2, 10 + size / 2), Qt::red));
            // A 40 × 20 picture fitted into 56 becomes 56 × 28, so it covers rows 24 to 51. Row 12
            // is above it and must be clear, while row 26, sampled below, is just inside.
            EXPECT_EQ(topMiddle.alpha(), 0);  // and half as high, centred
            EXPECT_TRUE(near(image.pixelColor(10 + size / 2, 10 + size / 4 + 2), Qt::red));
        } else {
            EXPECT_GT(leftEdge.alpha(), 200);  // the light tile
            EXPECT_GT(leftEdge.red(), 200);
            // Blue is checked too, because the red test picture would pass on its red channel
            // alone.
            EXPECT_GT(leftEdge.blue(), 200);
            EXPECT_GT(topMiddle.alpha(), 200);
        }
    }
}

TEST(ReasoningView, OnlyTheActiveChoiceIsFilledAndTheCardKeepsItsMargin) {
    const QColor accent(10, 200, 60);
    // Varies just the step; the profile name, the missing task and the panel size stay the same
    // from case to case.
    const auto renderStep = [&](std::optional<ReasoningStep> step) {
        QImage image(460, 250, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintReasoningOverlay(painter, QRectF(0, 0, 460, 250), {"Codex", std::nullopt, step}, accent);
        return image;
    };
    // Inside the card: 26 + 24 = 50 from the left; the card is centred, so its
    // content starts (250 - 126) / 2 = 62 down and the choices are 54 high from 101.
    const QPoint faster(60, 120), smarter(460 - 60, 120);
    struct Case {
        std::optional<ReasoningStep> step;
        bool fasterFilled, smarterFilled;
    };
    // The first case has no step, so neither choice may be filled; the other two catch a swapped
    // pair.
    for (const Case k : {Case{std::nullopt, false, false}, Case{ReasoningStep::smarter, false, true},
                         Case{ReasoningStep::faster, true, false}}) {
        const QImage image = renderStep(k.step);
        // Comparing the match with a flag tests both directions: the active choice has the accent
        // colour and the other does not.
        EXPECT_EQ(near(image.pixelColor(faster), accent), k.fasterFilled);
        EXPECT_EQ(near(image.pixelColor(smarter), accent), k.smarterFilled);
        // The card stays inside its 26-point margin: outside it only its shadow, black
        // and faint, heavier below the card than above it, fading out by the panel's edge.
        for (const QPoint outside : {QPoint(20, 125), QPoint(440, 125), QPoint(230, 20), QPoint(230, 235)}) {
            const QColor shade = image.pixelColor(outside);
            // 0.22 × 255 is about 56, far below the alpha of over 200 expected of the card itself.
            EXPECT_LT(shade.alpha(), 0.22 * 255) << outside.x() << "," << outside.y();
            EXPECT_EQ(shade.red() + shade.green() + shade.blue(), 0) << outside.x() << "," << outside.y();
        }
        // The two rows are about equally far from the panel's edges, so the difference comes from
        // the shadow falling downwards.
        EXPECT_GT(image.pixelColor(230, 235).alpha(), image.pixelColor(230, 15).alpha() + 10);
        EXPECT_LE(image.pixelColor(0, 0).alpha(), 2);
        EXPECT_LE(image.pixelColor(0, 125).alpha(), 5);
        // Column 30 is 4 inside the margin, which shows that the card really begins there.
        EXPECT_GT(image.pixelColor(30, 125).alpha(), 200);
    }
}

TEST(ReasoningView, ALongProfileNameStopsShortOfTheTaskTitle) {
    QImage image(460, 250, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Sixty wide letters overflow the row, so the name has to be shortened. The one-letter
        // title keeps the area to its left free of its own ink.
        const ReasoningOverlayModel model{std::string(60, 'W'), ControllerOverlayTask{"T", CodexTaskState::idle}, std::nullopt};
        paintReasoningOverlay(painter, QRectF(0, 0, 460, 250), model, QColor(10, 200, 60));
    }
    // The bottom row of the content (from 62 + 24 + 15 + 54 + 15 = 170, 18 high): the
    // short title at its right end, 460 - 50 = 410; nothing of the name just left of it.
    const auto inked = [&](int from, int to) {
        int count = 0;
        for (int x = from; x < to; ++x)
            for (int y = 170; y < 188; ++y) count += image.pixelColor(x, y).lightness() > 110;
        return count;
    };
    EXPECT_GT(inked(400, 410), 0);  // the title
    EXPECT_GT(inked(60, 200), 0);   // the name
    // Columns 392 to 399 are the gap beside the title. The two checks before this one show that
    // both texts were drawn, so an empty gap cannot come from a blank image.
    EXPECT_EQ(inked(410 - 18, 410 - 10), 0);
}

TEST(OverlaySurface, TheCardHugsItsContentAndSitsCentred) {
    const QColor accent(10, 200, 60);
    const ControllerProfile codex = named(ProfileKind::codex, "Codex");
    // Wraps paint functions with different models behind one signature, so both cards go through
    // the same measurements.
    struct Case {
        const char* name;
        QSize size;
        std::function<void(QPainter&, const QRectF&)> paint;
    };
    const Case cases[] = {
        {"reasoning", {460, 250},
         [&](QPainter& p, const QRectF& area) {
             paintReasoningOverlay(p, area, {"Codex", std::nullopt, ReasoningStep::faster}, accent);
         }},
        {"context", {590, 495},
         [&](QPainter& p, const QRectF& area) {
             paintContextOverlay(p, area, {codex, std::nullopt, {}}, accent, nullptr);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QImage image(k.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            k.paint(painter, QRectF(QPointF(0, 0), QSizeF(k.size)));
        }
        const int w = k.size.width(), h = k.size.height();
        // The card's rows down the middle (its fill is nearly opaque, the shadow faint).
        int cardTop = h, cardBottom = -1;
        for (int y = 0; y < h; ++y)
            if (image.pixelColor(w / 2, y).alpha() > 200) {
                cardTop = std::min(cardTop, y);
                cardBottom = std::max(cardBottom, y);
            }
        ASSERT_GE(cardBottom, 0);
        EXPECT_GE(cardTop, 26);
        // Compares the rows above the card with the rows below it. The context card is 376 + 48 =
        // 424 high in a panel of 495, which leaves 35.5 on either side; the tolerance covers that
        // half row.
        EXPECT_NEAR(cardTop, h - 1 - cardBottom, 1.5);
        // Its content starts 24 below the top and ends about 24 above the bottom.
        int inkTop = h, inkBottom = -1;
        // Leaves out the card's outermost rows, so its own edge is not taken for content.
        for (int y = cardTop + 2; y < cardBottom - 1; ++y)
            for (int x = 50; x < w - 50; ++x)
                if (image.pixelColor(x, y).lightness() > 140) {
                    inkTop = std::min(inkTop, y);
                    inkBottom = std::max(inkBottom, y);
                }
        // The padding of 24 is the lower limit. The extra 8 leaves room for the space between a
        // line's box and its visible glyphs.
        EXPECT_GE(inkTop - cardTop, 24);
        EXPECT_LE(inkTop - cardTop, 32);
        EXPECT_GE(cardBottom - inkBottom, 24);
        EXPECT_LE(cardBottom - inkBottom, 32);
    }
}

TEST(ContextView, TheTaskBlockShowsOnlyWithATask) {
    ContextOverlayModel model{named(ProfileKind::codex, "Codex"), std::nullopt, {}};
    // Captures the model by reference, so the task set further down shows in the next render.
    const auto renderModel = [&] {
        QImage image(590, 495, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintContextOverlay(painter, QRectF(0, 0, 590, 495), model, QColor(10, 200, 60), nullptr);
        return image;
    };
    // The header's right end, where the task's title and state go.
    const auto inked = [](const QImage& image) {
        int count = 0;
        // Columns 350 to 539 are the 190-wide task block. Rows 60 to 101 stay inside the header,
        // which begins at 35.5 + 24 = 59.5 and is 44 high, so the divider below is not counted.
        for (int x = 590 - 50 - 190; x < 590 - 50; ++x)
            for (int y = 60; y < 102; ++y) count += image.pixelColor(x, y).lightness() > 140;
        return count;
    };
    // Zero also shows that the card's own fill stays under the threshold, so ink found in the
    // second render comes from the task.
    EXPECT_EQ(inked(renderModel()), 0);
    model.task = ControllerOverlayTask{"Fix the build", CodexTaskState::thinking};
    EXPECT_GT(inked(renderModel()), 20);
}

TEST(OverlayViews, AShrunkOverlayIsDrawnWholeAtItsScaleCaptionIncluded) {
    std::vector<ControllerProfile> profiles;
    for (const auto& slot : ProfileWheelSlot::defaults())
        profiles.push_back(named(slot.profileKind, std::string(caseName(slot.profileKind))));
    const ProfileWheelOverlayModel wheel{profileWheelEntries(profiles, ProfileWheelSlot::defaults()), ProfileKind::codex, 2};
    const ControllerOverlayTask task{"Fix the build", CodexTaskState::thinking};
    struct Case {
        const char* name;
        QSize size;
        // A factory instead of a finished widget, because each overlay is built again for every
        // scale.
        std::function<std::unique_ptr<QWidget>(double)> make;
    };
    const Case cases[] = {
        {"wheel", {760, 760}, [&](double scale) { return std::make_unique<ProfileWheelOverlay>(wheel, nullptr, scale); }},
        {"reasoning", {460, 250},
         [&](double scale) {
             return std::make_unique<ReasoningControllerOverlay>(ReasoningOverlayModel{"Codex", task, ReasoningStep::smarter},
                                                                 scale);
         }},
        {"context", {590, 495},
         [&](double scale) {
             return std::make_unique<ContextControllerOverlay>(ContextOverlayModel{profiles[0], task, {}}, nullptr, scale);
         }},
    };
    // The lowest row of light ink: the wheel's "Release Options to switch", the cards' last line.
    const auto lowestInk = [](const QImage& image) {
        // Searches from the bottom up and stops at the first hit. Alpha is tested as well because
        // pixelColor undoes premultiplication, so a barely visible white pixel still reads as
        // light.
        for (int y = image.height() - 1; y >= 0; --y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() > 150 && image.pixelColor(x, y).alpha() > 150) return y;
        return -1;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // grab() renders the widget without showing it; this row at scale 1 is the reference for
        // the smaller sizes.
        const int whole = lowestInk(k.make(1)->grab().toImage());
        // The last line belongs in the lower half. Without this check, a missing caption at each
        // scale could still compare as equal.
        ASSERT_GT(whole, k.size.height() / 2);
        for (const double scale : {720.0 / 760.0, 0.6}) {
            SCOPED_TRACE(scale);
            auto view = k.make(scale);
            // Uses the same rounding as the context overlay's constructor: 590 × 495 at 0.6 must
            // be 354 × 297.
            EXPECT_EQ(view->size(), (QSizeF(k.size) * scale).toSize());
            const QImage image = view->grab().toImage();
            // A last line at row 700 should land at 420 when drawn at 0.6. One that is cut off, or
            // not scaled, misses by far more than 3.
            EXPECT_NEAR(lowestInk(image), whole * scale, 3);
        }
    }
}

TEST(ProfileWheelView, ALongNameInTheCaptionEndsInsideItAndThePlateHoldsTheCaption) {
    std::string cjk;
    // Each character takes three bytes in UTF-8, so shortening this name also tries text beyond
    // single-byte letters.
    for (int i = 0; i < 80; ++i) cjk += "\u6F22";
    // At its own size (1565 × 1005 and 1366 × 768 screens) and shrunk to 720 points (1280 × 720).
    for (const std::string& name : {std::string(80, 'W'), cjk}) {
        std::vector<ControllerProfile> profiles;
        for (const auto& slot : ProfileWheelSlot::defaults())
            profiles.push_back(named(slot.profileKind, slot.position == 2 ? name : std::string(caseName(slot.profileKind))));
        // Slot 2 is the selected one and carries the long name, so that name is the caption's
        // title.
        const ProfileWheelOverlayModel wheel{profileWheelEntries(profiles, ProfileWheelSlot::defaults()), ProfileKind::codex, 2};
        for (const double scale : {1.0, 720.0 / 760.0}) {
            // Three bytes are three letters of the first name or one whole character of the
            // second, so the trace is not cut inside a character.
            SCOPED_TRACE(name.substr(0, 3) + " at " + std::to_string(scale));
            ProfileWheelOverlay view(wheel, nullptr, scale);
            // The title's row of light ink stops short of the caption's ends: shortened, not cut.
            const QImage image = view.grab().toImage();
            int left = image.width(), right = -1;
            // The 28 layout rows above 711 hold the title; at 720 / 760 they become rows 647 to
            // 672.
            for (int y = int((380 + 331 - 28) * scale); y < int((380 + 331) * scale); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).lightness() > 200 && image.pixelColor(x, y).alpha() > 200) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_GE(right, 0) << "no title";
            // The caption has 600 units, from 80 to 680. The 2 spare pixels at each end tell a
            // shortened title from one clipped at the boundary.
            EXPECT_GT(left, (380 - 300) * scale + 2);
            EXPECT_LT(right, (380 + 300) * scale - 2);

            // On its plate, the caption stands on dark paint from end to end, and the
            // plate is no wider than the caption's room.
            view.setCaptionPlate(true);
            const QImage plated = view.grab().toImage();
            // The plate is worked out in layout units around the unscaled centre, so its edges are
            // multiplied by the scale before they are used as pixel positions.
            const QRectF plate = wheelCaptionPlate(wheel, QPointF(380, 380)).boundingRect();
            // The caption's 600 plus 18 of padding at each end, 636 at most, however long the name
            // is.
            EXPECT_LE(plate.width(), 600 + 2 * 18);
            const int middle = int((380 + 331) * scale);
            // Samples 4 units inside both ends and in the middle, so a plate that is too short or
            // has a gap fails.
            for (const int x : {int((plate.left() + 4) * scale), int(380 * scale), int((plate.right() - 4) * scale)})
                EXPECT_GT(plated.pixelColor(x, middle).alpha(), 230) << x;
            // Four units beyond the left end must be clear, which shows that the paint found above
            // belongs to the plate and not to a wider background.
            EXPECT_EQ(plated.pixelColor(int((plate.left() - 4) * scale), middle).alpha(), 0);
        }
    }
}

}  // namespace
}  // namespace jh::test
