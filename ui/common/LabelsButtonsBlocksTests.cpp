/*
 * Checks the text, button and group box builders by what the finished widgets paint and report.
 * One test renders a button into an image and measures its darkest grey; the others compare size
 * hints, font metrics, texts, parents and margins. No widget is put on screen, so the measuring
 * code polishes the widgets itself.
 */
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace jh::ui {
namespace {

// The darkest grey any of the widget's text pixels is painted in (255 where none is).
int darkestInk(QWidget& widget) {
    // A QPushButton's size hint covers its own text and not a layout put inside it, so the floor
    // of 240 by 40 leaves room for the label.
    widget.resize(widget.sizeHint().expandedTo(QSize(240, 40)));
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the render below leaves out the window
    // background, so the white has to come from here.
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The minimum is taken because antialiased edges are lighter than the ink itself.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// A label inside a button paints with ButtonText: a secondary text there must stay
// secondary, not turn near-black.
TEST(LabelsButtonsBlocks, SecondaryTextKeepsItsColourInsideAButton) {
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    };
    const Case cases[] = {
        {"dimmed text label", [](QWidget* p) { return textLabel(QStringLiteral("MMMM"), TextLook::dimmed(), p); }},
        {"dimmed UTF-8 label", [](QWidget* p) { return textLabel("MMMM", TextStyle::body, p, true); }},
        {"secondary symbol text",
         [](QWidget* p) { return new SymbolTextLabel("circle", QStringLiteral("MMMM"), TextLook::dimmed(), p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton button;
        // A white, frameless button adds no dark pixels of its own, so the darkest one comes from
        // the label.
        button.setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; }"));
        auto* row = new QHBoxLayout(&button);
        row->addWidget(c.make(&button));
        // Secondary is black at 50 % on white: about 127; the primary ink is under 60.
        EXPECT_GT(darkestInk(button), 100);
        // A label that paints nothing gives 255 and passes the lower bound; this upper one catches
        // it.
        EXPECT_LT(darkestInk(button), 160) << "the text is painted at all";
    }
}

TEST(LabelsButtonsBlocks, StandardAndProminentButtonsAreEquallyTallAndTellThemselvesApart) {
    QWidget parent;
    QPushButton* standard = standardButton("Test 3 seconds", &parent);
    QPushButton* prominent = prominentButton("Dictate in Codex", &parent);
    standard->ensurePolished();
    prominent->ensurePolished();
    EXPECT_EQ(standard->sizeHint().height(), prominent->sizeHint().height());
    EXPECT_FALSE(isProminent(standard));
    EXPECT_TRUE(isProminent(prominent));
    // The look can be changed on an existing button, so isProminent has to follow its present
    // state.
    makeStandard(prominent);
    EXPECT_FALSE(isProminent(prominent));
    // Qt reads a single & in a button text as a shortcut mark; doubled, it shows as a plain one.
    EXPECT_EQ(standardButton("Fish & Chips", &parent)->text(), "Fish && Chips");
}

TEST(LabelsButtonsBlocks, MonospacedDigitsAreAllOneWidth) {
    for (const TextStyle style : {TextStyle::caption, TextStyle::body}) {
        for (const FontWeight weight : {FontWeight::regular, FontWeight::medium}) {
            const QFontMetricsF metrics(withMonospacedDigits(textStyleFont(style, weight)));
            const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
            for (char digit = '1'; digit <= '9'; ++digit)
                EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << digit;
            // QFontInfo tells the font really used, not the one asked for: equal digits must not
            // cost a change of size.
            EXPECT_EQ(QFontInfo(withMonospacedDigits(textStyleFont(style, weight))).pixelSize(),
                      QFontInfo(textStyleFont(style, weight)).pixelSize());
        }
    }
}

TEST(LabelsButtonsBlocks, AGroupBoxHoldsItsContentOnItsSurfaceUnderAnOptionalTitle) {
    GroupBox titled(QStringLiteral("Tracking <b>"), 8, 14);
    // title() can be null, so the test stops here instead of dereferencing it below.
    ASSERT_NE(titled.title(), nullptr);
    EXPECT_EQ(titled.title()->text(), "Tracking <b>");
    EXPECT_EQ(titled.title()->textFormat(), Qt::PlainText);
    auto* child = new QWidget(&titled);
    titled.content()->addWidget(child);
    // The child was made under the box itself; adding it to the layout moves it to the widget that
    // layout belongs to.
    EXPECT_EQ(child->parentWidget(), titled.surface());
    EXPECT_EQ(titled.content()->contentsMargins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(titled.content()->spacing(), 14);

    GroupBox untitled("", 10, nullptr);
    EXPECT_EQ(untitled.title(), nullptr);
}

}  // namespace
}  // namespace jh::ui
