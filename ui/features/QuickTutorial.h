#pragma once
// The quick tutorial's sheet content: a header with the step progress and "Skip
// tutorial", the page of the current step, and a footer with Back and Next. It
// keeps no state: the step lives in the tutorial store, which the view observes and
// changes only through its operations; the controller drives the same store, so
// the sheet follows either. Escape skips, Right Arrow and Return go on, Left Arrow
// goes back, wherever the focus is in the sheet.

#include "app/ControllerActions.h"
#include "app/QuickTutorial.h"
#include "support/Signal.h"

#include <QAbstractButton>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace jh {
class AppModel;
}  // namespace jh

namespace jh::ui {

class SymbolLabel;
class SymbolTextLabel;

// The controller picture of the pairing step with its Create and PS buttons ringed.
// One painted widget, a single accessible element. Without a picture it draws a
// placeholder glyph; the rings stay at their fixed fractions of the widget either way.
class DualSensePairingIllustration : public QWidget {
public:
    static constexpr QSize pageSize{500, 333};
    static constexpr std::string_view accessibleLabel =
        "DualSense controller with the Create and PS buttons highlighted";

    struct Marker {
        std::string_view label;
        QPointF fraction;  // of the widget's area, from its top left
        double diameter;
    };
    static constexpr std::array<Marker, 2> markers{{
        {"CREATE", {0.335, 0.205}, 42},
        {"PS", {0.46, 0.485}, 50},
    }};

    explicit DualSensePairingIllustration(std::optional<QImage> image, QWidget* parent = nullptr);

    bool hasImage() const { return image_.has_value(); }
    // Where the picture lands, or the placeholder glyph's square without one.
    QRectF pictureRect() const;
    // A marker's whole stack (ring above its label capsule), centred on its fraction,
    // and its ring.
    QRectF markerRect(const Marker& marker) const;
    QRectF ringRect(const Marker& marker) const;

    QSize sizeHint() const override { return pageSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF labelSize(const Marker& marker) const;

    std::optional<QImage> image_;
};

// The header's eight capsules: the current step's wide, the steps up to it in the
// accent colour, the later ones faint.
class TutorialProgress : public QWidget {
public:
    static constexpr int count = 8;
    static constexpr double currentWidth = 30;
    static constexpr double otherWidth = 9;
    static constexpr double capsuleHeight = 7;
    static constexpr double spacing = 6;

    explicit TutorialProgress(QWidget* parent = nullptr);
    void setCurrent(int index);
    int current() const { return current_; }
    QRectF capsuleRect(int index) const;
    QColor capsuleColor(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int current_ = 0;
};

// A link card of the advanced step: the destination's symbol, title and subtitle.
class TutorialLinkCard : public QAbstractButton {
public:
    explicit TutorialLinkCard(QuickTutorialDestination destination, QWidget* parent = nullptr);
    QuickTutorialDestination destination() const { return destination_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuickTutorialDestination destination_;
};

// One card of a step's control table.
class TutorialControlCard : public QWidget {
public:
    explicit TutorialControlCard(QWidget* parent = nullptr);
    void setControl(const QuickTutorialControl& control);
    QString controlText() const;
    QString actionText() const;
    QString detailText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* control_;
    QLabel* action_;
    QLabel* detail_;
};

class QuickTutorialView : public QWidget {
public:
    static constexpr QSize sheetSize{1020, 700};
    // The sheet's size on a screen whose free area is `available`, in a window frame
    // of `frame`: the full size where it fits, never over the area.
    static QSize sizeFor(const QRect& available, const QMargins& frame);
    static constexpr std::string_view controllerHint = "Controller: L1 / R1 to move · Circle to skip";

    QuickTutorialView(QuickTutorialStore& store, bool controllerConnected, std::string controllerName,
                      ControllerActionsReadiness controllerActions, std::optional<QImage> pairingImage,
                      std::function<void()> openBluetoothSettings, std::function<void()> requestAccessibility,
                      std::function<void(QuickTutorialDestination)> openDestination, QWidget* parent = nullptr);
    ~QuickTutorialView() override;

    // The status values change while the sheet is open.
    void setController(bool connected, std::string name);
    void setControllerActions(ControllerActionsReadiness readiness);

    // The parts tests look at.
    // The page on show: the standard, pairing, permission or advanced one.
    QWidget* currentPage() const;
    // The cards shown (hidden ones excluded), in order, and their grid positions.
    std::vector<TutorialControlCard*> shownCards() const;
    std::pair<int, int> cardCell(const TutorialControlCard* card) const;
    // The advanced step's link cards, in destination order.
    const std::vector<TutorialLinkCard*>& linkCards() const { return links_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    QWidget* makeStandardPage();
    QWidget* makePairingPage(std::optional<QImage> image);
    QWidget* makePermissionPage();
    QWidget* makeAdvancedPage();
    void makeKeys();
    void goBack();
    void refresh();
    void refreshStatus();

    QuickTutorialStore& store_;
    bool controllerConnected_;
    std::string controllerName_;
    ControllerActionsReadiness controllerActions_;
    std::function<void()> openBluetoothSettings_;
    std::function<void()> requestAccessibility_;
    std::function<void(QuickTutorialDestination)> openDestination_;

    TutorialProgress* progress_ = nullptr;
    QLabel* position_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* primary_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* standard_ = nullptr;
    QWidget* pairing_ = nullptr;
    QWidget* permission_ = nullptr;
    QWidget* advanced_ = nullptr;
    SymbolLabel* heroSymbol_ = nullptr;
    QLabel* standardTitle_ = nullptr;
    QLabel* standardSummary_ = nullptr;
    QWidget* cardGrid_ = nullptr;
    QWidget* cardRow_ = nullptr;  // the grid's centring row
    std::array<TutorialControlCard*, 3> cards_{};  // the most any step has
    DualSensePairingIllustration* illustration_ = nullptr;
    SymbolTextLabel* connected_ = nullptr;
    QPushButton* bluetooth_ = nullptr;
    SymbolTextLabel* trusted_ = nullptr;
    QPushButton* grant_ = nullptr;
    QLabel* grantHint_ = nullptr;
    std::vector<TutorialLinkCard*> links_;
    ConnectionBag changes_;

    friend QuickTutorialView* makeQuickTutorialView(AppModel&, std::function<void(QuickTutorialDestination)>,
                                                    QWidget*);
};

// The tutorial content the main window's sheet shows: the view on the model's
// tutorial store, following the controller's connection and the input permission
// while it is open; `openDestination` shows a settings page.
QuickTutorialView* makeQuickTutorialView(AppModel& model, std::function<void(QuickTutorialDestination)> openDestination,
                                         QWidget* parent);

}  // namespace jh::ui
