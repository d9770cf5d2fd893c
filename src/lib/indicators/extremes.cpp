// Highest and lowest values of a source over recent steps, and their offsets (0 or negative;
// none in the warm-up).
#include "lib/indicator.hpp"
#include "lib/kernels/extremum.hpp"

namespace vurek::lib {

namespace {

struct Highestbars : SourceKernel<"Incr_fn_highestbars_a2a267", "_11827_src", "_11828_length",
                                  highestbars_kernel> {};
struct Lowestbars
    : SourceKernel<"Incr_fn_lowestbars_2f68d5", "_11830_src", "_11831_length", lowestbars_kernel> {
};
struct Highest
    : SourceKernel<"Incr_fn_highest_002aa4", "_11833_src", "_11834_length", highest_kernel> {};
struct Lowest
    : SourceKernel<"Incr_fn_lowest_e9bc36", "_11836_src", "_11837_length", lowest_kernel> {};

}  // namespace

VUREK_INDICATOR(Highestbars);
VUREK_INDICATOR(Lowestbars);
VUREK_INDICATOR(Highest);
VUREK_INDICATOR(Lowest);

}  // namespace vurek::lib
