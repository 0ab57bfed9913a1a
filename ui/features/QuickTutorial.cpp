/*
 * Builds a fixed-size tutorial sheet and keeps it in step with a store that it holds by reference.
 * Navigation buttons and shortcuts only call the store; the observer on its current step then runs
 * refresh(), which picks one of four stacked pages. Steps without a page of their own share the
 * standard page, whose symbol, texts and cards are refilled each time. Controller and permission
 * state takes a second path: setController() and setControllerActions() cache the values and
 * refreshStatus() applies them. The widgets refresh() touches are created by the page, header and
 * footer builders, so those must run first. makeQuickTutorialView() connects all of this to the
 * app model.
 */
#include "ui/features/QuickTutorial.h"

#include "app/AppModel.h"
#include "ui/common/FocusRing.h"
#include "ui/common/QtText.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/CardSurface.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/DesignSupport.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace jh::ui {


namespace {

QLabel* wrapped(std::string_view text, TextStyle style, QWidget* parent, bool secondary) {
    return textLabel(text, style, parent, secondary, true);
}

// The title (28, semibold) and the summary under it, wrapping in full.
QWidget* heading(QLabel*& title, QLabel*& summary, Qt::Alignment alignment, QWidget* parent) {
    // Both labels come back empty through the reference parameters, so the caller can fill them
    // once for a page with one step, or on each refresh for the shared page. The returned block
    // owns them.
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    title = new QLabel(block);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered as
    // rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(systemFont(28, FontWeight::semibold));
    title->setWordWrap(true);
    title->setAlignment(alignment);
    summary = wrapped("", TextStyle::body, block, true);
    summary->setAlignment(alignment);
    column->addWidget(title);
    column->addWidget(summary);
    return block;
}

// `part` at its own width, centred across the column. An item aligned in a box
// layout is asked its height at the column's full width, which is too short for
// wrapping text narrower than that; a row of stretches asks at the part's own.
QWidget* centredAcross(QWidget* part, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(part);
    row->addStretch(1);
    return holder;
}

// The page inside the content area, `padding` in from every side and centred.
template <typename Layout>
Layout* pageLayout(QWidget* page, int padding, int spacing) {
    // Passing the page to the constructor installs the layout on it, so the page must not have a
    // layout yet.
    auto* layout = new Layout(page);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// ----- DualSensePairingIllustration ----------------------------------------------

DualSensePairingIllustration::DualSensePairingIllustration(std::optional<QImage> image, QWidget* parent)
    : QWidget(parent), image_(std::move(image)) {
    // A null image is turned into no image, so later code has to test only the optional. Otherwise
    // the null image would be drawn as nothing and the fallback glyph would not appear.
    if (image_ && image_->isNull()) image_.reset();
    setAccessibleName(qtext(accessibleLabel));
    setFocusPolicy(Qt::NoFocus);
}

// Where the picture goes. An image is scaled to fit inside an 8-pixel inset with its proportions
// kept: in a 416 x 316 widget the inset is 400 x 300, an 800 x 400 image becomes 400 x 200, and it
// starts at (8, 58). The fallback glyph is a centred 150-pixel square that does not scale with the
// widget.
QRectF DualSensePairingIllustration::pictureRect() const {
    const QRectF area(rect());
    if (!image_) {
        constexpr double glyph = 150;
        return {area.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)};
    }
    const QRectF inset = area.adjusted(8, 8, -8, -8);
    const QSizeF fitted = QSizeF(image_->size()).scaled(inset.size(), Qt::KeepAspectRatio);
    return {inset.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted};
}

// Text size plus 7 pixels left and right and 3 above and below. The font has to match the one
// paintEvent() draws with, or the text would no longer fit its capsule.
QSizeF DualSensePairingIllustration::labelSize(const Marker& marker) const {
    const QFontMetricsF metrics(textStyleFont(TextStyle::caption2, FontWeight::black));
    return {metrics.horizontalAdvance(qtext(marker.label)) + 14, metrics.height() + 6};
}

// Bounds of a ring with its label beneath, 4 pixels apart. The whole stack is centred on the
// marker's fraction of the widget, so the ring itself sits a little above that point. With a
// diameter of 40, a 60 x 18 label and fraction (0.5, 0.5) in 400 x 300, the stack is 60 x 62 and
// starts at (170, 119). Fractions are taken of the widget, not of pictureRect(), so picture and
// markers line up only at a suitable widget shape.
QRectF DualSensePairingIllustration::markerRect(const Marker& marker) const {
    const QSizeF label = labelSize(marker);
    const QSizeF stack(std::max(marker.diameter, label.width()), marker.diameter + 4 + label.height());
    const QPointF centre(width() * marker.fraction.x(), height() * marker.fraction.y());
    return {centre - QPointF(stack.width() / 2, stack.height() / 2), stack};
}

// The ring takes the top of the stack, centred across it, since the label may be the wider part.
// In the example above it is a 40-pixel square starting at (180, 119).
QRectF DualSensePairingIllustration::ringRect(const Marker& marker) const {
    const QRectF stack = markerRect(marker);
    return {stack.center().x() - marker.diameter / 2, stack.top(), marker.diameter, marker.diameter};
}

void DualSensePairingIllustration::paintEvent(QPaintEvent*) {
    // Paints from back to front: rounded surface, picture or glyph, then the markers, which must
    // come last to stay on top of the picture.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor accent = accentColor(this);
    const QRectF area(rect());

    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, withOpacity(accent, 0.08));
    gradient.setColorAt(1, SystemColors::controlBackground());
    QPainterPath surface;
    surface.addRoundedRect(area, 24, 24);
    painter.fillPath(surface, gradient);

