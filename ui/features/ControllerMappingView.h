#pragma once
// The interactive mapping editor: a painted canvas of the tilted pad whose
// controls can be clicked, beside an inspector that binds actions to the selected
// control. It holds no model: what a control is bound to, how to bind it and how to
// reset it come in as three functions from its host, and the selection is the
// window's. The position tables, the badge and the geometry below are shared with
// the home page's layout preview.

#include "profiles/InputMappingModels.h"
#include "support/Published.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPainter;
class QAction;

namespace jh::ui {

// ----- The shared pieces ------------------------------------------------------

// One clickable control on the picture: its centre in fractions of the drawn
// picture, its outline in points (the outline does not scale with the picture).
struct MappingHotspot {
    ControllerInput input;
    double x, y;
    double width, height;
    double cornerRadius;
};

// A shoulder control, hidden on the tilted picture, reached through a label with a
// bent leader line. Fractions of the picture; leading labels sit left of the pad.
struct ShoulderCallout {
    ControllerInput input;
    double labelX, labelY;
    double elbowX;
    double targetX, targetY;
    bool isLeading;
};

// In the order the buttons are laid over the picture (the D-pad's frames overlap).
inline constexpr std::array<MappingHotspot, 15> mappingHotspots{{
    {ControllerInput::create, 0.337, 0.19, 24, 42, 12},
    {ControllerInput::options, 0.63, 0.21, 24, 42, 12},
    {ControllerInput::touchpadClick, 0.489, 0.242, 38, 38, 19},
    {ControllerInput::dpadUp, 0.279, 0.252, 42, 42, 21},
    {ControllerInput::dpadLeft, 0.241, 0.301, 42, 42, 21},
    {ControllerInput::dpadRight, 0.309, 0.303, 42, 42, 21},
    {ControllerInput::dpadDown, 0.27, 0.362, 42, 42, 21},
    {ControllerInput::triangle, 0.674, 0.25, 44, 44, 22},
    {ControllerInput::square, 0.619, 0.33, 44, 44, 22},
    {ControllerInput::circle, 0.719, 0.34, 44, 44, 22},
    {ControllerInput::cross, 0.663, 0.418, 44, 44, 22},
    {ControllerInput::l3, 0.337, 0.465, 68, 68, 34},
    {ControllerInput::r3, 0.557, 0.48, 68, 68, 34},
    {ControllerInput::ps, 0.459, 0.458, 34, 34, 17},
    {ControllerInput::microphone, 0.458, 0.53, 34, 18, 9},
}};

inline constexpr std::array<ShoulderCallout, 4> shoulderCallouts{{
    {ControllerInput::l2, 0.18, 0.105, 0.282, 0.305, 0.137, true},
    {ControllerInput::l1, 0.18, 0.185, 0.282, 0.305, 0.166, true},
    {ControllerInput::r2, 0.828, 0.105, 0.74, 0.707, 0.151, false},
    {ControllerInput::r1, 0.828, 0.185, 0.74, 0.693, 0.181, false},
}};

// What kind of control an input is ("Face button · Primary action", "Directional pad", ...).
std::string_view kindText(ControllerInput input);

// The symbol name of an action, and the short text a list row shows: the label's
// last piece after " · " ("Codex · Send" shows "Send"), a plain label whole.
std::string_view actionIcon(MappedAction action);
std::string_view actionDisplayName(MappedAction action);

// The round badge of a control: the face symbols for the four face buttons, the
// short label otherwise; 17 px when the text has fewer than 3 graphemes, else 9.
struct ControlBadge {
    std::string_view text;
    int pixelSize;
};
ControlBadge controlBadge(ControllerInput input);
// The badge in its selected style (both places that show one use it), filling `rect`.
void paintControlBadge(QPainter& painter, const QRectF& rect, ControllerInput input, const QColor& accent);

// The actions the inspector's list offers: with an empty search the kind's
// preferred categories, else every category with a match, in declared order; an
// action matches when its full label contains the search as typed (untrimmed),
// ignoring case.
std::vector<MappedAction> filteredActions(ActionCategory category, std::string_view searchText);
std::vector<ActionCategory> filteredCategories(ProfileKind kind, std::string_view searchText);

// ----- Geometry, in points ------------------------------------------------------

// A rounded rectangle as a hit shape.
struct RoundedRect {
    QRectF rect;
    double radius = 0;
    bool contains(QPointF point) const;
    // How far a point lies outside the outline: negative inside it.
    double distance(QPointF point) const;
};

namespace MappingGeometry {

inline constexpr double inspectorWidthFraction = 0.3271555197421434;
inline constexpr double inspectorPaddingFraction = 2.0 / 29.0;
inline constexpr double summaryCardHeight = 76;
inline constexpr double calloutLabelHeight = 26;
inline constexpr double calloutLabelPadding = 9;
// The title's inset from the left column's edge; the canvas's hint starts in line with it.
inline constexpr int titleInset = 54;

double inspectorWidth(double viewWidth);
double inspectorPadding(double inspectorWidth);

// The width the hotspots' sizes are drawn for.
inline constexpr double fullPictureWidth = 1080;

// The picture's 3:2 frame for a canvas of `canvas`: as wide as the canvas at most,
// the height's share (after 118 pt), never over 1080.
QSizeF pictureSize(QSizeF canvas);
// Where that frame sits in the canvas: a little left of centre but inside it, 15 pt
// from the top.
QRectF pictureFrame(QSizeF canvas);

// Relative to the picture's top left. The shape is the hotspot's own size on the full
// picture, scaled down with a smaller one.
QPointF hotspotCentre(const MappingHotspot& hotspot, QSizeF picture);
RoundedRect hotspotShape(const MappingHotspot& hotspot, QSizeF picture);
// Every control is at least this wide and high to click, at every picture size.
inline constexpr double minimumHitSize = 48;
// A drawn shape grown by `margin` on every side, then to at least 48 × 48 around its
// centre, with a corner radius of at least 16.
RoundedRect clickableShape(const RoundedRect& drawn, double margin);
// The ring with 7 around it, at least 48 × 48, radius at least 16.
RoundedRect hotspotHitShape(const MappingHotspot& hotspot, QSizeF picture);
// Start (beside the label), elbow and target of a leader line.
std::array<QPointF, 3> calloutLine(const ShoulderCallout& callout, QSizeF picture);
// The label's capsule for a text `textWidth` wide, and where it takes a click (at
// least 48 × 48).
RoundedRect calloutLabel(const ShoulderCallout& callout, QSizeF picture, double textWidth);
RoundedRect calloutHitShape(const ShoulderCallout& callout, QSizeF picture, double textWidth);

// The summary card in canvas coordinates: at most 550 wide, 48 free each side.
QRectF summaryCard(QSizeF canvas);

// The layout preview's picture for a picture area of `area`.
QSizeF previewPictureSize(QSizeF area);

}  // namespace MappingGeometry

// The controller picture, read once: none when the program's images folder lacks it.
std::optional<QImage> loadControllerPicture();

// Images made once per size and colour and kept (a picture with its shadow, a
// glowing outline). Keys are compared exactly.
class SpriteCache {
public:
    struct Sprite {
        QImage image;
        QPointF origin;  // where the image's top left goes, relative to the shape's top left
    };
    using Key = std::tuple<int, double, double, double, QRgb, QRgb, qreal>;
    template <typename Make>
    const Sprite& get(const Key& key, Make&& make) {
        auto found = sprites_.find(key);
        if (found == sprites_.end()) {
            if (sprites_.size() >= maxSprites) sprites_.clear();  // a window resized many times
            found = sprites_.emplace(key, make()).first;
        }
        return found->second;
    }
    void clear() { sprites_.clear(); }
    std::size_t size() const { return sprites_.size(); }

private:
    static constexpr std::size_t maxSprites = 64;
    std::map<Key, Sprite> sprites_;
};

// Symbol pixmaps kept by name, colour, size and pixel ratio, so a repaint draws no glyph.
class SymbolCache {
public:
    const QPixmap& get(std::string_view name, const QColor& colour, int size, qreal ratio);

private:
    std::map<std::tuple<std::string, QRgb, int, qreal>, QPixmap, std::less<>> pixmaps_;
};

// ----- The editor ----------------------------------------------------------------

using ActionForInput = std::function<MappedAction(ControllerInput)>;
using SetAction = std::function<void(MappedAction, ControllerInput)>;
using ResetSelected = std::function<void()>;

// The picture with its clickable controls, painted in one pass.
class MappingCanvas : public QWidget {
    Q_OBJECT

public:
    MappingCanvas(Published<ControllerInput>& selectedInput, ActionForInput actionForInput, QWidget* parent = nullptr);

