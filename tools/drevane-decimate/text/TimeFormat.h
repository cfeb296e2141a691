// How a time column writes its times: decimal numbers in a unit, or dates and times (ISO 8601,
// or by a pattern), which the output writes as ISO 8601.
#pragma once

namespace quorvel::drevane::decimate {

enum class TimeFormat { Number, Iso };

} // namespace quorvel::drevane::decimate
