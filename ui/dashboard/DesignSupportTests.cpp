/*
 * Checks picture lookup and drawing against temporary folders and against the pictures of the
 * build. The helpers render a widget onto a transparent image, so anything painted shows up as
 * alpha. The tests go from loading failures, through folder order, to the fitted rectangle and the
 * pixels around it.
 */
#include "ui/dashboard/DesignSupport.h"

#include "ui/common/QtApplicationTestFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace jh::ui {
namespace {

namespace fs = std::filesystem;

// What the widget drew, on a transparent ground.
QImage rendered(QWidget& widget) {
    // Only DrawChildren is passed: the default flags would also paint the window background and no
    // pixel would stay clear.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before drawing.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Looks at alpha alone, and an image without pixels counts as clear.
bool allClear(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// A folder of pictures: a good one, one that is no picture, a folder with a
// picture's name, and a picture whose file name already ends in ".png".
struct Pictures {
    // Declared before root, which is initialised from its path. The folder and its contents are
    // removed when the fixture goes.
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};

    Pictures() {
        QImage red(30, 20, QImage::Format_ARGB32);
        red.fill(Qt::red);
        red.save(QString::fromStdString((root / "good.png").string()));
        red.save(QString::fromStdString((root / "x.png").string()), "PNG");
        QFile broken(QString::fromStdString((root / "broken.png").string()));
        broken.open(QIODevice::WriteOnly);
        broken.write("not a picture");
        broken.close();
        // The name exists on disk but is no regular file, so the lookup has to check more than
        // existence.
        fs::create_directory(root / "folder.png");
    }
};

TEST(ProjectRasterImage, MissingUnreadableOrMisnamedPicturesLoadNothingAndLeaveAClearArea) {
    Pictures pictures;
    const std::vector<fs::path> folders{pictures.root};
    // The empty name searches for a file called just ".png", which the fixture does not create.
    for (const char* name : {"absent", "broken", "folder", "x.png", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ProjectRasterImage::load(name, folders).has_value());
        ProjectRasterImage view(name, folders);
        view.resize(150, 40);
        EXPECT_FALSE(view.hasImage());
        EXPECT_TRUE(view.imageRect().isEmpty());
        EXPECT_TRUE(allClear(rendered(view)));
    }
    // The control case: the same folder does yield a picture, so the failures above come from the
    // names.
    const auto good = ProjectRasterImage::load("good", folders);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->size(), QSize(30, 20));
}

TEST(ProjectRasterImage, TakesTheFirstFolderHoldingThePictureEvenWhenItIsUnreadable) {
    Pictures first;
    Pictures second;
    // Leaves the first folder without the picture, so success depends on going on to the second.
    fs::remove(first.root / "good.png");
    EXPECT_TRUE(ProjectRasterImage::load("good", {first.root, second.root}).has_value());
    // The first copy found is the picture: a broken one is not passed over for a later one.
    fs::copy_file(second.root / "good.png", second.root / "broken.png", fs::copy_options::overwrite_existing);
    // Shows that the second folder's copy is readable, so the next failure can only come from the
    // first folder's broken file.
    ASSERT_TRUE(ProjectRasterImage::load("broken", {second.root}).has_value());
    EXPECT_FALSE(ProjectRasterImage::load("broken", {first.root, second.root}).has_value());

    const auto folders = ProjectRasterImage::imageDirectories("/opt/jh/bin/joyharbor");
    // Stops the test here if entries are lacking, as the next lines index them.
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], fs::path("/opt/jh/bin/images"));
    EXPECT_EQ(folders[1], fs::path("/opt/jh/share/joyharbor/images"));
    EXPECT_EQ(folders.back().filename(), "images");
}

// The build renders the pictures into images/ beside this test binary.
TEST(ProjectRasterImage, FindsTheBuiltPicturesAndFitsTheLogoKeepingItsProportions) {
    const auto controller = ProjectRasterImage::load(ProjectRasterImage::controllerName);
    ASSERT_TRUE(controller.has_value()) << "no dualsense-turn-1.png in the build's images folder";
    // Tests a 3:2 shape in whole numbers, without division: 600 by 400 gives 1200 on both sides.
    EXPECT_EQ(controller->width() * 2, controller->height() * 3);

    ProjectRasterImage logo(ProjectRasterImage::logoName);
    ASSERT_TRUE(logo.hasImage());
    logo.resize(150, 40);
    const QSizeF natural = logo.sizeHint();
    EXPECT_EQ(logo.imageRect(), QRectF(logo.rect()));  // stretched by default

    logo.setAspectRatioMode(Qt::KeepAspectRatio);
    const QRectF fitted = logo.imageRect();
    EXPECT_NEAR(fitted.width() / fitted.height(), natural.width() / natural.height(), 1e-9);
    // A fitted picture must touch the widget's edges in at least one direction; which one depends
    // on the logo's shape.
    EXPECT_TRUE(fitted.height() == 40 || fitted.width() == 150);
    EXPECT_NEAR(fitted.center().x(), 75, 1e-9);
    EXPECT_NEAR(fitted.center().y(), 20, 1e-9);
    // Drawn inside the fitted rectangle only.
    const QImage image = rendered(logo);
    // Without this check a blank drawing would pass the loop below.
    EXPECT_FALSE(allClear(image));
    // Rounds outward and adds a pixel on each side, to allow for blended edges.
    const QRect outside = fitted.toAlignedRect().adjusted(-1, -1, 1, 1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (outside.contains(x, y)) continue;
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace jh::ui
