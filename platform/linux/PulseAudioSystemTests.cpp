/*
 * Runs the backend against a real private sound server and judges it from outside: by the server's
 * own module and stream lists, and by recording what comes out and measuring its main frequency. A
 * fixture starts the server and builds the lock, the claim and the backend on top of it; a second
 * fixture adds the wireless service and its decode queue. The cases then take away a device, the
 * bus or the whole server, or freeze it, and check what is left. Work posted to the main queue
 * runs when a case pumps it, so the order of pumping and checking matters.
 */
#include "platform/linux/PulseAudioSystem.h"

#include "controller/AudioDeviceService.h"
#include "controller/BluetoothMicrophoneService.h"
#include "controller/ProcessTapMicrophoneService.h"
#include "platform/linux/OfdLockFile.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/ThreadSerialQueue.h"
#include "platform/sim/MemoryLogSink.h"
#include "testsupport/AudioSignals.h"
#include "testsupport/PumpedMainQueue.h"
#include "testsupport/TestTime.h"
#include "testsupport/pulse/PulseFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

namespace jh {
namespace {

using testsupport::PulseFixture;

constexpr const char* kMicrophone = "jh-test-dualsense-mic";
constexpr const char* kSpeaker = "jh-test-dualsense-speaker";
const std::string kPublished(AudioSystem::publishedInputIdentifier);
const std::string kBus(PulseAudioSystem::busIdentifier);
// Contains spaces, so the places that pass it to a module wrap it in single quotes.
const std::string kControllerDescription = "device.description=\"DualSense Wireless Controller\"";

// The last `seconds` of sound before the recording falls silent (an idle null sink may
// hold a new stream back for a while, so the start says little).
std::vector<float> soundingTail(const std::vector<float>& mono, double seconds) {
    // Expects mono at 48 kHz. Samples below 0.01 are stripped from the end, then the last stretch
    // is cut out: 0.25 s is 12,000 samples. Less sound than that gives an empty result, which the
    // cases treat as silence.
    std::size_t end = mono.size();
    while (end > 0 && std::fabs(mono[end - 1]) < 0.01f) --end;
    const std::size_t length = static_cast<std::size_t>(seconds * 48000);
    if (end < length) return {};
    return std::vector<float>(mono.begin() + static_cast<long>(end - length), mono.begin() + static_cast<long>(end));
}

bool anyLineHas(const std::vector<std::string>& lines, const std::string& fragment) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}
// Counts lines, not occurrences: a line holding the fragment twice adds one.
std::size_t linesWith(const std::vector<std::string>& lines, const std::string& fragment) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
}

// One private server per case; a missing program fails the case.
struct RealPulse : ::testing::Test {
    // The order of these members matters, as they are destroyed from the last to the first: the
    // backend goes before the main queue it posts to and the server it talks to, and the claim
    // before the lock file it refers to.
    PulseFixture server;
    testsupport::PumpedMainQueue mainQueue;
    std::string lockFolder;
    std::unique_ptr<OfdLockFile> lockFile;
    std::unique_ptr<DualSenseMicrophonePublisherCoordinator> claim;
    std::unique_ptr<PulseAudioSystem> audio;

    // The server comes first, since the lock path and the backend's address are taken from it.
    // Creating the backend does not connect yet; that happens on its first call.
    void SetUp() override {
        ASSERT_NO_THROW(server.start());
        lockFile = std::make_unique<OfdLockFile>(server.runtimeFolder() + "/data/Veltrane/microphone-publisher.lock");
        claim = std::make_unique<DualSenseMicrophonePublisherCoordinator>(*lockFile);
        audio = std::make_unique<PulseAudioSystem>(mainQueue, server.address());
    }

