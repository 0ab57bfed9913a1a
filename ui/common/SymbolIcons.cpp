#include "ui/common/SymbolIcons.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QPainter>

#include <array>
#include <mutex>
#include <set>
#include <string>
#include <utility>

Q_LOGGING_CATEGORY(jhSymbols, "joyharbor.ui.symbols")

namespace jh::SymbolIcons {

namespace {

struct Row {
    std::string_view name;
    char32_t glyph;  // Material Icons code point
};

// Outline symbols map to outline glyphs and ".fill" ones to filled glyphs where the
// font has both.
constexpr std::array rows{
    // editor tools
    Row{"highlighter", 0xe25f},      // highlight
    Row{"pencil.tip", 0xe3c9},       // edit
    Row{"arrow.up.right", 0xf1e1},   // north_east
    Row{"rectangle", 0xe3c6},        // crop_square
    Row{"textformat", 0xe262},       // text_fields
    Row{"rectangle.fill", 0xe047},   // stop (a filled square)
    // editor commands
    Row{"xmark", 0xe5cd},                  // close
    Row{"xmark.circle", 0xe888},           // highlight_off
    Row{"doc.on.doc", 0xe14d},             // content_copy
    Row{"doc.on.clipboard.fill", 0xe14f},  // content_paste
    Row{"square.and.arrow.down", 0xe171},  // save_alt
    Row{"checkmark", 0xe5ca},              // check
    Row{"arrow.uturn.backward", 0xe166},   // undo
    Row{"arrow.uturn.forward", 0xe15a},    // redo
    Row{"trash", 0xe872},                  // delete
    // the tray
    Row{"gamecontroller.fill", 0xea28},  // sports_esports
    Row{"gamecontroller", 0xe338},       // videogame_asset
    // profile badges
    Row{"terminal", 0xeb8e},            // terminal
    Row{"apple.terminal", 0xeb8e},      // terminal
    Row{"macbook", 0xe320},             // laptop_mac
    Row{"globe", 0xe80b},               // public
    Row{"music.note", 0xe405},          // music_note
    Row{"sparkles", 0xe65f},            // auto_awesome
    Row{"hammer", 0xe869},              // build
    Row{"folder", 0xe2c7},              // folder
    Row{"video", 0xe04b},               // videocam
    Row{"play.rectangle", 0xe41b},      // slideshow
    Row{"number", 0xe9ef},              // tag
    Row{"envelope", 0xe158},            // mail
    Row{"photo.on.rectangle", 0xe413},  // photo_library
    Row{"paintbrush.pointed", 0xe3ae},  // brush
    Row{"timeline.selection", 0xe02c},  // movie
    Row{"waveform", 0xe1b8},            // graphic_eq
    // the quick tutorial
    Row{"dot.radiowaves.left.and.right", 0xe1e2},  // wifi_tethering
    Row{"mic.and.signal.meter.fill", 0xe8c8},      // settings_voice
    Row{"info.circle.fill", 0xe88e},               // info
    Row{"lock.shield.fill", 0xe32a},               // security
    // the controller overlays
    Row{"l.joystick.tilt.up", 0xe30f},  // gamepad
    Row{"dial.medium", 0xe9e4},         // speed
    Row{"chevron.up", 0xe5ce},          // expand_less
    Row{"chevron.down", 0xe5cf},        // expand_more
    Row{"circle.fill", 0xe061},         // fiber_manual_record
    // the customize and setup pages
    Row{"sparkles.rectangle.stack", 0xe661},  // auto_awesome_motion
    Row{"checkmark.seal.fill", 0xef76},       // verified
    Row{"shippingbox", 0xe1a1},               // inventory_2
    Row{"checkmark.circle.fill", 0xe86c},     // check_circle
    Row{"minus.circle", 0xe15d},              // remove_circle_outline
    Row{"plus.circle", 0xe148},               // add_circle_outline
    // the main window's sidebar and toolbar
    Row{"rectangle.grid.2x2", 0xe9b0},       // grid_view
    Row{"hand.draw", 0xe155},                // gesture
    Row{"gyroscope", 0xe84d},                // 3d_rotation
    Row{"cursorarrow.motionlines", 0xe762},  // ads_click
    Row{"viewfinder.rectangular", 0xe3c2},   // crop_free
    Row{"circle.hexagongrid.fill", 0xe1a0},  // workspaces
    Row{"square.stack.3d.up", 0xe53b},       // layers
    Row{"checklist", 0xe6b1},                // checklist
    Row{"battery.75percent", 0xebd4},        // battery_5_bar
    Row{"battery.0percent", 0xebdc},         // battery_0_bar (the outline: no level known)
    Row{"bolt.fill", 0xea0b},                // bolt
    // the mapping editor, its action symbols and the layout preview
    Row{"info.circle", 0xe88f},                   // info_outline
    Row{"magnifyingglass", 0xe8b6},               // search
    Row{"chevron.right", 0xe5cc},                 // chevron_right
    Row{"arrow.right", 0xe5c8},                   // arrow_forward
    Row{"ellipsis.circle", 0xe5d3},               // more_horiz
    Row{"paperplane", 0xe163},                    // send
    Row{"stop", 0xe047},                          // stop
    Row{"doc.text", 0xe873},                      // description
    Row{"person", 0xe7fd},                        // person
    Row{"arrow.left.circle", 0xeaa7},             // arrow_circle_left
    Row{"arrow.right.circle", 0xeaaa},            // arrow_circle_right
    Row{"clock", 0xe8b5},                         // schedule
    Row{"mic", 0xe02a},                           // mic_none (the outline; "mic.fill" is the filled one)
    Row{"bubble.left.and.bubble.right", 0xe0bf},  // forum
    Row{"slider.horizontal.3", 0xe429},           // tune
    Row{"computermouse", 0xe323},                 // mouse
    Row{"camera.viewfinder", 0xe3b5},             // center_focus_weak
    Row{"arrow.left.arrow.right", 0xe8d4},        // swap_horiz
    Row{"keyboard", 0xe312},                      // keyboard
    Row{"doc.on.clipboard", 0xe14f},              // content_paste
    Row{"play.circle", 0xe039},                   // play_circle_outline
    Row{"app", 0xe5c3},                           // apps
    // the screen capture, shift layer and profiles pages
    Row{"circle", 0xe836},                            // radio_button_unchecked
    Row{"rectangle.and.hand.point.up.left", 0xe913},  // touch_app
    // the home page and its cards
    Row{"cable.connector", 0xe1e0},         // usb
    Row{"bluetooth", 0xe1a7},               // bluetooth
    Row{"bolt.horizontal.circle", 0xe932},  // offline_bolt
    Row{"paperplane.fill", 0xe163},         // send
    Row{"stop.fill", 0xe047},               // stop
    Row{"text.bubble.fill", 0xe560},        // rate_review
    Row{"mic.fill", 0xe029},                // mic
    Row{"plus.circle.fill", 0xe147},        // add_circle
    Row{"tray", 0xe156},                    // inbox
    Row{"accessibility", 0xe84e},           // accessibility
    Row{"speaker.wave.2", 0xe050},          // volume_up
    // the touchpad, pointer and gyro pages
    Row{"hand.draw.fill", 0xe913},            // touch_app
    Row{"cursorarrow.click", 0xe323},         // mouse
    Row{"exclamationmark.triangle", 0xe002},  // warning
    Row{"waveform.path", 0xe62d},             // vibration
    Row{"arrow.left", 0xe5c4},                // arrow_back
    Row{"arrow.up", 0xe5d8},                  // arrow_upward
    Row{"arrow.down", 0xe5db},                // arrow_downward
    Row{"rotate.left", 0xe419},               // rotate_left
    Row{"rotate.right", 0xe41a},              // rotate_right
    // the profile sharing card and its review sheet
    Row{"square.and.arrow.up.on.square", 0xe6b8},  // ios_share
    Row{"lock.shield", 0xe32a},                    // security
    Row{"doc.badge.gearshape", 0xe8b9},            // settings_applications
    Row{"checkmark.shield.fill", 0xe8e8},          // verified_user
    // the Tilt Run panel
    Row{"trophy.fill", 0xea65},  // emoji_events
    Row{"shuffle", 0xe043},      // shuffle
};

constexpr const char* fontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr const char* fontFamily = "Material Icons";

std::mutex logMutex;
std::set<std::string> logged;

void logOnce(const std::string& key, const char* message, std::string_view name) {
    std::lock_guard lock(logMutex);
    if (!logged.insert(key).second) return;
    qCWarning(jhSymbols, message, std::string(name).c_str());
}

const QString& family() {
    static const QString loaded = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(fontFile));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) return families.front();
        }
        // Installed some other way, perhaps.
        if (QFontDatabase::families().contains(QString::fromUtf8(fontFamily))) return QString::fromUtf8(fontFamily);
        return QString();
    }();
    if (loaded.isEmpty()) logOnce("\x01font", "Icon font %s is not installed; symbols stay blank", fontFile);
    return loaded;
}

}  // namespace

