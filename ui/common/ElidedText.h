#pragma once
// Texts that never cut mid-letter: a picker and a one-line label that, given less
// room than their text needs, end it in "…" and show the whole text as the tooltip.
// Layouts may narrow either to a few characters instead of the whole text.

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

// For plain, unwrapped texts only (file names, names a user typed).
class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    bool elides() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace jh::ui
