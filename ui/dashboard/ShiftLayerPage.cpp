/*
 * Draws a small picture of the profile wheel and lets the user assign a profile to each slot. Data
 * flows one way: both stores publish, refresh() reads them and pushes the result into the preview
 * and the cells. A picker's choice travels the other way, through choose() into the slot store,
 * and comes back by another refresh. The cells hold no truth of their own, so refresh() may run at
 * any time and as often as needed once the constructor has built the boxes.
 */
#include "ui/dashboard/ShiftLayerPage.h"

#include "app/AppModel.h"
#include "profiles/ExpandedProfileCatalog.h"
#include "profiles/ProfileStore.h"
#include "ui/common/ElidedText.h"
#include "ui/common/ProfileLogoView.h"
#include "ui/common/SettingBindings.h"
#include "ui/common/SymbolIcons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jh::ui {

// ----- Geometry -------------------------------------------------------------------------

QPointF WheelPreviewGeometry::logoCentre(int position) const {
    // Each position is an eighth of a turn, and the quarter turn taken off moves the start from
    // the right to the top. Widget y grows downward, so growing angles run clockwise: position 2
    // gives 0 degrees, straight right, and position 4 gives 90 degrees, straight down.
    const double theta = (position * 45.0 - 90.0) * std::numbers::pi / 180.0;
    return {centre.x() + logoRadius * std::cos(theta), centre.y() + logoRadius * std::sin(theta)};
}

// A negative size counts as zero, so no rectangle or radius comes out negative. At 178 by 178 the
// logos' centres lie 64.08 out, and half a logo more reaches 77.58, still within the disc's radius
// of 83.
WheelPreviewGeometry wheelPreviewGeometry(QSizeF size) {
    constexpr double padding = 6;
    const double w = std::max(0.0, size.width());
    const double h = std::max(0.0, size.height());
    WheelPreviewGeometry g;
    g.centre = QPointF(w / 2, h / 2);
    // The margin is taken from both ends of the shorter side. A side under 12 would go negative,
    // as 8 - 12 = -4, and is held at zero, leaving an empty disc at the centre.
    const double disc = std::max(0.0, std::min(w, h) - 2 * padding);
    g.disc = QRectF(g.centre.x() - disc / 2, g.centre.y() - disc / 2, disc, disc);
    // The hub scales with each side separately, so an oblong view gets an oval: 300 by 200 gives
    // 96 by 64. The factor 0.16 is half of 0.32, which keeps it centred.
    g.hub = QRectF(g.centre.x() - 0.16 * w, g.centre.y() - 0.16 * h, 0.32 * w, 0.32 * h);
    g.logoRadius = 0.36 * std::min(w, h);
    return g;
}

// ----- ProfileWheelSettingsPreview -------------------------------------------------------

ProfileWheelSettingsPreview::ProfileWheelSettingsPreview(ProfileIconResolver* icons, QWidget* parent)
    : QWidget(parent), icons_(icons) {
    setFixedSize(178, 178);
    setAccessibleName("Eight-slot profile wheel preview");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProfileWheelSettingsPreview::setContent(const std::vector<ControllerProfile>& profiles,
                                             const std::vector<ProfileWheelSlot>& slots) {
    // The page refreshes on each store change and each time it is shown, often with equal data.
    // Comparing whole vectors here keeps the drawn pixmap in use in those cases.
    if (profiles == profiles_ && slots == slots_) return;
    profiles_ = profiles;
    slots_ = slots;
    // A null pixmap is how paintEvent() learns that the content changed. Without this the next
    // paint would copy the old wheel, since its size and ratio still match.
    drawn_ = QPixmap();
    update();
}

void ProfileWheelSettingsPreview::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The pixmap is drawn anew after a content change, a resize, or a change of pixel ratio, as
    // when the window moves to a screen with another scale.
    if (drawn_.isNull() || drawn_.deviceIndependentSize() != QSizeF(size()) || drawn_.devicePixelRatio() != ratio) {
        // The pixmap is allocated in device pixels and then told its ratio, so paintWheel() can
        // work in the widget's own units. At ratio 2 it holds 356 by 356 pixels and still draws as
        // 178 by 178.
        drawn_ = QPixmap(size() * ratio);
        drawn_.setDevicePixelRatio(ratio);
        // A new QPixmap has undefined contents, and the wheel leaves its corners unpainted, so it
        // must be cleared first.
        drawn_.fill(Qt::transparent);
        QPainter painter(&drawn_);
        paintWheel(painter);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, drawn_);
}

