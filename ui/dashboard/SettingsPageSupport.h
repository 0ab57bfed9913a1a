#pragma once
// What the Touchpad, Pointer and Gyro pages share: their value texts and notes as
// plain functions, a segmented picker bound like the other controls, and the base
// that refreshes a page from the profile being edited.

#include "profiles/Models.h"
#include "profiles/ProfileFields.h"
#include "support/Signal.h"
#include "ui/common/QtText.h"
#include "ui/common/SettingBindings.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QLabel;
class QShowEvent;
class QVBoxLayout;

namespace jh {
class ProfileStore;
}

namespace jh::ui {

// ----- Value texts and notes ----------------------------------------------------
// Numbers never go through the C locale (std::to_chars): Qt sets it from the
// environment, and printf would then write "2,25".

// A whole number, the fraction dropped toward zero after a nudge of 1e-4 away
// from zero, so a value stored a hair below a whole one (a binary product) still
// shows it. Any finite double is written out in full; never a cast to an integer.
QString wholeNumberText(double value);
// "899 px/s"
QString speedText(double value);
// The whole percentage through the shared percentage helper: "29%".
QString deadZoneText(double fraction);
// "2.25 g"
QString shakeForceText(double value);
// The angle whose sine the value is, in whole degrees: "61°". The sine is clamped
// to −1…1 (a hand-edited −2 shows −90°).
QString tiltAngleText(double sine);
// "3.4 rad/s"
QString twistSpeedText(double value);
// A meter's reading with its sign: "+0.12", "-0.35".
QString signedValueText(double value);
// The note under the scroll stick's picker.
QString stickNote(ControllerStick pointer, ControllerStick scroll);
// "Suggested: " and the action's label.
QString suggestionLine(MappedAction action);

// ----- Segmented picker ---------------------------------------------------------

// A title 140 wide and one checkable segment per case. The stored case is the
// checked segment; clicking another segment writes its index once (the checked
// one writes nothing), then shows what is stored.
class SegmentedPicker : public QWidget {
public:
    SegmentedPicker(const QString& title, const std::vector<QString>& segments, SettingSource<std::size_t> source,
                    QWidget* parent = nullptr);

    template <TabledEnum E, typename Label>
    static SegmentedPicker* of(const QString& title, SettingSource<E> source, Label label, QWidget* parent) {
        std::vector<QString> segments;
        for (E value : allCases<E>()) segments.push_back(label(value));
        SettingSource<std::size_t> index{
            [read = std::move(source.read)] { return static_cast<std::size_t>(read()); },
            [write = std::move(source.write)](const std::size_t& i) { write(allCases<E>()[i]); },
            std::move(source.watch)};
        return new SegmentedPicker(title, segments, std::move(index), parent);
    }

    QAbstractButton* segment(std::size_t index) const { return segments_.at(index); }
    std::size_t count() const { return segments_.size(); }
    // The checked segment; count() when none is.
    std::size_t checkedIndex() const;

private:
    void refresh();

    std::vector<QAbstractButton*> segments_;
    SettingSource<std::size_t> source_;
    Connection watch_;
};

// Names a page's control after the key of the profile field it edits, so that the
// pages' tests find every field's control from the field table.
template <typename Settings, typename T>
void nameAfterField(QWidget* control, T Settings::*member) {
    control->setObjectName(qtext(profileField(member).key));
}

// ----- The page base --------------------------------------------------------------

// A page that edits the profile of the editing kind. Every refresh reads that
// profile once (`showProfile` copies what the controls read) and then tells the
// bound controls to show it. A change of the list or the editing kind refreshes
// the page while it is visible; a hidden page refreshes when shown.
class EditingProfilePage : public QWidget {
public:
    void refresh();

protected:
    EditingProfilePage(ProfileStore& profiles, QWidget* parent);

    // Takes what the page shows from the editing profile, which is valid only
    // during this call.
    virtual void showProfile(const ControllerProfile& editing) = 0;

    // For bindings: refreshes the control after each page refresh.
    WatchFunction pageRefreshed();
    // A profile value read from the page's copy and written through a store
    // operation; a refused write snaps back to the copy.
    template <typename T, typename Read, typename Write>
    SettingSource<T> field(Read read, Write write) {
        return {std::function<T()>(std::move(read)), [write = std::move(write)](const T& value) { (void)write(value); },
                pageRefreshed()};
    }

    void showEvent(QShowEvent* event) override;

    ProfileStore& profiles_;

private:
    void storeChanged();

    Signal<> refreshed_;
    Connection listChanged_;
    Connection editingChanged_;
};

}  // namespace jh::ui
