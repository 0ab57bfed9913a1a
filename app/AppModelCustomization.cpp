// The customize page's ways out of the window: the workspace folder, the Codex
// app's skills screen and a new Codex task. A folder no file manager opens, or a
// link no Codex app takes, is said to the user with what to do instead.
// At start, an installed workspace is given this version's profile tools.
#include "app/AppModel.h"
#include "app/ApplicationMenuEntry.h"

namespace jh {

void AppModel::updateCustomizationTools() {
    // Codex starts the script by itself: one left by another version would offer the
    // names and fields of that version, and store what this one cannot read.
    const auto update = codexExtension.updateInstalledTools();
    using Outcome = CodexExtensionService::ToolsUpdate::Outcome;
    switch (update.outcome) {
        case Outcome::notInstalled:
        case Outcome::upToDate:
            return;
        case Outcome::updated: {
            std::string files;
            for (const auto& file : update.rewritten) files += (files.empty() ? "" : ", ") + file;
            logger_.notice("The customization workspace's profile tools were brought up to date: %{public}s", files);
            return;
        }
        case Outcome::failed:
            logger_.error("The customization workspace's profile tools could not be brought up to date: %s",
                          update.failure);
            return;
    }
}

void AppModel::showCustomizationFiles() {
    // The folder itself is opened: selecting it inside its parent needs a file
    // manager that answers org.freedesktop.FileManager1, which not every desktop has.
    const std::string folder = codexExtension.customizationWorkspace().string();
    // A relative or empty path would make a link to somewhere else entirely.
    if (folder.empty() || folder.front() != '/') {
        logger_.error("Could not open the customization workspace %s in a file manager: the path is not absolute", folder);
        feedbackFailure("The customization folder's place is unknown: reinstall the Codex tools from Setup");
        return;
    }
    if (!ports_.workspace.openLink(fileLink(folder))) {
        logger_.error("Could not open the customization workspace %s in a file manager", folder);
        feedbackFailure("No file manager opened the customization folder: open " + folder + " yourself");
    }
}

void AppModel::openCodexSkills() {
    if (const Status opened = ports_.workspace.openLink("codex://skills"); !opened)
        codexLinkNotOpened(opened, "No Codex app opened its skills: open Codex and go to Skills yourself");
}

void AppModel::sendCustomizationRequest(std::string_view request) {
    if (const Status sent = codexExtension.runCustomization(request); !sent) feedbackFailure(sent.error);
}

void AppModel::codexLinkNotOpened(const Status& opened, std::string_view instead) {
    logger_.error("A Codex link was not opened: %{public}s", opened.error);
    feedbackFailure(instead);
}

}  // namespace jh
