/*
 * Gives gtest printers for the engine's vectors and matrices, a process-wide watchdog that ends
 * the test binary when work overruns a time limit, and exact geometry for checking float results.
 * BigInt is a sign-and-magnitude integer in 32-bit limbs, lowest first. fromFloat and fromDouble
 * turn any finite value into an exact integer by scaling it. Turns, convex hulls, containment and
 * overlap then all run on those integers, so no rounding enters. hostilePoints makes small point
 * sets near lines or at extreme magnitudes to stress the geometry under test.
 */
#include "support/MathTestSupport.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace Engine {
namespace Math {

// Prints all four components with gtest's own printer, so a failing comparison shows each float or
// double as gtest would print it alone.
template <typename T>
static void printComponents(const TVector<T>& v, std::ostream* os) {
    *os << "(" << ::testing::PrintToString(v.x) << ", " << ::testing::PrintToString(v.y) << ", "
        << ::testing::PrintToString(v.z) << ", " << ::testing::PrintToString(v.w) << ")";
}

void PrintTo(const TVector<float>& v, std::ostream* os) { printComponents(v, os); }
void PrintTo(const TVector<int>& v, std::ostream* os) { printComponents(v, os); }
void PrintTo(const TVector<double>& v, std::ostream* os) { printComponents(v, os); }

// Prints each row m[r] as a vector of four components, with all four inside one pair of square
// brackets.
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

namespace {

// One thread for the whole process watches the work in progress and ends the
// process when the work overruns its limit; it is joined when the process ends.
class Watchdog {
public:
    Watchdog() : thread([this] { watch(); }) {}
    // Sets stopping under the lock before notifying, so that watch cannot miss it between its
    // check and its wait. The join runs when the static watchdog in finishesWithin is destroyed at
    // process exit.
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_one();
        thread.join();
    }
    // A rearm replaces any earlier limit and deadline. The notify wakes watch so that it waits for
    // the new deadline, not the old one or without end.
    void arm(std::chrono::milliseconds limit) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            this->limit = limit;
            deadline = std::chrono::steady_clock::now() + limit;
            armed = true;
        }
        changed.notify_one();
    }
    // No notify is needed here: a waiting watch wakes at the old deadline, sees armed false and
    // goes back to waiting.
    void disarm() {
        std::lock_guard<std::mutex> lock(mutex);
        armed = false;
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (!armed) {
                // Spurious wakeups do no harm, because the loop checks stopping and armed again.
                changed.wait(lock);
                continue;
            }
            // An early wake, from a rearm or a spurious one, loops back and checks again. Only a
            // deadline that has passed while still armed counts as an overrun.
            changed.wait_until(lock, deadline);
            if (armed && std::chrono::steady_clock::now() >= deadline)
                overran();
        }
    }
    [[noreturn]] void overran() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "[  FAILED  ] %s.%s: the work did not end within %lld ms; the test binary stops here\n",
                     test ? test->test_suite_name() : "?", test ? test->name() : "?",
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        // Flushes stderr first, as _Exit may not flush. _Exit ends the process at once, without
        // running destructors such as the one that joins this thread.
        std::_Exit(1);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool stopping = false;
    std::chrono::milliseconds limit { 0 };
    std::chrono::steady_clock::time_point deadline;
    // Last, so that it starts once everything it reads exists.
    std::thread thread;
};

} // namespace

// The watchdog is made on the first call and then shared. The work runs on the calling thread, so
// a hang never returns and the watchdog ends the process instead. A nested or concurrent call
// would replace the earlier limit, and its disarm would stop the outer watch.
bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> work) {
    static Watchdog watchdog;
    watchdog.arm(limit);
    work();
    watchdog.disarm();
    return true;
}

} // namespace TestSupport

