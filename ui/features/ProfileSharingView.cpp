/*
 * Shows a card that exports the edited profile to a JSON file and imports one from such a file,
 * plus the sheet that reviews an import first. Export encodes the profile, asks for a path and
 * writes the bytes. Import turns the chosen URL into a path, reads and decodes the file and opens
 * the sheet; the profile store is not changed until the sheet's import button calls back into the
 * card. The card can be destroyed while a file dialog is up, so the code after each dialog checks
 * a QPointer before it touches a member.
 */
#include "ui/features/ProfileSharingView.h"

#include "app/AppModel.h"
#include "platform/qt/QtConfirmationAlert.h"
#include "profiles/ExpandedProfileCatalog.h"
#include "support/Json.h"
#include "ui/ViewServices.h"
#include "ui/common/ElidedText.h"
#include "ui/common/QtText.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/DashboardState.h"
#include "ui/dashboard/DesignSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace jh::ui {


namespace {

constexpr std::string_view safetyNote =
    "Imports are data only: the format has no fields for scripts, shell commands, URLs or downloaded code. Files "
    "are size-limited and every input, action and setting is validated.";
constexpr std::string_view replaceNote =
    "Importing replaces the controls and sensitivity settings in the selected destination. You can restore its "
    "defaults later.";
constexpr std::string_view appAssignmentsOnNote = "The imported app identifiers can activate this profile automatically.";
constexpr std::string_view appAssignmentsOffNote = "Recommended: keep this desktop’s existing app assignments.";
// Stands in for an error that arrives with an empty message, so the alert has a reason to show;
// see showError.
constexpr std::string_view unreadableMessage = "The profile could not be read.";

// Where both dialogs open: the documents folder when there is one, else the home folder.
std::string documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return (documents.isEmpty() || !QDir(documents).exists() ? QDir::homePath() : documents).toStdString();
}

// The system's reason (strerror's text) as a refusal.
std::string unreadable(const std::string& reason) { return "The selected file could not be read: " + reason + "."; }

// A label with a symbol before a wrapping text, both in `color`.

}  // namespace

// ----- Texts ------------------------------------------------------------------------

std::string stickName(ControllerStick stick) {
    switch (stick) {
        case ControllerStick::off: return "Off";
        case ControllerStick::left: return "Left stick";
        case ControllerStick::right: return "Right stick";
    }
    // Reached only by a value outside the enumerators, for instance one cast from a number.
    return "Off";
}

// Counts the entries in the binding containers, with touchpad and gyro gestures added together: 12
// bindings, 2 touchpad gestures and 1 gyro gesture read "12 buttons · 3 gestures".
std::string controlsSummary(const ControllerProfile& profile) {
    return std::to_string(profile.bindings.size()) + " buttons · " +
           std::to_string(profile.touchpad.gestureBindings.size() + profile.gyro.gestureBindings.size()) + " gestures";
}

// With the left stick as pointer source and scrolling off this reads "Left stick pointer · Off
// scroll".
std::string sticksSummary(const ControllerProfile& profile) {
    return stickName(profile.pointer.source) + " pointer · " + stickName(profile.pointer.scrollSource) + " scroll";
}

