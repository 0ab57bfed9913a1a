#pragma once
// The home page's accessibility banner.

#include <QWidget>

#include <functional>

class QPushButton;

namespace jh::ui {

// The accessibility banner: why the permission is needed and "Grant access".
class PermissionPrompt : public QWidget {
public:
    explicit PermissionPrompt(std::function<void()> action, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button_;
};

}  // namespace jh::ui
