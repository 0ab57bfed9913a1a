/*
 * Shows the app's status and last action above two buttons that pass their clicks to the model.
 * The constructor wires everything once; after that refresh() derives the headline and the
 * self-test button from a newly read menu state, while the last-action label follows its own
 * binding.
 */
#include "ui/DashboardView.h"

#include "app/AppModel.h"
#include "ui/common/SettingBindings.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace jh {

DashboardView::DashboardView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    status_ = new QLabel(this);
    // Plain text keeps QLabel from guessing the format and rendering markup-like text as rich
    // text.
    status_->setTextFormat(Qt::PlainText);
    QFont headline = status_->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.3);
    headline.setWeight(QFont::DemiBold);
    status_->setFont(headline);
    lastAction_ = new QLabel(this);
    lastAction_->setTextFormat(Qt::PlainText);
    lastAction_->setWordWrap(true);
    newTask_ = new QPushButton(QStringLiteral("New Codex task"), this);
    selfTest_ = new QPushButton(QStringLiteral("Run hardware self-test"), this);
    connect(newTask_, &QPushButton::clicked, this, [this] { model_.newCodexTask(); });
    connect(selfTest_, &QPushButton::clicked, this, [this] { model_.runSelfTest(); });
    layout->addWidget(status_);
    layout->addWidget(lastAction_);
    layout->addWidget(newTask_, 0, Qt::AlignLeft);
    layout->addWidget(selfTest_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    ui::bindLabel<std::string>(lastAction_, ui::sourceOf(model_.lastAction),
                               [](const std::string& text) { return QString::fromStdString(text); });
    observeMenuState(model_, changes_, [this] { refresh(); });
    refresh();
}

void DashboardView::refresh() {
    const MenuState state = menuState(model_);
    status_->setText(menuStatusLine(state));
    // Needs a connected controller and no test in progress, so a running test greys the button out
    // until a later refresh.
    selfTest_->setEnabled(!state.selfTestRunning && state.controllerConnected);
}

// Qt sends this on every show, not just the first, so start() is called repeatedly over the
// widget's life.
void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.start();
    refresh();
}

}  // namespace jh
