/*
 * Shows the profiles as a grid of clickable cards, with a box for automatic switching above and a
 * reset button below. State lives in the profile store: a click or a reset changes the store, and
 * refresh reads the list, the active kind and the editing kind back into the cards and the button.
 * Observers on those three values call refresh too, so changes from elsewhere arrive the same way.
 * refresh needs the cards and the reset button, so the constructor calls it after both are built.
 */
#include "ui/dashboard/ProfilesPage.h"

#include "app/AppModel.h"
#include "profiles/ExpandedProfileCatalog.h"
#include "profiles/ProfileStore.h"
#include "ui/common/ElidedText.h"
#include "ui/common/FocusRing.h"
#include "ui/common/SettingBindings.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/LabelsButtonsBlocks.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace jh::ui {

// The text depends on the kind and not on the name, so renaming a profile leaves it alone. The
// views point to string literals and stay valid after the call. A value without a case gives an
// empty view.
std::string_view profileSummary(const ControllerProfile& profile) {
    switch (profile.kind) {
        case ProfileKind::codex: return "Tasks, review, approvals and dictation";
        case ProfileKind::general: return "Pointer, windows and system navigation";
        case ProfileKind::chrome: return "Tabs, navigation, find and address bar";
        case ProfileKind::spotify: return "Playback, tracks and volume";
        case ProfileKind::claude: return "Chat, navigation, dictation and screenshots";
        case ProfileKind::xcode: return "Pointer, navigation and Codex shortcuts";
        case ProfileKind::finder: return "Files, Quick Look, tabs, copy and paste";
        case ProfileKind::meetings: return "Push to talk, camera, chat, sharing and hand raise";
        case ProfileKind::presentations: return "Start, advance, notes, pointer and blank screen";
        case ProfileKind::slack: return "Conversations, unread messages, threads and huddles";
        case ProfileKind::mail: return "Archive, reply, read state and dictation";
        case ProfileKind::photos: return "Browse, favourite, edit, rotate and zoom";
        case ProfileKind::figma: return "Canvas pointer, tools, undo, redo and zoom";
        case ProfileKind::videoEditing: return "J-K-L playback, marks and edit navigation";
        case ProfileKind::logic: return "Playback, record, transport and volume";
        case ProfileKind::terminal: return "Tabs, history, cursor movement, copy and paste";
    }
    return {};
}

// ----- ProfileCard -------------------------------------------------------------------

namespace {
constexpr int kIconSize = 20;  // the title-2 style's symbol
}

ProfileCard::ProfileCard(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(82);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);

    icon_ = new QLabel(this);
    icon_->setFixedWidth(36);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    name_ = ui::nameLabel(TextLook::primary(TextStyle::headline), this);
    name_->setObjectName(QStringLiteral("nameLabel"));
    summary_ = textLabel(QString(), TextLook::dimmed(TextStyle::caption), this);
    summary_->setObjectName(QStringLiteral("summaryLabel"));
    texts->addWidget(name_);
    texts->addWidget(summary_);
    row->addLayout(texts, 1);

    check_ = new SymbolLabel("checkmark.circle.fill", SystemColors::green(), kIconSize, this);
    check_->setObjectName(QStringLiteral("checkMark"));
    row->addWidget(check_);
    // setProfile changes the visibility just when the mark changes, so the starting state has to
    // be set here.
    check_->hide();

    // The face's labels let clicks through to the button.
    for (QWidget* child : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(name_),
                           static_cast<QWidget*>(summary_), static_cast<QWidget*>(check_)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Symbol with summary, name and mark are compared separately and set just when they differ,
// because refresh calls this for each card in use whenever the store changes.
void ProfileCard::setProfile(const ControllerProfile& profile, bool marked) {
    const QString name = QString::fromStdString(profile.name);
    // The null check covers the first call: if the card's starting kind equals the profile's, the
    // kinds match though no symbol or summary has been set yet.
    if (kind_ != profile.kind || icon_->pixmap().isNull()) {
        kind_ = profile.kind;
        icon_->setPixmap(SymbolIcons::pixmap(systemImage(kind_), SystemColors::label(), kIconSize, devicePixelRatioF()));
        summary_->setText(qtext(profileSummary(profile)));
        setAccessibleDescription(summary_->text());
    }
    // Compared with the full name, since the face may show a shortened one that would differ each
    // time.
    if (name_->fullText() != name) {
        name_->setFullText(name);
        setAccessibleName(name);  // whole, however short the face shows it
    }
    if (marked_ != marked) {
        marked_ = marked;
        check_->setVisible(marked);
        update();
    }
}

// Raises the layout's height to at least 82 and leaves its width: a height of 60 becomes 82, and
// 110 stays 110.
QSize ProfileCard::sizeHint() const { return layout()->sizeHint().expandedTo(QSize(0, 82)); }

void ProfileCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::controlBackground();
    if (marked_) {
        fill = accentColor(this);
        fill.setAlphaF(0.12f);
    }
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(face, fill);
    if (showsFocusRing(this)) {
        QColor ring = accentColor(this);
        ring.setAlphaF(0.5f);
        // No brush is set, so drawPath adds just the outline and the fill below it stays visible.
        painter.setPen(QPen(ring, 2));
        painter.drawPath(face);
    }
}

// ----- ProfilesPage -------------------------------------------------------------------

ProfilesPage::ProfilesPage(AppModel& model, DashboardState&, const ViewServices&, QWidget* parent)
    : ProfilesPage(model.profiles, parent) {}