    const QRectF picture = pictureRect();
    if (image_) {
        painter.drawImage(picture, *image_);
    } else {
        // The device pixel ratio is passed along so the glyph stays sharp on high-density screens.
        // Without an image the picture rectangle is 150 wide, so the cast loses nothing.
        const QPixmap glyph = SymbolIcons::pixmap("gamecontroller.fill", SystemColors::secondaryLabel(),
                                                  static_cast<int>(picture.width()), devicePixelRatioF());
        painter.drawPixmap(picture.topLeft(), glyph);
    }

    const QFont labelFont = textStyleFont(TextStyle::caption2, FontWeight::black);
    const QColor capsule = withOpacity(SystemColors::windowBackground(), 0.92);  // the ultra-thick material
    for (const Marker& marker : markers) {
        const QRectF ring = ringRect(marker);
        // Fill and outline are separate passes because they use different opacities. The 4-pixel
        // pen is centred on the ellipse's edge, so the outline reaches 2 pixels beyond the ring's
        // rectangle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.15));
        painter.drawEllipse(ring);
        painter.setPen(QPen(accent, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);

        const QSizeF size = labelSize(marker);
        // The gap of 4 repeats the one in markerRect(); if the two differ, the label no longer
        // ends at the bottom of the marker's bounds.
        const QRectF label(ring.center().x() - size.width() / 2, ring.bottom() + 4, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(capsule);
        // A radius of half the height rounds the ends fully, which gives the capsule shape.
        painter.drawRoundedRect(label, size.height() / 2, size.height() / 2);
        painter.setPen(accent);
        painter.setFont(labelFont);
        painter.drawText(label, Qt::AlignCenter, qtext(marker.label));
    }
}

// ----- TutorialProgress ----------------------------------------------------------

TutorialProgress::TutorialProgress(QWidget* parent) : QWidget(parent) {
    // Layouts may neither stretch nor squeeze the strip; sizeHint() is its exact size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TutorialProgress::setCurrent(int index) {
    // An index out of range moves to the nearest end, and an unchanged index returns before any
    // repaint is scheduled.
    index = std::clamp(index, 0, count - 1);
    if (index == current_) return;
    current_ = index;
    update();
}

// Adds up the widths and gaps of the capsules before this one, because the current capsule has its
// own width. With step 2 current, capsule 3 starts after two other-width capsules and one
// current-width capsule, each followed by a gap.
QRectF TutorialProgress::capsuleRect(int index) const {
    double x = 0;
    for (int i = 0; i < index; ++i) x += (i == current_ ? currentWidth : otherWidth) + spacing;
    const double top = (height() - capsuleHeight) / 2;
    return {x, top, index == current_ ? currentWidth : otherWidth, capsuleHeight};
}

// Steps already passed and the current one share the accent colour; only later steps are dimmed.
QColor TutorialProgress::capsuleColor(int index) const {
    return index <= current_ ? accentColor(this) : withOpacity(SystemColors::secondaryLabel(), 0.2);
}

// One capsule has the current width and the remaining count - 1 the other width, each of those
// with one gap. The sum does not depend on which step is current, so setCurrent() needs a repaint
// but no new layout.
QSize TutorialProgress::sizeHint() const {
    return {static_cast<int>(currentWidth + (count - 1) * (otherWidth + spacing)), static_cast<int>(capsuleHeight)};
}

void TutorialProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        painter.setBrush(capsuleColor(i));
        painter.drawRoundedRect(capsuleRect(i), capsuleHeight / 2, capsuleHeight / 2);
    }
}

