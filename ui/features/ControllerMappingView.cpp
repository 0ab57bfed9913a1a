// The editor's two columns: the title and canvas, and the inspector with the
// current-action menu, the search, the grouped action list and the reset button.

#include "ui/features/ControllerMappingView.h"
#include "ui/common/QtText.h"

#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/LabelsButtonsBlocks.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>

#include <cmath>

namespace jh::ui {

namespace {


// The colour is taken by value, so the caller's own colour keeps its alpha. The alpha runs from 0
// to 1.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

const QColor& systemRed() {
    static const QColor red(255, 59, 48);
    return red;
}

// Alpha counts to 255 here, so 66 is black at about 26 %.
const QColor& tertiaryLabel() {
    static const QColor tertiary(0, 0, 0, 66);
    return tertiary;
}

const QColor& separator() {
    static const QColor line(0, 0, 0, 26);
    return line;
}

// The row's size hint and its painting both use these numbers. If one side stopped using them, the
// boxes would no longer fill their rows or join up.
constexpr double actionRowHeight = 29;
constexpr double sectionGap = 10;
constexpr double titleGap = 5;
constexpr double listPadding = 2;

// ----- Small painted pieces of the inspector ---------------------------------------

class BadgeView : public QWidget {
public:
    // The badge keeps a reference to the selection and reads it on each paint, so the selection
    // must outlive it. It does not watch for changes: refreshInspector() asks for the repaint.
    BadgeView(Published<ControllerInput>& selected, QWidget* parent) : QWidget(parent), selected_(selected) {
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintControlBadge(painter, QRectF(rect()), selected_.get(), accentColor(this));
    }

private:
    Published<ControllerInput>& selected_;
};

// Paints only the white rounded frame. The magnifier and the text field are children laid out
// inside it, and the field's transparent base lets this frame show through.
class SearchBox : public QWidget {
public:
    explicit SearchBox(QWidget* parent) : QWidget(parent) { setFixedHeight(40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(QPen(PS5Palette::border(), 1));
        // A pen 1 wide is centred on its path, so half a unit of inset keeps the whole line inside
        // the widget and on pixel centres.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

class ResetButton : public QAbstractButton {
public:
    explicit ResetButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {120, 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(QPen(withAlpha(systemRed(), 0.75), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setFont(systemFont(13, FontWeight::medium));
        painter.setPen(systemRed());
        // With this flag a doubled ampersand is drawn as one and a single ampersand marks a
        // mnemonic, so the text must be escaped before it is set.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, this->text());
    }
};

// A slim scroll indicator in place of the style's bar: the handle as a grey capsule
// where the style puts it, so dragging and paging behave as usual.
class ScrollIndicator : public QScrollBar {
public:
    explicit ScrollIndicator(QWidget* parent) : QScrollBar(Qt::Vertical, parent) { setFixedWidth(11); }

protected:
    void paintEvent(QPaintEvent*) override {
        // An empty range means that everything fits, so nothing is painted.
        if (maximum() <= minimum()) return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, isSliderDown() ? 110 : 80));
        // In the width of 11 the capsule covers 3 to 9, leaving 2 free on the right. A handle 60
        // high gives a capsule 56 high, and a very short one still gets 12.
        const QRectF capsule(width() - 8, handle.top() + 2, 6, std::max(12, handle.height() - 4));
        painter.drawRoundedRect(capsule, 3, 3);
    }
};

// Paints the list's rows: a section title, or one slice of its section's box.
class ActionRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Gives null for an index of another model, an invalid index or a row out of range. The
    // pointer reaches into the model's vector, so it must not be kept past the next show().
    static const ActionListModel::Row* rowAt(const QModelIndex& index) {
        const auto* model = dynamic_cast<const ActionListModel*>(index.model());
        if (!model || index.row() < 0 || index.row() >= static_cast<int>(model->rows().size())) return nullptr;
        return &model->rows()[static_cast<std::size_t>(index.row())];
    }

    // Only the height matters: paint() takes its width from the rectangle the view hands it.
    // Heights are rounded up so that a fractional font height does not cut off the title.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const auto* row = rowAt(index);
        if (!row) return {};
        double height = 0;
        if (!row->action) {
            height = QFontMetricsF(titleFont()).height() + titleGap + (index.row() == 0 ? listPadding : 0);
        } else {
            height = actionRowHeight;
            // The space after a section belongs to its last row. An inner action is 29 high, the
            // last action of a section 39, and the last action of the whole list 31.
            if (row->last) height += row->lastSection ? listPadding : sectionGap;
        }
        return {1, static_cast<int>(std::ceil(height))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* row = rowAt(index);
        if (!row) return;
        // The plain cast is enough because rowAt() gave a row, which it does only for this model
        // type.
        const auto* model = static_cast<const ActionListModel*>(index.model());
        const QWidget* view = option.widget;
        const QColor accent = accentColor(view);
        const qreal ratio = view ? view->devicePixelRatioF() : 1;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF r = option.rect;
        if (!row->action) {
            const QFont font = titleFont();
            // The first title has extra height above it in the size hint, so its text starts that
            // much lower. Later titles start at the row's top.
            const double top = r.top() + (index.row() == 0 ? listPadding : 0);
            painter->setFont(font);
            painter->setPen(SystemColors::secondaryLabel());
            painter->drawText(QRectF(r.left(), top, r.width(), QFontMetricsF(font).height()),
                              Qt::AlignLeft | Qt::AlignVCenter, qtext(label(row->category)));
            painter->restore();
            return;
        }

        // The slice stays 29 high even when the row is taller, which leaves the gap after a
        // section unpainted.
        const QRectF slice(r.left(), r.top(), r.width(), actionRowHeight);
        // The whole box, reaching past this slice unless it is the box's first or last.
        QRectF box = slice.adjusted(0.5, 0, -0.5, 0);
        // For a middle row from 100 to 129 the box runs from 60 to 169. Its round corners and end
        // lines then fall outside the clip, and just the two straight sides show. A first row's
        // box starts at 100.5 instead, so its top corners are seen.
        box.setTop(row->first ? slice.top() + 0.5 : slice.top() - 40);
        box.setBottom(row->last ? slice.bottom() - 0.5 : slice.bottom() + 40);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        // The clip must be set before the box is filled and outlined, or the overhang of 40 would
        // paint over the neighbouring rows.
        painter->setClipRect(slice);
        painter->fillPath(shape, Qt::white);
        const MappedAction action = *row->action;
        const bool current = action == model->current();
        // The tint is translucent and lies over the white fill. It uses the same path, so it
        // follows the rounded corners on a first or last row.
        if (current) painter->fillPath(shape, withAlpha(accent, 0.09));
        painter->setPen(QPen(PS5Palette::border(), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
        // The last action needs no separator, as the box's own bottom border closes it.
        if (!row->last) {
            painter->setPen(QPen(separator(), 1));
            const double y = slice.bottom() - 0.5;
            painter->drawLine(QPointF(slice.left() + 34, y), QPointF(slice.right() - 1, y));
        }
        painter->setClipping(false);

        // The face: icon, short text, then a check for the current action or a chevron.
        const double left = slice.left() + 10, right = slice.right() - 10;
        const double middle = slice.center().y();
        painter->drawPixmap(QPointF(left + 2, middle - 7), symbols_.get(actionIcon(action), accent, 14, ratio));
        const int markSize = current ? 13 : 10;
        const QPixmap& mark = current ? symbols_.get("checkmark", accent, markSize, ratio)
                                      : symbols_.get("chevron.right", tertiaryLabel(), markSize, ratio);
        painter->drawPixmap(QPointF(right - markSize, middle - markSize / 2.0), mark);
        const QFont font = systemFont(13, FontWeight::medium);
        const QFontMetricsF metrics(font);
        const double textLeft = left + 18 + 9;
        // In a row 300 wide the text starts at 37. Beside a chevron it gets 290 - 10 - 9 - 37 =
        // 234, and beside the wider check mark 231. In a very narrow row the width stops at 0
        // rather than going negative.
        const double textWidth = std::max(0.0, right - markSize - 9 - textLeft);
        painter->setFont(font);
        painter->setPen(SystemColors::label());
        painter->drawText(QRectF(textLeft, slice.top(), textWidth, slice.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(qtext(actionDisplayName(action)), Qt::ElideRight, textWidth));
        painter->restore();
    }

private:
    static QFont titleFont() { return textStyleFont(TextStyle::caption, FontWeight::semibold); }
    // Mutable because paint() is const, yet fills the cache the first time a symbol is needed.
    mutable SymbolCache symbols_;
};

}  // namespace

// ----- The current-action menu -------------------------------------------------------

ActionMenuButton::ActionMenuButton(std::function<MappedAction()> current, std::function<void(MappedAction)> choose,
                                   QWidget* parent)
    : QToolButton(parent), current_(std::move(current)), menu_(new QMenu(this)) {
    // A press opens the menu at once. The button has no action of its own, so a choice can come
    // only from a menu item.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Categories and actions serve directly as array indexes, so their enum values must run from 0
    // without gaps. All the submenus are made first, because the second loop looks them up by
    // category.
    std::array<QMenu*, caseCount<ActionCategory>()> submenus{};
    for (const ActionCategory category : allCases<ActionCategory>())
        submenus[static_cast<std::size_t>(category)] = menu_->addMenu(buttonTitle(qtext(label(category))));
    for (const MappedAction action : allCases<MappedAction>()) {
        QAction* item = submenus[static_cast<std::size_t>(category(action))]->addAction(buttonTitle(qtext(label(action))));
        item->setCheckable(true);
        // This listens to triggered and not to toggled. The setChecked() calls in markCurrent()
        // therefore never come back as a choice.
        connect(item, &QAction::triggered, this, [choose, action] { choose(action); });
        items_[static_cast<std::size_t>(action)] = item;
    }
    // Clicking a checkable item flips its mark by itself, whatever the host then does with the
    // choice. Setting all marks anew before each opening brings them back in line with the
    // binding.
    connect(menu_, &QMenu::aboutToShow, this, [this] { markCurrent(); });
    setMenu(menu_);
}

void ActionMenuButton::markCurrent() {
    const MappedAction current = current_();
    for (const MappedAction action : allCases<MappedAction>()) item(action)->setChecked(action == current);
}

// The base class is not called, so the style's own face, text and arrow do not appear. The label
// is asked from current_() on each paint rather than read from the button's text.
void ActionMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor(this);
    const qreal ratio = devicePixelRatioF();
    const QRectF face = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.09));
    painter.drawRoundedRect(face, 10, 10);

    const MappedAction action = current_();
    const double middle = face.center().y();
    painter.drawPixmap(QPointF(14, middle - 8.5), symbols_.get(actionIcon(action), accent, 17, ratio));
    const int chevron = 10;
    painter.drawPixmap(QPointF(face.right() - 14 - chevron, middle - chevron / 2.0),
                       symbols_.get("chevron.down", SystemColors::secondaryLabel(), chevron, ratio));
    const QFont font = systemFont(14, FontWeight::medium);
    const QFontMetricsF metrics(font);
    const double textLeft = 14 + 17 + 10;
    // A button 300 wide leaves 300 - 14 - 10 - 10 - 41 = 225 for the label, between the icon and
    // the chevron. Longer labels are elided at the end.
    const double textWidth = std::max(0.0, face.right() - 14 - chevron - 10 - textLeft);
    painter.setFont(font);
    painter.setPen(SystemColors::label());
    painter.drawText(QRectF(textLeft, face.top(), textWidth, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(qtext(label(action)), Qt::ElideRight, textWidth));
}

// ----- The action list's model -------------------------------------------------------

int ActionListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which is itself a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ActionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        // The visible text may be shortened because the section title stands above it. The
        // accessible text on the next line keeps the full label, since a row read out alone lacks
        // that title.
        case Qt::DisplayRole: return row.action ? qtext(actionDisplayName(*row.action)) : qtext(label(row.category));
        case Qt::AccessibleTextRole: return row.action ? qtext(label(*row.action)) : qtext(label(row.category));
        // A title answers with an invalid value, which is how the click handler tells it from an
        // action.
        case actionRole: return row.action ? QVariant(static_cast<int>(*row.action)) : QVariant();
        default: return {};
    }
}

void ActionListModel::show(std::vector<Row> rows, MappedAction current) {
    // Every refresh of the editor ends here, often with nothing but the binding changed. Comparing
    // the rows first spares the view a full reset in that case.
    if (rows == rows_) {
        // Same rows: only the marks of the old and the new current action move.
        const MappedAction previous = std::exchange(current_, current);
        if (previous == current) return;
        for (const MappedAction changed : {previous, current}) {
            // Either action may be absent from the rows, for example when the search filters it
            // out. It then has no mark to repaint, and -1 must not become an index.
            const int row = rowOf(changed);
            if (row >= 0) Q_EMIT dataChanged(index(row), index(row));
        }
        return;
    }
    // The rows and the current action both change between the two reset calls, so the view reads
    // them only as a matching pair.
    beginResetModel();
    rows_ = std::move(rows);
    current_ = current;
    endResetModel();
}

// Titles hold no action and so never equal one. The result is -1 when the action is not listed.
int ActionListModel::rowOf(MappedAction action) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].action == action) return static_cast<int>(i);
    return -1;
}

