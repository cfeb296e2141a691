// cairo's SVG surface writes each pushed group as <g id="surfaceN"> in its definitions and uses
// it from the page, in the order painted. This names those groups as the picture's panels.
#pragma once

#include <cstddef>
#include <string>

namespace quorvel::drevane::decimate::plot {

// Renames the groups used by the page, in page order, to id="panel-1".. with class="panel", and
// their uses with them. Returns false, leaving `svg` unchanged, unless exactly `panelCount`
// groups are used and each is defined once.
bool nameSvgPanelGroups(std::string& svg, std::size_t panelCount);

} // namespace quorvel::drevane::decimate::plot
