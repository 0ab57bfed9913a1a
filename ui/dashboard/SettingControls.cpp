/*
 * Builds three controls that show settings held elsewhere: a combo box of actions under category
 * headers, a slider with its caption and value text, and a strip that picks and resets a profile.
 * The action picker translates between actions and row numbers through one shared table, so its
 * labels, reads, writes and header styling all depend on that table's order. The strip redraws
 * from the store after a change there and after its own choice, so it ends on what the store
 * holds.
 */
#include "ui/dashboard/SettingControls.h"
#include "ui/common/QtText.h"

#include "profiles/ProfileStore.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/LabelsButtonsBlocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>

#include <charconv>
#include <utility>

namespace jh::ui {

// ----- ActionPicker ------------------------------------------------------------

const std::vector<ActionPicker::Row>& ActionPicker::rows() {
    // Built once, on the first call, and shared by all pickers. Each category adds its header and
    // then its own actions: with 19 actions in the first one, the header is row 0, the actions are
    // rows 1 to 19 and the next header is row 20.
    static const std::vector<Row> table = [] {
        std::vector<Row> out;
        out.reserve(caseCount<ActionCategory>() + caseCount<MappedAction>());
        for (const ActionCategory section : allCases<ActionCategory>()) {
            out.push_back({section, std::nullopt});
            for (const MappedAction action : allCases<MappedAction>())
                if (category(action) == section) out.push_back({section, action});
        }
        return out;
    }();
    return table;
}

int ActionPicker::rowOf(MappedAction action) {
    const auto& table = rows();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].action == action) return static_cast<int>(i);
    return -1;  // unreachable: every action has a category
}

ActionPicker::ActionPicker(SettingSource<MappedAction> selection, QWidget* parent) : ElidingComboBox(parent) {
    setAccessibleName("Action");
    const auto& table = rows();
    std::vector<QString> labels;
    labels.reserve(table.size());
    for (const Row& row : table) labels.push_back(row.action ? qtext(label(*row.action)) : qtext(label(row.category)));

    // Wraps the action source as a source of row numbers. A read looks up the row of the stored
    // action; a write goes the other way and drops a row without an action, so a header index that
    // gets this far changes nothing.
    SettingSource<std::size_t> index{
        [read = std::move(selection.read)] { return static_cast<std::size_t>(rowOf(read())); },
        [write = std::move(selection.write)](const std::size_t& i) {
            if (const auto& action = rows()[i].action) write(*action);
        },
        std::move(selection.watch)};
    // Must come before the styling below, which fetches items by row and needs the labels in the
    // model.
    bindComboBoxIndex(this, std::move(index), labels);

    // Headers are shown but cannot be chosen; the keys and the list skip them.
    if (auto* items = qobject_cast<QStandardItemModel*>(model())) {
        QFont bold = font();
        bold.setBold(true);
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].action) continue;
            QStandardItem* header = items->item(static_cast<int>(i));
            header->setFlags(Qt::NoItemFlags);
            header->setFont(bold);
            // Readable as a heading, not greyed out as a disabled row would be.
            header->setForeground(SystemColors::label());
        }
    }
}

// ----- LabeledSlider -------------------------------------------------------------

QString LabeledSlider::defaultValueText(double value) {
    // std::to_chars never reads the locale (printf would give "1,65" under a German one).
    // Room for the largest double written out in full, so every stored value shows.
    char digits[400];
    // Rounds to two decimals and keeps the sign, so -0.004 gives "-0.00". The length comes from
    // result.ptr because to_chars writes no terminating zero.
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return QStringLiteral("—×");
    return QString::fromLatin1(digits, static_cast<qsizetype>(result.ptr - digits)) + QChar(0x00D7);
}

LabeledSlider::LabeledSlider(const QString& labelText, SettingSource<double> value, double minimum, double maximum,
                             ValueText valueText, QWidget* parent)
    : QWidget(parent) {
    // Calling an empty function would throw, so the default goes in before the label binding
    // captures it.
    if (!valueText) valueText = &LabeledSlider::defaultValueText;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    label_ = plainLabel(labelText, this);
    label_->setFixedWidth(140);
    label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(label_);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(labelText);
    row->addWidget(slider_, 1);

    valueLabel_ = plainLabel(QString(), this);
    valueLabel_->setFixedWidth(72);
    valueLabel_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    useSecondaryText(valueLabel_);
    useMonospacedDigits(valueLabel_);
    row->addWidget(valueLabel_);

    // The source is passed on unmoved here because the slider binding takes it over on the next
    // line; with the two calls swapped, the label would get a moved-from source.
    bindLabel<double>(valueLabel_, value, [valueText = std::move(valueText)](const double& v) { return valueText(v); });
    bindSlider(slider_, std::move(value), minimum, maximum);
}

// ----- ProfileStrip --------------------------------------------------------------

ProfileStrip::ProfileStrip(ProfileStore& profiles, QWidget* parent) : QWidget(parent), profiles_(profiles) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    auto* editing = plainLabel("Editing", this);
    useSecondaryText(editing);
    row->addWidget(editing);

    picker_ = new ElidingComboBox(this);
    picker_->setAccessibleName("Profile");
    picker_->setFixedWidth(240);
    passWheelUnlessFocused(picker_);
    row->addWidget(picker_);
    row->addStretch(1);

    reset_ = standardButton("Reset profile", this);
    row->addWidget(reset_);

    refresh();
    listChanged_ = profiles_.profiles.observe([this](const auto&) { refresh(); });
    editingChanged_ = profiles_.editingKind.observe([this](const auto&) { refresh(); });
    // Qt emits activated for the user's choice and not for setCurrentIndex, so a refresh cannot
    // loop back into choose().
    connect(picker_, &QComboBox::activated, this, [this](int index) { choose(index); });
    connect(reset_, &QPushButton::clicked, this, [this] { profiles_.resetEditingProfile(); });
}

ProfileStrip::~ProfileStrip() = default;

// Rebuilds the items only when their count, a kind or a name differs from the store; a change of
// the edited profile alone just moves the current row. The blocker keeps the picker from reporting
// these steps as index changes.
void ProfileStrip::refresh() {
    const QSignalBlocker blocker(picker_);
    const auto& list = profiles_.profiles.get();
    bool same = picker_->count() == static_cast<int>(list.size());
    for (std::size_t i = 0; same && i < list.size(); ++i) {
        const int at = static_cast<int>(i);
        same = picker_->itemData(at).toInt() == static_cast<int>(list[i].kind) &&
               picker_->itemText(at) == QString::fromStdString(list[i].name);
    }
    if (!same) {
        picker_->clear();
        const QColor ink = SystemColors::label();
        for (const auto& profile : list)
            picker_->addItem(SymbolIcons::icon(systemImage(profile.kind), ink), QString::fromStdString(profile.name),
                             static_cast<int>(profile.kind));
    }
    // findData gives -1 when the edited kind is not in the list, and that leaves no row current.
    picker_->setCurrentIndex(picker_->findData(static_cast<int>(profiles_.editingKind.get())));
}

void ProfileStrip::choose(int index) {
    const QVariant kind = picker_->itemData(index);
    // An index without a row, such as -1, gives an invalid variant and writes nothing. The refresh
    // runs either way and puts the picker back on the store's kind if the choice was not taken.
    if (kind.isValid()) profiles_.setActiveProfile(static_cast<ProfileKind>(kind.toInt()));
    refresh();
}

}  // namespace jh::ui
