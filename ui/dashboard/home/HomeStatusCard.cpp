/*
 * Builds a small card that stacks an icon and title row above a value line and a detail line. The
 * constructor creates the labels with no content, and setContent fills them and can be called
 * again for each update.
 */
#include "ui/dashboard/home/HomeStatusCard.h"

#include "ui/common/ElidedText.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/home/HomeLook.h"

#include <QLabel>

namespace jh::ui {

using namespace home;

HomeStatusCard::HomeStatusCard(QWidget* parent) : CardSurface(parent) {
    auto* stack = column(7, this);
    stack->setContentsMargins(16, 16, 16, 16);
    const QColor secondary = SystemColors::secondaryLabel();
    auto* heading = row(6);
    iconLabel_ = new SymbolLabel("", SystemColors::secondaryLabel(), 13, this);
    title_ = plainLabel({}, textStyleFont(TextStyle::caption, FontWeight::semibold), this, &secondary);
    heading->addWidget(iconLabel_);
    // Stretch 1 hands the row's spare width to the title, so the icon stays at the left.
    heading->addWidget(title_, 1);
    stack->addLayout(heading);
    value_ = new ElidedLabel(1, this);
    value_->setFont(headingFont());
    stack->addWidget(value_);
    detail_ = new ElidedLabel(1, this);
    detail_->setFont(textStyleFont(TextStyle::caption));
    setForeground(detail_, secondary);
    stack->addWidget(detail_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void HomeStatusCard::setContent(std::string_view icon, const QString& title, const QString& value,
                                      const QString& detail) {
    // The colour is fixed, so the name alone decides whether the symbol must be set again. The
    // view doesn't own its characters, hence the std::string copy.
    if (icon_ != icon) {
        icon_ = std::string(icon);
        iconLabel_->setSymbol(icon, SystemColors::secondaryLabel());
    }
    if (title_->text() != title) title_->setText(title);
    value_->setFullText(value);
    detail_->setFullText(detail);
}

// The labels themselves hold the text, so the getters read it back from them.
QString HomeStatusCard::title() const { return title_->text(); }
QString HomeStatusCard::value() const { return value_->fullText(); }
QString HomeStatusCard::detail() const { return detail_->fullText(); }

}  // namespace jh::ui
