#include "platform/qt/QtConfirmationAlert.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace jh::qt {

ConfirmationAnswer QtConfirmationAlert::run(const ConfirmationRequest& request) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(request.message));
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
    box.setWindowModality(Qt::ApplicationModal);
    box.raise();
    box.activateWindow();
    open_ = true;
    box.exec();
    open_ = false;
    return box.clickedButton() == confirm ? ConfirmationAnswer::confirmed : ConfirmationAnswer::cancelled;
}

}  // namespace jh::qt
