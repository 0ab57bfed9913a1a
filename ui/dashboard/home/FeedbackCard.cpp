/*
 * Builds the card that edits the haptics and sound theme settings, previews the chosen sound and
 * opens the button mappings. The check box and the picker are bound straight to the model's
 * settings, so their edits do not pass through refresh. A theme change, from the picker or
 * elsewhere, comes back through the model's observer to refresh, which derives the description and
 * the preview button's state from it.
 */
#include "ui/dashboard/home/FeedbackCard.h"

#include "ui/common/ElidedText.h"
#include "ui/common/FocusRing.h"
#include "app/AppModel.h"
#include "ui/common/QtText.h"
#include "ui/common/SettingBindings.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/home/HomeLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <utility>

namespace jh::ui {

using namespace home;

std::string_view soundThemeDescription(SoundTheme theme) {
    switch (theme) {
        case SoundTheme::off: return "Haptics only";
        case SoundTheme::playful: return "Bright, short and friendly";
        case SoundTheme::soft: return "Warm and understated";
        case SoundTheme::arcade: return "Crisp retro chirps";
    }
    // Reached only by a value outside the enumerators; it then reads like the theme that is off.
    return "Haptics only";
}

namespace {

// The mapping link: "Edit button mappings" beside its symbol, a chevron at the end.
class MappingLink : public QAbstractButton {
public:
    explicit MappingLink(QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("Edit button mappings"));
        setCursor(Qt::PointingHandCursor);
        const QFont font = systemFont(13, FontWeight::semibold);
        auto* line = row(6, this);
        line->setContentsMargins(0, 4, 0, 4);
        const QColor ink = SystemColors::label();
        line->addWidget(new SymbolLabel("gamecontroller", ink, 15, this));
        // The child label draws the words, because paintEvent paints only the pressed and focus
        // marks.
        line->addWidget(plainLabel(text(), font, this));
        line->addStretch(1);
        line->addWidget(new SymbolLabel("chevron.right", SystemColors::secondaryLabel(), 15, this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!isDown() && !showsFocusRing(this)) return;
        QPainter painter(this);
        if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 10));
        if (showsFocusRing(this)) {
            painter.setPen(QPen(withOpacity(accentColor(this), 0.5), 1));
            // Moved in by half a pixel so that the one-pixel pen falls inside the widget and its
            // right and bottom edges are not cut off.
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
};

}  // namespace

FeedbackCard::FeedbackCard(AppModel& model, std::function<void()> openMappings, QWidget* parent)
    : CardSurface(parent), model_(model) {
    auto* stack = column(16, this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->addWidget(plainLabel(QStringLiteral("Controller feedback"), headingFont(), this));

    auto* haptics = new QCheckBox(QStringLiteral("Task-state haptics"), this);
    haptics->setObjectName(QStringLiteral("hapticsToggle"));
    bindCheckBox(haptics, sourceOf(model_.statusHaptics));
    stack->addWidget(haptics);

    auto* sound = row(8);
    sound->addWidget(plainLabel(QStringLiteral("Sound effects"), textStyleFont(TextStyle::body), this));
    sound->addStretch(1);
    theme_ = new ElidingComboBox(this);
    theme_->setObjectName(QStringLiteral("themePicker"));
    theme_->setAccessibleName(QStringLiteral("Sound effects"));
    theme_->setFixedWidth(110);
    bindComboBox<SoundTheme>(theme_, sourceOf(model_.soundTheme), [](SoundTheme t) { return qtext(label(t)); });
    sound->addWidget(theme_);
    preview_ = new QToolButton(this);
    preview_->setObjectName(QStringLiteral("previewButton"));
    preview_->setAutoRaise(true);
    preview_->setIcon(SymbolIcons::icon("speaker.wave.2", SystemColors::label(), 18));
    preview_->setIconSize(QSize(18, 18));
    preview_->setToolTip(QStringLiteral("Preview the selected completion sound"));
    preview_->setAccessibleName(QStringLiteral("Preview the selected completion sound"));
    sound->addWidget(preview_);
    stack->addLayout(sound);

    const QColor secondary = SystemColors::secondaryLabel();
    // Starts empty; the refresh at the end of the constructor supplies the first text.
    description_ = plainLabel({}, textStyleFont(TextStyle::caption), this, &secondary);
    description_->setObjectName(QStringLiteral("description"));
    stack->addWidget(description_);
    stack->addWidget(new Divider(Qt::Horizontal, this));
    auto* mapping = new MappingLink(this);
    mapping->setObjectName(QStringLiteral("mappingLink"));
    stack->addWidget(mapping);

    // The observer calls refresh, which uses description_ and preview_, so it is added after both
    // exist.
    changes_.add(model_.soundTheme.observe([this](const auto&) { refresh(); }));
    refresh();

    connect(preview_, &QToolButton::clicked, this, [this] { model_.previewSoundTheme(); });
    // The callback moves into the connection, which lives as long as the card and the link do; the
    // parameter is empty afterwards.
    connect(mapping, &QAbstractButton::clicked, this, [openMappings = std::move(openMappings)] {
        // Calling an empty std::function throws, so a card built without a callback ignores the
        // click.
        if (openMappings) openMappings();
    });
}

void FeedbackCard::refresh() {
    const SoundTheme theme = model_.soundTheme.get();
    const QString description = qtext(soundThemeDescription(theme));
    // Setting the text only on a real change spares the card a needless layout pass, since the
    // page's refresh also calls this.
    if (description_->text() != description) description_->setText(description);
    preview_->setEnabled(theme != SoundTheme::off);
}

}  // namespace jh::ui
