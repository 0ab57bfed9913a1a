#include "platform/qt/QtToastPanel.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <xcb/xcb.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jh::qt {

namespace {

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor toQColor(const PanelColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.opacity));
}

QLabel* makeLabel(QWidget* parent, QRect frame, qreal pointSize, QFont::Weight weight, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // a title like "<b>x</b>" is shown as typed
    label->setGeometry(frame);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Where each line of `text` starts and how long it is, broken at word boundaries
// where it can be (anywhere inside a word longer than a line, between two characters).
std::vector<std::pair<int, int>> lineSpans(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> spans;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return spans;
}

// The paths in `text` (a run of non-blank characters from "/" or "~/", its closing
// punctuation left out), each shortened in its middle to at most `room` wide.
QString withPathsShortened(const QString& text, const QFontMetrics& metrics, int room) {
    static const QRegularExpression path(QStringLiteral(R"((?<![^\s"'(\[])~?/\S*[^\s.,;:!?"')\]])"));
    QString out;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : path.globalMatch(text)) {
        out.append(QStringView(text).mid(done, match.capturedStart() - done));
        const QString found = match.captured();
        out.append(metrics.horizontalAdvance(found) > room ? metrics.elidedText(found, Qt::ElideMiddle, room) : found);
        done = match.capturedEnd();
    }
    out.append(QStringView(text).mid(done));
    return out;
}

// `text` in the lines of `width` it needs, joined by line feeds. Past `maximumLines`,
// the paths in it are first shortened in their middle, as little as lets the whole
// sentence fit (a folder's name is worth less than the words after it); only a text
// that still does not fit ends its last line in "…".
QString wrapped(const QString& text, const QFont& font, int width, int maximumLines, int* lineCount) {
    const QFontMetrics metrics(font);
    QString shown = text;
    auto spans = lineSpans(shown, font, width);
    if (static_cast<int>(spans.size()) > maximumLines) {
        // Fewer lines for a narrower path: the widest room that fits, found by halving.
        int low = metrics.horizontalAdvance(QStringLiteral("/…/")), high = width;
        if (withPathsShortened(text, metrics, low) == text) high = low - 1;  // no path to shorten
        std::optional<QString> fitting;
        while (low <= high) {
            const int room = (low + high) / 2;
            QString candidate = withPathsShortened(text, metrics, room);
            if (static_cast<int>(lineSpans(candidate, font, width).size()) <= maximumLines) {
                fitting = std::move(candidate);
                low = room + 1;
            } else {
                high = room - 1;
            }
        }
        if (fitting) {
            shown = *fitting;
            spans = lineSpans(shown, font, width);
        }
    }
    QStringList lines;
    for (const auto& [start, length] : spans) {
        if (static_cast<int>(lines.size()) + 1 == maximumLines && start + length < shown.size()) {
            lines << metrics.elidedText(shown.mid(start), Qt::ElideRight, width);
            break;
        }
        lines << shown.mid(start, length).trimmed();
    }
    *lineCount = std::max(1, static_cast<int>(lines.size()));
    return lines.join(QLatin1Char('\n'));
}

constexpr int kTextLeft = 54;
constexpr int kTextWidth = 254;
constexpr int kTitleTop = 18;
constexpr int kTitleHeight = 22;
constexpr int kDetailGap = 3;
constexpr int kDetailHeight = 18;
constexpr int kBottomMargin = 17;
constexpr int kDotSize = 20;

}  // namespace

// The state dot paints its own colour: a style sheet per toast would re-polish the
// widget on every show.
class QtToastPanel::StateDot final : public QWidget {
public:
    explicit StateDot(QWidget* parent) : QWidget(parent) {}
    void setColor(const QColor& color) {
        if (color == color_) return;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

bool compositingManagerRunning() {
    if (QGuiApplication::platformName() == QLatin1String("wayland")) return true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* connection = x11->connection();
    int screenCount = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screenCount; ++screen) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        auto atomCookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str());
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
        if (!atom) continue;
        const xcb_atom_t selection = atom->atom;
        std::free(atom);
        if (selection == XCB_ATOM_NONE) continue;  // nobody ever named it: no owner
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        if (owned) return true;
    }
    return false;
}

QtToastPanel::QtToastPanel(bool composited)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint),
      composited_(composited) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
    // Rows laid out from the panel's top edge.
    dot_ = new StateDot(this);
    dot_->setObjectName(QStringLiteral("state-dot"));
    title_ = makeLabel(this, QRect(kTextLeft, kTitleTop, kTextWidth, kTitleHeight), 15, QFont::DemiBold,
                       QColor(255, 255, 255));
    detail_ = makeLabel(this, QRect(kTextLeft, kTitleTop + kTitleHeight + kDetailGap, kTextWidth, kDetailHeight), 11.5,
                        QFont::Medium, QColor(255, 255, 255, 165));
    layOut();
}

QtToastPanel::~QtToastPanel() {
    if (fade_) fade_->stop();
}

