#pragma once
// One of the home page's three status cards.

#include "ui/dashboard/CardSurface.h"

#include <QString>

#include <string>
#include <string_view>

class QLabel;

namespace jh::ui {

class ElidedLabel;

// A status card: the title beside its symbol, the value and the detail, each one
// line, with its whole text as its tooltip when shortened.
class HomeStatusCard : public CardSurface {
public:
    explicit HomeStatusCard(QWidget* parent = nullptr);
    void setContent(std::string_view icon, const QString& title, const QString& value, const QString& detail);

    const std::string& icon() const { return icon_; }
    QString title() const;
    QString value() const;
    QString detail() const;

private:
    std::string icon_;
    SymbolLabel* iconLabel_;
    QLabel* title_;
    ElidedLabel* value_;
    ElidedLabel* detail_;
};

}  // namespace jh::ui
