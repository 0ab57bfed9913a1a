#include "platform/qt/QtToastPanel.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <xcb/xcb.h>

#include <string>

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

}  // namespace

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
    dot_ = new QWidget(this);
    dot_->setObjectName(QStringLiteral("state-dot"));
    dot_->setGeometry(20, kHeight - 29 - 20, 20, 20);
    title_ = makeLabel(this, QRect(54, kHeight - 38 - 22, 254, 22), 15, QFont::DemiBold, QColor(255, 255, 255));
    detail_ = makeLabel(this, QRect(54, kHeight - 17 - 18, 254, 18), 11.5, QFont::Medium, QColor(255, 255, 255, 165));
    if (!composited_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kCornerRadius, kCornerRadius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

QtToastPanel::~QtToastPanel() {
    if (fade_) fade_->stop();
}

void QtToastPanel::setContent(std::string_view title, std::string_view detail, PanelColor dotColor) {
    title_->setText(toQString(title));
    detailText_ = toQString(detail);
    // Cut at the end with an ellipsis when it does not fit its line.
    detail_->setText(detail_->fontMetrics().elidedText(detailText_, Qt::ElideRight, detail_->width()));
    detail_->setVisible(!detailText_.isEmpty());
    dot_->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 10px;")
                            .arg(toQColor(dotColor).name(QColor::HexArgb)));
}

void QtToastPanel::moveTo(ScreenPoint topLeft) { move(qRound(topLeft.x), qRound(topLeft.y)); }

void QtToastPanel::setAlpha(double alpha) {
    finishFade();
    setWindowOpacity(alpha);
}

void QtToastPanel::orderFront() {
    show();
    raise();
}

void QtToastPanel::orderOut() { hide(); }

void QtToastPanel::animateAlpha(double alpha, double seconds, std::function<void()> completion) {
    finishFade();
    fadeCompletion_ = std::move(completion);
    if (!composited_ || seconds <= 0) {
        setWindowOpacity(alpha);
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