// Formats the time with a medium date and a short time of day. An empty locale or time zone means
// ICU's default one, which is what the review sheet relies on; passing both makes the result
// independent of the machine's settings.
std::string exportedDateText(double secondsSince1970, const std::string& locale, const std::string& timeZone) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(locale.c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    // ICU hands back null when it cannot build a format for the locale; the row then shows the
    // internet date form instead of staying blank.
    if (!format) return ProfileTransfer::formatInternetDate(secondsSince1970);
    // The format takes ownership of the zone, so it is not deleted here. ICU answers an id it does
    // not know with a zone that behaves like GMT, not with null.
    if (!timeZone.empty()) format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970, so 1.5 seconds is passed as 1500.
    format->format(secondsSince1970 * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Prefers the slot of the shared profile's own kind, then the first one offered. With an empty
// list there is no slot to name, and codex merely fills the return value.
ProfileKind defaultDestination(const ControllerProfile& shared, const std::vector<ControllerProfile>& destinations) {
    for (const auto& destination : destinations)
        if (destination.kind == shared.kind) return destination.kind;
    return destinations.empty() ? ProfileKind::codex : destinations.front().kind;
}

// ----- The review sheet ---------------------------------------------------------------

ProfileImportReviewView::ProfileImportReviewView(ProfileImportCandidate candidate,
                                                 const std::vector<ControllerProfile>& destinations,
                                                 std::function<void()> onCancel, ImportAction onImport,
                                                 QWidget* parent)
    : QDialog(parent), candidate_(std::move(candidate)), onCancel_(std::move(onCancel)), onImport_(std::move(onImport)) {
    setWindowTitle(QStringLiteral("Review shared profile"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);
    // Read from the member, because the constructor's parameter has already been moved from.
    const ControllerProfile& shared = candidate_.shared.profile;
    // Must be set before setDestinations runs at the end of the constructor, which selects the
    // picker entry that matches destination_.
    destination_ = defaultDestination(shared, destinations);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new SymbolLabel("doc.badge.gearshape", accentColor(this), 34, this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(textLabel("Review shared profile", TextStyle::title2, FontWeight::semibold, this));
    // A file's name can be longer than the sheet is wide: it gives way, not the title.
    auto* source = new ElidedLabel(1, this);
    source->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    source->setObjectName(QStringLiteral("sourceLabel"));
    source->setFont(textStyleFont(TextStyle::caption));
    QPalette secondary = source->palette();
    secondary.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
    source->setPalette(secondary);
    source->setFullText(qtext(candidate_.sourceName));
    titles->addWidget(source);
    header->addLayout(titles, 1);
    // The badge is fixed text and checks nothing itself. It holds because readCandidate builds the
    // sheet only after ProfileTransfer::decode has returned without throwing.
    header->addWidget(new SymbolTextLabel("checkmark.shield.fill", "Validated", SystemColors::green(),
                                          textStyleFont(TextStyle::caption, FontWeight::semibold), this),
                      0, Qt::AlignTop);
    column->addLayout(header);

    auto* box = new GroupBox("", 8, this);
    auto* rows = box->content();
    rows->setSpacing(10);
    const std::array<std::pair<std::string_view, std::string>, 4> summary{{
        {"Profile", shared.name},
        {"Controls", controlsSummary(shared)},
        {"Sticks", sticksSummary(shared)},
        {"Exported", exportedDateText(candidate_.shared.exportedAt)},
    }};
    // The index also names each value label, summaryValue0 to summaryValue3 from top to bottom, so
    // reordering the rows changes which name belongs to which value.
    for (std::size_t i = 0; i < summary.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* label = textLabel(summary[i].first, TextStyle::body, box, true);
        label->setFont(systemFont(13));
        label->setFixedWidth(82);
        auto* value = new ElidedLabel(1, box);  // a shared name is as long as its author made it
        value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        value->setObjectName(QStringLiteral("summaryValue%1").arg(i));
        value->setFont(systemFont(13));
        value->setFullText(qtext(summary[i].second));
        row->addWidget(label, 0, Qt::AlignBaseline);
        row->addWidget(value, 0, Qt::AlignBaseline);
        row->addStretch(1);
        rows->addLayout(row);
    }
    column->addWidget(box);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    QLabel* pickerLabel = textLabel("Import into", TextStyle::body, this);
    picker_ = new ElidingComboBox(this);
    picker_->setObjectName(QStringLiteral("destinationPicker"));
    picker_->setAccessibleName(QStringLiteral("Import into"));
    pickerLabel->setBuddy(picker_);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker_, 1);
    column->addLayout(pickerRow);
    // activated fires for the user's choice only, not when setDestinations fills the picker.
    // Entries of offered_ stand at the same index as the picker's items, and the range check
    // covers an index that has no entry.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < offered_.size()) destination_ = offered_[index];
    });

    auto* toggles = new QVBoxLayout;
    toggles->setSpacing(10);
    nameToggle_ = new QCheckBox(QStringLiteral("Use the shared profile name"), this);
    nameToggle_->setObjectName(QStringLiteral("importNameToggle"));
    nameToggle_->setChecked(importName_);
    appToggle_ = new QCheckBox(QStringLiteral("Import automatic app and window matching"), this);
    appToggle_->setObjectName(QStringLiteral("appAssignmentsToggle"));
    appToggle_->setChecked(importAppAssignments_);
    appNote_ = textLabel("", TextStyle::caption, this, false, true);
    appNote_->setObjectName(QStringLiteral("appAssignmentsNote"));
    toggles->addWidget(nameToggle_);
    toggles->addWidget(appToggle_);
    toggles->addWidget(appNote_);
    column->addLayout(toggles);
    // clicked, unlike toggled, is not emitted by setChecked, so only the user's own clicks change
    // the stored choice.
    connect(nameToggle_, &QCheckBox::clicked, this, [this](bool on) { importName_ = on; });
    connect(appToggle_, &QCheckBox::clicked, this, [this](bool on) {
        importAppAssignments_ = on;
        refreshNote();
    });

    column->addWidget(new SymbolTextLabel("exclamationmark.triangle", qtext(replaceNote), TextLook::dimmed(TextStyle::caption), this));

    auto* buttons = new QHBoxLayout;
    cancel_ = standardButton("Cancel", this);
    import_ = prominentButton("Import Profile", this);
    import_->setDefault(true);  // Return
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(import_);
    column->addLayout(buttons);
    // Goes through the virtual reject(), as Escape and the window's close button do in a QDialog,
    // so each of these ways out runs the cancel callback.
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    // Hands over the three choices and leaves the dialog open; closing it is up to the callback,
    // and the card does so in importCandidate. Calling accept() or reject() here as well would end
    // the sheet twice.
    connect(import_, &QPushButton::clicked, this, [this] {
        if (onImport_) onImport_(destination_, importName_, importAppAssignments_);
    });

    // Needs picker_ and destination_ in place, just as refreshNote needs appNote_, so both calls
    // come last.
    setDestinations(destinations);
    refreshNote();
}

// Refills the picker while keeping the user's slot if it is still offered. The card calls this
// again whenever the profiles change under an open sheet, so a renamed slot shows its new name and
// a removed one cannot stay selected.
void ProfileImportReviewView::setDestinations(const std::vector<ControllerProfile>& destinations) {
    // Clearing and refilling would otherwise emit index changes for states that last only during
    // the rebuild.
    const QSignalBlocker blocker(picker_);
    offered_.clear();
    picker_->clear();
    int chosen = -1;
    for (const auto& profile : destinations) {
        // Taken before the push, so the size is the index this profile is about to get: with two
        // kinds already stored it is 2.
        if (profile.kind == destination_) chosen = static_cast<int>(offered_.size());
        offered_.push_back(profile.kind);
        picker_->addItem(qtext(profile.name));
    }
    // The chosen slot is no longer in the list, so the first one takes its place, in destination_
    // too; otherwise the picker would show one slot and the import would go to another. An empty
    // list leaves destination_ alone and selects index -1, no entry.
    if (chosen < 0 && !offered_.empty()) {
        chosen = 0;
        destination_ = offered_.front();
    }
    picker_->setCurrentIndex(chosen);
}

// Text and colour follow importAppAssignments_ together: orange when matching will be imported,
// the secondary colour when the desktop's own assignments stay. Call it after each change of that
// flag.
void ProfileImportReviewView::refreshNote() {
    appNote_->setText(qtext(importAppAssignments_ ? appAssignmentsOnNote : appAssignmentsOffNote));
    setForeground(appNote_, importAppAssignments_ ? SystemColors::orange() : SystemColors::secondaryLabel());
}

// The base class hides the dialog and sets its result first, then the owner is told. In the card
// the callback schedules the sheet's deletion, so nothing that uses the dialog should follow it.
void ProfileImportReviewView::reject() {
    QDialog::reject();
    if (onCancel_) onCancel_();
}

// ----- The card -------------------------------------------------------------------------

ProfileSharingView::ProfileSharingView(AppModel& model, DashboardState&, const ViewServices& services,
                                       QWidget* parent)
    : GroupBox(QStringLiteral("Import and share"), 0, 0, parent),
      profiles_(model.profiles),
      clock_(services.clock),
      saveDialog_(services.saveDialog),
      openDialog_(services.openDialog),
      fileReader_(services.fileReader) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);  // a taller page leaves its room below
    QVBoxLayout* column = content();

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(18);
    auto* symbolFrame = new QWidget(header);
    symbolFrame->setFixedWidth(46);
    auto* symbolColumn = new QVBoxLayout(symbolFrame);
    symbolColumn->setContentsMargins(0, 0, 0, 0);
    symbolColumn->addWidget(new SymbolLabel("square.and.arrow.up.on.square", accentColor(this), 30, symbolFrame), 0,
                            Qt::AlignCenter);
    row->addWidget(symbolFrame, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(textLabel("Portable JSON profiles", TextStyle::headline, header));
    subtitle_ = textLabel("", TextStyle::caption, header, true, true);
    subtitle_->setObjectName(QStringLiteral("subtitleLabel"));
    // A long name takes no more of a sentence than the widest built-in one, so the
    // sentence keeps its lines whatever the profile is called.
    const QFontMetrics metrics = subtitle_->fontMetrics();
    // Keeps the width in pixels of the widest built-in name in the subtitle's font; inSentence
    // shortens names to it. It therefore has to be known before the first refresh().
    for (ProfileKind kind : builtInProfileKindOrder)
        nameRoom_ = std::max(nameRoom_, metrics.horizontalAdvance(qtext(builtInProfile(kind).name)));
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    import_ = standardButton("Import Profile…", header);
    export_ = prominentButton("", header);
    row->addWidget(import_, 0, Qt::AlignVCenter);
    row->addWidget(export_, 0, Qt::AlignVCenter);
    column->addWidget(header);
    // Importing needs the dialog to pick a file and the reader to open it, whereas exporting gets
    // by with the save dialog, which also writes. Without its services a button stays disabled,
    // and the handlers check again.
    import_->setEnabled(openDialog_ && fileReader_);
    export_->setEnabled(saveDialog_ != nullptr);
    connect(import_, &QPushButton::clicked, this, [this] { chooseImport(); });
    connect(export_, &QPushButton::clicked, this, [this] { prepareExport(); });

    statusRow_ = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(8, 0, 8, 6);
    status_ = metLabel("", textStyleFont(TextStyle::caption), statusRow_);
    status_->setObjectName(QStringLiteral("statusLine"));
    statusLayout->addWidget(status_);
    statusLayout->addStretch(1);
    column->addWidget(statusRow_);
    // Hidden until setStatus is given a message, so an idle card leaves no gap here.
    statusRow_->setVisible(false);

    column->addWidget(new Divider(Qt::Horizontal, this));

    auto* safety = new QWidget(this);
    auto* safetyRow = new QHBoxLayout(safety);
    safetyRow->setContentsMargins(8, 8, 8, 8);
    safetyRow->addWidget(new SymbolTextLabel("lock.shield", qtext(safetyNote), TextLook::dimmed(TextStyle::caption), safety));
    column->addWidget(safety);

    // Runs for a change in the profile list and for a change of the edited kind. An open sheet
    // gets the new list as well, because it keeps its own copy of the kinds it offers.
    const auto changed = [this](const auto&) {
        refresh();
        if (sheet_) sheet_->setDestinations(profiles_.profiles.get());
    };
    observers_.add(profiles_.profiles.observe(changed));
    observers_.add(profiles_.editingKind.observe(changed));
    // Fills in the texts that were left empty above. It uses subtitle_, export_ and nameRoom_, so
    // it cannot move further up.
    refresh();
}

