#pragma once
// The home page's quick-action tile.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>

#include <string>
#include <string_view>

namespace jh::ui {

// A quick-action tile: its symbol in its colour and its one-line title on a card
// surface with the tile radius.
class DashboardQuickAction : public QAbstractButton {
public:
    explicit DashboardQuickAction(QWidget* parent = nullptr);
    void setContent(const QString& title, std::string_view icon, const QColor& color);

    const std::string& icon() const { return icon_; }
    const QColor& color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    QColor color_;
    QPixmap pixmap_;
};

}  // namespace jh::ui