// Paints from back to front: disc, ring, hub, stick symbol, then logos. Changing the order would
// let the disc or the hub cover what belongs on top.
void ProfileWheelSettingsPreview::paintWheel(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const WheelPreviewGeometry g = wheelPreviewGeometry(QSizeF(size()));
    const QColor accent = accentColor(this);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.07f, 0.10f, 0.13f, 0.94f));
    painter.drawEllipse(g.disc);
    QColor ring = accent;
    ring.setAlphaF(0.42f);
    painter.setBrush(Qt::NoBrush);
    // A pen of width 2 is centred on the disc's edge, so the ring reaches 1 point beyond it, into
    // the 6-point margin.
    painter.setPen(QPen(ring, 2));
    painter.drawEllipse(g.disc);

    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::windowBackground());
    painter.drawEllipse(g.hub);
    constexpr int stick = 18;
    painter.drawPixmap(QPointF(g.centre.x() - stick / 2.0, g.centre.y() - stick / 2.0),
                       SymbolIcons::pixmap("l.joystick.tilt.up", accent, stick, devicePixelRatioF()));

    constexpr double half = WheelPreviewGeometry::logoSize / 2;
    // Slots name a profile only by kind, so each one is looked up in the profile list. The slot's
    // own position field, not its index in the vector, decides where the logo goes.
    for (const ProfileWheelSlot& slot : slots_) {
        const auto found = std::find_if(profiles_.begin(), profiles_.end(),
                                        [&](const ControllerProfile& p) { return p.kind == slot.profileKind; });
        if (found == profiles_.end()) continue;  // a kind without a profile draws nothing
        const QPointF at = g.logoCentre(slot.position);
        paintProfileLogo(painter, QRectF(at.x() - half, at.y() - half, 2 * half, 2 * half), *found, icons_);
    }
}

// ----- WheelSlotCell -----------------------------------------------------------------------

namespace {

// The slot number on its faint circle.
class SlotNumber : public QLabel {
public:
    explicit SlotNumber(QWidget* parent) : QLabel(parent) {
        setFixedSize(24, 24);
        setAlignment(Qt::AlignCenter);
        setTextFormat(Qt::PlainText);
        setFont(textStyleFont(TextStyle::caption, FontWeight::bold));
        useSecondaryText(this);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // This painter must end before QLabel::paintEvent() opens its own, because Qt allows
            // one active painter per widget at a time. The inner scope ends it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor faint = SystemColors::label();
            faint.setAlphaF(0.06f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(faint);
            painter.drawEllipse(QRectF(rect()));
        }
        // The base class draws the text last, so the number lies over the circle.
        QLabel::paintEvent(event);
    }
};

}  // namespace

// Builds the widgets with no slot in them; setSlot() supplies the content. The icons are kept by
// reference, so the vector passed in must stay alive and is read whenever the picker is refilled.
WheelSlotCell::WheelSlotCell(ProfileIconResolver* icons, const std::vector<QIcon>& kindIcons, QWidget* parent)
    : RoundedPanel(SystemColors::controlBackground(), 13, parent), kindIcons_(kindIcons) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    number_ = new SlotNumber(this);
    number_->setObjectName(QStringLiteral("numberLabel"));
    row->addWidget(number_);
    // The Codex profile is only a starting value, which the first setSlot() replaces.
    logo_ = new ProfileLogoView(ControllerProfile::codex(), 38, icons, this);
    logo_->setObjectName(QStringLiteral("profileLogo"));
    row->addWidget(logo_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = ui::nameLabel(TextLook::primary(TextStyle::headline), this);
    name_->setObjectName(QStringLiteral("nameLabel"));
    positionLabel_ = textLabel(QString(), TextLook::dimmed(TextStyle::caption).oneLine(), this);
    positionLabel_->setObjectName(QStringLiteral("positionLabel"));
    texts->addWidget(name_);
    texts->addWidget(positionLabel_);
    row->addLayout(texts, 1);  // the texts take the room up to the picker

    picker_ = new ElidingComboBox(this);
    picker_->setFixedWidth(130);  // a long name is shortened in it, never widening the cell
    passWheelUnlessFocused(picker_);
    row->addWidget(picker_);
}

