#pragma once
// A scripted window system for the editor controller: a desktop the test sets,
// and windows that record what was asked of them. The test plays the user by
// calling a window's callbacks (Done, Escape, the close button).

#include "capture/ScreenshotEditorController.h"

#include <memory>
#include <vector>

namespace jh {

class SimScreenshotEditorWindows : public ScreenshotEditorWindowSystem {
public:
    struct Record {
        ScreenshotEditorWindowSpec spec;
        std::optional<EditorWindowPlacement> placement;
        bool visible = false;
        bool closed = false;
        int activations = 0;
        bool handleAlive = true;

        // The user's own actions on the window.
        void userCloses() {  // the title-bar button
            if (closed) return;
            visible = false;
            closed = true;
            if (spec.onWillClose) spec.onWillClose();
        }
        void minimise() { visible = false; }
    };

    EditorDesktop desktop() const override { return desktopValue; }

    std::unique_ptr<ScreenshotEditorWindow> createWindow(ScreenshotEditorWindowSpec spec) override {
        auto record = std::make_shared<Record>();
        record->spec = std::move(spec);
        windows.push_back(record);
        return std::make_unique<Handle>(record);
    }

    EditorDesktop desktopValue;
    std::vector<std::shared_ptr<Record>> windows;  // every window ever made, in order

private:
    struct Handle : ScreenshotEditorWindow {
        explicit Handle(std::shared_ptr<Record> r) : record(std::move(r)) {}
        ~Handle() override { record->handleAlive = false; }
        bool isVisible() const override { return record->visible; }
        void place(const std::optional<EditorWindowPlacement>& placement) override { record->placement = placement; }
        void showAndActivate() override {
            record->visible = true;
            ++record->activations;
        }
        void close() override { record->userCloses(); }
        std::shared_ptr<Record> record;
    };
};

}  // namespace jh