ProfilesPage::ProfilesPage(ProfileStore& profiles, QWidget* parent) : QWidget(parent), profiles_(profiles) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(pageBlockSpacing);
    column->addWidget(switchingBox());

    sharingPlace_ = new QWidget(this);
    sharingLayout_ = new QVBoxLayout(sharingPlace_);
    sharingLayout_->setContentsMargins(0, 0, 0, 0);
    // A hidden widget takes no room or spacing in the layout, so there is no gap while no card is
    // set.
    sharingPlace_->hide();
    column->addWidget(sharingPlace_);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(14);
    grid->setHorizontalSpacing(14);
    // One card per profile kind is made up front; refresh later fills and hides cards but creates
    // none.
    const int count = static_cast<int>(caseCount<ProfileKind>());
    for (int i = 0; i < count; ++i) {
        auto* card = new ProfileCard(this);
        cards_.push_back(card);
        // Two columns, filled row by row: i = 5 goes to row 2, column 1.
        grid->addWidget(card, i / 2, i % 2);
        // The kind is read when the click comes, because refresh may have put another profile on
        // this card since.
        connect(card, &QAbstractButton::clicked, this, [this, card] {
            profiles_.setActiveProfile(card->kind());
            refresh();
        });
    }
    for (int c = 0; c < 2; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    column->addLayout(grid);

    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(textLabel("Select a profile, then edit its buttons, touchpad and pointer settings.",
                                  TextLook::dimmed(TextStyle::caption), this),
                        1);
    reset_ = standardButton("", this);
    reset_->setObjectName(QStringLiteral("resetButton"));
    connect(reset_, &QPushButton::clicked, this, [this] {
        profiles_.resetEditingProfile();
        refresh();
    });
    resetRow->addWidget(reset_);
    column->addLayout(resetRow);
    column->addStretch(1);

    refresh();
    // refresh reads the store and sets the widgets, but does not write to the store, so calling it
    // from an observer cannot start a loop of changes.
    listChanged_ = profiles_.profiles.observe([this](const auto&) { refresh(); });
    activeChanged_ = profiles_.activeKind.observe([this](ProfileKind) { refresh(); });
    editingChanged_ = profiles_.editingKind.observe([this](ProfileKind) { refresh(); });
}

ProfilesPage::~ProfilesPage() = default;

QWidget* ProfilesPage::switchingBox() {
    auto* box = new GroupBox(QString(), 8, 0, this);
    auto* column = new QVBoxLayout;
    box->content()->addLayout(column);
    column->setSpacing(12);
    auto* autoSwitch = new QCheckBox("Automatically switch for the foreground app", box);
    autoSwitch->setObjectName(QStringLiteral("autoSwitchToggle"));
    bindCheckBox(autoSwitch, sourceOf(profiles_.autoSwitchEnabled));
    column->addWidget(autoSwitch);
    // The 16 here matches the number of profile kinds, so the sentence has to change when a kind
    // is added.
    column->addWidget(textLabel("JoyHarbor switches among 16 curated layouts, including Codex, Claude, meetings, "
                                "creative tools and terminals. Browser tabs such as Meet, Slides and Figma are "
                                "recognised by context.",
                                TextLook::dimmed(TextStyle::caption), box));
    return box;
}

// Puts card in the place between the switching box and the grid, or empties the place on null. The
// layout makes card a child of sharingPlace_, so the page owns it from then on and deletes it when
// another replaces it.
void ProfilesPage::setSharingCard(QWidget* card) {
    // Without this, setting the same card again would schedule the card in use for deletion.
    if (card == sharingCard_) return;
    if (sharingCard_) {
        sharingLayout_->removeWidget(sharingCard_);
        // Deletion waits for the event loop, so the old card may itself be the sender of the
        // signal that led here.
        sharingCard_->deleteLater();
    }
    sharingCard_ = card;
    if (card) sharingLayout_->addWidget(card);
    sharingPlace_->setVisible(card != nullptr);
}

void ProfilesPage::refresh() {
    const auto& list = profiles_.profiles.get();
    const ProfileKind active = profiles_.activeKind.get();
    bool marked = false;  // one mark, even on a list that holds a kind twice
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        ProfileCard* card = cards_[i];
        // Cards follow the list's order. A list of 15 leaves the sixteenth card hidden, and
        // entries past the last card are not shown.
        if (i < list.size()) {
            const bool isActive = !marked && list[i].kind == active;
            marked = marked || isActive;
            card->setProfile(list[i], isActive);
            card->setVisible(true);
        } else {
            card->setVisible(false);
        }
    }
    // The reset acts on the stored profile of the editing kind; without one it
    // would do nothing, so it names that kind's built-in profile and is disabled
    // rather than naming the store's fallback (the Codex profile).
    const ProfileKind editingKind = profiles_.editingKind.get();
    const auto editing = std::find_if(list.begin(), list.end(),
                                      [editingKind](const ControllerProfile& p) { return p.kind == editingKind; });
    const bool stored = editing != list.end();
    const std::string& name = stored ? editing->name : builtInProfile(editingKind).name;
    setElidedTitle(reset_, QStringLiteral("Reset ") + QString::fromStdString(name), nameButtonTextWidth);
    reset_->setEnabled(stored);
}

void ProfilesPage::showEvent(QShowEvent* event) {
    // Cheap to repeat at each show, as setProfile leaves a card alone when its profile and mark
    // are unchanged.
    refresh();
    QWidget::showEvent(event);
}

}  // namespace jh::ui
