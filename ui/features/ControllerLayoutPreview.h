#pragma once
// The home page's card "Your controller, mapped": the controller picture with a
// dot on each hotspot of the mapping editor, filled when the control has an
// action. The whole card is one button that opens the editor.

#include "ui/features/ControllerMappingView.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace jh::ui {

class ControllerLayoutPreview : public QAbstractButton {
public:
    ControllerLayoutPreview(ActionForInput actionForInput, std::function<void()> openMappings,
                            QWidget* parent = nullptr);

    // Draws what `actionForInput` now answers.
    void refresh() { update(); }
    void setPicture(std::optional<QImage> picture);
    bool hasPicture() const { return picture().has_value(); }

    // Where the picture area and its picture lie, in the card's coordinates.
    QRectF pictureArea() const;
    QRectF pictureFrame() const;
    // The centre of a hotspot's dot.
    QPointF dotCentre(const MappingHotspot& hotspot) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Read from disk at the first paint, not while the window is built: decoding it
    // would hold the window back at every start.
    const std::optional<QImage>& picture() const;

    ActionForInput actionForInput_;
    mutable std::optional<QImage> picture_;
    mutable bool pictureRead_ = false;
    SpriteCache sprites_;
    SymbolCache symbols_;
};

}  // namespace jh::ui