ProfileSharingView::~ProfileSharingView() = default;

// The box is kept after it closes so that it can be used again, hence the test for visibility: a
// dismissed alert counts as none.
QMessageBox* ProfileSharingView::alert() const { return alert_ && alert_->isVisible() ? alert_.data() : nullptr; }

void ProfileSharingView::showEvent(QShowEvent* event) {
    refresh();
    GroupBox::showEvent(event);
}

// Rewrites the subtitle and the export button for the profile being edited now. The subtitle has
// the name cut to nameRoom_, the button has its own width limit.
void ProfileSharingView::refresh() {
    const QSignalBlocker blocker(this);
    const QString name = qtext(profiles_.profile(profiles_.editingKind.get()).name);
    const QString shortName = inSentence(name);
    const QString subtitle =
        QStringLiteral("Export ") + shortName + QStringLiteral(", or review a shared profile before importing it into any slot.");
    if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
    // The tooltip gives the full name only when the sentence had to shorten it; an empty string
    // removes an earlier tooltip.
    subtitle_->setToolTip(shortName != name ? name : QString());
    setElidedTitle(export_, QStringLiteral("Export ") + name + QStringLiteral("…"), nameButtonTextWidth);
}

// For names inside running text: one no wider than nameRoom_ comes back whole, a longer one is
// elided. The subtitle and the status messages share it.
QString ProfileSharingView::inSentence(const QString& name) const {
    return elidedToWidth(name, subtitle_->fontMetrics(), nameRoom_);
}