void WheelSlotCell::setSlot(const ProfileWheelSlot& slot, const ControllerProfile& profile,
                            const std::vector<ControllerProfile>& profiles) {
    // Clearing, adding rows and setting the index each can emit currentIndexChanged. Blocking for
    // the whole call keeps listeners from seeing passing states, such as the first added row
    // becoming current.
    const QSignalBlocker blocker(picker_);
    // The position starts at -1, so the first real slot fills these labels, and later calls skip
    // them while the position stays. Positions count from 0 and the shown number from 1, so
    // position 0 reads "1".
    if (position_ != slot.position) {
        position_ = slot.position;
        number_->setText(QString::number(slot.position + 1));
        const QString where = QString::fromStdString(slot.positionLabel());
        positionLabel_->setText(where);
        picker_->setAccessibleName(QStringLiteral("Profile for ") + where);
    }
    logo_->setProfile(profile);
    const QString name = QString::fromStdString(profile.name);
    name_->setFullText(name);

    // Refilled only when a name or the order changed; refilling never chooses.
    bool same = picker_->count() == static_cast<int>(profiles.size());
    // Rows are compared by kind and by text, stopping at the first difference. A swap of two slots
    // leaves the list equal, so the rows stay and just the current index moves.
    for (std::size_t i = 0; same && i < profiles.size(); ++i) {
        const int at = static_cast<int>(i);
        same = picker_->itemData(at).toInt() == static_cast<int>(profiles[i].kind) &&
               picker_->itemText(at) == QString::fromStdString(profiles[i].name);
    }
    if (!same) {
        picker_->clear();
        // The icon is found by the kind's integer value, and the same value is stored as the row's
        // data. That data, not the row number, identifies the profile later.
        for (const ControllerProfile& entry : profiles)
            picker_->addItem(kindIcons_[static_cast<std::size_t>(entry.kind)], QString::fromStdString(entry.name),
                             static_cast<int>(entry.kind));
    }
    // findData() gives -1 for a kind that has no row, and index -1 leaves the picker with nothing
    // selected instead of showing a wrong profile.
    picker_->setCurrentIndex(picker_->findData(static_cast<int>(slot.profileKind)));
}

// ----- ShiftLayerPage ----------------------------------------------------------------------

ShiftLayerPage::ShiftLayerPage(AppModel& model, DashboardState&, const ViewServices& services, QWidget* parent)
    : ShiftLayerPage(model.profiles, model.shiftLayer, &services.profileIcons, parent) {}