// ----- The editor --------------------------------------------------------------------

ControllerMappingView::ControllerMappingView(Published<ControllerInput>& selectedInput, ProfileKind profileKind,
                                             ActionForInput actionForInput, SetAction setAction,
                                             ResetSelected resetSelected, QWidget* parent)
    : QWidget(parent), selectedInput_(selectedInput), profileKind_(profileKind),
      actionForInput_(std::move(actionForInput)), setAction_(std::move(setAction)),
      resetSelected_(std::move(resetSelected)) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget(this);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    auto* titleBlock = new QWidget(left);
    auto* titles = new QVBoxLayout(titleBlock);
    titles->setContentsMargins(MappingGeometry::titleInset, 30, MappingGeometry::titleInset, 10);
    titles->setSpacing(6);
    titles->addWidget(plainLabel(QStringLiteral("Button Mapping"), systemFont(36, FontWeight::bold), titleBlock,
                                 &SystemColors::label()));
    titles->addWidget(plainLabel(QStringLiteral("Select a control on the controller, then choose what it does."),
                                 systemFont(15), titleBlock, &SystemColors::secondaryLabel()));
    leftColumn->addWidget(titleBlock);
    // The constructor's parameter was already moved into the member, so the member is what must be
    // handed on here.
    canvas_ = new MappingCanvas(selectedInput_, actionForInput_, left);
    leftColumn->addWidget(canvas_, 1);
    // The left side has the only stretch in this row. It takes whatever the divider and the
    // inspector, both of set width, leave over.
    row->addWidget(left, 1);

    auto* divider = new QWidget(this);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor(0, 0, 0, 26));
    divider->setPalette(line);
    row->addWidget(divider);

    inspector_ = buildInspector();
    row->addWidget(inspector_);

    // Subscribing comes after all the widgets exist, because refresh() uses the canvas and the
    // inspector's widgets without checking them for null. The direct call that follows fills in
    // the first state.
    selectionChanged_ = selectedInput_.observe([this](const ControllerInput&) { refresh(); });
    refresh();
}

