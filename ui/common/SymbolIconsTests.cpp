/*
 * Checks the symbol table against the real icon font, and the blank drawn for a name the table
 * lacks. Drawing is judged by counting painted pixels, and logging by a message handler that
 * gathers warnings in a list.
 */
#include "ui/common/SymbolIcons.h"

#include "capture/ScreenshotEditorModels.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

namespace jh {
namespace {

int inkPixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

TEST(SymbolIcons, EveryNameDrawsAGlyphTheFontHas) {
    ASSERT_TRUE(SymbolIcons::fontAvailable()) << "fonts-material-design-icons-iconfont is required";
    const QFontMetrics metrics(SymbolIcons::font(24));
    for (auto name : SymbolIcons::knownNames()) {
        SCOPED_TRACE(std::string(name));
        // The dereference relies on these names coming from the same table that codePoint
        // searches.
        EXPECT_TRUE(metrics.inFontUcs4(*SymbolIcons::codePoint(name)));
        // At the default ratio the image has 24 × 24 = 576 pixels, and more than 20 must be
        // painted, so a blank pixmap fails.
        EXPECT_GT(inkPixels(SymbolIcons::pixmap(name, Qt::black, 24)), 20);
    }
    // The symbols the editor and the capture settings name are all in the table.
    for (auto tool : allCases<ScreenshotEditorTool>()) EXPECT_TRUE(SymbolIcons::codePoint(systemImage(tool)));
}

QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) warnings << message;
}

TEST(SymbolIcons, UnknownNameIsAVisibleBlankLoggedOnce) {
    warnings.clear();
    // The handler is process-wide, so the earlier one goes back before the results are checked.
    const auto previous = qInstallMessageHandler(collect);
    const QPixmap first = SymbolIcons::pixmap("no.such.symbol", Qt::black, 18, 2);
    const QPixmap second = SymbolIcons::pixmap("no.such.symbol", Qt::black, 18);
    SymbolIcons::pixmap("another.unknown", Qt::black, 18);
    qInstallMessageHandler(previous);

    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(18, 18));  // keeps its place in a layout
    EXPECT_EQ(first.size(), QSize(36, 36));
    EXPECT_EQ(inkPixels(first), 0);
    EXPECT_EQ(inkPixels(second), 0);
    // Three calls give two warnings, because the repeated name is already in the set of logged
    // keys. That set lasts as long as the process, so a name drawn earlier would log nothing here.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].contains("no.such.symbol"));
    EXPECT_TRUE(warnings[1].contains("another.unknown"));
}

}  // namespace
}  // namespace jh