ShiftLayerPage::ShiftLayerPage(ProfileStore& profiles, ShiftLayerStore& shiftLayer, ProfileIconResolver* icons,
                               QWidget* parent)
    : QWidget(parent), profiles_(profiles), shiftLayer_(shiftLayer), icons_(icons) {
    // This must come before slotsBox(), which hands the vector to the cells. Cells index it by the
    // kind's integer value, so allCases() has to yield the kinds in the order of those values,
    // starting from 0.
    for (const ProfileKind kind : allCases<ProfileKind>())
        kindIcons_.push_back(SymbolIcons::icon(systemImage(kind), SystemColors::label()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(pageBlockSpacing);
    column->addWidget(introduction());
    column->addWidget(slotsBox());
    column->addWidget(reasoningBox());
    column->addStretch(1);

    // The boxes must exist by now, since refresh() uses the preview and the cells without checking
    // for null. The observers come after it, so no notification can reach a half-built page.
    refresh();
    listChanged_ = profiles_.profiles.observe([this](const auto&) { refresh(); });
    slotsChanged_ = shiftLayer_.profileSlots.observe([this](const auto&) { refresh(); });
}

ShiftLayerPage::~ShiftLayerPage() = default;

QWidget* ShiftLayerPage::introduction() {
    auto* box = new GroupBox(QString(), 10, 0, this);
    auto* row = new QHBoxLayout;
    box->content()->addLayout(row);
    row->setSpacing(22);
    preview_ = new ProfileWheelSettingsPreview(icons_, box);
    row->addWidget(preview_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->addWidget(textLabel("Hold Options for the profile wheel",
                               TextLook::primary(TextStyle::title3).weighted(FontWeight::semibold), box));
    texts->addWidget(textLabel("Move the left stick toward one of eight app profiles, then release Options to "
                               "switch. Each step has a light haptic so it works by feel.",
                               TextLook::dimmed(), box));
    texts->addWidget(textLabel("A quick Options tap still performs its normal mapped action.",
                               TextLook::dimmed(TextStyle::caption).weighted(FontWeight::medium), box));
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignVCenter);
    return box;
}

// Builds the cells in two columns and fills cells_, whose index i is also the index of the slot
// that refresh() shows there.
QWidget* ShiftLayerPage::slotsBox() {
    auto* box = new GroupBox("Profile wheel slots", 8, 0, this);
    auto* column = new QVBoxLayout;
    box->content()->addLayout(column);
    column->setSpacing(14);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(12);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        auto* cell = new WheelSlotCell(icons_, kindIcons_, box);
        cells_[i] = cell;
        const int at = static_cast<int>(i);
        // Cells fill row by row: index 5 goes to row 2, column 1.
        grid->addWidget(cell, at / 2, at % 2);
        // The activated signal comes from a user's choice and not from setCurrentIndex(), so a
        // refresh that moves the selection cannot loop back into choose().
        connect(cell->picker(), &QComboBox::activated, this, [this, cell](int index) { choose(cell, index); });
    }
    for (int c = 0; c < 2; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    column->addLayout(grid);

    auto* footer = new QHBoxLayout;
    footer->addWidget(textLabel("Choosing a profile already on the wheel swaps the two slots. The wheel always "
                                "stays at eight.",
                                TextLook::dimmed(TextStyle::caption), box),
                      1);
    auto* reset = standardButton("Reset popular apps", box);
    reset->setObjectName(QStringLiteral("resetButton"));
    // The direct refresh brings the cells in line even if the reset publishes no change. A second
    // one through the observer does no harm.
    connect(reset, &QPushButton::clicked, this, [this] {
        shiftLayer_.resetToDefaults();
        refresh();
    });
    footer->addWidget(reset);
    column->addLayout(footer);
    return box;
}

QWidget* ShiftLayerPage::reasoningBox() {
    auto* box = new GroupBox("Reasoning and context", 8, 0, this);
    auto* column = new QVBoxLayout;
    box->content()->addLayout(column);
    column->setSpacing(14);
    struct Entry {
        const char* icon;
        const char* heading;
        const char* description;
    };
    const Entry entries[] = {
        {"dial.medium", "Capture + right stick",
         "Hold Create/Capture, then flick the right stick up for smarter or down for faster. Each step has a light "
         "haptic."},
        {"rectangle.and.hand.point.up.left", "Touchpad click",
         "Shows the active profile, selected Codex task, primary mappings, and profile wheel."},
    };
    bool first = true;
    for (const Entry& entry : entries) {
        // A divider goes before each entry but the first, so two entries get one line between them
        // and none at the ends.
        if (!first) {
            auto* divider = new Divider(Qt::Horizontal, box);
            column->addWidget(divider);
        }
        first = false;
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The symbol's size follows the title2 text style, 4 pixels larger, so it changes along
        // with that style.
        const int iconSize = enumRow(TextStyle::title2).pixelSize + 4;
        row->addWidget(new SymbolLabel(entry.icon, accentColor(this), iconSize, box), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(textLabel(entry.heading, TextLook::primary(TextStyle::headline), box));
        texts->addWidget(textLabel(entry.description, TextLook::dimmed(), box));
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
    return box;
}

// Turns a picked row into a store write. The row number says nothing about the kind by itself,
// because rows follow the order of the profile list, so the kind is read from the row's data.
void ShiftLayerPage::choose(WheelSlotCell* cell, int index) {
    const QVariant kind = cell->picker()->itemData(index);
    // An index outside the list yields an invalid QVariant, which toInt() would turn into kind 0.
    // A cell that never received a slot still has position -1. Neither case may reach the store.
    if (kind.isValid() && cell->position() >= 0)
        shiftLayer_.setProfile(static_cast<ProfileKind>(kind.toInt()), cell->position());
    refresh();  // a refused or unchanged choice snaps back
}

void ShiftLayerPage::refresh() {
    const auto& list = profiles_.profiles.get();
    const auto& slots = shiftLayer_.profileSlots.get();
    preview_->setContent(list, slots);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        WheelSlotCell* cell = cells_[i];
        // With fewer slots than cells, the cells left over are hidden rather than left showing old
        // content. They come back once the store has enough slots.
        if (i >= slots.size()) {
            cell->setVisible(false);
            continue;
        }
        // A kind the list lacks shows its own built-in profile, not the store's
        // fallback (the Codex profile), which would name another application.
        const ProfileKind kind = slots[i].profileKind;
        const auto stored =
            std::find_if(list.begin(), list.end(), [kind](const ControllerProfile& p) { return p.kind == kind; });
        cell->setSlot(slots[i], stored != list.end() ? *stored : builtInProfile(kind), list);
        cell->setVisible(true);
    }
}

// Refreshing before the base handler means the page appears with current data. With nothing
// changed this is cheap: the preview keeps its pixmap and the pickers keep their rows.
void ShiftLayerPage::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

}  // namespace jh::ui
