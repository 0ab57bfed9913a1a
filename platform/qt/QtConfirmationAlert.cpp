/*
 * Asks for a confirmation in a modal message box and widens such boxes to fit their window titles.
 * run() builds a new box for each request, sets its texts and buttons, then has makeRoomForTitle()
 * measure it, and blocks until it closes. open_ is true only during that wait, so isOpen() answers
 * code that the nested event loop runs.
 */
#include "platform/qt/QtConfirmationAlert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace jh::qt {

// The width is forced by an empty row of zero height. A title 300 px wide with side margins of 11
// px wants 300 + 120 = 420, so the row asks for 420 - 22 = 398.
void makeRoomForTitle(QMessageBox& box) {
    // A title bar's icon, three buttons and their padding.
    constexpr int titleBarAllowance = 120;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const QString title = box.windowTitle().isEmpty() ? QCoreApplication::applicationName() : box.windowTitle();
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    int wanted = QFontMetrics(bold).horizontalAdvance(title) + titleBarAllowance;
    if (const QScreen* screen = box.screen()) wanted = std::min(wanted, screen->availableGeometry().width());
    const QMargins margins = grid->contentsMargins();
    // The box sizes itself to its layout's minimum width: a row across the layout holds it.
    auto* room = box.findChild<QWidget*>(QStringLiteral("titleRoom"), Qt::FindDirectChildrenOnly);
    if (!room) {
        room = new QWidget(&box);
        room->setObjectName(QStringLiteral("titleRoom"));
        room->setFixedHeight(0);
    }
    room->setMinimumWidth(std::max(0, wanted - margins.left() - margins.right()));
    // The row's widget belongs to the box and is found by name, so a second call adjusts the same
    // one and adds it only if the current layout lacks it.
    if (grid->indexOf(room) < 0) grid->addWidget(room, grid->rowCount(), 0, 1, grid->columnCount());
}

ConfirmationAnswer QtConfirmationAlert::run(const ConfirmationRequest& request) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(request.message));
    // Has to precede the label search below, since this call creates that label.
    box.setInformativeText(QString::fromStdString(request.informativeText));
    // Texts from other applications (their names) must never be read as markup.
    if (auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel")) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* confirm = box.addButton(QString::fromStdString(request.confirmTitle),
                                         request.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QString::fromStdString(request.cancelTitle), QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    box.setEscapeButton(cancel);
    makeRoomForTitle(box);
    box.setWindowModality(Qt::ApplicationModal);
    box.raise();
    box.activateWindow();
    open_ = true;
    box.exec();
    open_ = false;
    // Anything but a click on the confirming button, Escape and closing the window included,
    // counts as cancelled.
    return box.clickedButton() == confirm ? ConfirmationAnswer::confirmed : ConfirmationAnswer::cancelled;
}

}  // namespace jh::qt
