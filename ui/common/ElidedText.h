#pragma once
// Texts that never cut mid-letter: a picker and a label that, given less room than
// their text needs, end it in "…" and show the whole text as the tooltip. Layouts
// may narrow either to a few characters instead of the whole text.

#include <QComboBox>
#include <QLabel>

class QFontMetrics;
class QPushButton;

namespace jh::ui {

// The start of `text` that can fill at most `widest` pixels: whole grapheme
// clusters, no more of them than there are pixels (a visible cluster is at least
// one wide), so measuring or drawing it never shapes more than one line's worth
// however long the text is. A run of clusters that draw nothing (zero-width
// spaces, joiners and other format characters) takes no pixel, so it is kept to
// its first cluster, and no more than a few units a pixel are read looking past
// such runs. `text` itself when it is no longer than that. `cut`, when given,
// tells whether anything that shows was left out, so that what is shown must end
// in "…" even where the prefix fits.
QString shapeablePrefix(const QString& text, int widest, bool* cut = nullptr);

// `text` ended in "…" where it is wider than `width` pixels, cut between clusters,
// and where a part that shows was left out of what is measured.
struct ElidedText {
    QString text;
    bool cut = false;
};
ElidedText elideToWidth(const QString& text, const QFontMetrics& metrics, int width);
QString elidedToWidth(const QString& text, const QFontMetrics& metrics, int width);

// Gives `button` the title `title` (as typed: "&" is no shortcut), shortened with
// "…" to at most `widest` pixels of text; the whole title is its accessible name
// and, when shortened, its tooltip.
void setElidedTitle(QPushButton* button, const QString& title, int widest);
// The most text a button naming a profile shows ("Export …", "Reset …"): a long
// name gives way before the texts beside the button do.
inline constexpr int nameButtonTextWidth = 220;

class ElidingComboBox : public QComboBox {
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);

    // As wide as its widest item, which is measured no further than a screen's width.
    QSize sizeHint() const override;
    // The room the current text has, and whether it is shortened to fit.
    int textRoom() const;
    bool elides() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateToolTip();
};

// Plain text (never read as markup: file names, names a user typed, outside texts) in
// at most `maxLines` lines at the label's width, the last line ended in "…" when the
// text needs more; line breaks and tabs in it read as spaces, the lines are ours to
// make. Its size hint is the whole text on one line, but never wider than the label
// can be (its maximum width, its screen); layouts may give it any width down to a
// few characters, and with an ignored horizontal policy it never widens what holds it.
class ElidedLabel : public QLabel {
    Q_OBJECT  // so that qobject_cast and findChildren tell it from any other label

public:
    explicit ElidedLabel(int maxLines = 1, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    int maxLines() const { return maxLines_; }
    // Whether the text shown is shortened; the whole text is then the tooltip.
    bool elides() const { return elides_; }
    // What the last layout was given to shape: never more clusters than the lines
    // have pixels, however long the text.
    const QString& laidOut() const { return laidOut_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    // The widest the label can be: its maximum width, at most its screen's.
    int widest() const;

    QString full_;
    QString laidOut_;
    int maxLines_;
    bool elides_ = false;
};

}  // namespace jh::ui