    // A 440 Hz source plays the microphone, so a recording can be recognised by its pitch, and a
    // null sink plays the speaker, so what reaches it can be recorded from its monitor. Both carry
    // the same description.
    void addController() {
        server.loadModule("module-sine-source",
                          {std::string("source_name=") + kMicrophone, "frequency=440", "source_properties='" + kControllerDescription + "'"});
        server.loadModule("module-null-sink", {std::string("sink_name=") + kSpeaker, "rate=48000", "channels=2",
                                               "sink_properties='" + kControllerDescription + "'"});
    }

    // Records `seconds` from `source` on a thread while `during` runs here.
    template <typename During>
    std::vector<float> recordWhile(const std::string& source, double seconds, int channels, During during) {
        auto recording = std::async(std::launch::async, [&] { return server.record(source, seconds, channels); });
        during();
        return recording.get();
    }

    // The server starts with a pinned default sink and source; finding them unchanged shows that
    // nothing here redirected the user's other sound.
    void expectDefaultsUnchanged() {
        EXPECT_EQ(server.defaultSink(), PulseFixture::pinnedSink);
        EXPECT_EQ(server.defaultSource(), PulseFixture::pinnedSource);
    }
};

TEST(PulseAudioSystemNames, OnlyNamesThatCannotChangeAModuleArgumentPass) {
    struct Case {
        const char* name;
        bool safe;
    };
    // The refused names each carry something that could end or split an argument (a space, a
    // quote, a newline), or are empty, or hold a letter outside ASCII.
    const Case cases[] = {
        {"alsa_input.usb-Sony_Interactive_Entertainment_DualSense_Wireless_Controller-00.mono-fallback", true},
        {"bluez_output.AA:BB:CC:DD:EE:FF.1", true},
        {"", false},
        {"mic sink=elsewhere", false},
        {"mic'", false},
        {"mic\"x", false},
        {"mic\n", false},
        {"Mikrofon-Ü", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PulseAudioSystem::isSafeDeviceName(c.name), c.safe) << c.name;
}

TEST_F(RealPulse, TheWiredControllerIsFoundPublishedAndFollowedWhenItLeaves) {
    addController();
    const auto devices = audio->devices();
    EXPECT_TRUE(std::none_of(devices.begin(), devices.end(),
                             [](const AudioDevice& d) { return d.identifier.find(".monitor") != std::string::npos; }));
    AudioDeviceService wired(*audio, *claim, mainQueue);
    EXPECT_TRUE(wired.controllerAudioAvailable.get());
    EXPECT_EQ(wired.controllerAudioName.get(), "DualSense Wireless Controller");

    // The attach covers the whole path: bus and published input are created, the loopback is
    // loaded, and the readiness checks must see it playing.
    ASSERT_TRUE(wired.ensureCodexMicrophone()) << wired.lastAudioResult.get();
    EXPECT_EQ(wired.lastAudioResult.get(), "DualSense Microphone is available to Codex");
    ASSERT_TRUE(wired.ensureCodexMicrophone());  // re-attach
    // One, not two: filling the bus removes the loopbacks already leading into it before it loads
    // a new one.
    EXPECT_EQ(linesWith(server.listShort("modules"), "module-loopback"), 1u);
    // The published input itself never passes for the controller.
    wired.refresh();
    EXPECT_EQ(wired.controllerAudioName.get(), "DualSense Wireless Controller");

    // Recorded from the published input and not from the microphone, so 440 Hz here proves the
    // sound went through the loopback, the bus and the remap source.
    const auto recorded = server.record(kPublished, 2.5, 1);
    const auto tail = soundingTail(recorded, 0.25);
    ASSERT_FALSE(tail.empty()) << "the published input stayed silent";
    EXPECT_NEAR(testsupport::dominantFrequency(tail, 48000), 440, 3);

    // Unsafe names never reach a module argument.
    EXPECT_EQ(audio->fillFromInput("x sink=elsewhere").description, "Invalid argument");

    // The controller leaves: its loopback goes with it.
    const auto modules = server.listShort("modules");
    const auto sine = std::find_if(modules.begin(), modules.end(), [](const std::string& l) { return l.find("module-sine-source") != std::string::npos; });
    ASSERT_NE(sine, modules.end());
    // The fields of a listing line are separated by tabs with the index first, so the text before
    // the first tab is the number to unload.
    server.pactl({"unload-module", sine->substr(0, sine->find('\t'))});
    // The server drops the loopback some time after its source, so the list is polled. The
    // loopback was loaded with source_dont_move and cannot settle on another source instead.
    EXPECT_TRUE(test::waitUntil([&] { return !anyLineHas(server.listShort("modules"), "module-loopback"); },
                                test::processGuard));

    wired.removeCodexMicrophone();
    expectDefaultsUnchanged();
}

TEST_F(RealPulse, AControllerToneSoundsOnBothSpeakerChannelsAndEndsWhenTheSpeakerLeaves) {
    addController();
    AudioDeviceService wired(*audio, *claim, mainQueue);
    const auto recorded = recordWhile(std::string(kSpeaker) + ".monitor", 3.5, 2, [&] {
        // Gives the recorder time to start. With the 2.3 s of pumping the action takes about 2.6 s
        // of the 3.5 s recorded, so the tone ends inside the recording and silence follows it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(wired.playControllerTone(660, 2.0, 0.3f)) << wired.lastAudioResult.get();
        mainQueue.pumpFor(2.3);  // the tone's own delayed stop
    });
    EXPECT_FALSE(wired.isTonePlaying());
    const auto left = soundingTail(testsupport::channel(recorded, 2, 0), 0.25);
    const auto right = soundingTail(testsupport::channel(recorded, 2, 1), 0.25);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    EXPECT_NEAR(testsupport::dominantFrequency(left, 48000), 660, 3);
    // The right channel sounds at 825 Hz, 1.25 times the 660 Hz on the left. Two different pitches
    // show that the channels are neither swapped nor mixed into one.
    EXPECT_NEAR(testsupport::dominantFrequency(right, 48000), 825, 3);

    // Unplugged mid-tone: the tone ends instead of moving to the speakers.
    ASSERT_TRUE(wired.playControllerTone(660, 2.0, 0.3f));
    // The tone is the one stream on this server, so an empty list further down means that it ended
    // and was not moved to another sink.
    EXPECT_EQ(server.listShort("sink-inputs").size(), 1u);
    const auto modules = server.listShort("modules");
    const auto speaker = std::find_if(modules.begin(), modules.end(), [](const std::string& l) {
        return l.find(std::string("sink_name=") + kSpeaker) != std::string::npos;
    });
    ASSERT_NE(speaker, modules.end());
    server.pactl({"unload-module", speaker->substr(0, speaker->find('\t'))});
    EXPECT_TRUE(test::waitUntil([&] { return server.listShort("sink-inputs").empty(); }, test::processGuard));
    // Longer than the tone's 2.0 s, so its delayed stop has run by the time the state is checked.
    mainQueue.pumpFor(2.2);
    EXPECT_FALSE(wired.isTonePlaying());
    expectDefaultsUnchanged();
}

// The backend, with the server frozen (SIGSTOP) at the attach's first readiness check.
class FreezesAtFirstCheck final : public AudioSystem {
public:
    FreezesAtFirstCheck(AudioSystem& audio, int serverPid) : audio_(audio), pid_(serverPid) {}
    // Lets the server run again even when an assertion ends the case early; a stopped process
    // would not react to the fixture's own requests.
    ~FreezesAtFirstCheck() override { thaw(); }
    void thaw() {
        if (frozen_) kill(pid_, SIGCONT);
        frozen_ = false;
    }
    bool frozen() const { return frozen_; }

    std::vector<AudioDevice> devices() override { return audio_.devices(); }
    AudioStatus outputFormat(const std::string& output, AudioOutputFormat& format) override {
        return audio_.outputFormat(output, format);
    }
    AudioStatus ensurePublishedInput() override { return audio_.ensurePublishedInput(); }
    std::optional<std::string> publishedInputName() override { return audio_.publishedInputName(); }
    AudioStatus fillFromInput(const std::string& input) override { return audio_.fillFromInput(input); }
    void emptyPublishedInput() override { audio_.emptyPublishedInput(); }
    bool publishedInputCarries(PublishedInputFeed feed) override {
        // `checked_` limits the stop to the first check, while later ones go straight through to
        // the stopped server. `frozen_` is set when the signal was delivered, so the case can tell
        // that the freeze really took place.
        if (!checked_ && kill(pid_, SIGSTOP) == 0) frozen_ = true;
        checked_ = true;
        return audio_.publishedInputCarries(feed);
    }
    void pauseBetweenPolls(double seconds) override { audio_.pauseBetweenPolls(seconds); }
    std::unique_ptr<AudioStream> openBridge(AudioRenderCallback render, std::function<void()> onFailure,
                                            AudioStatus& status) override {
        return audio_.openBridge(std::move(render), std::move(onFailure), status);
    }
    std::unique_ptr<AudioStream> playBuffer(const std::string& output, AudioOutputFormat format,
                                            std::vector<float> interleaved, AudioStatus& status) override {
        return audio_.playBuffer(output, format, std::move(interleaved), status);
    }

private:
    AudioSystem& audio_;
    int pid_;
    bool checked_ = false;
    bool frozen_ = false;
};

TEST_F(RealPulse, AServerThatStopsAnsweringMidAttachFailsItWithinOneCallsDeadlineAndFreesTheClaim) {
    addController();
    // One call may wait 10 s (longer on a slow run); the attach as a whole must give up
    // well before that.
    const double callDeadline = 10.0 * test::timeScale();
    // A second backend with a long deadline for single calls. With the usual short one, a result
    // in time would not show whether the attach's own limit of 1 second did the work.
    PulseAudioSystem patient(mainQueue, server.address(), callDeadline);
    struct Path {
        const char* name;
        std::function<std::pair<bool, std::string>(AudioSystem&)> attach;
        std::string failureText;
    };
    // Both ways of attaching are run against the same kind of freeze, each with the failure text
    // its own service gives. The services live inside the lambdas and are gone before the claim is
    // checked.
    const Path paths[] = {
        {"wireless",
         [&](AudioSystem& audio) {
             ProcessTapMicrophoneService publisher(audio, *claim);
             const bool published = publisher.publish();
             return std::pair{published, publisher.lastResult()};
         },
         std::string(ProcessTapMicrophoneService::attachFailedText)},
        {"wired",
         [&](AudioSystem& audio) {
             AudioDeviceService wired(audio, *claim, mainQueue);
             const bool attached = wired.ensureCodexMicrophone().ok;
             return std::pair{attached, wired.lastAudioResult.get()};
         },
         "Could not attach the controller microphone"},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        // Made anew for each path, so that each has its own first check to freeze at.
        FreezesAtFirstCheck freezing(patient, server.pid());
        const auto started = std::chrono::steady_clock::now();
        const auto [attached, result] = path.attach(freezing);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(freezing.frozen());
        EXPECT_FALSE(attached);
        EXPECT_EQ(result, path.failureText);
        // Without the common allowance the first unanswered query alone would use up the 10 s call
        // deadline, and the checks after it would add more.
        EXPECT_LT(took.count(), callDeadline);
        // A fresh token can take the claim only if the failed attach gave it up. It is released
        // again so that the next path finds it free.
        const auto other = claim->makeToken();
        EXPECT_TRUE(claim->acquire(other)) << "the claim was kept";
        claim->release(other);
        // Answering again, the server is asked again.
        freezing.thaw();
        // Listing devices ends the spent attach, so this call may wait the full deadline again.
        // The thaw has to come first.
        EXPECT_FALSE(patient.devices().empty());
    }
}

// Adds the wireless service to the same server. It refers to the clock and the decode queue, so it
// is declared after them and goes before them.
struct RealWireless : RealPulse {
    SystemClock clock;
    ThreadSerialQueue decodeQueue{BluetoothOpusPipeline::queueLabel};
    std::unique_ptr<BluetoothMicrophoneService> wireless;

    // The base comes first: it creates the backend and the claim that the service is given here.
    void SetUp() override {
        RealPulse::SetUp();
        wireless = std::make_unique<BluetoothMicrophoneService>(*audio, *claim, mainQueue, decodeQueue, clock,
                                                                Logger(std::make_shared<MemoryLogSink>(), "jh", "app"));
    }
    // Ends the service while the backend, the claim and the main queue of the base still exist,
    // since its bridge stream must be gone before the backend is.
    void TearDown() override { wireless.reset(); }

    // Hands packets over 10 ms apart, as the controller sends them, pumping the main queue.
    void ingestAtPace(const std::vector<testsupport::MicrophonePacket>& packets) {
        // The schedule is absolute: each packet moves `next` on by 10 ms from the last due time,
        // so a late wake-up does not add up. 300 packets take 3 s.
        auto next = std::chrono::steady_clock::now();
        for (const auto& p : packets) {
            wireless->ingest(p);
            next += std::chrono::milliseconds(10);
            while (std::chrono::steady_clock::now() < next) {
                mainQueue.runReady();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        mainQueue.runReady();
    }
};

TEST_F(RealWireless, DecodedPacketsAndTheTestSignalReachThePublishedInput) {
    ASSERT_TRUE(wireless->startCapture()) << wireless->lastResult.get();
    // 300 packets at 10 ms each fill the 3.0 s recorded below. The count check asks for more than
    // 250, which leaves some room for packets not yet processed.
    const auto packets = testsupport::encodeMicrophoneTone(1000, 300);
    const auto decoded = recordWhile(kPublished, 3.0, 1, [&] { ingestAtPace(packets); });
    EXPECT_EQ(wireless->lastResult.get(), "Receiving DualSense Bluetooth microphone");
    EXPECT_GT(wireless->receivedPacketCount.get(), 250);
    const auto tail = soundingTail(decoded, 0.25);
    ASSERT_FALSE(tail.empty()) << "the published input stayed silent";
    EXPECT_NEAR(testsupport::dominantFrequency(tail, 48000), 1000, 5);

    // The recording is half a second longer than the signal, which leaves silence at its end for
    // the tail to be cut from.
    const auto signal = recordWhile(kPublished, 2.5, 1, [&] { wireless->playTestSignal(2.0); });
    const auto signalTail = soundingTail(signal, 0.25);
    ASSERT_FALSE(signalTail.empty());
    EXPECT_NEAR(testsupport::dominantFrequency(signalTail, 48000), 523.25, 2);
    expectDefaultsUnchanged();
}

TEST_F(RealWireless, AnUnloadedBusMovesNothingAndTheNextPublishRebuildsIt) {
    ASSERT_TRUE(wireless->prepare()) << wireless->lastResult.get();
    const auto modules = server.listShort("modules");
    const auto bus = std::find_if(modules.begin(), modules.end(),
                                  [](const std::string& l) { return l.find("sink_name=" + kBus) != std::string::npos; });
    ASSERT_NE(bus, modules.end());
    server.pactl({"unload-module", bus->substr(0, bus->find('\t'))});
    // The bridge never lands on the speakers (the pinned default sink).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto sinks = server.listShort("sinks");
    const auto pinned = std::find_if(sinks.begin(), sinks.end(),
                                     [](const std::string& l) { return l.find(PulseFixture::pinnedSink) != std::string::npos; });
    ASSERT_NE(pinned, sinks.end());
    const std::string pinnedIndex = pinned->substr(0, pinned->find('\t'));
    for (const auto& input : server.listShort("sink-inputs"))
        EXPECT_NE(input.substr(input.find('\t') + 1, pinnedIndex.size() + 1), pinnedIndex + "\t") << input;

    // The loop thread has only posted the report; the service learns of the dead bridge when the
    // main queue runs it.
    mainQueue.pumpFor(0.2);  // the failure report
    // The bus is gone, so publishing has to build it again and open a new bridge on it. The last
    // check asks the server itself and not just the service.
    ASSERT_TRUE(wireless->prepare()) << wireless->lastResult.get();
    EXPECT_TRUE(wireless->isBridgeRunning());
    EXPECT_TRUE(audio->publishedInputCarries(PublishedInputFeed::bridge));
    expectDefaultsUnchanged();
}

TEST_F(RealWireless, ALostServerStopsTheBridgeWithTheReason) {
    ASSERT_TRUE(wireless->startCapture()) << wireless->lastResult.get();
    server.stop();
    // The loss is noticed on the loop thread and handled on this one, so each poll pumps the queue
    // first. The pumping already takes 10 ms, so no pause is added between polls.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            mainQueue.pumpFor(0.01);
            return !wireless->hasBridge();
        },
        test::processGuard, std::chrono::milliseconds(0)));
    // Checks the beginning alone, as the reason that follows comes from the server library. A
    // position of 0 means the text starts with the phrase.
    EXPECT_EQ(wireless->lastResult.get().rfind("Wireless microphone audio engine stopped: ", 0), 0u)
        << wireless->lastResult.get();
    EXPECT_TRUE(wireless->isCapturing.get());  // the capture itself is not ended by it
    // The backend tries to connect again, fails and gives an empty list; it connects without
    // autospawn, so no new server is started by asking.
    EXPECT_TRUE(audio->devices().empty());
}

