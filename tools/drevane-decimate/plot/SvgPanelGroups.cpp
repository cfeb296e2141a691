#include "SvgPanelGroups.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate::plot {

namespace {

struct Edit {
    std::size_t position;
    std::size_t length;
    std::string replacement;
};

std::size_t countOf(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

bool nameSvgPanelGroups(std::string& svg, std::size_t panelCount)
{
    constexpr std::string_view usePrefix = "<use xlink:href=\"#";
    const std::size_t definitionsEnd = svg.find("</defs>");
    if (definitionsEnd == std::string::npos) {
        return false;
    }
    const std::string_view definitions(svg.data(), definitionsEnd);
    std::vector<Edit> edits;
    std::size_t panel = 0;
    for (std::size_t use = svg.find(usePrefix, definitionsEnd); use != std::string::npos;
         use = svg.find(usePrefix, use + 1)) {
        const std::size_t idBegin = use + usePrefix.size();
        const std::size_t idEnd = svg.find('"', idBegin);
        const std::string id = svg.substr(idBegin, idEnd - idBegin);
        if (id.rfind("surface", 0) != 0) {
            continue; // a glyph of the page's own text
        }
        const std::string definition = fmt::format("<g id=\"{}\"", id);
        if (countOf(definitions, definition) != 1 || countOf(svg, fmt::format("\"#{}\"", id)) != 1) {
            return false;
        }
        ++panel;
        edits.push_back({idBegin, id.size(), fmt::format("panel-{}", panel)});
        edits.push_back(
            {svg.find(definition), definition.size(), fmt::format("<g id=\"panel-{}\" class=\"panel\"", panel)});
    }
    if (panel != panelCount || svg.find("id=\"panel-") != std::string::npos) {
        return false;
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.position > b.position; });
    for (const Edit& edit : edits) {
        svg.replace(edit.position, edit.length, edit.replacement);
    }
    return true;
}

} // namespace quorvel::drevane::decimate::plot
