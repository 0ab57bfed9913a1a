#pragma once
// SIGTERM, SIGINT and SIGHUP end the event loop the ordinary way, so everything that
// runs on quitting (the model's shutdown on aboutToQuit, then the release of every
// held key and button) runs for them too. The handler only writes the signal's
// number to a pipe that a QSocketNotifier reads on the main thread. A second signal
// (Ctrl+C twice, a session manager's second word at logout, a first one's shutdown
// that hangs) does not wait for the main thread: it hands its number to the
// last-resort let-go, which lets go of everything held and ends the process, with a
// one-second alarm as its hang guard. Later signals change nothing.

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
    // Where a second signal writes its number (one byte) for the last-resort let-go,
    // once there is one; without one (-1) a second signal ends the process at once.
    void setLetGoDescriptor(int letGoDescriptor);

private:
    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace jh::qt
