/*
 * Each public call locks the loop, makes sure of a ready context, starts libpulse operations and
 * sleeps on the loop until a callback signals it or a timer rings. The callbacks run on the loop's
 * own thread and hand results back through structs on the waiting caller's stack, so an operation
 * that outlasts its wait is cancelled before the caller returns. Playback streams share the same
 * context and lock; their data is written from the loop thread on the server's request, and a
 * bridge that dies is reported through the main queue. An attach begins when the bus is filled or
 * emptied and draws its later waits from one common allowance, until a call outside the attach
 * ends it.
 */
#include "platform/linux/PulseAudioSystem.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace jh {

namespace {

// A timed-out wait is reported with the server's own error number for it.
AudioStatus failure(int code) { return AudioStatus::failure(code, pa_strerror(code)); }

// The single quotes keep the whole property list as one module argument, and the double quotes
// keep the spaces inside the value: A B becomes 'device.description="A B"'.
std::string quotedDescription(std::string_view description) {
    // Only our own fixed descriptions come here; they hold no quote characters.
    return "'device.description=\"" + std::string(description) + "\"'";
}

}  // namespace

// Compares against plain ASCII ranges, so the answer does not depend on the locale and the bytes
// of a UTF-8 letter are refused. A space would start a new module argument, as in "mic
// sink=elsewhere", and a quote would change where a value ends.
bool PulseAudioSystem::isSafeDeviceName(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == ':' || c == '-';
    });
}

// Owns the loop thread and the one connection to the server. Apart from construction and
// destruction, the members that touch the context expect the caller to hold Lock, because the loop
// thread works on the same objects. A wait gives the lock up while it sleeps, which is what lets
// the callbacks run.
struct PulseAudioSystem::Impl {
    MainQueue& mainQueue;
    std::string server;
    pa_usec_t deadline;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // The attach under way, if any, and what is left of its server waits.
    bool attaching = false;
    pa_usec_t attachWaitLeft = 0;

    // The deadline is kept in microseconds and never falls below 10 ms: 3.0 seconds becomes
    // 3,000,000 and 0 becomes 10,000. No connection is made here; the first call that needs the
    // server makes it.
    Impl(MainQueue& queue, std::string address, double seconds)
        : mainQueue(queue), server(std::move(address)), deadline(static_cast<pa_usec_t>(std::max(seconds, 0.01) * 1e6)) {
        loop = pa_threaded_mainloop_new();
        pa_threaded_mainloop_set_name(loop, "pulse-audio");
        pa_threaded_mainloop_start(loop);
    }

    ~Impl() {
        // The thread is stopped first, and without the lock, so no callback can run while the
        // context is taken apart. The loop is freed last because the context still uses its API
        // when it disconnects.
        pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_free(loop);
    }

    // Scoped hold on the loop. It belongs to threads other than the loop's own: libpulse does not
    // allow a callback to lock the loop it is running on.
    struct Lock {
        explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };

    // Wakes the threads waiting on the loop. The 0 means the callback does not stay blocked until
    // a waiter has reacted.
    void signal() { pa_threaded_mainloop_signal(loop, 0); }

    // With the loop locked.
    void beginAttach() {
        // Each attach starts with a full allowance, 1.0 second or 1,000,000 microseconds, whatever
        // an earlier one left.
        attaching = true;
        attachWaitLeft = static_cast<pa_usec_t>(attachDeadline * 1e6);
    }
    void endAttach() { attaching = false; }
    // Outside an attach the allowance does not count, so its initial zero is not taken for a spent
    // one.
    bool attachSpent() const { return attaching && attachWaitLeft == 0; }

