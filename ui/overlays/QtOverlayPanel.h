#pragma once
// The overlay panel on Qt: an override-redirect, translucent top-level window that
// input passes through, holding one overlay widget at a time. Override-redirect
// keeps the window manager out: a managed window's frame would catch the click
// and sit below full-screen windows. Without a compositor (checked at each show)
// the window is masked to the card, or to the disc and the plate the wheel then
// paints its caption on, and fades are immediate.
#include "app/OverlayPanel.h"
#include "app/ProfileIconResolver.h"

#include <QPropertyAnimation>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace jh {

// Builds the widget that draws one overlay value at `scale` (1: its own size).
std::unique_ptr<QWidget> makeOverlayWidget(const OverlayContent& content, ProfileIconResolver* resolver,
                                           double scale);

// Whether a compositing manager runs on the window's X screen (false off X11).
bool compositorRunning();

class QtOverlayPanel : public OverlayPanel {
public:
    explicit QtOverlayPanel(ProfileIconResolver* resolver);
    ~QtOverlayPanel() override;

    void setContent(const OverlayContent& content, double width, double height, double scale) override;
    double width() const override;
    double height() const override;
    void moveTo(ScreenPoint topLeft) override;
    bool isVisible() const override;
    double alpha() const override;
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, double seconds, std::function<void()> completion) override;
    void orderFront() override;
    void orderOut() override;

    QWidget& window() { return *window_; }
    QWidget* content() { return content_; }

private:
    void applyMask();

    ProfileIconResolver* resolver_;
    std::unique_ptr<QWidget> window_;
    QWidget* content_ = nullptr;
    std::optional<OverlayContent> value_;
    QSizeF layoutSize_;  // what the content is laid out for, before the scale
    double scale_ = 1;
    QPointer<QPropertyAnimation> fade_;
    std::function<void()> fadeCompletion_;
};

class QtOverlayPanelFactory : public OverlayPanelFactory {
public:
    explicit QtOverlayPanelFactory(ProfileIconResolver* resolver) : resolver_(resolver) {}
    std::unique_ptr<OverlayPanel> makeOverlayPanel() override { return std::make_unique<QtOverlayPanel>(resolver_); }

private:
    ProfileIconResolver* resolver_;
};

}  // namespace jh
