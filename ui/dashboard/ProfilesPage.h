#pragma once
// The Profiles page: automatic switching, the shared-profile card's place, one
// card per profile marked by the active kind, and the reset of the profile being
// edited. Cards are made once and refreshed in place; a click makes the card's
// kind both the active and the edited one.

#include "profiles/Models.h"
#include "support/Signal.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardState.h"

#include <QAbstractButton>
#include <QWidget>

#include <string_view>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace jh {
class AppModel;
class ProfileStore;
}  // namespace jh

namespace jh::ui {

class ElidedLabel;

// The one-line summary under a profile's name: fixed by its kind alone, whatever
// the profile is called or binds.
std::string_view profileSummary(const ControllerProfile& profile);

// A profile card: the kind's symbol, the name over the summary, and on the
// active card a green check mark on a tinted face. Drawn without button chrome.
class ProfileCard : public QAbstractButton {
public:
    explicit ProfileCard(QWidget* parent = nullptr);

    // Shows `profile`, marked or not. Nothing is rebuilt.
    void setProfile(const ControllerProfile& profile, bool marked);
    ProfileKind kind() const { return kind_; }
    bool isMarked() const { return marked_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProfileKind kind_ = ProfileKind::codex;
    bool marked_ = false;
    QLabel* icon_;
    ElidedLabel* name_;
    QLabel* summary_;
    QLabel* check_;
};

class ProfilesPage : public QWidget {
public:
    ProfilesPage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    explicit ProfilesPage(ProfileStore& profiles, QWidget* parent = nullptr);
    ~ProfilesPage() override;

    // The shared-profile card's place, between the switching box and the cards;
    // empty (and taking no room) until a card is given. The page owns the card.
    void setSharingCard(QWidget* card);
    QWidget* sharingCard() const { return sharingCard_; }

    // Reads the store afresh and sets every card and text in place; writes nothing.
    void refresh();

    const std::vector<ProfileCard*>& cards() const { return cards_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* switchingBox();

    ProfileStore& profiles_;
    QWidget* sharingPlace_ = nullptr;
    QVBoxLayout* sharingLayout_ = nullptr;
    QWidget* sharingCard_ = nullptr;
    std::vector<ProfileCard*> cards_;
    QPushButton* reset_ = nullptr;
    Connection listChanged_;
    Connection activeChanged_;
    Connection editingChanged_;
};

}  // namespace jh::ui
