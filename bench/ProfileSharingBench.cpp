// The sharing card's work on the main thread: a chosen file of the largest size the
// format takes, read, decoded and shown in its review sheet; an oversized one
// refused after its first 262,145 bytes; and an export, encoded and written. The
// file lives in memory, so the figures are the card's and the format's, not the
// disk's. The budget is well under one 60 Hz frame (16.7 ms).

#include "app/AppModelTestFixture.h"
#include "platform/sim/SimOpenDialog.h"
#include "testsupport/QtBenchmarkMain.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardState.h"
#include "ui/features/ProfileSharingView.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

namespace jh {
namespace {

// Regular files held in memory, each its own inode.
class MemoryFiles : public FileReader {
public:
    // Keyed by plain path. An open File refers to the string stored here, so an entry must not be
    // erased or changed while one is open; adding others is fine, as map nodes stay where they
    // are.
    std::map<std::string, std::string> files;

    // This and openRegularFile answer as if nothing existed, whatever the map holds: the files can
    // be reached only through identity and openNoFollow.
    std::optional<FileAttributes> attributes(const std::string&) const override { return std::nullopt; }
    std::unique_ptr<ReadableFile> openRegularFile(const std::string&) const override { return nullptr; }
    FileOutcome<FileIdentity> identity(const std::string& path) const override {
        const auto it = files.find(path);
        if (it == files.end()) return {{}, "No such file or directory"};
        return {identityOf(it), {}};
    }
    FileOutcome<std::unique_ptr<ReadableFile>> openNoFollow(const std::string& path) const override {
        const auto it = files.find(path);
        if (it == files.end()) return {nullptr, "No such file or directory"};
        return {std::make_unique<File>(it->second, identityOf(it)), {}};
    }

private:
    // The inode is the path's place in sorted order plus one: of the two files stored below,
    // largest gets 1 and oversized 2. Adding a path that sorts earlier would shift the later
    // numbers, so the map is filled before anything is opened.
    FileIdentity identityOf(std::map<std::string, std::string>::const_iterator it) const {
        return {FileIdentity::Type::regular, 1, static_cast<std::uint64_t>(std::distance(files.begin(), it)) + 1};
    }

    class File : public ReadableFile {
    public:
        File(const std::string& bytes, FileIdentity identity) : bytes_(bytes), identity_(identity) {}
        std::uint64_t size() const override { return bytes_.size(); }
        FileIdentity identity() const override { return identity_; }
        FileOutcome<std::string> readExplained(std::uint64_t offset, std::size_t count) override {
            // A read at or past the end succeeds with no bytes, where substr would throw for an
            // offset beyond the size. A read crossing the end is cut short: 4,096 bytes asked at
            // 9,999,000 of 10,000,000 give 1,000.
            if (offset >= bytes_.size()) return {std::string(), {}};
            return {bytes_.substr(offset, count), {}};
        }

    private:
        const std::string& bytes_;
        FileIdentity identity_;
    };
};

// Member order matters: the window, which owns the card as its child, is destroyed before the
// dialog, files, state and icons the card was given, and the coordinator goes last.
struct SharingBench {
    test::Coordinator c;
    ProfileIconResolver icons{c.workspace};
    ui::DashboardState state;
    SimOpenDialog openDialog;
    MemoryFiles files;
    QWidget window;
    ui::ProfileSharingView* card = nullptr;

    SharingBench() {
        c.build();
        auto* column = new QVBoxLayout(&window);
        ViewServices services{c.clock, icons, c.log};
        services.saveDialog = &c.saveDialog;
        services.openDialog = &openDialog;
        services.fileReader = &files;
        card = new ui::ProfileSharingView(*c.model, state, services, &window);
        column->addWidget(card);
        window.resize(900, 300);
        window.show();
        settle();

        // The Codex profile padded with white space to the format's limit.
        std::string largest = ProfileTransfer::encode(ControllerProfile::codex(), 1'740'821'400);
        // This pads only while the encoded profile is shorter than the limit; a longer one would
        // be cut.
        largest.resize(ProfileTransfer::maximumFileSize, ' ');
        files.files["/profiles/largest.joyharbor-profile"] = std::move(largest);
        files.files["/profiles/oversized.json"] = std::string(10'000'000, ' ');
    }
    // No event loop runs between rounds, so posted events are delivered by hand. The plain call
    // leaves deleteLater requests pending here; the second asks for them by type, after the first
    // has delivered events that may have made more.
    static void settle() {
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_ImportLargestFileToItsReview(benchmark::State& bench) {
    SharingBench b;
    // The dialog answers with a URL, but the map's key is the path alone,
    // /profiles/largest.joyharbor-profile.
    b.openDialog.answer = "file:///profiles/largest.joyharbor-profile";
    for (auto _ : bench) {
        b.card->importButton()->click();
        b.settle();
        if (!b.card->reviewSheet()) {
            // SkipWithError does not leave the loop by itself, hence the break before the missing
            // sheet is used.
            bench.SkipWithError("no review sheet");
            break;
        }
        // Cancelling is inside the timed round, so the figure covers opening and closing the
        // sheet, and the next import starts without one.
        b.card->reviewSheet()->cancelButton()->click();
        b.settle();
    }
}
BENCHMARK(BM_ImportLargestFileToItsReview)->Unit(benchmark::kMicrosecond);

void BM_RefuseOversizedFile(benchmark::State& bench) {
    SharingBench b;
    b.openDialog.answer = "file:///profiles/oversized.json";
    for (auto _ : bench) {
        b.card->importButton()->click();
        b.settle();
        // Fetched again each round, since the settle after the click may delete the closed alert.
        QMessageBox* alert = b.card->alert();
        if (!alert) {
            bench.SkipWithError("no alert");
            break;
        }
        alert->buttons().front()->click();
        b.settle();
    }
}
BENCHMARK(BM_RefuseOversizedFile)->Unit(benchmark::kMicrosecond);

void BM_ExportEditingProfile(benchmark::State& bench) {
    SharingBench b;
    b.c.saveDialog.answer = "/profiles/codex.joyharbor-profile";
    for (auto _ : bench) {
        b.card->exportButton()->click();
        b.settle();
    }
    // Checked once after the loop to stay out of the timing; it shows that at least one round
    // wrote, not that each did.
    if (b.c.saveDialog.files.empty()) bench.SkipWithError("nothing written");
}
BENCHMARK(BM_ExportEditingProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh

JH_QT_BENCHMARK_MAIN("bench_ProfileSharing")