namespace TestSupport {

// Gives value * 2^shift as an exact integer, which holds when value is a whole multiple of
// 2^-shift. A zero value gives the empty BigInt, which is zero.
BigInt BigInt::scaled(double value, int shift) {
    BigInt result;
    if (value == 0) {
        return result;
    }
    int exponent = 0;
    // frexp gives a fraction in [0.5, 1) with |value| = fraction * 2^exponent, and ldexp by 53
    // turns it into a whole 53-bit mantissa. Example: 1.0 gives fraction 0.5, exponent 1 and
    // mantissa 2^52.
    double fraction = std::frexp(std::fabs(value), &exponent);
    // value = mantissa * 2^(exponent - 53); the mantissa's low bits below the
    // scale are zero, as the value is a whole multiple of 2^-shift.
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    // at is where the mantissa's lowest bit lands in the result. For 1.0f with shift 149, at = 1 -
    // 53 + 149 = 97, so bit 52 lands at 149, which is 2^149. A negative at drops the -at low bits,
    // which the precondition makes zero.
    int at = exponent - 53 + shift;
    if (at < 0) {
        mantissa >>= -at;
        at = 0;
    }
    // at/32 + 3 limbs reach past bit at + 63, the highest bit the mantissa can set; trim then
    // drops the zero top limbs.
    result.limbs.assign(static_cast<std::size_t>(at / 32 + 3), 0);
    for (int bit = 0; bit < 64; ++bit) {
        if ((mantissa >> bit) & 1u) {
            result.limbs[static_cast<std::size_t>((bit + at) / 32)] |= 1u << ((bit + at) % 32);
        }
    }
    // The sign is kept apart from the magnitude, and trim clears it again when the magnitude is
    // zero.
    result.negative = value < 0;
    result.trim();
    return result;
}

BigInt BigInt::fromFloat(float value) {
    // Every finite float is a whole multiple of 2^-149, the smallest subnormal float, so the
    // result is exactly value times 2^149.
    return scaled(value, 149);
}

BigInt BigInt::fromDouble(double value) {
    // Every finite double is a whole multiple of 2^-1074, so the result is exactly value times
    // 2^1074.
    return scaled(value, 1074);
}

// Keeps the form with no zero top limb and no negative zero. compareMagnitude's size test and
// sign() rely on this form.
void BigInt::trim() {
    while (!limbs.empty() && limbs.back() == 0) {
        limbs.pop_back();
    }
    negative = negative && !limbs.empty();
}

// Ignores the signs. Since both values are trimmed, more limbs means a larger value; equal sizes
// are compared limb by limb from the top down.
int BigInt::compareMagnitude(const BigInt& a, const BigInt& b) {
    if (a.limbs.size() != b.limbs.size()) {
        return a.limbs.size() < b.limbs.size() ? -1 : 1;
    }
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
        if (a.limbs[i] != b.limbs[i]) {
            return a.limbs[i] < b.limbs[i] ? -1 : 1;
        }
    }
    return 0;
}

