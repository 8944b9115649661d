#include "support/MathTestSupport.h"

#include <future>
#include <memory>
#include <thread>

namespace Engine {
namespace Math {

template <typename T>
static void printComponents(const TVector<T>& v, std::ostream* os) {
    *os << "(" << ::testing::PrintToString(v.x) << ", " << ::testing::PrintToString(v.y) << ", "
        << ::testing::PrintToString(v.z) << ", " << ::testing::PrintToString(v.w) << ")";
}

void PrintTo(const TVector<float>& v, std::ostream* os) { printComponents(v, os); }
void PrintTo(const TVector<int>& v, std::ostream* os) { printComponents(v, os); }
void PrintTo(const TVector<double>& v, std::ostream* os) { printComponents(v, os); }

void PrintTo(const TMatrix& m, std::ostream* os) {
    *os << "[";
    for (int r = 0; r < 4; ++r) {
        printComponents(m[r], os);
        *os << (r < 3 ? ", " : "]");
    }
}

} // namespace Math
} // namespace Engine

namespace TestSupport {

bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, work]() {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(limit) == std::future_status::ready;
}

} // namespace TestSupport
