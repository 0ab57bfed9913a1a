#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"
#include "testsupport/QueueContract.h"

namespace jh {
namespace {

// The simulated queues run on the test's thread when told; a stall is the clock
// jumping past deadlines with nothing run.
template <typename Queue>
struct SimRig {
    Queue& queue() { return queue_; }
    void runFor(double seconds) { queue_.advance(seconds); }
    void stall(double seconds) { clock_.advance(seconds); }
    void settle() { queue_.runPending(); }

    ManualClock clock_;
    Queue queue_{clock_};
};

using testsupport::MainQueueUnderTest;
using testsupport::SerialQueueUnderTest;
using SimQueues = ::testing::Types<MainQueueUnderTest<SimRig<SimMainQueue>>, SerialQueueUnderTest<SimRig<SimSerialQueue>>>;

}  // namespace

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, QueueContract, SimQueues);
}  // namespace testsupport

}  // namespace jh