// One extra limb takes a final carry: 0xFFFFFFFF + 1 gives the limbs {0, 1}.
BigInt BigInt::addMagnitudes(const BigInt& a, const BigInt& b) {
    BigInt result;
    std::size_t size = std::max(a.limbs.size(), b.limbs.size());
    result.limbs.resize(size + 1);
    uint64_t carry = 0;
    for (std::size_t i = 0; i < size; ++i) {
        uint64_t sum = carry;
        sum += i < a.limbs.size() ? a.limbs[i] : 0;
        sum += i < b.limbs.size() ? b.limbs[i] : 0;
        result.limbs[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    result.limbs[size] = static_cast<uint32_t>(carry);
    result.trim();
    return result;
}

// Needs |larger| >= |smaller|, so that no borrow is left after the top limb. A negative difference
// borrows 1 from the next limb and adds 2^32 here: 0 - 1 gives 0xFFFFFFFF with borrow 1.
BigInt BigInt::subtractMagnitudes(const BigInt& larger, const BigInt& smaller) {
    BigInt result;
    result.limbs.resize(larger.limbs.size());
    int64_t borrow = 0;
    for (std::size_t i = 0; i < larger.limbs.size(); ++i) {
        int64_t difference = static_cast<int64_t>(larger.limbs[i]) - borrow;
        difference -= i < smaller.limbs.size() ? smaller.limbs[i] : 0;
        borrow = difference < 0 ? 1 : 0;
        result.limbs[i] = static_cast<uint32_t>(difference + (borrow << 32));
    }
    result.trim();
    return result;
}

BigInt BigInt::operator+(const BigInt& other) const {
    // With equal signs the magnitudes add and the sign carries over. Otherwise the smaller
    // magnitude is taken from the larger, the result takes the larger one's sign, and equal
    // magnitudes cancel to zero.
    if (negative == other.negative) {
        BigInt result = addMagnitudes(*this, other);
        result.negative = negative;
        result.trim();
        return result;
    }
    int order = compareMagnitude(*this, other);
    if (order == 0) {
        return BigInt();
    }
    BigInt result = order > 0 ? subtractMagnitudes(*this, other) : subtractMagnitudes(other, *this);
    result.negative = order > 0 ? negative : other.negative;
    return result;
}

BigInt BigInt::operator-(const BigInt& other) const {
    // Flipping the sign of zero would make a negative zero; trim turns it back into plain zero.
    BigInt negated = other;
    negated.negative = !other.negative;
    negated.trim();
    return *this + negated;
}

// Schoolbook product. Each limb product plus the running limb and the carry fits in 64 bits, since
// (2^32-1)^2 + 2(2^32-1) = 2^64 - 1.
BigInt BigInt::operator*(const BigInt& other) const {
    BigInt result;
    result.limbs.assign(limbs.size() + other.limbs.size(), 0);
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        uint64_t carry = 0;
        for (std::size_t j = 0; j < other.limbs.size(); ++j) {
            uint64_t product = static_cast<uint64_t>(limbs[i]) * other.limbs[j] + result.limbs[i + j] + carry;
            result.limbs[i + j] = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        // No earlier row has written this limb yet, since row i' reaches only limb i' +
        // other.limbs.size(), so it is assigned, not added to.
        result.limbs[i + other.limbs.size()] = static_cast<uint32_t>(carry);
    }
    result.negative = negative != other.negative;
    result.trim();
    return result;
}

// Zero is the empty limb list, so that case is checked before negative is read.
int BigInt::sign() const {
    if (limbs.empty()) {
        return 0;
    }
    return negative ? -1 : 1;
}

// Adds plus and subtracts minus exactly, with no float rounding, giving p + plus - minus in x and
// y only.
ExactPoint exactPoint(const Engine::Math::Vector& p, const Engine::Math::Vector& plus,
                      const Engine::Math::Vector& minus) {
    return {BigInt::fromFloat(p.x) + BigInt::fromFloat(plus.x) - BigInt::fromFloat(minus.x),
            BigInt::fromFloat(p.y) + BigInt::fromFloat(plus.y) - BigInt::fromFloat(minus.y)};
}

// The sign of the cross product (b - a) x (c - a) is 1 for a left (counter-clockwise) turn, -1 for
// a right turn and 0 when the points are in one line. Example: a (0,0), b (1,0), c (0,1) gives 1*1
// - 0*0 = 1.
int exactTurn(const ExactPoint& a, const ExactPoint& b, const ExactPoint& c) {
    return ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)).sign();
}

// Does the same turn for doubles, using fromDouble's common scale for each coordinate, so the sign
// matches the real-number result.
int exactTurn(const Engine::Math::TVector<double>& a, const Engine::Math::TVector<double>& b,
              const Engine::Math::TVector<double>& c) {
    BigInt ax = BigInt::fromDouble(a.x);
    BigInt ay = BigInt::fromDouble(a.y);
    return ((BigInt::fromDouble(b.x) - ax) * (BigInt::fromDouble(c.y) - ay) -
            (BigInt::fromDouble(b.y) - ay) * (BigInt::fromDouble(c.x) - ax))
        .sign();
}

namespace {

// Orders by x, then by y, so the sort puts the leftmost point first and, among those, the lowest.
bool lessXY(const Engine::Math::Vector& a, const Engine::Math::Vector& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// One chain of the monotone chain: keeps only strict left turns.
void addToChain(std::vector<Engine::Math::Vector>& chain, const Engine::Math::Vector& p, std::size_t floor) {
    // floor guards the earlier points: the upper pass uses lower - 1, so it never pops the lower
    // chain's rightmost point. Turns of zero also pop, so collinear points drop out.
    while (chain.size() >= floor + 2 &&
           exactTurn(exactPoint(chain[chain.size() - 2]), exactPoint(chain.back()), exactPoint(p)) <= 0) {
        chain.pop_back();
    }
    chain.push_back(p);
}

} // namespace

// Builds the convex hull in x and y with exact turns, counter-clockwise from the leftmost, lowest
// point. Fewer than three distinct points come back sorted. A collinear input gives its two end
// points.
std::vector<Engine::Math::Vector> referenceHull(const std::vector<Engine::Math::Vector>& points) {
    std::vector<Engine::Math::Vector> sorted;
    for (const Engine::Math::Vector& p : points) {
        // Drops z and w, so that duplicates and the result are judged on x and y alone.
        sorted.push_back(Engine::Math::Vector(p.x, p.y, 0, 0));
    }
    std::sort(sorted.begin(), sorted.end(), lessXY);
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const Engine::Math::Vector& a, const Engine::Math::Vector& b) {
                                 return a.x == b.x && a.y == b.y;
                             }),
                 sorted.end());
    if (sorted.size() < 3) {
        return sorted;
    }
    std::vector<Engine::Math::Vector> hull;
    for (const Engine::Math::Vector& p : sorted) {
        addToChain(hull, p, 0);
    }
    std::size_t lower = hull.size();
    for (std::size_t i = sorted.size() - 1; i-- > 0;) {
        addToChain(hull, sorted[i], lower - 1);
    }
    // The upper chain ends back at the first point, so the last entry is dropped to keep any point
    // from repeating.
    hull.pop_back();
    return hull;
}

