// The sanity check of a bar store: plain-text notes on what a user would want to fix before
// trusting the bars. Bad data never fails the check; it only adds notes.
#pragma once
#include <string>
#include <vector>

#include "core/data/bar.hpp"

namespace vurek {

// Store-wide notes first, then one note per bar that has problems, in index order; empty when
// nothing is wrong.
std::vector<std::string> sanity_messages(const std::vector<OhlcvBar>& bars);

}  // namespace vurek
