#pragma once
// Ties a label, a check box, a slider or a combo box to one value: a stored
// setting (`sourceOf`), or any value read through a function and written through
// an operation that may refuse (a settings page's profile field).
//
// Every binding follows the same rules:
//  - a refresh reads the value afresh and sets the control under a
//    QSignalBlocker; it never writes;
//  - a user change (and only a user change: `clicked`, `activated`, a slider
//    action) writes once, then refreshes, so a refused write snaps back to the
//    stored value;
//  - the mouse wheel over an unfocused slider or combo box is passed on to the
//    page, which scrolls, and changes nothing.
// The binding's connections die with the control.

#include "platform/StoredSetting.h"
#include "support/EnumTable.h"
#include "support/Signal.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QWidget;

namespace jh::ui {

// Subscribes `refresh` to whatever announces a change of the value.
using WatchFunction = std::function<Connection(std::function<void()> refresh)>;

template <typename T>
struct SettingSource {
    std::function<T()> read;
    std::function<void(const T&)> write;
    WatchFunction watch;
};

template <typename T>
SettingSource<T> sourceOf(StoredSetting<T>& setting) {
    return {[&setting] { return setting.get(); }, [&setting](const T& value) { setting = value; },
            [&setting](std::function<void()> refresh) {
                return setting.observe([refresh = std::move(refresh)](const T&) { refresh(); });
            }};
}

// The label shows `text`, again whenever `watch` announces a change.
void bindLabelText(QLabel* label, std::function<QString()> text, const WatchFunction& watch);

// The label shows `text` of the value.
template <typename T>
void bindLabel(QLabel* label, SettingSource<T> source, std::function<QString(const T&)> text) {
    bindLabelText(
        label, [read = std::move(source.read), text = std::move(text)] { return text(read()); }, source.watch);
}

void bindCheckBox(QCheckBox* box, SettingSource<bool> source);

// The slider's integer positions 0…`positions` stand for the closed range
// [minimum, maximum]; a stored value outside it shows at the nearer end and stays
// stored until the user moves the slider.
void bindSlider(QSlider* slider, SettingSource<double> source, double minimum, double maximum, int positions = 1000);

// The combo box lists `cases` in order, with their labels; the value's case is
// the current item.
void bindComboBoxIndex(QComboBox* box, SettingSource<std::size_t> source, const std::vector<QString>& labels);

template <TabledEnum E, typename Label>
void bindComboBox(QComboBox* box, SettingSource<E> source, Label label) {
    std::vector<QString> labels;
    for (E value : allCases<E>()) labels.push_back(label(value));
    SettingSource<std::size_t> index{
        [read = std::move(source.read)] { return static_cast<std::size_t>(read()); },
        [write = std::move(source.write)](const std::size_t& i) { write(allCases<E>()[i]); },
        std::move(source.watch)};
    bindComboBoxIndex(box, std::move(index), labels);
}

// The mouse wheel over `control` while it has no focus goes to its parent
// (the page scrolls) instead of changing the control. The binders above apply
// it; other value controls of the pages take it too.
void passWheelUnlessFocused(QWidget* control);

}  // namespace jh::ui
