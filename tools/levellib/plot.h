#pragma once
// A picture of the campaign's ratings: the model's point share and the mean
// rally length level by level, the areas of 15 levels marked.
#include <string>
#include <vector>

#include "host/render.h"

namespace zax::leveltool {

struct PlotEntry {
    std::string name;    // "level12"
    double winShare = 0; // 0..1
    double rallySeconds = 0;
};
RgbImage ratingPlot(const std::vector<PlotEntry>& entries);

// The share of points each player model wins, level by level: one line per
// model, with the areas marked and a legend.
struct ModelLine {
    std::string name;
    std::vector<double> winShare; // by level
};
RgbImage modelPlot(const std::vector<ModelLine>& models);

} // namespace zax::leveltool