    // What a point would select: of the controls whose hit shape holds it, the one
    // whose drawing is nearest (so a click on a drawn control is always its own),
    // on a tie the later in the paint order. The summary card and bare picture
    // select nothing.
    std::optional<ControllerInput> controlAt(QPointF point) const;
    // The hover help of a control: "D-pad Up: Codex · Send"; none for the shoulder labels.
    QString helpText(ControllerInput input) const;
    QString accessibleText(ControllerInput input) const;
    // Where a control's hit shape lies (its label's for a shoulder control), and
    // where it is drawn.
    RoundedRect hitShape(ControllerInput input) const;
    RoundedRect drawnShape(ControllerInput input) const;

    void setPicture(std::optional<QImage> picture);
    bool hasPicture() const { return picture_.has_value(); }
    // Draws what the functions now answer.
    void refresh();
    void select(ControllerInput input);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateHover(std::optional<ControllerInput> hovered);
    double calloutTextWidth(ControllerInput input) const;
    // Calls `visit(input, hit shape, drawn shape)` for each control in paint order,
    // in canvas coordinates.
    template <typename Visit>
    void forEachControl(Visit&& visit) const;

    Published<ControllerInput>& selectedInput_;
    ActionForInput actionForInput_;
    std::optional<QImage> picture_;
    std::optional<ControllerInput> hovered_;
    std::optional<ControllerInput> pressed_;
    std::array<double, 4> calloutTextWidths_{};
    SpriteCache sprites_;
    SymbolCache symbols_;
};

// The current-action menu: one menu of fifteen category submenus, built once; the
// current action is checked each time it opens.
class ActionMenuButton : public QToolButton {
public:
    ActionMenuButton(std::function<MappedAction()> current, std::function<void(MappedAction)> choose,
                     QWidget* parent = nullptr);

