/*
 * Checks how a text too wide for its space is shortened, through ElidedLabel and through
 * elidedToWidth, shapeablePrefix and setElidedTitle. Tables of texts are fed to a label or
 * function with a given width, and what comes back is compared with the expected cut, its "…" and
 * its tooltip, which have to agree with one another. Widths are measured with the metrics of the
 * font in use, because the place of a cut depends on the font. Megabyte-long and invisible texts
 * then check that the work is bounded by the width and not by the length of the text.
 */
#include "ui/common/ElidedText.h"

#include "ui/common/QtApplicationTestFixture.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <gtest/gtest.h>

namespace jh::ui {
namespace {

TEST(ElidedLabel, KeepsToItsLinesAndShowsOutsideTextAsItIs) {
    struct Row {
        const char* name;
        QString text;
        int maxLines;
        int lines;  // lines shown
        // Expected of elides() and of a trailing "…" alike, and it decides whether a tooltip is
        // due.
        bool elided;
    };
    // Sixty-two characters: expected to be too wide for 150 px, yet to fit the 600 px the label is
    // given at the end.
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
        // The '\n' in the shown text stands for the label's own line breaks, so "Cross\nL2\tR2"
        // has to come back as one line. Splitting an empty string gives one empty piece, which is
        // why the row "empty" expects 1.
        const QStringList lines = label.text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), row.lines);
        EXPECT_EQ(label.text().endsWith(QChar(0x2026)), row.elided);
        EXPECT_EQ(label.elides(), row.elided);
        // Shortened, it shows its whole text on hover.
        EXPECT_EQ(label.toolTip(), row.elided ? row.text : QString());
        const QFontMetrics metrics(label.font());
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), 150) << line.toStdString();
        // Where a two-line text breaks depends on the font, so the exact text is compared only for
        // what fits on one line.
        if (!row.elided && row.lines == 1) {
            QString oneLine = row.text;
            oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
            EXPECT_EQ(label.text(), oneLine);
        }
    }

    // A wider label shows more of the same text, and once it fits, no tooltip.
    ElidedLabel label(1);
    label.resize(150, 20);
    // Qt holds back the resize event of a hidden widget until it is shown. Shown first, the label
    // gets the later resize at once and has to lay out its text again without another setFullText.
    label.show();
    label.setFullText(words);
    const int narrow = label.text().size();
    label.resize(600, 20);
    EXPECT_GT(label.text().size(), narrow);
    EXPECT_FALSE(label.elides());
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(ElidedLabel, NeverWidensWhatHoldsItAndGivesWayToAFewCharacters) {
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    QWidget card;
    auto* row = new QHBoxLayout(&card);
    // Without margins the card's hints come from the label alone.
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new ElidedLabel(1, &card);
    label->setFullText(words);
    row->addWidget(label);
    const int whole = label->fontMetrics().horizontalAdvance(words);
    EXPECT_EQ(label->sizeHint().width(), whole);
    // The label's own hint is the full width, so the card can stay below a quarter of it only if
    // the layout passes over that hint.
    EXPECT_LT(card.sizeHint().width(), whole / 4);
    EXPECT_LT(card.minimumSizeHint().width(), whole / 4);

    // Laid out by its hints instead, it asks for its whole text and gives way to "Mmm…".
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    EXPECT_EQ(label->minimumSizeHint().width(), label->fontMetrics().horizontalAdvance(QStringLiteral("Mmm…")));
    // A text narrower than "Mmm…" asks for its own width, so a short one claims no more room than
    // it needs.
    label->setFullText(QStringLiteral("OK"));
    EXPECT_EQ(label->minimumSizeHint().width(), label->fontMetrics().horizontalAdvance(QStringLiteral("OK")));
}

