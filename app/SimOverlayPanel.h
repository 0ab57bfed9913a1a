#pragma once
// The overlay panel in memory, for tests: what it draws and at what size, where,
// how opaque, and whether it is ordered in. A fade completes on the main queue
// after its duration; a fade or an alpha set before then replaces it (its
// completion still runs, as the toolkit's do).
#include "app/OverlayPanel.h"
#include "platform/MainQueue.h"

#include <memory>

namespace jh {

class SimOverlayPanel : public OverlayPanel {
public:
    explicit SimOverlayPanel(MainQueue& queue) : queue_(queue) {}

    void setContent(const OverlayContent& content, double width, double height, double scale) override {
        content_ = content;
        width_ = width * scale;
        height_ = height * scale;
        ++contentSets_;
    }
    double width() const override { return width_; }
    double height() const override { return height_; }
    void moveTo(ScreenPoint topLeft) override {
        origin_ = topLeft;
        ++moves_;
    }
    bool isVisible() const override { return visible_; }
    double alpha() const override { return alpha_; }
    void setAlpha(double alpha) override {
        ++fade_;
        alpha_ = alpha;
    }
    void animateAlpha(double alpha, double seconds, std::function<void()> completion) override {
        const auto fade = ++fade_;
        ++fades_;
        queue_.after(seconds, [this, alive = std::weak_ptr<void>(alive_), fade, alpha, completion = std::move(completion)] {
            if (alive.expired()) return;
            if (fade == fade_) alpha_ = alpha;
            if (completion) completion();
        });
    }
    void orderFront() override { visible_ = true; }
    void orderOut() override { visible_ = false; }

    const std::optional<OverlayContent>& content() const { return content_; }
    ScreenPoint origin() const { return origin_; }
    int moves() const { return moves_; }
    int fades() const { return fades_; }
    int contentSets() const { return contentSets_; }

private:
    MainQueue& queue_;
    std::optional<OverlayContent> content_;
    double width_ = 680;
    double height_ = 680;
    ScreenPoint origin_;
    double alpha_ = 0;
    bool visible_ = false;
    unsigned fade_ = 0;
    int fades_ = 0;
    int moves_ = 0;
    int contentSets_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

class SimOverlayPanelFactory : public OverlayPanelFactory {
public:
    explicit SimOverlayPanelFactory(MainQueue& queue) : queue_(queue) {}
    std::unique_ptr<OverlayPanel> makeOverlayPanel() override {
        ++built_;
        auto panel = std::make_unique<SimOverlayPanel>(queue_);
        last_ = panel.get();
        return panel;
    }
    int built() const { return built_; }
    SimOverlayPanel* panel() const { return last_; }

private:
    MainQueue& queue_;
    int built_ = 0;
    SimOverlayPanel* last_ = nullptr;
};

}  // namespace jh
