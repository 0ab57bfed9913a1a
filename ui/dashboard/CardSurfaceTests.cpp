#include "ui/dashboard/CardSurface.h"

#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/DesignSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace jh::ui {
namespace {

QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(CardSurface, WhiteInsideAHairlineWithRoundedCorners) {
    CardSurface card;
    card.resize(120, 80);
    const QImage image = rendered(card);
    EXPECT_EQ(image.pixelColor(60, 40), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // outside the 16 px corner
    EXPECT_EQ(image.pixelColor(119, 79).alpha(), 0);
    // The outline: white darkened a little by black at 8 %, on every edge.
    for (const QPoint edge : {QPoint(60, 0), QPoint(60, 79), QPoint(0, 40), QPoint(119, 40)}) {
        const QColor pixel = image.pixelColor(edge);
        EXPECT_EQ(pixel.alpha(), 255) << edge.x() << "," << edge.y();
        EXPECT_GE(pixel.red(), 225);
        EXPECT_LT(pixel.red(), 250);
    }
    EXPECT_EQ(image.pixelColor(60, 1), QColor(Qt::white));

    CardSurface tile(nullptr, CardSurface::tileRadius);
    EXPECT_EQ(tile.radius(), 12);
}

TEST(ElidedLabel, KeepsToItsLinesAndShowsOutsideTextAsItIs) {
    struct Row {
        const char* name;
        QString text;
        int maxLines;
        int lines;  // lines shown
        bool elided;
    };
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const Row rows[] = {
        {"short", QStringLiteral("Ready"), 1, 1, false},
        {"long on one line", words, 1, 1, true},
        {"long on two lines", words + QLatin1Char(' ') + words, 2, 2, true},
        {"two lines fit", QStringLiteral("one two three four five six"), 2, 2, false},
        {"line breaks read as spaces", QStringLiteral("Cross\nL2\tR2"), 1, 1, false},
        {"markup stays text", QStringLiteral("<b>bold</b> & co"), 1, 1, false},
        {"empty", QString(), 2, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElidedLabel label(row.maxLines);
        label.resize(150, 40);
        label.setFullText(row.text);
        EXPECT_EQ(label.fullText(), row.text);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        const QStringList lines = label.text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), row.lines);
        EXPECT_EQ(label.text().endsWith(QChar(0x2026)), row.elided);
        const QFontMetrics metrics(label.font());
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), 150) << line.toStdString();
        if (!row.elided && row.lines == 1) {
            QString oneLine = row.text;
            oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
            EXPECT_EQ(label.text(), oneLine);
        }
    }

    // A wider label shows more of the same text.
    ElidedLabel label(1);
    label.resize(150, 20);
    label.show();
    label.setFullText(words);
    const int narrow = label.text().size();
    label.resize(600, 20);
    EXPECT_GT(label.text().size(), narrow);
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
}

}  // namespace
}  // namespace jh::ui
