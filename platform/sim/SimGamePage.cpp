/*
 * Records scripts without running them and hands out their answers when told. A script sent with a
 * callback is either answered at once from autoAnswer or waits in pending_ until answerNext,
 * endProcess or detach takes it out. Messages, navigations and the end of the process go to the
 * handlers given to setEvents.
 */
#include "platform/sim/SimGamePage.h"

#include <utility>

namespace jh {

void SimGamePage::setEvents(GamePageEvents events) {
    events_ = std::move(events);
    detached = false;
}

bool SimGamePage::loadRoot() {
    if (!rootPresent) return false;
    loaded = Loaded::root;
    return true;
}

void SimGamePage::loadHtml(std::string_view text) {
    loaded = Loaded::html;
    html = std::string(text);
}

void SimGamePage::evaluate(std::string_view script) { scripts.push_back({std::string(script), false}); }

void SimGamePage::evaluate(std::string_view script, std::function<void(Status)> answered) {
    scripts.push_back({std::string(script), true});
    if (autoAnswer) {
        if (!detached && answered) answered(*autoAnswer);
        return;
    }
    pending_.push_back(std::move(answered));
}

void SimGamePage::detach() {
    // Waiting callbacks are dropped unanswered here, whereas endProcess calls them with a failure.
    events_ = {};
    pending_.clear();
    detached = true;
}

std::vector<std::string> SimGamePage::texts() const {
    std::vector<std::string> out;
    out.reserve(scripts.size());
    for (const auto& script : scripts) out.push_back(script.text);
    return out;
}

void SimGamePage::post(std::string_view handler, const Json& body) {
    if (events_.message) events_.message(handler, body);
}

void SimGamePage::endProcess() {
    // A page whose process ended answers nothing that was waiting.
    auto waiting = std::exchange(pending_, {});
    // The loop runs over a list already taken out of pending_, because a callback may call
    // evaluate again and change that deque; such new scripts stay waiting.
    for (auto& answered : waiting)
        if (answered) answered(Status::failure("the page's content process ended"));
    if (events_.processEnded) events_.processEnded();
}

bool SimGamePage::navigate(std::string_view url) {
    return events_.allowNavigation ? events_.allowNavigation(url) : true;
}

bool SimGamePage::answerNext(Status outcome) {
    if (pending_.empty()) return false;
    auto answered = std::move(pending_.front());
    pending_.pop_front();
    if (answered) answered(std::move(outcome));
    return true;
}

}  // namespace jh
