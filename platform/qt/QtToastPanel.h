#pragma once
// The status toast's panel as a Qt window: frameless, above everything, never
// focused or activating (override-redirect on X11, so it also shows on every
// workspace and above full-screen windows), translucent, closing it never quits the
// application, texts shown literally. Without a compositing manager (no owner of
// the `_NET_WM_CM_S<n>` selection) translucency and fades do not exist: the panel is
// then masked to its rounded shape and its fades complete at once.

#include "platform/Screens.h"
#include "platform/ToastPanel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVariantAnimation;

namespace jh::qt {

// Whether a compositing manager runs on the display the application uses.
bool compositingManagerRunning();

class QtToastPanel final : public QWidget, public ToastPanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 330;
    static constexpr int kHeight = 78;
    static constexpr int kCornerRadius = 16;

    // Lines a title or a detail may take: past them a path in the text is shortened in
    // its middle, and only a text that still does not fit is cut at its end with "…".
    static constexpr int kTitleLines = 3;
    static constexpr int kDetailLines = 4;

    explicit QtToastPanel(bool composited);
    ~QtToastPanel() override;

    double width() const override { return kWidth; }
    // Taller than kHeight when the texts wrap.
    double height() const override { return QWidget::height(); }
    void setContent(std::string_view title, std::string_view detail, PanelColor dotColor) override;
    void moveTo(ScreenPoint topLeft) override;
    void setAlpha(double alpha) override;
    void orderFront() override;
    void orderOut() override;
    void animateAlpha(double alpha, double seconds, std::function<void()> completion) override;

    // For tests and the views that look at it.
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QWidget* stateDot() const;
    bool composited() const { return composited_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Wraps the texts to the lines they need and fits the panel to them.
    void layOut();
    // Ends the running fade, if any, and runs its completion on a later loop turn.
    void finishFade();

    const bool composited_;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    class StateDot;
    StateDot* dot_ = nullptr;
    QString titleText_;
    QString detailText_;
    bool showPending_ = false;
    QPointer<QVariantAnimation> fade_;
    std::function<void()> fadeCompletion_;
};

class QtToastPanelFactory final : public ToastPanelFactory {
public:
    std::unique_ptr<ToastPanel> makeToastPanel() override;
};

// The screens through QGuiApplication.
class QtScreens final : public Screens {
public:
    std::optional<ScreenRect> primaryAvailableArea() const override;
    std::vector<Screen> screens() const override;
    std::optional<ScreenPoint> mouseLocation() const override;
};

}  // namespace jh::qt
