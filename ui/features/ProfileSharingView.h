#pragma once
// The Profiles page's "Import and share" card: exports the profile being edited
// to a shared profile file and brings a shared file into any slot through a
// review sheet. The file format and its checks are ProfileTransfer's; here are the
// two file dialogs, the careful read of the chosen file (one regular file, never
// a symbolic link, never more than one byte past the format's limit), the sheet,
// the alert and the texts on the way. The store changes only through the sheet's
// "Import Profile".

#include "profiles/ProfileTransfer.h"
#include "support/Signal.h"
#include "ui/common/LabelsButtonsBlocks.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

namespace jh {
class AppModel;
class FileReader;
class OpenDialog;
class ProfileStore;
class SaveDialog;
struct ViewServices;
class Clock;
}  // namespace jh

namespace jh::ui {

struct DashboardState;


// A decoded file under review and the name of the file it came from. Every read
// makes a new one (a new `id`), so the same file read twice gets a fresh sheet.
struct ProfileImportCandidate {
    std::uint64_t id = 0;
    SharedControllerProfile shared;
    std::string sourceName;
};

// The review sheet's summary texts.
std::string stickName(ControllerStick stick);
// "<bindings> buttons · <touch + motion gestures> gestures" (no singular forms).
std::string controlsSummary(const ControllerProfile& profile);
// "<pointer stick> pointer · <scroll stick> scroll".
std::string sticksSummary(const ControllerProfile& profile);
// The date with ICU's medium date and short time; `locale` and `timeZone` (ICU
// identifiers) default to the user's own when empty.
std::string exportedDateText(double secondsSince1970, const std::string& locale = {}, const std::string& timeZone = {});
// The slot of the shared profile's kind, else the first offered, else Codex.
ProfileKind defaultDestination(const ControllerProfile& shared, const std::vector<ControllerProfile>& destinations);

// The review sheet: what the file holds, where it goes and what it takes over.
// A window-modal dialog; Escape, closing it and "Cancel" all call `onCancel`,
// "Import Profile" (also Return) calls `onImport`. The caller closes it.
class ProfileImportReviewView : public QDialog {
public:
    using ImportAction = std::function<void(ProfileKind destination, bool importName, bool importAppAssignments)>;

    ProfileImportReviewView(ProfileImportCandidate candidate, const std::vector<ControllerProfile>& destinations,
                            std::function<void()> onCancel, ImportAction onImport, QWidget* parent = nullptr);

    // Offers the store's list as it is now, keeping the chosen slot while it is offered.
    void setDestinations(const std::vector<ControllerProfile>& destinations);

    const ProfileImportCandidate& candidate() const { return candidate_; }
    ProfileKind destination() const { return destination_; }
    bool importName() const { return importName_; }
    bool importAppAssignments() const { return importAppAssignments_; }

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* importButton() const { return import_; }

    void reject() override;

private:
    void refreshNote();

    ProfileImportCandidate candidate_;
    std::function<void()> onCancel_;
    ImportAction onImport_;
    std::vector<ProfileKind> offered_;
    ProfileKind destination_ = ProfileKind::codex;
    bool importName_ = true;
    bool importAppAssignments_ = false;
    QComboBox* picker_ = nullptr;
    QCheckBox* nameToggle_ = nullptr;
    QCheckBox* appToggle_ = nullptr;
    QLabel* appNote_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* import_ = nullptr;
};

class ProfileSharingView : public GroupBox {
public:
    static constexpr std::string_view alertTitle = "Couldn’t use this profile";
    static constexpr std::string_view importFailedMessage = "The profile could not be imported.";
    // The import dialog's filter: this desktop has no content types, and "*.json"
    // alone would hide our own exports.
    static constexpr std::string_view filterName = "JoyHarbor profiles";
    // One byte past the format's limit, so an oversized file is told without reading it whole.
    static constexpr std::size_t readLimit = ProfileTransfer::maximumFileSize + 1;

    ProfileSharingView(AppModel& model, DashboardState& state, const ViewServices& services,
                       QWidget* parent = nullptr);
    ~ProfileSharingView() override;

    // Shows the store as it is now; writes nothing.
    void refresh();

    // The two buttons' work, as their clicks run it.
    void prepareExport();
    void chooseImport();

    QPushButton* importButton() const { return import_; }
    QPushButton* exportButton() const { return export_; }
    // The open review sheet, or null.
    ProfileImportReviewView* reviewSheet() const { return sheet_; }
    // The failure alert while it is open, or null.
    QMessageBox* alert() const;
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads and decodes the chosen item; the failure's message when it cannot.
    std::optional<std::string> readCandidate(const std::string& url);
    void importCandidate(ProfileKind destination, bool importName, bool importAppAssignments);
    void closeSheet();
    void showError(std::string message);
    void setStatus(std::optional<std::string> message);
    // A profile's name as a sentence of the card quotes it: shortened with "…".
    QString inSentence(const QString& name) const;

    ProfileStore& profiles_;
    const Clock& clock_;
    SaveDialog* saveDialog_;
    OpenDialog* openDialog_;
    const FileReader* fileReader_;
    std::optional<std::string> errorMessage_;
    std::uint64_t nextCandidateId_ = 1;
    QLabel* subtitle_ = nullptr;
    int nameRoom_ = 0;  // the widest built-in name in the subtitle's font: a name's room in a sentence
    QPushButton* import_ = nullptr;
    QPushButton* export_ = nullptr;
    QWidget* statusRow_ = nullptr;
    SymbolTextLabel* status_ = nullptr;
    QPointer<ProfileImportReviewView> sheet_;
    QPointer<QMessageBox> alert_;
    ConnectionBag observers_;
};

}  // namespace jh::ui