ControllerMappingView::~ControllerMappingView() = default;

// Builds the right column from top to bottom and stores the widgets that later refreshes touch.
// The texts that depend on the selection stay empty until refreshInspector() runs. The list alone
// stretches, so the other parts keep their height when the window grows.
QWidget* ControllerMappingView::buildInspector() {
    auto* column = new QWidget(this);
    column->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(12);
    // The side margins are only a start: resizeEvent() replaces them to suit the actual width, and
    // repeats the top 18 and bottom 44.
    layout->setContentsMargins(28, 18, 28, 44);

    auto* header = new QWidget(column);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 12, 0, 0);
    headerRow->setSpacing(12);
    badge_ = new BadgeView(selectedInput_, header);
    headerRow->addWidget(badge_);
    headerLabel_ = plainLabel({}, systemFont(22, FontWeight::semibold), header, &SystemColors::label());
    headerLabel_->setObjectName(QStringLiteral("headerLabel"));
    headerRow->addWidget(headerLabel_, 1);
    layout->addWidget(header);

    layout->addWidget(plainLabel(QStringLiteral("Current action"), textStyleFont(TextStyle::caption), column,
                                 &SystemColors::secondaryLabel()));

    // Both functions look up the selected control when they are called, so this one button serves
    // every control without being rebuilt.
    menuButton_ = new ActionMenuButton([this] { return actionForInput_(selectedInput_.get()); },
                                       [this](MappedAction action) { choose(action); }, column);
    menuButton_->setObjectName(QStringLiteral("menuButton"));
    layout->addWidget(menuButton_);

    auto* search = new SearchBox(column);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->setSpacing(8);
    auto* glass = new QLabel(search);
    glass->setPixmap(SymbolIcons::pixmap("magnifyingglass", SystemColors::secondaryLabel(), 15, devicePixelRatioF()));
    searchRow->addWidget(glass);
    searchField_ = new QLineEdit(search);
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(QStringLiteral("Search actions"));
    searchField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clear = searchField_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    searchField_->setPalette(clear);
    searchRow->addWidget(searchField_, 1);
    layout->addWidget(search);
    // Every change filters at once; the text is used as typed.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        // This also runs when the field is cleared from code, so hiding the view resets the stored
        // text and the list along with the field.
        searchText_ = typed.toStdString();
        refreshList();
    });

    model_ = new ActionListModel();
    // A view does not take ownership of the model set on it, so the editor becomes the parent. The
    // delegate below gets the list as its parent for the same reason.
    model_->setParent(this);
    model_->setObjectName(QStringLiteral("actionListModel"));
    list_ = new QListView(column);
    list_->setObjectName(QStringLiteral("actionList"));
    list_->setModel(model_);
    list_->setItemDelegate(new ActionRowDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    // The tint and the check mark show the current action, so the view's own selection is off.
    // Clicks are still reported without it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows differ in height, so scrolling by whole rows would move in uneven jumps.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list takes ownership of the new bar and deletes the one it had.
    list_->setVerticalScrollBar(new ScrollIndicator(list_));
    list_->setMouseTracking(false);
    QPalette listPalette = list_->palette();
    listPalette.setColor(QPalette::Base, Qt::white);
    list_->setPalette(listPalette);
    layout->addWidget(list_, 1);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QVariant action = index.data(ActionListModel::actionRole);
        // Clicks on section titles carry no action and end here.
        if (action.isValid()) choose(static_cast<MappedAction>(action.toInt()));
    });

    resetButton_ = new ResetButton(column);
    resetButton_->setObjectName(QStringLiteral("resetButton"));
    layout->addWidget(resetButton_);
    connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetSelected_(); });

    QPalette white = column->palette();
    white.setColor(QPalette::Window, Qt::white);
    column->setPalette(white);
    return column;
}

