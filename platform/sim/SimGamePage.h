#pragma once
// A scripted game page: records what was loaded and every script it was given,
// holds answered scripts until the test answers them (or answers at once), and
// posts messages, ends its content process and asks about navigations when the
// test says.

#include "platform/GamePage.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace jh {

class SimGamePage : public GamePage {
public:
    struct Script {
        std::string text;
        bool answered = false;  // sent with an answer wanted
    };
    enum class Loaded { nothing, root, html };

    // Whether the page's root holds "index.html".
    bool rootPresent = true;
    // Answers every answered script at once with this outcome (when set).
    std::optional<Status> autoAnswer;

    void setEvents(GamePageEvents events) override;
    bool loadRoot() override;
    void loadHtml(std::string_view html) override;
    void evaluate(std::string_view script) override;
    void evaluate(std::string_view script, std::function<void(Status)> answered) override;
    void reload() override { ++reloads; }
    void detach() override;
    void setShown(bool isShown) override { shown = isShown; }

    // --- what happened --------------------------------------------------------------
    Loaded loaded = Loaded::nothing;
    std::string html;
    std::vector<Script> scripts;
    int reloads = 0;
    bool detached = false;
    bool shown = true;
    std::vector<std::string> texts() const;
    void forgetScripts() { scripts.clear(); }

    // --- the page's side ----------------------------------------------------------
    void post(std::string_view handler, const Json& body);
    void postType(std::string_view type) { post("gyroGame", Json{{"type", type}}); }
    void endProcess();
    // The answer to the navigation; true without a listener.
    bool navigate(std::string_view url);
    // Answers the oldest waiting script; false when none waits.
    bool answerNext(Status outcome = Status::success());
    std::size_t waiting() const { return pending_.size(); }

private:
    GamePageEvents events_;
    std::deque<std::function<void(Status)>> pending_;
};

}  // namespace jh