// ----- TutorialLinkCard ----------------------------------------------------------

TutorialLinkCard::TutorialLinkCard(QuickTutorialDestination destination, QWidget* parent)
    : QAbstractButton(parent), destination_(destination) {
    // paintEvent() draws only the background and the focus ring, so this text is not painted; the
    // child labels below show the title.
    setText(buttonTitle(title(destination)));
    setAccessibleName(qtext(title(destination)));
    setAccessibleDescription(qtext(subtitle(destination)));
    setCursor(Qt::PointingHandCursor);
    // The detail text wraps, so the card's height depends on its width. The flag makes the
    // surrounding layout ask heightForWidth() instead of relying on the size hint alone.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // In a layout an explicit minimum takes the place of minimumSizeHint(), so a long title cannot
    // set a lower limit on the width of its grid column.
    setMinimumSize(10, 105);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(13, 13, 13, 13);
    stack->setSpacing(8);
    // The table is indexed by the enum's value, so its rows have to stay in the order of
    // TextStyle.
    const int symbolSize = EnumTable<TextStyle>::rows[static_cast<std::size_t>(TextStyle::title2)].pixelSize;
    auto* symbol = new SymbolLabel(symbolName(destination), accentColor(parent), symbolSize, this);
    QLabel* heading = textLabel(title(destination), TextStyle::headline, this);
    QLabel* detail = wrapped(subtitle(destination), TextStyle::caption, this, true);
    for (QWidget* part : std::initializer_list<QWidget*>{symbol, heading, detail}) {
        // Lets clicks on the symbol or the texts fall through to the button they lie on.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The symbol keeps its own width at the left edge. The labels get no alignment, so they
        // fill the card's width and wrap against it.
        stack->addWidget(part, 0, part == symbol ? Qt::AlignLeft : Qt::Alignment());
    }
    stack->addStretch(1);  // the content keeps to the top of a taller card
}

// Both hints come from the inner layout but never fall below the explicit minimum, so a card with
// little text is still 105 high.
QSize TutorialLinkCard::sizeHint() const { return layout()->sizeHint().expandedTo(minimumSize()); }
QSize TutorialLinkCard::minimumSizeHint() const { return layout()->minimumSize().expandedTo(minimumSize()); }
bool TutorialLinkCard::hasHeightForWidth() const { return true; }
// Asks the layout, margins included, for its height at this width and applies the same floor:
// content that needs 90 gives 105, content that needs 130 gives 130.
int TutorialLinkCard::heightForWidth(int width) const {
    return std::max(layout()->totalHeightForWidth(width), minimumHeight());
}

