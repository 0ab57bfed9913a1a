#include "platform/linux/JsonFileSettingsStore.h"
#include "platform/sim/SimMainQueue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace jh {
namespace {

class JsonFileSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("jh-settings-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        document = dir / "JoyHarbor" / "settings.json";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string readDocument() const {
        std::ifstream in(document);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::filesystem::path document;
};

TEST_F(JsonFileSettingsStoreTest, ValuesKeepTheirKindsAcrossProcesses) {
    {
        JsonFileSettingsStore store(document);
        store.setBool("b", true);
        store.setInt("i", 7);
        store.setDouble("d", 1.0);
        store.setString("s", "é…");
        store.setData("data", std::string("\x00\x01{", 3));
    }
    JsonFileSettingsStore reopened(document);
    EXPECT_EQ(reopened.getBool("b"), true);
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*reopened.value("i")));
    EXPECT_TRUE(std::holds_alternative<double>(*reopened.value("d")));
    EXPECT_EQ(reopened.getString("s"), "é…");
    EXPECT_EQ(reopened.getData("data"), std::string("\x00\x01{", 3));
    EXPECT_EQ(reopened.getString("data"), std::nullopt);  // data is not text
    EXPECT_EQ(reopened.getBool("s"), std::nullopt);        // wrong kind reads as absent
}

TEST_F(JsonFileSettingsStoreTest, TwoStoresOnOneFileEachWritingTheirOwnKeysLoseNothing) {
    JsonFileSettingsStore first(document);
    JsonFileSettingsStore second(document);
    first.setInt("first.a", 1);
    second.setInt("second.a", 2);
    first.setInt("first.b", 3);
    second.remove("never.there");
    second.setInt("second.b", 4);
    first.synchronize();
    second.synchronize();
    for (auto* store : {&first, &second}) {
        EXPECT_EQ(store->getInt("first.a"), 1);
        EXPECT_EQ(store->getInt("first.b"), 3);
        EXPECT_EQ(store->getInt("second.a"), 2);
        EXPECT_EQ(store->getInt("second.b"), 4);
    }
    // A removal is merged like any other change.
    first.remove("second.a");
    second.synchronize();
    EXPECT_EQ(second.getInt("second.a"), std::nullopt);
}

TEST_F(JsonFileSettingsStoreTest, AnInterruptedFlushLeavesTheOldDocumentReadable) {
    {
        JsonFileSettingsStore store(document);
        store.setString("kept", "old");
    }
    const std::string before = readDocument();
    for (auto crash : {JsonFileSettingsStore::SimulatedCrash::afterTemporaryWrite, JsonFileSettingsStore::SimulatedCrash::beforeRename}) {
        JsonFileSettingsStore store(document);
        store.simulateCrash(crash);
        store.setString("kept", "new");
        EXPECT_FALSE(store.lastError().empty());
        EXPECT_EQ(store.getString("kept"), "new");  // still pending in memory
        EXPECT_EQ(readDocument(), before);
        store.simulateCrash(JsonFileSettingsStore::SimulatedCrash::none);
        store.remove("kept");  // settle for the next round
        store.setString("kept", "old");
    }
    JsonFileSettingsStore reader(document);
    EXPECT_EQ(reader.getString("kept"), "old");
}

TEST_F(JsonFileSettingsStoreTest, AnUnreadableDocumentIsKeptAsideNotSilentlyReplaced) {
    std::filesystem::create_directories(document.parent_path());
    std::ofstream(document) << "{ torn";
    JsonFileSettingsStore store(document);
    EXPECT_EQ(store.getString("anything"), std::nullopt);
    store.setString("fresh", "value");
    auto aside = document;
    aside += ".unreadable";
    ASSERT_TRUE(std::filesystem::exists(aside));
    std::ifstream in(aside);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{ torn");
    EXPECT_EQ(JsonFileSettingsStore(document).getString("fresh"), "value");
}

TEST_F(JsonFileSettingsStoreTest, FlushesAreCoalescedOnTheMainQueueAndValuesReadableAtOnce) {
    ManualClock clock;
    SimMainQueue queue(clock);
    JsonFileSettingsStore store(document, &queue, 0.25);
    for (int step = 0; step < 60; ++step) {
        store.setDouble("pointer.speed", step);
        EXPECT_EQ(store.getDouble("pointer.speed"), step);
        queue.advance(1.0 / 60);
    }
    // A second of dragging reaches the disk a handful of times, not sixty.
    EXPECT_LE(store.flushCount(), 5);
    EXPECT_GE(store.flushCount(), 3);
    queue.advance(1.0);
    EXPECT_FALSE(store.hasPendingChanges());
    EXPECT_EQ(JsonFileSettingsStore(document).getDouble("pointer.speed"), 59.0);
}

TEST_F(JsonFileSettingsStoreTest, SynchronizePicksUpAnotherProcessesWrites) {
    JsonFileSettingsStore mine(document);
    mine.setString("mine", "1");
    {
        JsonFileSettingsStore other(document);
        other.setString("theirs", "2");
    }
    EXPECT_EQ(mine.getString("theirs"), std::nullopt);
    mine.synchronize();
    EXPECT_EQ(mine.getString("theirs"), "2");
}

}  // namespace
}  // namespace jh
