/*
 * Wraps each panel's drawing in cairo's SVG text in a group of its own. markPanelBoundary has to
 * be called before the first panel and after each one; nameSvgPanelGroups then finds those white
 * squares in the finished text by their exact spelling and splices group tags in their place. The
 * two agree only through the constants below, so the square's geometry, colour and transform must
 * keep matching them.
 */
#include "plot/SvgPanelGroups.h"

#include <fmt/format.h>

#include <string_view>
#include <vector>

namespace quorvel::drevane::decimate::plot {

namespace {

// How cairo writes the mark's fill: the unit square at the origin, in white.
constexpr std::string_view markPath = "d=\"M 0 0 L 1 0 L 1 1 L 0 1 Z M 0 0 \"/>";
constexpr std::string_view whiteFill = "fill:rgb(100%,100%,100%);";

struct Mark {
    std::size_t begin;
    std::size_t end;
};

std::vector<Mark> marksIn(const std::string& svg)
{
    std::vector<Mark> marks;
    for (std::size_t at = svg.find(markPath); at != std::string::npos; at = svg.find(markPath, at + 1)) {
        const std::size_t begin = svg.rfind("<path ", at);
        // The same square in another colour is no mark: the white fill must stand between the
        // element's start and its path data.
        if (begin == std::string::npos || svg.find(whiteFill, begin) > at) {
            continue;
        }
        marks.push_back({begin, at + markPath.size()});
    }
    return marks;
}

std::size_t countOf(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Both spellings are counted so that other elements starting with "<g", such as "<glyph", are not.
bool balanced(std::string_view elements)
{
    return countOf(elements, "<g ") + countOf(elements, "<g>") == countOf(elements, "</g>");
}

std::string groupOpening(std::size_t panel)
{
    return fmt::format("<g id=\"panel-{}\" class=\"panel\">", panel + 1);
}

} // namespace

void markPanelBoundary(cairo_t* cr)
{
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_restore(cr);
}

bool nameSvgPanelGroups(std::string& svg, std::size_t panelCount)
{
    const std::vector<Mark> marks = marksIn(svg);
    // Passing this test also means that at least one mark exists, which front() below needs.
    if (marks.size() != panelCount + 1 || svg.find("id=\"panel-") != std::string::npos) {
        return false;
    }
    const std::string_view text(svg);
    for (std::size_t panel = 0; panel < panelCount; ++panel) {
        if (!balanced(text.substr(marks[panel].end, marks[panel + 1].begin - marks[panel].end))) {
            return false;
        }
    }
    std::string named(text.substr(0, marks.front().begin));
    // With two panels the three marks become: open 1, close 1 and open 2, close 2.
    for (std::size_t mark = 0; mark < marks.size(); ++mark) {
        if (mark > 0) {
            named += "</g>";
        }
        if (mark < panelCount) {
            named += groupOpening(mark);
        }
        const std::size_t next = mark + 1 < marks.size() ? marks[mark + 1].begin : svg.size();
        named += text.substr(marks[mark].end, next - marks[mark].end);
    }
    svg = std::move(named);
    return true;
}

} // namespace quorvel::drevane::decimate::plot