// Only the choice of categories depends on the kind, so neither the canvas nor the header has to
// be redrawn.
void ControllerMappingView::setProfileKind(ProfileKind kind) {
    if (kind == profileKind_) return;
    profileKind_ = kind;
    refreshList();
}

// The one entry point for a changed selection, a changed binding and a new showing. It reads
// everything afresh and stores no copy of the binding outside the list model.
void ControllerMappingView::refresh() {
    canvas_->refresh();
    refreshInspector();
}

void ControllerMappingView::refreshInspector() {
    const ControllerInput selected = selectedInput_.get();
    const MappedAction current = actionForInput_(selected);
    badge_->update();
    headerLabel_->setText(qtext(label(selected)));
    {
        const QSignalBlocker blocker(menuButton_);
        menuButton_->setText(buttonTitle(qtext(label(current))));
        menuButton_->setAccessibleName(qtext(label(current)));
    }
    // The face is painted from the current binding, so the repaint is requested here and does not
    // depend on the text having changed.
    menuButton_->update();
    {
        const QSignalBlocker blocker(resetButton_);
        resetButton_->setText(QStringLiteral("Reset ") + buttonTitle(qtext(label(selected))));
    }
    refreshList();
}

// Flattens the matching categories into one row list. A section of three actions followed by a
// section of one gives six rows: a title and three actions, then a title and one action. That
// single action is both first and last, so its box is closed at both ends. When nothing matches,
// the list is empty.
void ControllerMappingView::refreshList() {
    std::vector<ActionListModel::Row> rows;
    const auto categories = filteredCategories(profileKind_, searchText_);
    for (std::size_t c = 0; c < categories.size(); ++c) {
        // Written as c + 1 so that no subtraction from an unsigned size is needed.
        const bool lastSection = c + 1 == categories.size();
        rows.push_back({categories[c], std::nullopt, false, false, lastSection});
        const auto actions = filteredActions(categories[c], searchText_);
        for (std::size_t a = 0; a < actions.size(); ++a)
            rows.push_back({categories[c], actions[a], a == 0, a + 1 == actions.size(), lastSection});
    }
    model_->show(std::move(rows), actionForInput_(selectedInput_.get()));
}

// Only passes the choice on with the control selected at this moment. The editor shows the new
// binding once refresh() runs again.
void ControllerMappingView::choose(MappedAction action) { setAction_(action, selectedInput_.get()); }

void ControllerMappingView::resizeEvent(QResizeEvent* event) {
    const int width = static_cast<int>(std::lround(MappingGeometry::inspectorWidth(this->width())));
    const int padding = static_cast<int>(std::lround(MappingGeometry::inspectorPadding(width)));
    // The width is set only when it differs, so a resize that leaves the inspector as it was does
    // not touch its size constraints.
    if (inspector_->minimumWidth() != width || inspector_->maximumWidth() != width) inspector_->setFixedWidth(width);
    inspector_->layout()->setContentsMargins(padding, 18, padding, 44);
    QWidget::resizeEvent(event);
}

void ControllerMappingView::showEvent(QShowEvent* event) {
    // Bindings may have changed while the view was hidden, so it catches up before it is seen.
    refresh();
    QWidget::showEvent(event);
}

void ControllerMappingView::hideEvent(QHideEvent* event) {
    // Leaving the section (not minimising the window) starts the next visit with no search.
    if (!event->spontaneous()) searchField_->clear();
    QWidget::hideEvent(event);
}

}  // namespace jh::ui
