#pragma once
// A game page that passes every call to another one the caller keeps: for tests that
// hand a page away (to a panel that drops it) yet keep its record, or that look at
// one call on its way.

#include "platform/GamePage.h"

#include <functional>
#include <string_view>
#include <utility>

namespace jh {

class ForwardingGamePage : public GamePage {
public:
    explicit ForwardingGamePage(GamePage& page) : page_(page) {}

    void setEvents(GamePageEvents events) override { page_.setEvents(std::move(events)); }
    bool loadRoot() override { return page_.loadRoot(); }
    void loadHtml(std::string_view html) override { page_.loadHtml(html); }
    void evaluate(std::string_view script) override { page_.evaluate(script); }
    void evaluate(std::string_view script, std::function<void(Status)> answered) override {
        page_.evaluate(script, std::move(answered));
    }
    void reload() override { page_.reload(); }
    void detach() override { page_.detach(); }
    void setShown(bool shown) override { page_.setShown(shown); }

private:
    GamePage& page_;
};

}  // namespace jh
