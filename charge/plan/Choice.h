#pragma once

// The search both planners share: which minutes, or which spans of equal
// price, to charge in.

#include "ChargePlan.h"

#include <QtGlobal>

#include <vector>

namespace plan {

constexpr qint64 MinuteMs = 60'000;
// Minutes planned per minute the amount takes at the power counted on.
constexpr double Margin = 1.1;
constexpr int Floor = PlanSlotFloorMinutes;

// Minutes an amount takes at a power, with the margin; never fewer than a run.
int NeededMinutes(double kwh, double powerKw);

// Chooses `wanted` minutes of `prices` in runs of at least Floor: cheapest
// first, then fewest runs, then the earliest.
std::vector<bool> Choose(const std::vector<qint64>& prices, int wanted);

// A span of minutes charged whole or not at all: a market slot, or a part of
// one where the tariff's charges change.
struct Cell {
    int first = 0; // its first minute, counted from the plan's start
    int minutes = 0;
    qint64 price = 0; // per kWh, to compare; any scale
    bool forced = false; // charged whatever it costs
};

// Chooses whole cells of a row without gaps that give at least `wanted`
// minutes, every forced one among them, in runs of at least Floor: cheapest
// first, then fewest runs, then the earliest. Empty when none can.
std::vector<bool> ChooseCells(const std::vector<Cell>& cells, int wanted);

} // namespace plan