void TutorialLinkCard::paintEvent(QPaintEvent*) {
    fillRounded(this, isDown() ? SystemColors::controlBackground().darker(104) : SystemColors::controlBackground(),
                13);
    if (showsFocusRing(this)) {
        // The 2-pixel pen runs along a rectangle inset by 1, so its outer edge meets the card's
        // edge and nothing is clipped. The radius is 12 rather than 13 to follow the corner at
        // that inset.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(accentColor(this), 0.6), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

// ----- TutorialControlCard -------------------------------------------------------

TutorialControlCard::TutorialControlCard(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(88);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 15, 15, 15);
    row->setSpacing(13);
    // The three labels start empty and are filled by setControl(), so one card can serve several
    // steps.
    control_ = textLabel("", TextStyle::caption, FontWeight::bold, this);
    // The same width in every card lines up the action texts of cards above one another, however
    // long the control's name is; longer names wrap.
    control_->setFixedWidth(125);
    control_->setWordWrap(true);
    control_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setForeground(control_, accentColor(parent));
    // Has no parent yet; adding it to the row below hands it over to that layout.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    action_ = textLabel("", TextStyle::headline, this);
    action_->setWordWrap(true);  // a long action takes a second line, and both columns stay equal
    detail_ = wrapped("", TextStyle::caption, this, true);
    texts->addWidget(action_);
    texts->addWidget(detail_);
    texts->addStretch(1);  // the content keeps to the top of a taller card
    row->addWidget(control_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
}

// Replaces all three texts together, so a reused card keeps nothing from the step before.
void TutorialControlCard::setControl(const QuickTutorialControl& control) {
    control_->setText(QString::fromStdString(control.control));
    action_->setText(QString::fromStdString(control.action));
    detail_->setText(QString::fromStdString(control.detail));
}

QString TutorialControlCard::controlText() const { return control_->text(); }
QString TutorialControlCard::actionText() const { return action_->text(); }
QString TutorialControlCard::detailText() const { return detail_->text(); }

void TutorialControlCard::paintEvent(QPaintEvent*) { fillRounded(this, SystemColors::controlBackground(), 14); }

// ----- QuickTutorialView ---------------------------------------------------------

QuickTutorialView::QuickTutorialView(QuickTutorialStore& store, bool controllerConnected, std::string controllerName,
                                     ControllerActionsReadiness controllerActions, std::optional<QImage> pairingImage,
                                     std::function<void()> openBluetoothSettings,
                                     std::function<void()> requestAccessibility,
                                     std::function<void(QuickTutorialDestination)> openDestination, QWidget* parent)
    : QWidget(parent),
      store_(store),
      controllerConnected_(controllerConnected),
      controllerName_(std::move(controllerName)),
      controllerActions_(controllerActions),
      openBluetoothSettings_(std::move(openBluetoothSettings)),
      requestAccessibility_(std::move(requestAccessibility)),
      openDestination_(std::move(openDestination)) {
    setPalette(lightPalette());
    setFixedSize(sheetSize);

    // The builders store the widgets that refresh() and refreshStatus() use without null checks,
    // so header, pages and footer all have to exist before the first refresh at the end.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new Divider(Qt::Horizontal, this));
    pages_ = new QStackedWidget(this);
    pages_->addWidget(makeStandardPage());
    pages_->addWidget(makePairingPage(std::move(pairingImage)));
    pages_->addWidget(makePermissionPage());
    pages_->addWidget(makeAdvancedPage());
    column->addWidget(pages_, 1);
    column->addWidget(new Divider(Qt::Horizontal, this));
    column->addWidget(makeFooter());
    makeKeys();

    // The callback captures this, so the subscription is kept in the view and must not outlive it.
    // The direct refresh() then fills the texts the builders left empty, without waiting for a
    // change of step.
    changes_.add(store_.currentStep.observe([this](const QuickTutorialStep&) { refresh(); }));
    refresh();
}

QuickTutorialView::~QuickTutorialView() = default;

// Sheet size limited to the space left inside the window frame, each dimension on its own. An
// available area of 800 x 600 with 8 pixels of frame left, right and below and 30 above leaves 784
// x 562. A frame larger than the area would give a negative size, so the result is at least 1 x 1.
QSize QuickTutorialView::sizeFor(const QRect& available, const QMargins& frame) {
    const QSize room(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
    return sheetSize.boundedTo(room).expandedTo(QSize(1, 1));
}

QWidget* QuickTutorialView::makeHeader() {
    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(14);

    QFont badgeFont = textStyleFont(TextStyle::caption, FontWeight::bold);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    QLabel* badge = textLabel("QUICK TUTORIAL", TextStyle::caption, FontWeight::bold, header, true);
    badge->setFont(badgeFont);
    progress_ = new TutorialProgress(header);
    progress_->setObjectName(QStringLiteral("progress"));
    position_ = textLabel("", TextStyle::caption, header, true);
    position_->setObjectName(QStringLiteral("positionLabel"));
    // Digits of equal width keep the position text from shifting as the step number changes.
    useMonospacedDigits(position_);
    skip_ = standardButton("Skip tutorial", header);
    skip_->setObjectName(QStringLiteral("skipButton"));
    skip_->setFlat(true);
    // The colour is written with its alpha channel, because the plain name would drop the
    // transparency.
    skip_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }")
                             .arg(SystemColors::secondaryLabel().name(QColor::HexArgb)));
    connect(skip_, &QPushButton::clicked, this, [this] { store_.skip(); });

    row->addWidget(badge);
    row->addWidget(progress_);
    row->addStretch(1);
    row->addWidget(position_);
    row->addWidget(skip_);
    return header;
}

QWidget* QuickTutorialView::makeFooter() {
    auto* footer = new QWidget(this);
    footer->setFixedHeight(66);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(12);
    back_ = standardButton("Back", footer);
    back_->setObjectName(QStringLiteral("backButton"));
    // Goes through goBack() rather than straight to the store, so the button and the Left key
    // share one guard.
    connect(back_, &QPushButton::clicked, this, [this] { goBack(); });
    QLabel* hint = textLabel(controllerHint, TextStyle::caption, footer, true);
    primary_ = prominentButton("Next", footer);
    primary_->setObjectName(QStringLiteral("primaryButton"));
    // The same call serves Finish on the last step: refresh() changes only the caption, and the
    // store decides what follows.
    connect(primary_, &QPushButton::clicked, this, [this] { store_.next(); });
    row->addWidget(back_);
    row->addWidget(hint);
    row->addStretch(1);
    row->addWidget(primary_);
    return footer;
}

QWidget* QuickTutorialView::makeStandardPage() {
    // Shared by every step that has no page of its own, so symbol and texts are kept in members
    // for refresh() to refill.
    standard_ = new QWidget(this);
    standard_->setObjectName(QStringLiteral("standardPage"));
    auto* stack = pageLayout<QVBoxLayout>(standard_, 34, 22);

    // A radius of 55 on a 110-pixel square makes a circle.
    auto* hero = new RoundedSurface(withOpacity(accentColor(this), 0.12), 55, standard_);
    hero->setFixedSize(110, 110);
    heroSymbol_ = new SymbolLabel("gamecontroller.fill", accentColor(this), 49, hero);
    heroSymbol_->setObjectName(QStringLiteral("heroSymbol"));
    hero->padded<QVBoxLayout>(0)->addWidget(heroSymbol_, 0, Qt::AlignCenter);

    QWidget* headingBlock = heading(standardTitle_, standardSummary_, Qt::AlignHCenter, standard_);
    standardTitle_->setObjectName(QStringLiteral("standardTitle"));
    standardSummary_->setObjectName(QStringLiteral("standardSummary"));
    // The fixed width gives the wrapping title and summary a definite width from which to work out
    // their height; centredAcross() then keeps the block at that width.
    headingBlock->setFixedWidth(660);

    cardGrid_ = new QWidget(standard_);
    cardGrid_->setFixedWidth(680);
    auto* grid = new QGridLayout(cardGrid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // All cards are created once and later only shown or hidden. They fill two columns row by row,
    // so card 3 lands in row 1, column 1.
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        cards_[i] = new TutorialControlCard(cardGrid_);
        grid->addWidget(cards_[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    }

    // Centred in the content area: the spacers share what the parts leave.
    stack->addStretch(1);
    stack->addWidget(hero, 0, Qt::AlignHCenter);
    stack->addWidget(centredAcross(headingBlock, standard_));
    // The holder is remembered rather than the grid, so hiding it for a step without controls
    // removes the whole row, and its spacing, from the layout.
    cardRow_ = centredAcross(cardGrid_, standard_);
    stack->addWidget(cardRow_);
    stack->addStretch(1);
    return standard_;
}

QWidget* QuickTutorialView::makePairingPage(std::optional<QImage> image) {
    pairing_ = new QWidget(this);
    pairing_->setObjectName(QStringLiteral("pairingPage"));
    auto* row = pageLayout<QHBoxLayout>(pairing_, 30, 28);
    row->setAlignment(Qt::AlignVCenter);
    // The image is moved on into the illustration, which keeps it. The fixed size below also holds
    // the marker positions steady, since they are fractions of the widget.
    illustration_ = new DualSensePairingIllustration(std::move(image), pairing_);
    illustration_->setFixedSize(DualSensePairingIllustration::pageSize);

    auto* columnWidget = new QWidget(pairing_);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QLabel* title = nullptr;
    QLabel* summaryLabel = nullptr;
    column->addWidget(heading(title, summaryLabel, Qt::AlignLeft, pairing_));
    // Qualified because the local variable title hides the function of that name. This page serves
    // a single step, so its texts are set here once and refresh() leaves them alone.
    title->setText(qtext(jh::title(QuickTutorialStep::pairController)));
    summaryLabel->setText(qtext(summary(QuickTutorialStep::pairController)));
    column->addWidget(new SymbolTextLabel("info.circle.fill", "Create is the small button above the D-pad",
                                          SystemColors::label(),
                                          textStyleFont(TextStyle::callout, FontWeight::medium), pairing_),
                      0, Qt::AlignLeft);
    // The label and the button below are alternatives: refreshStatus() shows the label while a
    // controller is connected and the button otherwise.
    connected_ = metLabel("", textStyleFont(TextStyle::headline), pairing_);
    connected_->setObjectName(QStringLiteral("connectedLabel"));
    bluetooth_ = prominentButton("Open Bluetooth Settings", pairing_);
    bluetooth_->setObjectName(QStringLiteral("bluetoothButton"));
    connect(bluetooth_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a view built without this callback has a
        // button that does nothing.
        if (openBluetoothSettings_) openBluetoothSettings_();
    });
    column->addWidget(connected_, 0, Qt::AlignLeft);
    column->addWidget(bluetooth_, 0, Qt::AlignLeft);
    column->addWidget(new Divider(Qt::Horizontal, pairing_));
    column->addWidget(new SymbolTextLabel("cable.connector", "USB is even simpler", SystemColors::label(),
                                          textStyleFont(TextStyle::headline), pairing_),
                      0, Qt::AlignLeft);
    column->addWidget(wrapped("Connect a data-capable USB-C cable. JoyHarbor detects the controller automatically; no "
                              "Bluetooth pairing is needed.",
                              TextStyle::callout, pairing_, true));

    row->addWidget(illustration_, 0, Qt::AlignVCenter);
    row->addWidget(columnWidget, 1, Qt::AlignVCenter);
    return pairing_;
}

QWidget* QuickTutorialView::makePermissionPage() {
    permission_ = new QWidget(this);
    permission_->setObjectName(QStringLiteral("permissionPage"));
    auto* row = pageLayout<QHBoxLayout>(permission_, 42, 34);
    // Tile, gap and text column have fixed widths, 260 + 34 + 430 = 724 together. The alignment
    // centres them as one group instead of spreading them over the page.
    row->setAlignment(Qt::AlignCenter);

    auto* tile = new RoundedSurface(withOpacity(accentColor(this), 0.10), 28, permission_);
    tile->setFixedSize(260, 260);
    tile->padded<QVBoxLayout>(0)->addWidget(new SymbolLabel("accessibility", accentColor(this), 94, tile), 0,
                                            Qt::AlignCenter);

    auto* columnWidget = new QWidget(permission_);
    columnWidget->setFixedWidth(430);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QLabel* title = nullptr;
    QLabel* summaryLabel = nullptr;
    column->addWidget(heading(title, summaryLabel, Qt::AlignLeft, columnWidget));
    title->setText(qtext(jh::title(QuickTutorialStep::permissions)));
    summaryLabel->setText(qtext(summary(QuickTutorialStep::permissions)));
    trusted_ = metLabel("Controller actions are ready", textStyleFont(TextStyle::headline), columnWidget);
    trusted_->setObjectName(QStringLiteral("trustedLabel"));
    // Created without a caption: refreshStatus() sets it, and the hint below, from the current
    // readiness, because the wording depends on what is still needed.
    grant_ = prominentButton("", columnWidget);
    grant_->setObjectName(QStringLiteral("accessibilityButton"));
    connect(grant_, &QPushButton::clicked, this, [this] {
        if (requestAccessibility_) requestAccessibility_();
    });
    grantHint_ = wrapped("", TextStyle::callout, columnWidget, true);
    grantHint_->setObjectName(QStringLiteral("accessibilityHint"));
    auto* lock = new SymbolTextLabel("lock.shield.fill", "JoyHarbor does not read passwords or personal files.",
                                     SystemColors::label(), textStyleFont(TextStyle::callout, FontWeight::medium),
                                     columnWidget);
    lock->setObjectName(QStringLiteral("lockLabel"));
    column->addWidget(trusted_, 0, Qt::AlignLeft);
    column->addWidget(grant_, 0, Qt::AlignLeft);
    column->addWidget(grantHint_);
    column->addWidget(lock, 0, Qt::AlignLeft);

    row->addWidget(tile, 0, Qt::AlignVCenter);
    row->addWidget(columnWidget, 0, Qt::AlignVCenter);
    return permission_;
}

QWidget* QuickTutorialView::makeAdvancedPage() {
    advanced_ = new QWidget(this);
    advanced_->setObjectName(QStringLiteral("advancedPage"));
    auto* stack = pageLayout<QVBoxLayout>(advanced_, 26, 18);

    auto* headingBlock = new QWidget(advanced_);
    auto* headingColumn = new QVBoxLayout(headingBlock);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(7);
    constexpr QuickTutorialStep step = QuickTutorialStep::advanced;
    headingColumn->addWidget(new SymbolLabel(symbolName(step), accentColor(this), 38, headingBlock), 0,
                             Qt::AlignHCenter);
    // Created with the body style only as a starting point; the next line replaces its font with a
    // larger one.
    QLabel* title = textLabel(jh::title(step), TextStyle::body, headingBlock);
    title->setFont(systemFont(27, FontWeight::semibold));
    title->setAlignment(Qt::AlignHCenter);
    QLabel* summaryLabel = wrapped(summary(step), TextStyle::body, headingBlock, true);
    summaryLabel->setAlignment(Qt::AlignHCenter);
    headingColumn->addWidget(title);
    headingColumn->addWidget(summaryLabel);

    auto* gridWidget = new QWidget(advanced_);
    auto* grid = new QGridLayout(gridWidget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(11);
    grid->setVerticalSpacing(11);
    int index = 0;
    for (QuickTutorialDestination destination : allCases<QuickTutorialDestination>()) {
        auto* card = new TutorialLinkCard(destination, gridWidget);
        // The destination is captured by value, since the loop variable is gone by the time of a
        // click. The tutorial is completed first, so it is already finished in the store when the
        // destination opens, and it is completed even if no callback was given.
        connect(card, &QAbstractButton::clicked, this, [this, destination] {
            store_.complete();
            if (openDestination_) openDestination_(destination);
        });
        // Four cards to a row: index 5 goes to row 1, column 1. The grid's widget owns the cards,
        // and links_ only points to them.
        grid->addWidget(card, index / 4, index % 4);
        links_.push_back(card);
        ++index;
    }
    // Equal stretch for all four columns, so the cards share the width evenly.
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);

    stack->addStretch(1);
    stack->addWidget(headingBlock);
    stack->addWidget(gridWidget);
    stack->addStretch(1);
    return advanced_;
}

void QuickTutorialView::makeKeys() {
    // Window-wide, so they work whatever has focus, and ahead of the sheet's own
    // Escape: a skip is stored once, and the sheet closes through the store.
    const auto key = [this](Qt::Key which, auto action) {
        // Owned by the view, so shortcut and connection end with it and the captured pointer stays
        // valid for each activation.
        auto* shortcut = new QShortcut(QKeySequence(which), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);  // a held key must not run through the steps
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(Qt::Key_Escape, [this] { store_.skip(); });
    key(Qt::Key_Right, [this] { store_.next(); });
    // The shortcut is matched before the focused widget gets the key, so Return moves on even
    // while Back or Skip has focus; Space still presses the focused button.
    key(Qt::Key_Return, [this] { store_.next(); });
    key(Qt::Key_Left, [this] { goBack(); });
}

// The first step has nothing before it. The Back button is disabled there, but the Left shortcut
// still fires, so the check has to be here.
void QuickTutorialView::goBack() {
    if (store_.currentStep.get() != QuickTutorialStep::welcome) store_.previous();
}

// Updates the cached state and the status widgets only; the page and the step stay as they are, so
// a controller can come or go at any point in the tutorial.
void QuickTutorialView::setController(bool connected, std::string name) {
    controllerConnected_ = connected;
    controllerName_ = std::move(name);
    refreshStatus();
}

void QuickTutorialView::setControllerActions(ControllerActionsReadiness readiness) {
    controllerActions_ = readiness;
    refreshStatus();
}

QWidget* QuickTutorialView::currentPage() const { return pages_->currentWidget(); }

// Asks isHidden(), the flag refresh() sets on each card, because isVisible() would be false for
// all of them while the sheet or the standard page is not on screen. While another page is up, the
// result still reflects the last step that used the standard page.
std::vector<TutorialControlCard*> QuickTutorialView::shownCards() const {
    std::vector<TutorialControlCard*> shown;
    for (TutorialControlCard* card : cards_)
        if (!card->isHidden()) shown.push_back(card);
    return shown;
}

// Row and column in the two-column grid, or (-1, -1) for a card that is not in it. The cast holds
// because makeStandardPage() installs a QGridLayout on this widget.
std::pair<int, int> QuickTutorialView::cardCell(const TutorialControlCard* card) const {
    auto* grid = static_cast<QGridLayout*>(cardGrid_->layout());
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    const int index = grid->indexOf(card);
    if (index >= 0) grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
}

// Brings the whole view in line with the store. It reads the step afresh rather than taking it as
// an argument and sets every value outright, so it can be called at any time and repeatedly.
void QuickTutorialView::refresh() {
    const QuickTutorialStep step = store_.currentStep.get();
    const int raw = rawValue(step);
    // The step's raw value is its zero-based place in the tutorial: 0 marks the first capsule and
    // reads as "1 of" the total.
    progress_->setCurrent(raw);
    position_->setText(QString::number(raw + 1) + QStringLiteral(" of ") + QString::number(TutorialProgress::count));
    back_->setEnabled(step != QuickTutorialStep::welcome);
    primary_->setText(step == QuickTutorialStep::ready ? QStringLiteral("Finish") : QStringLiteral("Next"));

    switch (step) {
        case QuickTutorialStep::pairController:
            pages_->setCurrentWidget(pairing_);
            break;
        case QuickTutorialStep::permissions:
            pages_->setCurrentWidget(permission_);
            break;
        case QuickTutorialStep::advanced:
            pages_->setCurrentWidget(advanced_);
            break;
        // Any step without a page of its own lands here, so a new one needs only its symbol, texts
        // and controls.
        default: {
            heroSymbol_->setSymbol(symbolName(step), accentColor(this));
            standardTitle_->setText(qtext(jh::title(step)));
            standardSummary_->setText(qtext(summary(step)));
            const auto& rows = controls(step);
            cardRow_->setVisible(!rows.empty());
            // With three rows, cards 0 to 2 are shown and filled and the rest are hidden. The
            // second test keeps the index within rows; rows beyond the number of cards are not
            // shown.
            for (std::size_t i = 0; i < cards_.size(); ++i) {
                cards_[i]->setVisible(i < rows.size());
                if (i < rows.size()) cards_[i]->setControl(rows[i]);
            }
            // Switched to last, so the page comes up with the new step's content already in place.
            pages_->setCurrentWidget(standard_);
            break;
        }
    }
    refreshStatus();
}

// Applies the cached state to both the pairing and the permission page, whichever page is up; on a
// page in the background the visibility takes effect once that page is shown. Each button is
// visible exactly when its success label is not, and texts are set even on hidden widgets.
void QuickTutorialView::refreshStatus() {
    connected_->setText(QStringLiteral("Connected: ") + QString::fromStdString(controllerName_));
    connected_->setVisible(controllerConnected_);
    bluetooth_->setVisible(!controllerConnected_);
    trusted_->setVisible(controllerActions_.ready);
    grant_->setText(qtext(controllerActions_.button));
    grant_->setVisible(!controllerActions_.ready);
    grantHint_->setText(qtext(controllerActions_.problem));
    grantHint_->setVisible(!controllerActions_.ready);
}

// Runs a full refresh each time the sheet is shown, so it opens on the store's current step.
void QuickTutorialView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void QuickTutorialView::paintEvent(QPaintEvent*) {
    // The sheet's material: the window background.
    QPainter(this).fillRect(rect(), SystemColors::windowBackground());
}

QuickTutorialView* makeQuickTutorialView(AppModel& model, std::function<void(QuickTutorialDestination)> openDestination,
                                         QWidget* parent) {
    // The view starts with the model's present values, and the observers below report later
    // changes. The callbacks hold the model by reference, so it must outlive the view.
    auto* view = new QuickTutorialView(
        model.tutorial, model.controller.isConnected.get(), model.controller.controllerName.get(),
        model.controllerActions(), ProjectRasterImage::load(ProjectRasterImage::controllerName),
        [&model] { model.openBluetoothSettings(); }, [&model] { model.requestAccessibility(); },
        std::move(openDestination), parent);
    // Both observers share this handler, which reads connection and name together from the model,
    // so a change to either passes on the current pair.
    const auto controller = [view, &model] {
        view->setController(model.controller.isConnected.get(), model.controller.controllerName.get());
    };
    // The handlers hold a plain pointer to the view, so their subscriptions are stored in the
    // view's own changes_ and must not outlast it.
    view->changes_.add(model.controller.isConnected.observe([controller](const bool&) { controller(); }));
    view->changes_.add(model.controller.controllerName.observe([controller](const std::string&) { controller(); }));
    // The reported value is ignored: readiness is asked of the model again, so one handler serves
    // both observed settings and the view needs no rule for combining them.
    const auto actions = [view, &model](const bool&) { view->setControllerActions(model.controllerActions()); };
    view->changes_.add(model.automation.accessibilityTrusted.observe(actions));
    view->changes_.add(model.desktopAccessibilityOn.observe(actions));
    return view;
}

}  // namespace jh::ui