// No value hides the row and leaves the old text in the label, which does not matter because the
// text is set again before the row is next shown.
void ProfileSharingView::setStatus(std::optional<std::string> message) {
    if (message) status_->setText(qtext(*message));
    statusRow_->setVisible(message.has_value());
}

// Encodes, asks for a path, then writes. Encoding comes first so that a profile which cannot be
// exported is reported before the user has picked a file name.
void ProfileSharingView::prepareExport() {
    if (!saveDialog_) return;
    // A copy, not a reference: the profile or the edited kind may change while the dialog is open,
    // and the file name and the final message must still match the encoded bytes.
    const ControllerProfile profile = profiles_.profile(profiles_.editingKind.get());
    std::string bytes;
    try {
        bytes = ProfileTransfer::encode(profile, clock_.wallTime());
    } catch (const ProfileTransferError& error) {
        showError(error.message());
        return;
    } catch (const JsonError& error) {
        showError(error.what());
        return;
    }
    // Removes the result of an earlier export or import, so a cancelled dialog does not leave an
    // old success message standing.
    setStatus(std::nullopt);

    QPointer<ProfileSharingView> self(this);
    // Without its first character, since the save dialog is given bare extensions such as "json".
    // The open dialog's filter in chooseImport instead puts "*" in front of the full form.
    const std::string extension(ProfileTransfer::fileExtension.substr(1));
    const std::optional<std::string> path = saveDialog_->chooseFile(SaveDialogRequest{
        "Export Profile", ProfileTransfer::safeFilename(profile), std::string(filterName), {extension, "json"},
        extension, documentsFolder()});
    if (!self || !path || path->empty()) return;  // gone with its window meanwhile, or cancelled
    const Status written = saveDialog_->writeFile(*path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!written) {
        showError(written.error);
        return;
    }
    // The profile whose bytes went out, whatever is being edited by now.
    setStatus("Exported " + inSentence(qtext(profile.name)).toStdString() + ".");
}