TEST(ElidedLabel, AMegabyteOfTextAsksForNoMoreRoomThanTheLabelCanHaveAndShowsOneLine) {
    // 80 wide letters, 80 wide CJK characters, and a megabyte without a break.
    const QString rows[] = {QString(80, QLatin1Char('W')), QString(80, QChar(0x6F22)), QString(1 << 20, QLatin1Char('W'))};
    for (const QString& text : rows) {
        SCOPED_TRACE(text.size());
        ElidedLabel label(2);
        label.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        label.setMaximumWidth(300);
        label.resize(200, 60);
        label.setFullText(text);
        // The hint stops at the 300 px maximum, not at the label's present 200 px.
        EXPECT_EQ(label.sizeHint().width(), 300);
        EXPECT_LE(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance(QStringLiteral("Mmm…")));
        const QStringList lines = label.text().split(QLatin1Char('\n'));
        // An assertion that ends the test, because lines[1] is read next. A run of W has no space
        // to break at, so filling two lines means breaking inside the word.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
        EXPECT_TRUE(label.elides());
        EXPECT_EQ(label.toolTip(), text);
        for (const QString& line : lines) EXPECT_LE(label.fontMetrics().horizontalAdvance(line), 200);
    }
    // Without a maximum width, the screen bounds it.
    ElidedLabel label(1);
    label.setFullText(QString(1 << 20, QLatin1Char('W')));
    EXPECT_LE(label.sizeHint().width(), label.screen()->availableGeometry().width());
}

// Counts user-perceived characters: an "a" followed by a combining accent is two UTF-16 units but
// one cluster. The finder starts at 0 and returns -1 past the end, so an empty text counts 0.
qsizetype clusterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

QString repeated(qsizetype count, const QString& piece) {
    QString out;
    out.reserve(count * piece.size());
    for (qsizetype i = 0; i < count; ++i) out += piece;
    return out;
}

// However long the text and however much of it draws nothing, the label shapes no
// more clusters than its lines have pixels, and a text it leaves out still ends
// what it shows in "…" with the whole text as its tooltip.
TEST(ElidedLabel, ShapesNoMoreClustersThanItHasPixelsAndEndsACutInAnEllipsis) {
    const QChar zwsp(0x200B);
    const QString acute(QChar(0x0301));
    const QString name = QStringLiteral("Work browsers and every tab I keep open for later reading");
    struct Row {
        const char* name;
        QString text;
        // False where the label need not show more than its "…"; the check for at least 100 px of
        // drawn text is then skipped.
        bool showsSomeOfTheName;
    };
    // The third row holds (1 << 20) / 51 = 20560 pieces of 51 units, 1,048,560 in all, with a W at
    // the end of each piece. In the fourth, 210 is more than the 201 clusters allowed below, so
    // laying out just the first 201 characters would show nothing of the name.
    const Row rows[] = {
        {"a mebibyte of letters", QString(1 << 20, QLatin1Char('W')), true},
        {"a mebibyte of CJK", QString(1 << 20, QChar(0x6F22)), true},
        {"a mebibyte of letters between runs of zero-width spaces",
         repeated((1 << 20) / 51, QString(50, zwsp) + QLatin1Char('W')), true},
        {"210 zero-width spaces before a name", QString(210, zwsp) + name, true},
        {"a mebibyte of zero-width spaces before a name", QString(1 << 20, zwsp) + name, false},
        {"4 MiB of combining marks", QLatin1Char('a') + repeated(1 << 21, acute), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElidedLabel label(1);
        label.resize(200, 20);
        label.setFullText(row.text);
        // One cluster for each of the 200 pixels, and one more.
        EXPECT_LE(clusterCount(label.laidOut()), 201);
        // Only the first 40 characters go into a failure message, as the text may be huge.
        EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().left(40).toStdString();
        EXPECT_TRUE(label.elides());
        EXPECT_EQ(label.toolTip(), row.text);
        EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 200);
        if (row.showsSomeOfTheName) {
            EXPECT_GT(label.fontMetrics().horizontalAdvance(label.text()), 100);
        }
        EXPECT_LE(clusterCount(shapeablePrefix(row.text, 200)), 201);

        const QFontMetrics metrics(label.font());
        const QString shown = elidedToWidth(row.text, metrics, 200);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        EXPECT_LE(metrics.horizontalAdvance(shown), 200);
        QPushButton button;
        setElidedTitle(&button, row.text, 200);
        EXPECT_EQ(button.toolTip(), row.text);
    }

    // A format character beyond the first plane, its two UTF-16 units one code point,
    // draws nothing too: a run of them is one cluster, and the name after it is handed on.
    EXPECT_TRUE(shapeablePrefix(repeated(210, QStringLiteral("\U0001BCA0")) + name, 200).endsWith(name));

    // Zero-width spaces in a name that fits cut nothing that shows.
    ElidedLabel label(1);
    label.resize(400, 20);
    // Of these 217 characters four draw anything, so a cut judged by the count alone would report
    // a name that shows whole as shortened.
    const QString spaced = QString(210, zwsp) + QStringLiteral("Work") + QString(3, zwsp);
    label.setFullText(spaced);
    EXPECT_FALSE(label.elides());
    EXPECT_TRUE(label.toolTip().isEmpty());
    EXPECT_TRUE(label.text().contains(QStringLiteral("Work")));
    QPushButton button;
    setElidedTitle(&button, spaced, 200);
    EXPECT_TRUE(button.toolTip().isEmpty());
}

