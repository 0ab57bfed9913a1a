#pragma once
// The "select an area and copy it" tool, built here because Linux desktops share
// none. begin() freezes the screens, shows that image dimmed in one
// override-redirect window over the whole desktop and takes the pointer and
// keyboard grabs before it returns, so the first press already lands on it and no
// other window's focus changes. A left drag marks the rectangle; its release puts
// exactly those pixels (root pixels of the frozen image) on the clipboard and
// closes the tool. Escape, cancel() or a release without an area close it without
// touching the clipboard.

#include "platform/Clipboard.h"
#include "platform/ScreenAreaCapture.h"

#include <QPointer>

namespace jh {

class AreaSelectionOverlay;

class QtScreenAreaCapture : public ScreenAreaCapture {
public:
    explicit QtScreenAreaCapture(Clipboard& clipboard) : clipboard_(clipboard) {}
    ~QtScreenAreaCapture() override;
    QtScreenAreaCapture(const QtScreenAreaCapture&) = delete;
    QtScreenAreaCapture& operator=(const QtScreenAreaCapture&) = delete;

    Status begin() override;
    void cancel() override;

    bool isOpen() const;

private:
    Clipboard& clipboard_;
    QPointer<AreaSelectionOverlay> overlay_;
};

}  // namespace jh