// Cancelling leaves the card as it was. Otherwise readCandidate either opens the review sheet or
// returns the message that the alert then shows.
void ProfileSharingView::chooseImport() {
    if (!openDialog_ || !fileReader_) return;
    QPointer<ProfileSharingView> self(this);
    const std::optional<std::string> url = openDialog_->chooseFile(OpenDialogRequest{
        "Import Profile", std::string(filterName),
        {"*" + std::string(ProfileTransfer::fileExtension), "*.json"}, documentsFolder()});
    if (!self || !url) return;
    if (const auto failure = readCandidate(*url)) showError(*failure);
}

// Returns the message for the user on failure and no value once the review sheet is open. The
// status line and an already open sheet are not touched until the file has been read and decoded,
// so a bad file does not cost the user a review in progress.
std::optional<std::string> ProfileSharingView::readCandidate(const std::string& text) {
    const std::string notLocal = ProfileTransferError::notLocalFile().message();
    const QUrl url(QString::fromStdString(text));
    // Only a file on this machine: another host's share or any other scheme is no profile file.
    if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
        return notLocal;
    const std::string path = url.toLocalFile().toStdString();
    // A NUL decoded from "%00" would cut the path short at the system call.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return notLocal;

    // Look at the item itself, then open it without following a link or blocking, and
    // read only from a handle on that same regular file: a path swapped between the
    // look and the open cannot slip a link, a FIFO or another file in.
    const std::string notRegular = ProfileTransferError::notRegularFile().message();
    const FileOutcome<FileIdentity> seen = fileReader_->identity(path);
    if (!seen) return unreadable(seen.error);
    // Asked before the test for a regular file, so that a link gets its own message instead of the
    // general one.
    if (seen.value.type == FileIdentity::Type::symbolicLink) return ProfileTransferError::symbolicLink().message();
    if (!seen.value.isRegularFile()) return notRegular;
    FileOutcome<std::unique_ptr<ReadableFile>> opened = fileReader_->openNoFollow(path);
    if (!opened) return unreadable(opened.error);
    const FileIdentity identity = opened.value->identity();
    if (!identity.isRegularFile() || !identity.sameItem(seen.value)) return notRegular;
    const FileOutcome<std::string> bytes = opened.value->readExplained(0, readLimit);
    opened.value.reset();  // closed on every path from here
    if (!bytes) return unreadable(bytes.error);

    // Declared outside the try block because the sheet's candidate takes it over afterwards; a
    // decoding error returns before it is used.
    SharedControllerProfile shared;
    try {
        shared = ProfileTransfer::decode(bytes.value);
    } catch (const ProfileTransferError& error) {
        return error.message();
    } catch (const JsonError& error) {
        return std::string(error.what());
    }

    // The review shows the name as the import would store it.
    shared.profile.name = ControllerProfile::nameByRule(shared.profile.name, shared.profile.kind);
    // From here on the import goes ahead: the old status is cleared and an earlier sheet closed,
    // so a second file replaces the first review instead of stacking on it.
    setStatus(std::nullopt);
    closeSheet();
    ProfileImportCandidate candidate{nextCandidateId_++, std::move(shared), url.fileName().toStdString()};
    QPointer<ProfileSharingView> self(this);
    sheet_ = new ProfileImportReviewView(
        std::move(candidate), profiles_.profiles.get(),
        [self] {
            if (self) self->closeSheet();
        },
        [self](ProfileKind destination, bool importName, bool importAppAssignments) {
            if (self) self->importCandidate(destination, importName, importAppAssignments);
        },
        this);
    // open() returns at once, so this function ends while the sheet is still up; the user's answer
    // arrives through the two callbacks above.
    sheet_->open();
    return std::nullopt;
}

