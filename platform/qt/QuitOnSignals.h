#pragma once
// SIGTERM, SIGINT and SIGHUP end the event loop the ordinary way, so everything that
// runs on quitting (the model's shutdown on aboutToQuit, then the release of every
// held key and button) runs for them too. The handler only writes the signal's
// number to a pipe that a QSocketNotifier reads on the main thread; a second signal,
// when the first one's shutdown hangs, ends the process at once.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace jh::qt {

class QuitOnSignals final : public QObject {
    Q_OBJECT
public:
    // `onSignal` runs on the main thread with the signal's number; it quits the
    // application when none is given. One instance per process.
    explicit QuitOnSignals(std::function<void(int)> onSignal = {});
    ~QuitOnSignals() override;

private:
    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace jh::qt