    // With the loop locked: waits until `done()` or the deadline, within an attach also
    // until its waits are spent. A timer on the loop wakes the wait, since the loop's own
    // wait has no timeout.
    template <typename Done>
    bool waitUntil(Done done) {
        // The condition is tested before the allowance, so an answer that is already there still
        // counts in a spent attach.
        if (done()) return true;
        if (attachSpent()) return false;
        const pa_usec_t start = pa_rtclock_now();
        // The shorter limit wins: with a 3 s deadline and 0.4 s of the attach left, this wait may
        // last 0.4 s.
        const pa_usec_t limit = attaching ? std::min(deadline, attachWaitLeft) : deadline;
        struct Alarm {
            Impl* self;
            bool rang = false;
        } alarm{this};
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        // The alarm time is absolute and on the same clock as `start`. The callback writes to
        // `alarm` on this stack frame, so the timer has to be freed before the function returns.
        pa_time_event* timer = pa_context_rttime_new(
            context, start + limit,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* a = static_cast<Alarm*>(data);
                a->rang = true;
                a->self->signal();
            },
            &alarm);
        if (!timer) return done();
        while (!done() && !alarm.rang) pa_threaded_mainloop_wait(loop);
        if (timer) api->time_free(timer);
        // A wait that rang is charged exactly its limit, so one bounded by the allowance brings it
        // to zero. Otherwise the time really spent is taken off: 1,000,000 less a wait of 300,000
        // leaves 700,000. The min keeps the unsigned value from wrapping below zero.
        if (attaching) attachWaitLeft -= std::min(attachWaitLeft, alarm.rang ? limit : pa_rtclock_now() - start);
        return done();
    }

    // With the loop locked: a ready context, reconnecting a lost one.
    AudioStatus connect() {
        // A ready context is reused as it is, so on a healthy connection this costs no round trip.
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return AudioStatus::success();
        if (context) {
            // The callback is removed before disconnecting, so the old context's own closing does
            // not call back into this object.
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "JoyHarbor");
        if (!context) return failure(PA_ERR_INTERNAL);
        pa_context_set_state_callback(context, [](pa_context*, void* self) { static_cast<Impl*>(self)->signal(); }, this);
        // A null server lets libpulse pick the user's default. Without autospawn, a server that is
        // not running makes the call fail and is not started by it.
        if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return failure(pa_context_errno(context));
        // The intermediate connecting states count as good but not ready, so the wait ends on
        // readiness, failure or termination. The state is read again below to tell these apart.
        const bool settled = waitUntil([&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                                                    pa_context_get_state(context) == PA_CONTEXT_READY; });
        if (!settled) return failure(PA_ERR_TIMEOUT);
        if (pa_context_get_state(context) != PA_CONTEXT_READY) return failure(pa_context_errno(context));
        return AudioStatus::success();
    }

    // With the loop locked: waits for `op` to finish; cancels it at the deadline.
    AudioStatus finish(pa_operation* op) {
        if (!op) return failure(pa_context_errno(context));
        const bool done = waitUntil([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        if (!done) pa_operation_cancel(op);
        // Read before the unref, after which `op` may no longer exist. An operation can also end
        // cancelled without our doing, when the connection is lost; that is told apart from a
        // timeout by `done`.
        const bool cancelled = pa_operation_get_state(op) == PA_OPERATION_CANCELLED;
        pa_operation_unref(op);
        if (!done) return failure(PA_ERR_TIMEOUT);
        if (cancelled) return failure(pa_context_errno(context) ? pa_context_errno(context) : PA_ERR_KILLED);
        return AudioStatus::success();
    }

    // --- Queries (with the loop locked) ---------------------------------------------------

    template <typename Info>
    struct Listing {
        Impl* self;
        std::vector<Info> items;
        bool missing = false;
    };

    struct SinkInfo {
        std::uint32_t index;
        std::string name, description;
        pa_sample_spec sampleSpec;
    };
    struct SourceInfo {
        std::uint32_t index;
        std::string name, description;
        bool monitor;
    };
    struct ModuleInfo {
        std::uint32_t index;
        std::string name, argument;
    };
    struct SinkInputInfo {
        std::uint32_t sink, client, ownerModule;
        bool corked;
        std::string driver;
    };

    // Called once per sink with `eol` zero, then once more with a nonzero `eol` and no entry,
    // which is when the waiter is woken. The server's strings last no longer than the callback, so
    // they are copied, with null turned into an empty string. The other three list callbacks work
    // the same way.
    static void sinkInfo(pa_context*, const pa_sink_info* i, int eol, void* data) {
        auto* l = static_cast<Listing<SinkInfo>*>(data);
        if (eol < 0) l->missing = true;
        if (i) l->items.push_back({i->index, i->name ? i->name : "", i->description ? i->description : "", i->sample_spec});
        if (eol) l->self->signal();
    }
    static void sourceInfo(pa_context*, const pa_source_info* i, int eol, void* data) {
        auto* l = static_cast<Listing<SourceInfo>*>(data);
        if (eol < 0) l->missing = true;
        // A source that monitors no sink carries PA_INVALID_INDEX in this field; any other value
        // marks it as a monitor.
        if (i)
            l->items.push_back({i->index, i->name ? i->name : "", i->description ? i->description : "",
                                i->monitor_of_sink != PA_INVALID_INDEX});
        if (eol) l->self->signal();
    }
    static void moduleInfo(pa_context*, const pa_module_info* i, int eol, void* data) {
        auto* l = static_cast<Listing<ModuleInfo>*>(data);
        if (i) l->items.push_back({i->index, i->name ? i->name : "", i->argument ? i->argument : ""});
        if (eol) l->self->signal();
    }
    static void sinkInputInfo(pa_context*, const pa_sink_input_info* i, int eol, void* data) {
        auto* l = static_cast<Listing<SinkInputInfo>*>(data);
        if (i) l->items.push_back({i->sink, i->client, i->owner_module, i->corked != 0, i->driver ? i->driver : ""});
        if (eol) l->self->signal();
    }

    // Without a name all sinks are listed. With a name the server does not know, the operation
    // still completes, so success with an empty list means there is no such sink. The same holds
    // for `sources`.
    AudioStatus sinks(Listing<SinkInfo>& out, const char* name = nullptr) {
        out.self = this;
        return finish(name ? pa_context_get_sink_info_by_name(context, name, sinkInfo, &out)
                           : pa_context_get_sink_info_list(context, sinkInfo, &out));
    }
    AudioStatus sources(Listing<SourceInfo>& out, const char* name = nullptr) {
        out.self = this;
        return finish(name ? pa_context_get_source_info_by_name(context, name, sourceInfo, &out)
                           : pa_context_get_source_info_list(context, sourceInfo, &out));
    }
    AudioStatus modules(Listing<ModuleInfo>& out) {
        out.self = this;
        return finish(pa_context_get_module_info_list(context, moduleInfo, &out));
    }
    AudioStatus sinkInputs(Listing<SinkInputInfo>& out) {
        out.self = this;
        return finish(pa_context_get_sink_input_info_list(context, sinkInputInfo, &out));
    }

    // Gives nothing both when the name is unknown and when the query itself failed; a caller that
    // needs the reason has to use `sinks` directly.
    std::optional<SinkInfo> sink(const std::string& name) {
        Listing<SinkInfo> l;
        if (!sinks(l, name.c_str()).ok() || l.items.empty()) return std::nullopt;
        return l.items.front();
    }
    std::optional<SourceInfo> source(const std::string& name) {
        Listing<SourceInfo> l;
        if (!sources(l, name.c_str()).ok() || l.items.empty()) return std::nullopt;
        return l.items.front();
    }

    // A module that refuses to load still completes the operation, and is recognised by the
    // invalid index it answers with. That case is turned into an error here, with a general module
    // failure if the context holds no code, so success means the module is loaded.
    AudioStatus loadModule(const char* name, const std::string& argument) {
        struct Loaded {
            Impl* self;
            std::uint32_t index = PA_INVALID_INDEX;
        } loaded{this};
        AudioStatus status = finish(pa_context_load_module(
            context, name, argument.c_str(),
            [](pa_context*, std::uint32_t index, void* data) {
                auto* l = static_cast<Loaded*>(data);
                l->index = index;
                l->self->signal();
            },
            &loaded));
        if (status.ok() && loaded.index == PA_INVALID_INDEX) {
            const int code = pa_context_errno(context);
            return failure(code ? code : PA_ERR_MODINITFAILED);
        }
        return status;
    }

    // The outcome is not passed on: a module that has already gone needs no further handling by
    // the callers. The callback is there to wake the wait in `finish`.
    void unloadModule(std::uint32_t index) {
        finish(pa_context_unload_module(context, index, [](pa_context*, int, void* self) { static_cast<Impl*>(self)->signal(); },
                                        this));
    }

    // Loopbacks whose argument sends them into the bus, ours or an earlier run's.
    std::vector<std::uint32_t> busLoopbacks() {
        Listing<ModuleInfo> l;
        std::vector<std::uint32_t> found;
        if (!modules(l).ok()) return found;
        const std::string target = "sink=" + std::string(busIdentifier);
        for (const auto& m : l.items) {
            if (m.name != "module-loopback") continue;
            // Compares whole words, so a sink whose name merely begins with the bus name does not
            // match. The argument "source=mic sink=BUS sink_dont_move=true", with BUS the bus
            // name, splits into three words and matches on the second.
            std::istringstream words(m.argument);
            std::string word;
            while (words >> word)
                if (word == target) found.push_back(m.index);
        }
        return found;
    }

    // Loads what is missing and keeps what it finds by name, so repeated calls add nothing. The
    // bus must come first, because the remap source names the bus monitor as its master.
    AudioStatus ensurePublished() {
        const std::string bus(busIdentifier), input(AudioSystem::publishedInputIdentifier);
        if (!sink(bus)) {
            AudioStatus s = loadModule("module-null-sink", "sink_name=" + bus + " rate=48000 channels=2 sink_properties=" +
                                                               quotedDescription(busDescription));
            if (!s.ok()) return s;
        }
        if (!source(input)) {
            AudioStatus s = loadModule("module-remap-source", "source_name=" + input + " master=" + bus +
                                                                  ".monitor source_properties=" +
                                                                  quotedDescription(AudioSystem::publishedInputDescription));
            if (!s.ok()) return s;
        }
        return AudioStatus::success();
    }
};

// --- Streams -------------------------------------------------------------------------------

namespace {

// One playback stream in either of two modes: a bridge asks `render_` for sound as the server
// wants it, a tone plays `samples_` once and then drains. The loop lock guards the stream pointer
// and the play position; `running_` is atomic because `isRunning` reads it without the lock.
class PulseStream final : public AudioStream {
public:
    PulseStream(PulseAudioSystem::Impl& backend, std::string device, pa_sample_spec sampleSpec, bool bridge,
                AudioRenderCallback render, std::vector<float> samples, std::function<void()> onFailure)
        : backend_(backend),
          device_(std::move(device)),
          sampleSpec_(sampleSpec),
          bridge_(bridge),
          render_(std::move(render)),
          samples_(std::move(samples)),
          onFailure_(std::move(onFailure)),
          alive_(std::make_shared<char>(0)) {}

    // Closing under the lock removes the callbacks, so the loop thread cannot reach the object
    // afterwards. `alive_` then goes with the other members, which turns a failure report still in
    // the main queue into a no-op.
    ~PulseStream() override {
        PulseAudioSystem::Impl::Lock lock(backend_.loop);
        close();
    }

    bool isRunning() const override { return running_.load(); }

    // Starts from nothing: the old stream is closed and `open` resets the position, so a tone
    // plays again from its first sample.
    AudioStatus restart() override {
        PulseAudioSystem::Impl::Lock lock(backend_.loop);
        close();
        return open();
    }

    // With the loop locked.
    AudioStatus open() {
        backend_.endAttach();
        AudioStatus status = backend_.connect();
        if (!status.ok()) return status;
        stream_ = pa_stream_new(backend_.context, bridge_ ? "DualSense microphone bridge" : "Controller tone", &sampleSpec_, nullptr);
        if (!stream_) return failure(pa_context_errno(backend_.context));
        // Both callbacks are in place before connecting, since the server may report states and
        // ask for data while this function is still waiting.
        pa_stream_set_state_callback(stream_, &PulseStream::stateChanged, this);
        pa_stream_set_write_callback(stream_, &PulseStream::writeRequested, this);
        written_ = 0;
        drained_ = false;
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // The target length sets how much sound is queued ahead, 20 ms for a bridge and 50 ms for
        // a tone. At 48 kHz stereo float, with 8 bytes a frame, 50 ms is 2,400 frames or 19,200
        // bytes. The fields set to -1 are left to the server.
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(bridge_ ? 20'000 : 50'000, &sampleSpec_));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        // Without DONT_MOVE the server could carry the stream over to another sink when its own
        // disappears, and controller sound would come out of the speakers. With it the stream ends
        // instead, and `stateChanged` sees that.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_playback(stream_, device_.c_str(), &attr, flags, nullptr, nullptr) < 0) {
            const int code = pa_context_errno(backend_.context);
            close();
            return failure(code);
        }
        const bool settled = backend_.waitUntil([&] {
            const pa_stream_state_t s = pa_stream_get_state(stream_);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            // The code is taken before `close`, whose own calls can change the context's last
            // error. A zero code becomes PA_ERR_UNKNOWN, so the failure never carries the code for
            // no error.
            const int code = settled ? pa_context_errno(backend_.context) : PA_ERR_TIMEOUT;
            close();
            return failure(code ? code : PA_ERR_UNKNOWN);
        }
        // Set at the very end, so a stream that dies while connecting is reported by the returned
        // status and not by `onFailure_` as well.
        running_ = true;
        return AudioStatus::success();
    }

private:
    // With the loop locked.
    void close() {
        running_ = false;
        if (!stream_) return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // Loop thread.
    static void stateChanged(pa_stream* s, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        const pa_stream_state_t state = pa_stream_get_state(s);
        // The exchange lets one run report its end at most once, and not at all after `close` has
        // cleared the flag. A tone ends silently; a bridge posts its report, because `onFailure_`
        // belongs on the main thread and not on this one.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->running_.exchange(false) &&
            self->bridge_ && self->onFailure_) {
            std::weak_ptr<char> alive = self->alive_;
            self->backend_.mainQueue.post([alive, self] {
                if (alive.lock()) self->onFailure_();
            });
        }
        self->backend_.signal();
    }

    // Loop thread, the server's real-time request: fills the server's own buffer in place.
    static void writeRequested(pa_stream* s, std::size_t bytes, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        const std::size_t frameBytes = pa_frame_size(&self->sampleSpec_);
        while (bytes >= frameBytes) {
            if (!self->bridge_ && self->written_ >= self->samples_.size() * sizeof(float)) {
                // The whole tone is queued: play out what the server holds back for prebuffering.
                if (!self->drained_) {
                    self->drained_ = true;
                    // Asked for once per run. The result is not awaited, so the reference is
                    // dropped at once while the server carries on draining.
                    if (pa_operation* op = pa_stream_drain(s, nullptr, nullptr)) pa_operation_unref(op);
                }
                return;
            }
            void* buffer = nullptr;
            std::size_t size = bytes;
            // `size` goes in as the wish and comes back as what the buffer holds, which may be
            // less; the outer loop then asks for the rest.
            if (pa_stream_begin_write(s, &buffer, &size) < 0 || !buffer) return;
            // Only whole frames may be written: with 8-byte frames, 4,100 bytes become 4,096. A
            // buffer that was begun but not written has to be cancelled.
            size -= size % frameBytes;
            if (size == 0) {
                pa_stream_cancel_write(s);
                return;
            }
            if (self->bridge_) {
                const AudioBuffer out{self->sampleSpec_.channels, size, buffer};
                self->render_(size / frameBytes, std::span<const AudioBuffer>(&out, 1));
            } else {
                const std::size_t left = self->samples_.size() * sizeof(float) - self->written_;
                // A trailing partial frame is dropped. Five floats in stereo are 20 bytes: 16 are
                // copied, then 4 are left and `size` becomes 0. The position is then set to the
                // end, so the next round takes the drain branch and does not loop forever.
                size = std::min(size, left - left % frameBytes);
                std::memcpy(buffer, reinterpret_cast<const char*>(self->samples_.data()) + self->written_, size);
                self->written_ += size;
                if (size == 0) {
                    pa_stream_cancel_write(s);
                    self->written_ = self->samples_.size() * sizeof(float);
                    continue;
                }
            }
            if (pa_stream_write(s, buffer, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            bytes -= std::min(bytes, size);
        }
    }

    PulseAudioSystem::Impl& backend_;
    std::string device_;
    pa_sample_spec sampleSpec_;
    bool bridge_;
    AudioRenderCallback render_;
    std::vector<float> samples_;
    std::function<void()> onFailure_;
    // Carries no data; its lifetime tells a queued report whether this object still exists.
    std::shared_ptr<char> alive_;
    pa_stream* stream_ = nullptr;
    std::atomic<bool> running_{false};
    std::size_t written_ = 0;  // bytes of `samples_` queued
    bool drained_ = false;
};

}  // namespace

// --- AudioSystem ---------------------------------------------------------------------------

PulseAudioSystem::PulseAudioSystem(MainQueue& mainQueue, std::string server, double deadline)
    : impl_(std::make_unique<Impl>(mainQueue, std::move(server), deadline)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
PulseAudioSystem::~PulseAudioSystem() = default;

// Both queries must succeed, so a failure gives an empty list and not half of one. The published
// input is a remap source and no monitor, so the monitor filter does not leave it out. A device
// without a description is shown by its node name.
std::vector<AudioDevice> PulseAudioSystem::devices() {
    Impl::Lock lock(impl_->loop);
    impl_->endAttach();
    std::vector<AudioDevice> list;
    if (!impl_->connect().ok()) return list;
    Impl::Listing<Impl::SourceInfo> sources;
    Impl::Listing<Impl::SinkInfo> sinks;
    if (!impl_->sources(sources).ok() || !impl_->sinks(sinks).ok()) return list;
    for (const auto& s : sources.items)
        if (!s.monitor && isSafeDeviceName(s.name))
            list.push_back({s.name, s.description.empty() ? s.name : s.description, AudioDirection::input});
    for (const auto& s : sinks.items)
        if (isSafeDeviceName(s.name))
            list.push_back({s.name, s.description.empty() ? s.name : s.description, AudioDirection::output});
    return list;
}

// The name is checked before the lock is taken, so a bad one costs no server call. `format` is
// written on success and left alone otherwise.
AudioStatus PulseAudioSystem::outputFormat(const std::string& outputIdentifier, AudioOutputFormat& format) {
    if (!isSafeDeviceName(outputIdentifier)) return failure(PA_ERR_INVALID);
    Impl::Lock lock(impl_->loop);
    impl_->endAttach();
    AudioStatus status = impl_->connect();
    if (!status.ok()) return status;
    Impl::Listing<Impl::SinkInfo> sinks;
    status = impl_->sinks(sinks, outputIdentifier.c_str());
    if (!status.ok()) return status;
    if (sinks.items.empty()) return failure(PA_ERR_NOENTITY);
    format = {static_cast<double>(sinks.items.front().sampleSpec.rate), sinks.items.front().sampleSpec.channels};
    return AudioStatus::success();
}

AudioStatus PulseAudioSystem::ensurePublishedInput() {
    Impl::Lock lock(impl_->loop);
    impl_->endAttach();
    AudioStatus status = impl_->connect();
    if (!status.ok()) return status;
    return impl_->ensurePublished();
}

// Does not end the attach: this is the name read that follows the readiness checks, and it shares
// their allowance.
std::optional<std::string> PulseAudioSystem::publishedInputName() {
    Impl::Lock lock(impl_->loop);
    if (!impl_->connect().ok()) return std::nullopt;
    auto source = impl_->source(std::string(publishedInputIdentifier));
    if (!source || source->description.empty()) return std::nullopt;
    return source->description;
}

AudioStatus PulseAudioSystem::fillFromInput(const std::string& inputIdentifier) {
    // The identifier goes into a module argument: nothing there may change its meaning.
    if (!isSafeDeviceName(inputIdentifier)) return failure(PA_ERR_INVALID);
    Impl::Lock lock(impl_->loop);
    impl_->beginAttach();
    AudioStatus status = impl_->connect();
    if (!status.ok()) return status;
    // The old loopbacks go before the new one is loaded, so attaching twice does not leave two
    // feeds mixed in the bus. The unloads and the load draw on the same one-second allowance.
    for (std::uint32_t index : impl_->busLoopbacks()) impl_->unloadModule(index);
    return impl_->loadModule("module-loopback", "source=" + inputIdentifier + " sink=" + std::string(busIdentifier) +
                                                    " source_dont_move=true sink_dont_move=true");
}

void PulseAudioSystem::emptyPublishedInput() {
    Impl::Lock lock(impl_->loop);
    impl_->beginAttach();
    if (!impl_->connect().ok()) return;
    for (std::uint32_t index : impl_->busLoopbacks()) impl_->unloadModule(index);
}

// True when the published source and the bus both exist and the asked-for feed plays into the bus.
// A failed query counts as not carried, so a caller that polls simply asks again.
bool PulseAudioSystem::publishedInputCarries(PublishedInputFeed feed) {
    Impl::Lock lock(impl_->loop);
    if (impl_->attachSpent()) return false;
    if (!impl_->connect().ok()) return false;
    if (!impl_->source(std::string(publishedInputIdentifier))) return false;
    const auto bus = impl_->sink(std::string(busIdentifier));
    if (!bus) return false;
    Impl::Listing<Impl::SinkInputInfo> inputs;
    if (!impl_->sinkInputs(inputs).ok()) return false;
    const std::uint32_t ownClient = pa_context_get_index(impl_->context);
    const auto loopbacks = impl_->busLoopbacks();
    return std::any_of(inputs.items.begin(), inputs.items.end(), [&](const Impl::SinkInputInfo& i) {
        if (i.sink != bus->index) return false;
        // The bridge is recognised by our own client index, which belongs to the current
        // connection, and must not be paused. A physical feed is recognised by its owner module
        // being one of the bus loopbacks, whoever loaded it.
        if (feed == PublishedInputFeed::bridge) return i.client == ownClient && !i.corked;
        return std::find(loopbacks.begin(), loopbacks.end(), i.ownerModule) != loopbacks.end();
    });
}

void PulseAudioSystem::pauseBetweenPolls(double seconds) {
    {
        // Nothing comes of waiting once the attach has given up on the server.
        Impl::Lock lock(impl_->loop);
        // The lock is confined to this block, because holding it through the sleep would stop the
        // loop thread and with it the running streams.
        if (impl_->attachSpent()) return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(std::clamp(seconds, 0.0, 1.0)));
}

std::unique_ptr<AudioStream> PulseAudioSystem::openBridge(AudioRenderCallback render, std::function<void()> onFailure,
                                                          AudioStatus& status) {
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(bridgeSampleRate),
                              static_cast<std::uint8_t>(bridgeChannels)};
    auto stream = std::make_unique<PulseStream>(*impl_, std::string(busIdentifier), sampleSpec, true, std::move(render),
                                                std::vector<float>{}, std::move(onFailure));
    // Locked after `stream` is declared, so on failure the lock is released before the stream's
    // destructor takes it again.
    Impl::Lock lock(impl_->loop);
    status = stream->open();
    if (!status.ok()) return nullptr;
    return stream;
}

std::unique_ptr<AudioStream> PulseAudioSystem::playBuffer(const std::string& outputIdentifier, AudioOutputFormat format,
                                                          std::vector<float> interleaved, AudioStatus& status) {
    // The rate test is written as a negated range so that NaN, for which both comparisons are
    // false, is refused too. The checks come before the casts below, which would otherwise cut a
    // channel count down to 8 bits.
    if (!isSafeDeviceName(outputIdentifier) || format.channels < 1 || format.channels > static_cast<int>(PA_CHANNELS_MAX) ||
        !(format.sampleRate >= 1 && format.sampleRate <= PA_RATE_MAX)) {
        status = failure(PA_ERR_INVALID);
        return nullptr;
    }
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(format.sampleRate),
                              static_cast<std::uint8_t>(format.channels)};
    auto stream = std::make_unique<PulseStream>(*impl_, outputIdentifier, sampleSpec, false, AudioRenderCallback{},
                                                std::move(interleaved), std::function<void()>{});
    Impl::Lock lock(impl_->loop);
    status = stream->open();
    if (!status.ok()) return nullptr;
    return stream;
}

}  // namespace jh