TEST_F(RealWireless, LeftoversOfAnEarlierRunAreAdoptedOrRemovedAndShutdownLeavesOnlyTheEmptyDevice) {
    addController();
    // An earlier run left the bus, the published input and a loopback into the bus.
    server.loadModule("module-null-sink", {"sink_name=" + kBus, "rate=48000", "channels=2"});
    server.loadModule("module-remap-source", {"source_name=" + kPublished, "master=" + kBus + ".monitor"});
    server.loadModule("module-loopback", {std::string("source=") + kMicrophone, "sink=" + kBus});

    ASSERT_TRUE(wireless->prepare()) << wireless->lastResult.get();
    auto modules = server.listShort("modules");
    EXPECT_EQ(linesWith(modules, "module-null-sink"), 3u);  // pinned, speaker, bus: none added
    EXPECT_EQ(linesWith(modules, "module-remap-source"), 1u);
    // Publishing for the bridge empties the bus first, so the microphone of the earlier run is not
    // mixed into the wireless sound.
    EXPECT_EQ(linesWith(modules, "module-loopback"), 0u);

    AudioDeviceService wired(*audio, *claim, mainQueue);
    // The wireless service holds the claim, so the wired one is refused.
    EXPECT_FALSE(wired.ensureCodexMicrophone());
    EXPECT_EQ(wired.lastAudioResult.get(), "DualSense Microphone is in use by the other controller app");

    // Shutdown.
    wireless->tearDown();
    wired.removeCodexMicrophone();
    modules = server.listShort("modules");
    // The bus and the published input stay loaded after shutdown and carry nothing, so programs
    // that have chosen the input keep finding it.
    EXPECT_EQ(linesWith(modules, "sink_name=" + kBus), 1u);
    EXPECT_EQ(linesWith(modules, "source_name=" + kPublished), 1u);
    EXPECT_EQ(linesWith(modules, "module-loopback"), 0u);
    EXPECT_FALSE(audio->publishedInputCarries(PublishedInputFeed::bridge));
    EXPECT_FALSE(audio->publishedInputCarries(PublishedInputFeed::physicalInput));
    EXPECT_TRUE(lockFile->tryLock());  // the claim and its file are free again
    lockFile->unlock();
    expectDefaultsUnchanged();
}

}  // namespace
}  // namespace jh
