/*
 * Keeps named figures in one resettable map. The writers go through slot(), which creates a
 * missing entry; the readers look up and leave the map as it is.
 */
#include "engine/core/RunStats.h"

#include <algorithm>

#include "engine/core/Statics.h"

namespace engine {
namespace {
using Figures = std::map<std::string, double, std::less<>>;
Static<Figures> gFigures{Figures{}};

// A new name starts at 0 and the reference points into the map, so add("x", 2) twice gives 4.
double& slot(std::string_view name) {
    Figures& f = gFigures.mutableValue();
    auto it = f.find(name);
    if (it == f.end()) it = f.emplace(std::string(name), 0.0).first;
    return it->second;
}
}  // namespace

void RunStats::set(std::string_view name, double value) {
    slot(name) = value;
}

void RunStats::add(std::string_view name, double delta) {
    slot(name) += delta;
}

// A first raise compares with 0, so raising a new name to -5 stores 0.
void RunStats::raise(std::string_view name, double value) {
    double& v = slot(name);
    v = std::max(v, value);
}

double RunStats::get(std::string_view name, double fallback) {
    const Figures& f = gFigures.get();
    const auto it = f.find(name);
    return it == f.end() ? fallback : it->second;
}

bool RunStats::has(std::string_view name) {
    return gFigures->find(name) != gFigures->end();
}

const Figures& RunStats::all() {
    return gFigures.get();
}

}  // namespace engine
