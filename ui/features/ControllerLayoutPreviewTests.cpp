/*
 * Renders the home card at a fixed size and checks it from outside: pixels read from grabbed
 * images, clicks sent to chosen points, and the picture rectangles it reports. A small rig joins
 * the card to scripted bindings and a counter of open requests. Each test changes bindings through
 * the rig and then looks at what the card draws or counts.
 */
#include "ui/features/ControllerLayoutPreview.h"

#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/features/ControllerMappingViewTestFixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace jh::ui {
namespace {

using test::ScriptedBindings;

// The bindings and the counter are declared before the preview because its constructor takes a
// function from the one and a callback that raises the other. Members are destroyed in reverse, so
// the preview also goes first.
struct PreviewRig {
    explicit PreviewRig(QSize size, bool withPicture = true)
        : preview(bindings.function(), [this] { ++opened; }) {
        if (!withPicture) preview.setPicture(std::nullopt);
        preview.resize(size);
        preview.show();
    }
    ScriptedBindings bindings;
    int opened = 0;
    ControllerLayoutPreview preview;
};

TEST(ControllerLayoutPreview, DotsAreWhiteWhenUnboundTintedWhenBoundAndShouldersHaveNone) {
    for (const bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "with the picture" : "without it");
        PreviewRig rig(QSize(640, 340), withPicture);
        EXPECT_EQ(rig.preview.hasPicture(), withPicture);
        const QImage unbound = rig.preview.grab().toImage();
        for (const auto& hotspot : mappingHotspots) {
            const QColor dot = unbound.pixelColor(rig.preview.dotCentre(hotspot).toPoint());
            // The darkest of the three channels must reach 250, which accepts slight blending at
            // the dot's centre but no visible tint.
            EXPECT_GE(std::min({dot.red(), dot.green(), dot.blue()}), 250) << caseName(hotspot.input);
        }
        // L2 has no dot: binding it changes no pixel.
        rig.bindings.set(ControllerInput::l2, MappedAction::codexDictation);
        EXPECT_EQ(rig.preview.grab().toImage(), unbound);

        rig.bindings.set(ControllerInput::cross, MappedAction::codexSend);
        rig.preview.refresh();
        const QImage bound = rig.preview.grab().toImage();
        const QColor accent = accentColor(&rig.preview);
        // Index 10 relies on the table's order, which the assertion below pins to the cross
        // button. The three channel differences are summed, so 4 + 4 + 4 = 12 still passes and 13
        // fails.
        const QColor dot = bound.pixelColor(rig.preview.dotCentre(mappingHotspots[10]).toPoint());
        ASSERT_EQ(mappingHotspots[10].input, ControllerInput::cross);
        EXPECT_LE(std::abs(dot.red() - accent.red()) + std::abs(dot.green() - accent.green()) +
                      std::abs(dot.blue() - accent.blue()),
                  12)
            << dot.name().toStdString();
    }
}

TEST(ControllerLayoutPreview, AClickAnywhereOnTheCardOpensTheMappingsOnce) {
    PreviewRig rig(QSize(640, 340));
    const QRect r = rig.preview.rect();
    const QPoint points[] = {
        {2, 2},                                              // the padding's corner
        {30, 28},                                            // the title
        {r.right() - 30, 26},                                // "Edit mappings"
        rig.preview.pictureArea().topLeft().toPoint() + QPoint(3, 3),  // the gradient's empty corner
        rig.preview.dotCentre(mappingHotspots[0]).toPoint(),
        {r.right() - 2, r.bottom() - 2},
    };
    int expected = 0;
    for (const QPoint p : points) {
        QTest::mouseClick(&rig.preview, Qt::LeftButton, {}, p);
        // The count is compared after every click, so a point that opens nothing or opens twice
        // fails at that point.
        EXPECT_EQ(rig.opened, ++expected) << p.x() << "," << p.y();
    }
    EXPECT_EQ(rig.preview.accessibleName().toStdString(), "Open the interactive controller mapping");
}

TEST(ControllerLayoutPreview, PictureAreaAndFrameFollowTheCard) {
    PreviewRig rig(QSize(640, 340));
    const QRectF area = rig.preview.pictureArea();
    // With 16 free at the sides, a 640 wide card leaves a picture area from 16 to 624, which is
    // 608 wide.
    EXPECT_DOUBLE_EQ(area.left(), 16);
    EXPECT_DOUBLE_EQ(area.right(), 640 - 16);
    EXPECT_DOUBLE_EQ(area.bottom(), 340 - 16);
    const QRectF frame = rig.preview.pictureFrame();
    EXPECT_EQ(frame.size(), MappingGeometry::previewPictureSize(area.size()));
    EXPECT_EQ(frame.center(), area.center());
    EXPECT_GE(rig.preview.minimumHeight(), 308);

    rig.bindings.set(ControllerInput::cross, MappedAction::codexSend);
    rig.bindings.set(ControllerInput::l3, MappedAction::copy);
    test::saveRender(rig.preview, QStringLiteral("layout-preview-640x340"));
    rig.preview.setPicture(std::nullopt);
    test::saveRender(rig.preview, QStringLiteral("layout-preview-no-picture-640x340"));
}

}  // namespace
}  // namespace jh::ui
