#pragma once
// The Shift Layer page: the Options profile wheel's preview, a picker per wheel
// slot, the popular-apps reset, and the reasoning and context notes. The slots
// are global, not part of a profile, so the page shows no profile strip. Cells
// are made once; a refresh refills them in place and writes nothing, and a
// picker writes only when the user chooses.

#include "profiles/Models.h"
#include "profiles/ShiftLayerModels.h"
#include "support/Signal.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardState.h"
#include "ui/common/LabelsButtonsBlocks.h"

#include <QIcon>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QPainter;
class QLabel;
class QPushButton;

namespace jh {
class AppModel;
class ProfileIconResolver;
class ProfileLogoView;
class ProfileStore;
}  // namespace jh

namespace jh::ui {

class ElidedLabel;

// Where the wheel preview draws, worked out from its own size: a disc inside a
// 6-point margin, a hub 0.32 of each side, and the slots' logos on a circle of
// 0.36 of the shorter side, position 0 straight above the centre, clockwise.
struct WheelPreviewGeometry {
    static constexpr double logoSize = 27;

    QPointF centre;
    QRectF disc;
    QRectF hub;
    double logoRadius = 0;

    QPointF logoCentre(int position) const;
};
WheelPreviewGeometry wheelPreviewGeometry(QSizeF size);

// The wheel as holding Options shows it: the slots' logos around a hub. It marks
// nothing and takes no input.
class ProfileWheelSettingsPreview : public QWidget {
public:
    ProfileWheelSettingsPreview(ProfileIconResolver* icons, QWidget* parent = nullptr);
    // Repaints only when what it shows changed.
    void setContent(const std::vector<ControllerProfile>& profiles, const std::vector<ProfileWheelSlot>& slots);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintWheel(QPainter& painter) const;

    ProfileIconResolver* icons_;
    std::vector<ControllerProfile> profiles_;
    std::vector<ProfileWheelSlot> slots_;
    QPixmap drawn_;  // the wheel at its last size and content: a repaint only copies it
};

// One wheel slot: its number, the logo and name of its profile, its position and
// the picker that puts another profile there.
class WheelSlotCell : public RoundedPanel {
public:
    // `kindIcons` holds each kind's symbol, by kind, for the picker's rows; it
    // outlives the cell.
    WheelSlotCell(ProfileIconResolver* icons, const std::vector<QIcon>& kindIcons, QWidget* parent = nullptr);
    // Shows `slot` holding `profile`, the picker listing `profiles`. Writes nothing.
    void setSlot(const ProfileWheelSlot& slot, const ControllerProfile& profile,
                 const std::vector<ControllerProfile>& profiles);

    int position() const { return position_; }
    QComboBox* picker() const { return picker_; }

private:
    const std::vector<QIcon>& kindIcons_;
    int position_ = -1;
    QLabel* number_;
    ProfileLogoView* logo_;
    ElidedLabel* name_;
    QLabel* positionLabel_;
    QComboBox* picker_;
};

class ShiftLayerPage : public QWidget {
public:
    ShiftLayerPage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    ShiftLayerPage(ProfileStore& profiles, ShiftLayerStore& shiftLayer, ProfileIconResolver* icons,
                   QWidget* parent = nullptr);
    ~ShiftLayerPage() override;

    // Reads both stores afresh and sets the preview and every cell in place.
    void refresh();

    ProfileWheelSettingsPreview* preview() const { return preview_; }
    const std::array<WheelSlotCell*, ProfileWheelSlot::slotCount>& cells() const { return cells_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* introduction();
    QWidget* slotsBox();
    QWidget* reasoningBox();
    void choose(WheelSlotCell* cell, int index);

    ProfileStore& profiles_;
    ShiftLayerStore& shiftLayer_;
    ProfileIconResolver* icons_;
    std::vector<QIcon> kindIcons_;  // made once: eight pickers list sixteen rows each
    ProfileWheelSettingsPreview* preview_ = nullptr;
    std::array<WheelSlotCell*, ProfileWheelSlot::slotCount> cells_{};
    Connection listChanged_;
    Connection slotsChanged_;
};

}  // namespace jh::ui