namespace {

bool sameExact(const ExactPoint& a, const ExactPoint& b) {
    return (a.x - b.x).sign() == 0 && (a.y - b.y).sign() == 0;
}

// Uses the same x-then-y order as lessXY, on exact values.
int compareExact(const ExactPoint& a, const ExactPoint& b) {
    int byX = (a.x - b.x).sign();
    return byX != 0 ? byX : (a.y - b.y).sign();
}

// Works like addToChain on exact points, with the same floor rule.
void addToExactChain(ExactRegion& chain, const ExactPoint& p, std::size_t floor) {
    while (chain.size() >= floor + 2 && exactTurn(chain[chain.size() - 2], chain.back(), p) <= 0) {
        chain.pop_back();
    }
    chain.push_back(p);
}

// All turns of q against the region's edges are positive: strictly inside.
bool strictlyInside(const ExactRegion& region, const ExactPoint& q) {
    // Expects a counter-clockwise region, as exactHull gives one. A point on an edge line or
    // outside has a turn of zero or less there.
    for (std::size_t i = 0; i < region.size(); ++i) {
        if (exactTurn(region[i], region[(i + 1) % region.size()], q) <= 0) {
            return false;
        }
    }
    return true;
}

// Convex regions with area share inner points exactly when no edge line of
// either has the other wholly on its outer side or on it.
bool separatedByEdgeOf(const ExactRegion& a, const ExactRegion& b) {
    // Edge i of a separates the regions when every point of b lies right of it or on its line, so
    // touching along that edge counts as apart. Example: two unit squares sharing a side are
    // separated.
    for (std::size_t i = 0; i < a.size(); ++i) {
        bool separates = true;
        for (const ExactPoint& p : b) {
            separates = separates && exactTurn(a[i], a[(i + 1) % a.size()], p) <= 0;
        }
        if (separates) {
            return true;
        }
    }
    return false;
}

// The two segments cross at a point inside both, not in one line.
bool segmentsCross(const ExactRegion& a, const ExactRegion& b) {
    // Both products are negative only when each segment's ends lie strictly on opposite sides of
    // the other's line. Touching ends or collinear overlap therefore give false.
    return exactTurn(a[0], a[1], b[0]) * exactTurn(a[0], a[1], b[1]) < 0 &&
           exactTurn(b[0], b[1], a[0]) * exactTurn(b[0], b[1], a[1]) < 0;
}

// n / d with d > 0.
struct Fraction {
    BigInt n;
    BigInt d;
};

// Compares by cross-multiplying, which keeps the order because both denominators are positive.
bool less(const Fraction& a, const Fraction& b) {
    return (a.n * b.d - b.n * a.d).sign() < 0;
}

// Some point of the open segment lies strictly inside the region with area:
// the parameters t in (0, 1) with every edge's turn positive, an open
// interval cut from each edge's linear turn f0 + t (f1 - f0), is not empty.
bool segmentEntersRegion(const ExactRegion& segment, const ExactRegion& region) {
    // low and high bound the open interval of t still allowed, starting at (0, 1).
    const BigInt zero;
    // Any positive number over itself stands for 1.
    const BigInt one = BigInt::fromFloat(1);
    Fraction low{zero, one};
    Fraction high{one, one};
    for (std::size_t i = 0; i < region.size(); ++i) {
        const ExactPoint& from = region[i];
        const ExactPoint& to = region[(i + 1) % region.size()];
        // f0 and f1 are the edge's turn at the segment's two ends; along the segment the turn
        // changes linearly in t.
        BigInt f0 = (to.x - from.x) * (segment[0].y - from.y) - (to.y - from.y) * (segment[0].x - from.x);
        BigInt f1 = (to.x - from.x) * (segment[1].y - from.y) - (to.y - from.y) * (segment[1].x - from.x);
        BigInt slope = f1 - f0;
        // An edge parallel to the segment gives the same turn everywhere: zero or less rules out
        // every t, and a positive turn leaves the interval as it is.
        if (slope.sign() == 0) {
            if (f0.sign() <= 0) {
                return false;
            }
            continue;
        }
        // The root t = -f0 / slope, as a fraction with a positive denominator.
        Fraction root = slope.sign() > 0 ? Fraction{zero - f0, slope} : Fraction{f0, zero - slope};
        // A rising turn is positive only above the root, so the root can raise low; a falling turn
        // is positive only below it, so it can lower high. Example: f0 = -1 and f1 = 3 give slope
        // 4 and root 1/4, so low becomes 1/4.
        if (slope.sign() > 0 && less(low, root)) {
            low = root;
        }
        if (slope.sign() < 0 && less(root, high)) {
            high = root;
        }
    }
    // The comparison is strict, as the interval is open: low equal to high leaves no point.
    return less(low, high);
}

} // namespace