// Runs from the sheet's import button. Without a current sheet there is no candidate to import, so
// a late call does nothing.
void ProfileSharingView::importCandidate(ProfileKind destination, bool importName, bool importAppAssignments) {
    if (!sheet_) return;
    // Copied before closeSheet(), which clears sheet_ and schedules the deletion of the sheet that
    // holds the candidate.
    const ControllerProfile shared = sheet_->candidate().shared.profile;
    closeSheet();
    // The sheet is already closed at this point, so after a failure the user has to choose the
    // file again.
    if (!profiles_.importProfile(shared, destination, importName, importAppAssignments)) {
        showError(std::string(importFailedMessage));
        return;
    }
    // The destination's name as the store holds it now: the shared name when it was taken.
    setStatus("Imported " + inSentence(qtext(shared.name)).toStdString() + " into " +
              inSentence(qtext(profiles_.profile(destination).name)).toStdString() + ".");
}

// Does nothing when no sheet is open, so callers need not check first.
void ProfileSharingView::closeSheet() {
    if (!sheet_) return;
    ProfileImportReviewView* sheet = sheet_;
    // Cleared before the sheet is hidden, so anything that runs in between already sees the card
    // without a sheet.
    sheet_ = nullptr;
    sheet->hide();
    // Deferred because this often runs inside a click handler of the sheet's own buttons; deleting
    // it on the spot would destroy the button while it is still emitting. hide() does not pass
    // through reject(), so the cancel callback is not run again.
    sheet->deleteLater();
}

// Stores the message and shows it in one message box, created on the first error and reused later.
// The stored message lasts until the box finishes.
void ProfileSharingView::showError(std::string message) {
    errorMessage_ = std::move(message);
    if (!alert_) {
        alert_ = new QMessageBox(this);
        alert_->setIcon(QMessageBox::Warning);
        alert_->setWindowTitle(qtext(alertTitle));
        alert_->setText(qtext(alertTitle));
        alert_->setTextFormat(Qt::PlainText);
        // With an explicit escape button, Escape and the window's close button both count as OK.
        alert_->setEscapeButton(alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole));
        // However the alert goes, the message goes with it.
        connect(alert_, &QMessageBox::finished, this, [this] { errorMessage_.reset(); });
    }
    // errorMessage_ was set at the top, so it holds a value here. Qt creates the label for this
    // second text on the first call, so the loop over the labels has to come afterwards to reach
    // it.
    alert_->setInformativeText(qtext(errorMessage_->empty() ? unreadableMessage : *errorMessage_));
    // The message may quote the file; the box shows its second text as rich text unless told.
    for (QLabel* label : alert_->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    qt::makeRoomForTitle(*alert_);
    // Shows the box without waiting, so callers carry on and return while it is still open.
    alert_->open();
}

}  // namespace jh::ui