std::optional<char32_t> codePoint(std::string_view name) {
    for (const auto& row : rows)
        if (row.name == name) return row.glyph;
    return std::nullopt;
}

std::vector<std::string_view> knownNames() {
    std::vector<std::string_view> names;
    for (const auto& row : rows) names.push_back(row.name);
    return names;
}

bool fontAvailable() { return !family().isEmpty(); }

QFont font(int pixelSize) {
    QFont f(family());
    f.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    f.setStyleStrategy(QFont::NoFontMerging);  // a missing glyph must not come from another font
    return f;
}

QPixmap pixmap(std::string_view name, const QColor& color, int size, qreal devicePixelRatio) {
    const int side = size > 0 ? size : 1;
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    QPixmap out(QSize(side, side) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    const auto glyph = codePoint(name);
    if (!glyph) {
        logOnce(std::string(name), "Unknown symbol name \"%s\"; shown blank", name);
        return out;
    }
    if (!fontAvailable()) return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(side));
    painter.setPen(color);
    const char32_t text[] = {*glyph};
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QString::fromUcs4(text, 1));
    return out;
}

QIcon icon(std::string_view name, const QColor& color, int size) {
    QIcon result;
    for (qreal ratio : {1.0, 2.0}) {
        result.addPixmap(pixmap(name, color, size, ratio), QIcon::Normal);
        QColor disabled = color;
        disabled.setAlphaF(0.35f);
        result.addPixmap(pixmap(name, disabled, size, ratio), QIcon::Disabled);
    }
    return result;
}

}  // namespace jh::SymbolIcons