void QtToastPanel::setContent(std::string_view title, std::string_view detail, PanelColor dotColor) {
    // Only what changed is touched: a stream of toasts mostly repeats its texts.
    const QString titleText = toQString(title);
    const QString detailText = toQString(detail);
    if (titleText != titleText_ || detailText != detailText_) {
        titleText_ = titleText;
        detailText_ = detailText;
        layOut();
    }
    dot_->setColor(toQColor(dotColor));
}

void QtToastPanel::layOut() {
    int titleLines = 1;
    int detailLines = 1;
    title_->setText(wrapped(titleText_, title_->font(), kTextWidth, kTitleLines, &titleLines));
    const int titleHeight = kTitleHeight + (titleLines - 1) * title_->fontMetrics().lineSpacing();
    title_->setGeometry(kTextLeft, kTitleTop, kTextWidth, titleHeight);
    const bool detailShown = !detailText_.isEmpty();
    int contentHeight = kHeight;
    if (detailShown) {
        detail_->setText(wrapped(detailText_, detail_->font(), kTextWidth, kDetailLines, &detailLines));
        const int detailTop = kTitleTop + titleHeight + kDetailGap;
        const int detailHeight = kDetailHeight + (detailLines - 1) * detail_->fontMetrics().lineSpacing();
        detail_->setGeometry(kTextLeft, detailTop, kTextWidth, detailHeight);
        contentHeight = std::max(contentHeight, detailTop + detailHeight + kBottomMargin);
    } else {
        detail_->clear();
        contentHeight = std::max(contentHeight, kHeight + titleHeight - kTitleHeight);
    }
    detail_->setVisible(detailShown);
    dot_->setGeometry(20, (contentHeight - kDotSize) / 2, kDotSize, kDotSize);
    if (QWidget::height() == contentHeight && !mask().isEmpty() == !composited_) return;
    setFixedSize(kWidth, contentHeight);
    if (!composited_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, kWidth, contentHeight), kCornerRadius, kCornerRadius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

QWidget* QtToastPanel::stateDot() const { return dot_; }

void QtToastPanel::moveTo(ScreenPoint topLeft) { move(qRound(topLeft.x), qRound(topLeft.y)); }

void QtToastPanel::setAlpha(double alpha) {
    finishFade();
    // Without a compositor opacity shows nothing, so it is never written: a stream of
    // toasts would write the window's property twice a keystroke.
    if (composited_) setWindowOpacity(alpha);
}

void QtToastPanel::orderFront() {
    // Mapped and painted on the next pass of the loop: a toast that follows an
    // injected keystroke then never sits between it and the next event. One already
    // up is left where it is: a stream of toasts sends the display nothing but what
    // changed.
    if (showPending_) return;
    showPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!std::exchange(showPending_, false) || isVisible()) return;
            show();
            raise();
        },
        Qt::QueuedConnection);
}

void QtToastPanel::orderOut() {
    showPending_ = false;
    hide();
}

void QtToastPanel::animateAlpha(double alpha, double seconds, std::function<void()> completion) {
    finishFade();
    fadeCompletion_ = std::move(completion);
    if (!composited_ || seconds <= 0) {
        if (composited_) setWindowOpacity(alpha);
        finishFade();
        return;
    }
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(alpha);
    fade->setDuration(static_cast<int>(seconds * 1000));
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setWindowOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [this] { finishFade(); });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void QtToastPanel::finishFade() {
    if (fade_) {
        QVariantAnimation* fade = fade_;
        fade_ = nullptr;
        fade->disconnect(this);
        fade->stop();
    }
    if (auto completion = std::exchange(fadeCompletion_, {}))
        QTimer::singleShot(0, this, [completion = std::move(completion)] { completion(); });
}

void QtToastPanel::paintEvent(QPaintEvent*) {
    // A dark heads-up plate with rounded corners.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 28, 30, composited_ ? 224 : 255));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

std::unique_ptr<ToastPanel> QtToastPanelFactory::makeToastPanel() {
    // Widgets need a QApplication; without one there is no toast rather than an abort.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    return std::make_unique<QtToastPanel>(compositingManagerRunning());
}

namespace {
ScreenRect toScreenRect(const QRect& r) {
    return ScreenRect{static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                      static_cast<double>(r.height())};
}
}  // namespace

std::optional<ScreenRect> QtScreens::primaryAvailableArea() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return toScreenRect(screen->availableGeometry());
}

std::vector<Screens::Screen> QtScreens::screens() const {
    std::vector<Screen> all;
    for (QScreen* screen : QGuiApplication::screens())
        all.push_back({toScreenRect(screen->geometry()), toScreenRect(screen->availableGeometry())});
    return all;
}

std::optional<ScreenPoint> QtScreens::mouseLocation() const {
    if (!QGuiApplication::primaryScreen()) return std::nullopt;
    const QPoint p = QCursor::pos();
    return ScreenPoint{static_cast<double>(p.x()), static_cast<double>(p.y())};
}

}  // namespace jh::qt