// Uses the same chain as referenceHull, but on the exact points p + plus - minus, so duplicates
// and collinear points are judged exactly.
ExactRegion exactHull(const std::vector<Engine::Math::Vector>& points, const Engine::Math::Vector& plus,
                      const Engine::Math::Vector& minus) {
    ExactRegion sorted;
    for (const Engine::Math::Vector& p : points) {
        sorted.push_back(exactPoint(p, plus, minus));
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const ExactPoint& a, const ExactPoint& b) { return compareExact(a, b) < 0; });
    ExactRegion distinct;
    for (const ExactPoint& p : sorted) {
        // Sorting puts equal points next to each other, so comparing with the last point kept
        // removes every duplicate.
        if (distinct.empty() || !sameExact(distinct.back(), p)) {
            distinct.push_back(p);
        }
    }
    if (distinct.size() < 3) {
        return distinct;
    }
    ExactRegion hull;
    for (const ExactPoint& p : distinct) {
        addToExactChain(hull, p, 0);
    }
    std::size_t lower = hull.size();
    for (std::size_t i = distinct.size() - 1; i-- > 0;) {
        addToExactChain(hull, distinct[i], lower - 1);
    }
    hull.pop_back();
    return hull;
}

// A single point holds only itself. Two points hold q when it is on their line and within their
// box, ends included. Three or more hold q when no edge has it on its right, so edges and corners
// count.
bool exactHolds(const ExactRegion& region, const ExactPoint& q) {
    if (region.size() == 1) {
        return sameExact(region[0], q);
    }
    if (region.size() == 2) {
        return exactTurn(region[0], region[1], q) == 0 &&
               (q.x - region[0].x).sign() * (q.x - region[1].x).sign() <= 0 &&
               (q.y - region[0].y).sign() * (q.y - region[1].y).sign() <= 0;
    }
    for (std::size_t i = 0; i < region.size(); ++i) {
        if (exactTurn(region[i], region[(i + 1) % region.size()], q) < 0) {
            return false;
        }
    }
    // An empty region leaves the loop unrun, and the region holds nothing.
    return !region.empty();
}

// Every point of b must lie in a, and an empty a or b gives false even though the loop would pass.
bool exactHoldsAll(const ExactRegion& a, const ExactRegion& b) {
    for (const ExactPoint& q : b) {
        if (!exactHolds(a, q)) {
            return false;
        }
    }
    return !a.empty() && !b.empty();
}

// Overlap means sharing inner points, so touching at edges or corners is not overlap. The swap
// puts the smaller region first, so each case below handles one pairing of sizes.
bool exactOverlap(const ExactRegion& a, const ExactRegion& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    if (a.size() > b.size()) {
        return exactOverlap(b, a);
    }
    if (a.size() == 1) {
        // A point overlaps only a region with area, and only when strictly inside it; a point
        // never overlaps a point or a segment.
        return b.size() >= 3 && strictlyInside(b, a[0]);
    }
    if (a.size() == 2) {
        // Two segments overlap only when they cross at one point. A segment overlaps a region with
        // area when some part of it lies strictly inside.
        return b.size() == 2 ? segmentsCross(a, b) : segmentEntersRegion(a, b);
    }
    return !separatedByEdgeOf(a, b) && !separatedByEdgeOf(b, a);
}

} // namespace TestSupport

