#pragma once
// Texts that never cut mid-letter: a picker and a label that, given less room than
// their text needs, end it in "…" and show the whole text as the tooltip. Layouts
// may narrow either to a few characters instead of the whole text.

#include <QComboBox>
#include <QLabel>

namespace jh::ui {

class ElidingComboBox : public QComboBox {
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);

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
// make. Its size hint is the whole text on one line; layouts may give it any width
// down to a few characters, and with an ignored horizontal policy it never widens
// what holds it.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(int maxLines = 1, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    int maxLines() const { return maxLines_; }
    // Whether the text shown is shortened; the whole text is then the tooltip.
    bool elides() const { return elides_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QString full_;
    int maxLines_;
    bool elides_ = false;
};

}  // namespace jh::ui
