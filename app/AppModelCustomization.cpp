// The customize page's two ways out of the window: the workspace folder and the
// Codex app's skills screen. A folder no file manager opens is said to the user.
#include "app/AppModel.h"
#include "app/ApplicationMenuEntry.h"

namespace jh {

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

// When the Codex app does not take the link nothing is said: the page offers no
// other way there.
void AppModel::openCodexSkills() { (void)ports_.workspace.openLink("codex://skills"); }

}  // namespace jh