namespace TestSupport {

// Each case gives a label, a family and range, which hostilePoints uses as the coordinate bound or
// scale of that family.
std::vector<PointFamilyCase> hostileFamilies() {
    return {
        {"whole numbers near a line, +-1e4", PointFamily::WholeNearLine, 1e4},
        {"whole numbers near a line, +-1e5", PointFamily::WholeNearLine, 1e5},
        {"whole numbers near a line, +-1e6", PointFamily::WholeNearLine, 1e6},
        {"floats near a line, about 1e6", PointFamily::FloatNearLine, 1e6},
        {"floats near a line, about 1", PointFamily::FloatNearLine, 1},
        {"tiny floats near a line, about 1e-30", PointFamily::FloatNearLine, 1e-30},
        {"denormal floats near a line, about 1e-40", PointFamily::FloatNearLine, 1e-40},
        {"huge floats near a line, about 1e30", PointFamily::FloatNearLine, 1e30},
        {"floats near a line at the edge of float, about 1e38", PointFamily::FloatNearLine, 1e38},
        {"random floats, +-1e6", PointFamily::RandomFloat, 1e6},
    };
}

namespace {

// Puts points on (bx, by) + t*(dx, dy) for whole t in -4..4, with each coordinate nudged by at
// most 1, so many are collinear or nearly so. For range 1e6 coordinates stay within 250000 +
// 4*125000 + 1 = 750001, below 2^24, so every one is a whole number that a float holds exactly.
std::vector<Engine::Math::Vector> wholeNearLine(std::mt19937& random, int count, double range) {
    const int r = static_cast<int>(range);
    std::uniform_int_distribution<int> step(-r / 8, r / 8);
    std::uniform_int_distribution<int> base(-r / 4, r / 4);
    std::uniform_int_distribution<int> k(-4, 4);
    std::uniform_int_distribution<int> nudge(-1, 1);
    int dx = step(random);
    int dy = step(random);
    int bx = base(random);
    int by = base(random);
    std::vector<Engine::Math::Vector> points;
    for (int i = 0; i < count; ++i) {
        int t = k(random);
        points.push_back(Engine::Math::Vector(static_cast<float>(bx + t * dx + nudge(random)),
                                              static_cast<float>(by + t * dy + nudge(random)), 0, 0));
    }
    return points;
}

// A few units in the last place either way.
float nudged(std::mt19937& random, float value) {
    // Steps n times, between -2 and 2, to the neighbouring float; at n = 0 the value stays as it
    // is.
    std::uniform_int_distribution<int> steps(-2, 2);
    int n = steps(random);
    for (; n > 0; --n) {
        value = std::nextafter(value, std::numeric_limits<float>::infinity());
    }
    for (; n < 0; ++n) {
        value = std::nextafter(value, -std::numeric_limits<float>::infinity());
    }
    return value;
}

std::vector<Engine::Math::Vector> floatNearLine(std::mt19937& random, int count, double range) {
    std::uniform_real_distribution<double> unit(-1, 1);
    // y comes from the float x already rounded, then both are nudged a few floats, leaving points
    // just off a line whose slope lies in [-2, 2). A range of 1e-40 gives subnormal floats.
    double slope = unit(random) * 2;
    double offset = unit(random) * range / 4;
    std::vector<Engine::Math::Vector> points;
    for (int i = 0; i < count; ++i) {
        float x = static_cast<float>(unit(random) * range / 4);
        float y = static_cast<float>(slope * x + offset);
        points.push_back(Engine::Math::Vector(nudged(random, x), nudged(random, y), 0, 0));
    }
    return points;
}

} // namespace

std::vector<Engine::Math::Vector> hostilePoints(std::mt19937& random, const PointFamilyCase& family) {
    // The count is drawn from the generator first, so each seed gives the same sets of 3 to 8
    // points.
    int count = std::uniform_int_distribution<int>(3, 8)(random);
    switch (family.family) {
    case PointFamily::WholeNearLine: return wholeNearLine(random, count, family.range);
    case PointFamily::FloatNearLine: return floatNearLine(random, count, family.range);
    // RandomFloat falls through to uniform coordinates in [-range, range).
    case PointFamily::RandomFloat: break;
    }
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<Engine::Math::Vector> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(Engine::Math::Vector(static_cast<float>(unit(random) * family.range),
                                              static_cast<float>(unit(random) * family.range), 0, 0));
    }
    return points;
}

} // namespace TestSupport
