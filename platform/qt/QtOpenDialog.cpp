#include "platform/qt/QtOpenDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

namespace jh {

std::optional<std::string> QtOpenDialog::chooseFile(const OpenDialogRequest& request) {
    QStringList patterns;
    for (const auto& pattern : request.patterns) patterns << QString::fromStdString(pattern);
    QPointer<QFileDialog> dialog = new QFileDialog(parent_ ? parent_() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowTitle(QString::fromStdString(request.title));
    dialog->setNameFilter(QString::fromStdString(request.filterName) + " (" + patterns.join(' ') + ")");
    dialog->setDirectory(request.directory.empty() ? QDir::homePath() : QString::fromStdString(request.directory));
    const int result = dialog->exec();
    // The nested loop may have closed the parent and taken the dialog with it.
    if (!dialog) return std::nullopt;
    const QList<QUrl> urls = dialog->selectedUrls();
    delete dialog.data();
    // Qt answers an empty selection rather than none: that is no choice either.
    if (result != QDialog::Accepted || urls.isEmpty() || urls.front().isEmpty()) return std::nullopt;
    return urls.front().toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace jh
