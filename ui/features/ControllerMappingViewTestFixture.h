#pragma once
// Shared by the mapping editor's and the layout preview's tests: scripted
// bindings, the editor on a real profile store wired as its host wires it, and
// renders kept under the build folder for review.

#include "profiles/ProfileStoreTestFixture.h"
#include "ui/features/ControllerMappingView.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <map>
#include <memory>

namespace jh::ui::test {

// Bindings held in a map, for views that only read them.
class ScriptedBindings {
public:
    void set(ControllerInput input, MappedAction action) { actions_[input] = action; }
    ActionForInput function() {
        return [this](ControllerInput input) {
            ++calls;
            const auto found = actions_.find(input);
            return found == actions_.end() ? MappedAction::none : found->second;
        };
    }
    int calls = 0;

private:
    std::map<ControllerInput, MappedAction> actions_;
};

// The widget as drawn, saved as test-renders/<name>.png beside the test binary.
inline void saveRender(QWidget& widget, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/test-renders");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The editor over a real store, its three functions made the way the window's
// host makes them, each call counted.
class EditorFixture : public jh::testing::ProfileStoreFixture {
protected:
    void build(QSize size = QSize(1241, 900)) {
        ProfileStore& profiles = makeStore();
        auto actionFor = [&profiles](ControllerInput input) { return profiles.profileRef(profiles.editingKind.get()).action(input); };
        auto setAction = [this, &profiles](MappedAction action, ControllerInput input) {
            ++setActionCalls;
            lastSet = {action, input};
            profiles.setAction(action, input);
        };
        auto reset = [this, &profiles] {
            ++resetCalls;
            MappedAction restored = MappedAction::none;
            for (const auto& builtIn : ControllerProfile::defaults())
                if (builtIn.kind == profiles.editingKind.get()) {
                    restored = builtIn.action(selected.get());
                    break;
                }
            profiles.setAction(restored, selected.get());
        };
        view = std::make_unique<ControllerMappingView>(selected, profiles.editingKind.get(), actionFor, setAction, reset);
        published = profiles.profiles.observe([this](const auto&) {
            ++publishes;
            view->refresh();
        });
        kindChanged = profiles.editingKind.observe([this](ProfileKind kind) { view->setProfileKind(kind); });
        view->resize(size);
        view->show();
        settings.resetCounters();
    }

    Published<ControllerInput> selected{ControllerInput::cross};
    std::unique_ptr<ControllerMappingView> view;
    int setActionCalls = 0, resetCalls = 0, publishes = 0;
    std::pair<MappedAction, ControllerInput> lastSet{MappedAction::none, ControllerInput::cross};
    Connection published, kindChanged;
};

}  // namespace jh::ui::test
