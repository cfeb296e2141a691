// How a time column writes its times: decimal numbers in a unit, or ISO 8601 date and time.
#pragma once

namespace quorvel::drevane::decimate {

enum class TimeFormat { Number, Iso };

} // namespace quorvel::drevane::decimate
