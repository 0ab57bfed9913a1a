// The profile store on the paths that matter: the per-event lookup (active
// profile, then one binding), which runs for every controller event at up to
// 1 kHz and must not allocate; loading the whole store, as at every start; and a
// shared-file export followed by its import.

#include "profiles/ProfileJson.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimWorkspace.h"
#include "profiles/ProfileStore.h"
#include "profiles/ProfileTransfer.h"

#include "testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>


namespace {

using namespace jh;

struct Ports {
    ManualClock clock;
    SimMainQueue queue{clock};
    MemorySettingsStore settings;
    SimWorkspace workspace;

    static constexpr std::string_view flags[] = {
        ProfileStore::mouseRefinementKey,     ProfileStore::interactionLayersKey,
        ProfileStore::expandedProfileCatalogKey, ProfileStore::stickClickCopyPasteKey,
        ProfileStore::universalL2DictationKey, ProfileStore::universalR2CaptureKey,
    };

    void storeFullList(bool migrated) {
        settings.setData(ProfileStore::storageKey, jsonDump(toJson(ControllerProfile::defaults())));
        for (auto key : flags) {
            if (migrated) settings.setBool(key, true);
            else settings.remove(key);
        }
    }
};

void BM_ProfileRefAndBindingLookup(benchmark::State& state) {
    Ports ports;
    ports.storeFullList(true);
    ProfileStore store(ports.settings, ports.workspace, ports.queue, nullptr);
    const auto inputs = allCases<ControllerInput>();
    std::size_t i = 0;
    const std::size_t before = jh::testsupport::allocationCount();
    for (auto _ : state) {
        // Walk kinds and controls so no single map entry stays hot in the branch predictor.
        const ProfileKind kind = builtInProfileKindOrder[i % builtInProfileKindOrder.size()];
        const ControllerInput input = inputs[(i * 7) % inputs.size()];
        const MappedAction action = store.profileRef(kind).action(input);
        benchmark::DoNotOptimize(action);
        ++i;
    }
    const std::size_t allocations = jh::testsupport::allocationCount() - before;
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (allocations != 0) state.SkipWithError("the per-event lookup allocated");
}
BENCHMARK(BM_ProfileRefAndBindingLookup);

// A start with the sixteen stored profiles: decode, merge, store back, start switching.
void BM_LoadFullStore(benchmark::State& state) {
    const bool migrated = state.range(0) != 0;
    Ports ports;
    ports.storeFullList(migrated);
    const auto bytes = ports.settings.getData(ProfileStore::storageKey)->size();
    for (auto _ : state) {
        if (!migrated) {
            state.PauseTiming();
            ports.storeFullList(false);
            state.ResumeTiming();
        }
        ProfileStore store(ports.settings, ports.workspace, ports.queue, nullptr);
        benchmark::DoNotOptimize(store.profiles.get().data());
        ports.queue.runPending();  // drops the cancelled timers of earlier rounds
    }
    state.counters["storedBytes"] = static_cast<double>(bytes);
}
// 1: migrations already done (every later start); 0: first start, all six migrations run.
BENCHMARK(BM_LoadFullStore)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The start again and again with `name` as the stored name of the browsers' profile.
void loadWithStoredName(benchmark::State& state, std::string name) {
    Ports ports;
    ports.storeFullList(true);
    auto list = ControllerProfile::defaults();
    list[4].name = std::move(name);
    ports.settings.setData(ProfileStore::storageKey, jsonDump(toJson(list)));
    const std::string stored = *ports.settings.getData(ProfileStore::storageKey);
    std::size_t loadedNameBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ports.settings.setData(ProfileStore::storageKey, stored);  // the cut name was stored back
        state.ResumeTiming();
        ProfileStore store(ports.settings, ports.workspace, ports.queue, nullptr);
        loadedNameBytes = store.profiles.get()[4].name.size();
        ports.queue.runPending();
    }
    state.counters["storedBytes"] = static_cast<double>(stored.size());
    state.counters["loadedNameBytes"] = static_cast<double>(loadedNameBytes);
}

// A stored name of the given length in bytes: a name beyond the limit is cut on
// load, so past the parse of its bytes it costs what a short one does.
void BM_LoadFullStoreWithLongName(benchmark::State& state) {
    loadWithStoredName(state, std::string(static_cast<std::size_t>(state.range(0)), 'n'));
}
BENCHMARK(BM_LoadFullStoreWithLongName)->Arg(16)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

// A stored name of that many bytes of combining marks alone (U+0301, two bytes
// each), one cluster however long: the name rule keeps it to a few of them.
void BM_LoadFullStoreWithNameOfMarks(benchmark::State& state) {
    std::string marks;
    for (std::int64_t i = 0; i < state.range(0) / 2; ++i) marks += "\xCC\x81";
    loadWithStoredName(state, std::move(marks));
}
BENCHMARK(BM_LoadFullStoreWithNameOfMarks)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_ExportThenImport(benchmark::State& state) {
    const ControllerProfile profile = ControllerProfile::codex();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string file = ProfileTransfer::encode(profile, 1'750'000'000.0);
        const SharedControllerProfile shared = ProfileTransfer::decode(file);
        benchmark::DoNotOptimize(shared.profile.bindings.size());
        bytes = file.size();
    }
    state.counters["fileBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportThenImport)->Unit(benchmark::kMicrosecond);

}  // namespace
