#pragma once

#include <optional>
#include <utility>

// Flow is believed once two polls in a row read above zero: one alone may
// be a meter's blip. Read() gives the first of the two, from which the flow
// counts, when the second comes.
template <typename Poll> class TwoPollsAboveZero {
public:
    std::optional<Poll> Read(const Poll& poll, bool above)
    {
        if (!above) {
            first_.reset();
            return std::nullopt;
        }
        if (!first_) {
            first_ = poll;
            return std::nullopt;
        }
        return std::exchange(first_, std::nullopt);
    }
    void Reset() { first_.reset(); }

private:
    std::optional<Poll> first_;
};
