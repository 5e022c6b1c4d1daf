/*
 * Finds the cheapest minutes to charge in by dynamic programming over time: a table of costs by
 * minutes chosen and run state, plus back pointers from which the winning plan is read in reverse.
 * Choose goes minute by minute and packs its back pointers into two bits; ChooseCells moves by
 * whole cells and stores the full previous state, since one cell can jump many counts at once.
 * Both rank plans by Cost and finish only with charging off or a run at its floor. NeededMinutes
 * turns an amount of energy into a count of minutes.
 */
#include "Choice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plan {

namespace {

// Run states while choosing minutes: 0 off, 1..Floor-1 in a slot that may
// not end yet, Floor in a slot that may end.
constexpr int States = Floor + 1;

// The highest price marks a state no plan reaches; it loses to every real cost, so an empty state
// needs no case of its own.
struct Cost {
    qint64 price = std::numeric_limits<qint64>::max();
    int runs = 0;
    qint64 lateness = 0; // the sum of the chosen minutes' indices
    bool Reachable() const { return price != std::numeric_limits<qint64>::max(); }
    // Runs break a tie in price and lateness a tie in both: a block of 15 minutes from index 0
    // sums to 105, one from index 1 to 120, so the earlier wins.
    bool operator<(const Cost& other) const
    {
        if (price != other.price)
            return price < other.price;
        return runs != other.runs ? runs < other.runs : lateness < other.lateness;
    }
};

} // namespace

int NeededMinutes(double kwh, double powerKw)
{
    // The small subtraction keeps rounding noise from adding a minute: 11 kWh at 11 kW take 66
    // minutes with the margin, and a product a hair above 66 must not become 67. The power must be
    // above zero.
    return std::max(Floor, int(std::ceil(kwh * Margin / powerKw * 60.0 - 1e-9)));
}

std::vector<bool> Choose(const std::vector<qint64>& prices, int wanted)
{
    const int n = int(prices.size());
    const auto at = [](int k, int r) { return k * States + r; };
    std::vector<Cost> cost((wanted + 1) * States);
    cost[at(0, 0)] = {0, 0, 0};
    // Per minute and count, two bits: the run ended here from a slot (off
    // from Floor), a long run went on (Floor from Floor, not from Floor-1).
    std::vector<quint8> from(size_t(n) * (wanted + 1), 0);
    const std::vector<qint64>& p = prices;
    for (int i = 0; i < n; ++i) {
        std::vector<Cost> next((wanted + 1) * States);
        // Keeps the cheaper way into a state together with the bit that tells which way it was. A
        // zero bit leaves the byte alone, as states 1 to Floor-1 have only one way in.
        const auto offer = [&](int k, int r, Cost c, quint8 bit, bool setBit) {
            Cost& slot = next[at(k, r)];
            if (c < slot) {
                slot = c;
                quint8& b = from[size_t(i) * (wanted + 1) + k];
                b = setBit ? quint8(b | bit) : quint8(b & ~bit);
            }
        };
        for (int k = 0; k <= wanted; ++k) {
            const Cost off = cost[at(k, 0)];
            const Cost ends = cost[at(k, Floor)];
            if (off.Reachable())
                offer(k, 0, off, 1, false);
            if (ends.Reachable() && ends < next[at(k, 0)])
                offer(k, 0, ends, 1, true);
            if (k == wanted)
                continue;
            if (off.Reachable())
                offer(k + 1, 1, {off.price + p[i], off.runs + 1, off.lateness + i}, 0, false);
            for (int r = 1; r < Floor; ++r) {
                const Cost c = cost[at(k, r)];
                if (c.Reachable())
                    offer(k + 1, r + 1, {c.price + p[i], c.runs, c.lateness + i},
                        r + 1 == Floor ? 2 : 0, false);
            }
            if (ends.Reachable())
                offer(k + 1, Floor, {ends.price + p[i], ends.runs, ends.lateness + i}, 2, true);
        }
        cost = std::move(next);
    }
    // Walk back from the end state.
    std::vector<bool> chosen(n, false);
    int k = wanted;
    // If no plan reaches the wanted count, say with fewer minutes than wanted, the bits met here
    // are all zero and every minute stays off.
    int r = cost[at(wanted, Floor)] < cost[at(wanted, 0)] ? Floor : 0;
    for (int i = n - 1; i >= 0; --i) {
        const quint8 bits = from[size_t(i) * (wanted + 1) + k];
        if (r == 0) {
            r = (bits & 1) ? Floor : 0;
            continue;
        }
        chosen[i] = true;
        --k;
        if (r == Floor)
            r = (bits & 2) ? Floor : Floor - 1;
        else
            --r;
    }
    return chosen;
}

std::vector<bool> ChooseCells(const std::vector<Cell>& cells, int wanted)
{
    // Back pointers are kept per cell and state; a plan never wants more
    // minutes than three days have.
    if (wanted < 0 || wanted > std::numeric_limits<qint16>::max())
        return {};
    const int n = int(cells.size());
    const int width = (wanted + 1) * States;
    const auto at = [](int k, int r) { return k * States + r; };
    struct Back {
        qint16 k = -1;
        qint8 r = 0;
    };
    std::vector<Cost> cost(width);
    cost[at(0, 0)] = {0, 0, 0};
    std::vector<Back> back(size_t(n) * width);
    for (int i = 0; i < n; ++i) {
        const Cell& cell = cells[i];
        const qint64 price = cell.price * cell.minutes;
        // The sum of the indices the cell covers: 15 minutes from minute 30 give 450 + 105 = 555.
        const qint64 lateness =
            qint64(cell.minutes) * cell.first + qint64(cell.minutes) * (cell.minutes - 1) / 2;
        std::vector<Cost> next(width);
        Back* from = &back[size_t(i) * width];
        const auto offer = [&](int k, int r, const Cost& value, int fromK, int fromR) {
            if (value < next[at(k, r)]) {
                next[at(k, r)] = value;
                from[at(k, r)] = {qint16(fromK), qint8(fromR)};
            }
        };
        for (int k = 0; k <= wanted; ++k) {
            for (int r = 0; r < States; ++r) {
                const Cost& here = cost[at(k, r)];
                if (!here.Reachable())
                    continue;
                const bool tooShort = r > 0 && r < Floor;
                // Leaving a cell out ends the run, so a run below its floor may not do it.
                if (!cell.forced && !tooShort)
                    offer(k, 0, here, k, r);
                // Past the minutes wanted only to charge a forced cell or to
                // give a run its floor.
                if (cell.forced || tooShort || k < wanted)
                    offer(std::min(wanted, k + cell.minutes), std::min(Floor, r + cell.minutes),
                        {here.price + price, here.runs + (r == 0 ? 1 : 0),
                            here.lateness + lateness},
                        k, r);
            }
        }
        cost = std::move(next);
    }
    int k = wanted;
    int r = cost[at(wanted, Floor)] < cost[at(wanted, 0)] ? Floor : 0;
    if (!cost[at(k, r)].Reachable())
        return {};
    std::vector<bool> chosen(n, false);
    for (int i = n - 1; i >= 0; --i) {
        // A charged cell leaves the run state above zero and a skipped one sets it to zero, so the
        // state after a cell tells its choice.
        chosen[i] = r > 0;
        const Back b = back[size_t(i) * width + at(k, r)];
        k = b.k;
        r = b.r;
    }
    return chosen;
}

} // namespace plan