    // The item of an action, in its category's submenu.
    QAction* item(MappedAction action) const { return items_[static_cast<std::size_t>(action)]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void markCurrent();

    std::function<MappedAction()> current_;
    SymbolCache symbols_;
    QMenu* menu_;
    std::array<QAction*, caseCount<MappedAction>()> items_{};
};

// The action list's rows: a section title, then its actions.
class ActionListModel : public QAbstractListModel {
public:
    enum Role { actionRole = Qt::UserRole + 1 };
    struct Row {
        ActionCategory category;
        std::optional<MappedAction> action;  // none on a title
        bool first = false;                 // first action of its section
        bool last = false;                  // last action of its section
        bool lastSection = false;
        bool operator==(const Row&) const = default;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Resets the model only when the rows differ; otherwise repaints the marks.
    void show(std::vector<Row> rows, MappedAction current);
    const std::vector<Row>& rows() const { return rows_; }
    MappedAction current() const { return current_; }
    int rowOf(MappedAction action) const;

private:
    std::vector<Row> rows_;
    MappedAction current_ = MappedAction::none;
};

class ControllerMappingView : public QWidget {
public:
    ControllerMappingView(Published<ControllerInput>& selectedInput, ProfileKind profileKind,
                          ActionForInput actionForInput, SetAction setAction, ResetSelected resetSelected,
                          QWidget* parent = nullptr);
    ~ControllerMappingView() override;

    void setProfileKind(ProfileKind kind);
    ProfileKind profileKind() const { return profileKind_; }
    // Shows what the functions now answer (the host calls it when the store publishes).
    void refresh();

    const std::string& searchText() const { return searchText_; }
    MappingCanvas* canvas() const { return canvas_; }
    QLineEdit* searchField() const { return searchField_; }
    QWidget* inspector() const { return inspector_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildInspector();
    void refreshInspector();
    void refreshList();
    void choose(MappedAction action);

    Published<ControllerInput>& selectedInput_;
    ProfileKind profileKind_;
    ActionForInput actionForInput_;
    SetAction setAction_;
    ResetSelected resetSelected_;
    std::string searchText_;

    MappingCanvas* canvas_ = nullptr;
    QWidget* inspector_ = nullptr;
    QWidget* badge_ = nullptr;
    QLabel* headerLabel_ = nullptr;
    ActionMenuButton* menuButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QListView* list_ = nullptr;
    ActionListModel* model_ = nullptr;
    QAbstractButton* resetButton_ = nullptr;
    Connection selectionChanged_;
};

}  // namespace jh::ui
