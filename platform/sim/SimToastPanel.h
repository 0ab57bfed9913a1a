#pragma once
// The toast's panel in memory: what it shows, where, how opaque, and whether it is
// ordered in. A fade completes on the main queue after its duration; a fade or an
// alpha set before then finishes it at once, completion included, as Qt's do, or,
// with `replacedFadesCompleteLater`, leaves its completion to run at its own end.
#include "platform/MainQueue.h"
#include "platform/ToastPanel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace jh {

class SimToastPanel : public ToastPanel {
public:
    explicit SimToastPanel(MainQueue& queue) : queue_(queue) {}

    double width() const override { return 330; }
    double height() const override { return 78; }
    void setContent(std::string_view title, std::string_view detail, PanelColor dotColor) override {
        title_.assign(title);
        detail_.assign(detail);
        color_ = dotColor;
    }
    void moveTo(ScreenPoint topLeft) override { origin_ = topLeft; }
    void setAlpha(double alpha) override {
        finishFade();
        alpha_ = alpha;
    }
    void orderFront() override {
        visible_ = true;
        ++frontOrders_;
    }
    void orderOut() override { visible_ = false; }
    void animateAlpha(double alpha, double seconds, std::function<void()> completion) override {
        finishFade();
        const auto fade = ++fade_;
        fadingTo_ = alpha;
        if (replacedFadesCompleteLater) {
            queue_.after(seconds, [this, alive = std::weak_ptr<void>(alive_), fade, alpha, completion] {
                if (alive.expired()) return;
                if (fade == fade_) {
                    alpha_ = alpha;
                    fadingTo_.reset();
                }
                if (completion) completion();
            });
            return;
        }
        completion_ = std::move(completion);
        queue_.after(seconds, [this, alive = std::weak_ptr<void>(alive_), fade, alpha] {
            if (alive.expired() || fade != fade_) return;
            alpha_ = alpha;
            finishFade();
        });
    }

    bool replacedFadesCompleteLater = false;

    const std::string& title() const { return title_; }
    const std::string& detail() const { return detail_; }
    PanelColor color() const { return color_; }
    ScreenPoint origin() const { return origin_; }
    double alpha() const { return alpha_; }
    // The alpha a fade under way goes to; none between fades.
    std::optional<double> fadingTo() const { return fadingTo_; }
    bool isVisible() const { return visible_; }
    int frontOrders() const { return frontOrders_; }

private:
    void finishFade() {
        ++fade_;
        fadingTo_.reset();
        if (auto completion = std::exchange(completion_, nullptr)) completion();
    }

    MainQueue& queue_;
    std::function<void()> completion_;
    std::string title_;
    std::string detail_;
    PanelColor color_;
    ScreenPoint origin_;
    double alpha_ = 0;
    std::optional<double> fadingTo_;
    bool visible_ = false;
    int frontOrders_ = 0;
    unsigned fade_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

class SimToastPanelFactory : public ToastPanelFactory {
public:
    explicit SimToastPanelFactory(MainQueue& queue) : queue_(queue) {}
    std::unique_ptr<ToastPanel> makeToastPanel() override {
        ++built_;
        if (failing) return nullptr;
        auto panel = std::make_unique<SimToastPanel>(queue_);
        panel->replacedFadesCompleteLater = replacedFadesCompleteLater;
        last_ = panel.get();
        return panel;
    }
    bool failing = false;
    bool replacedFadesCompleteLater = false;  // for the panels built from now on
    int built() const { return built_; }
    // The last panel built; it lives as long as its owner keeps it.
    SimToastPanel* panel() const { return last_; }

private:
    MainQueue& queue_;
    int built_ = 0;
    SimToastPanel* last_ = nullptr;
};

}  // namespace jh