TEST(ElidedText, CutsBetweenClustersAndOnlyWhereTheTextIsTooWide) {
    const QFontMetrics metrics(QFont{});
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // one cluster
    // Ninety UTF-16 units in 82 clusters: 40 letters, the family's eight units, the accented e's
    // two, and 40 letters. The loop below runs its limit up to 49, past the family and the
    // accented e, which come 41st and 42nd among the clusters.
    const QString flagged = QString(40, QLatin1Char('W')) + family + QStringLiteral("e\u0301") + QString(40, QLatin1Char('W'));
    struct Row {
        const char* name;
        QString text;
        int width;
        bool cut;
    };
    const Row rows[] = {
        {"fits", QStringLiteral("Claude"), 200, false},
        {"too wide", flagged, 200, true},
        {"a megabyte", QString(1 << 20, QChar(0x6F22)), 200, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString shown = elidedToWidth(row.text, metrics, row.width);
        EXPECT_EQ(shown != row.text, row.cut);
        EXPECT_LE(metrics.horizontalAdvance(shown), row.width);
        if (row.cut) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        }
    }
    // A prefix never ends inside a cluster, however narrow.
    for (int widest = 0; widest < 50; ++widest) {
        const QString head = shapeablePrefix(flagged, widest);
        ASSERT_TRUE(flagged.startsWith(head));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, flagged);
        // The position counts UTF-16 units, as head.size() does. An empty head passes too, since
        // position 0 is a boundary.
        finder.setPosition(head.size());
        EXPECT_TRUE(finder.isAtBoundary()) << widest;
    }

    // A button's title the same way: whole in its tooltip and accessible name.
    QPushButton button;
    const QString title = QStringLiteral("Export ") + QString(80, QLatin1Char('W')) + QStringLiteral(" & co…");
    setElidedTitle(&button, title, 220);
    EXPECT_LE(button.fontMetrics().horizontalAdvance(button.text()), 220);
    EXPECT_TRUE(button.text().endsWith(QChar(0x2026)));
    // The tooltip and the accessible name hold the title as typed, with a single "&"; doubling it
    // is for the button's visible text alone.
    EXPECT_EQ(button.toolTip(), title);
    EXPECT_EQ(button.accessibleName(), title);
    // The same button again, so the tooltip left by the long title has to be cleared now that the
    // new one fits.
    setElidedTitle(&button, QStringLiteral("Export R&D…"), 220);
    EXPECT_EQ(button.text(), QStringLiteral("Export R&&D…"));
    EXPECT_TRUE(button.toolTip().isEmpty());
}

}  // namespace
}  // namespace jh::ui
