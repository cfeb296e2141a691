/*
 * Lays a picture out and then paints it from back to front through one cairo context. drawPlot
 * paints the background, lets layOut measure the labels and fix the place and axes of each panel,
 * and hands the resulting PlotLayout to the drawing functions, which turn values and ticks into
 * pixels through yOn and xOf. onTheBandsScale decides which of a panel's two value axes a policy
 * uses, in the layout, the legend and the drawing alike. Font, colour and line width are state of
 * the context and carry over between functions, so the order of calls matters.
 */
#include "plot/PlotRenderer.h"
#include "plot/PanelSeries.h"
#include "plot/PictureHeight.h"
#include "plot/SvgPanelGroups.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

namespace quorvel::drevane::decimate::plot {

namespace {

constexpr const char* fontFamily = "DejaVu Sans";
constexpr double titleSize = 15;
constexpr double nameSize = 12;
constexpr double rightMargin = 24;
constexpr double lineWidth = 1.5;
// The lines of the periods' minimum and maximum run along the band's edges; drawn as wide as the
// others, and over it, they would hide a narrow band altogether.
constexpr double bandEdgeLineWidth = 1;
constexpr double bandCoatOpacity = 0.5;
constexpr Rgb textColour{0.15, 0.15, 0.15};
constexpr Rgb gridColour{0.90, 0.90, 0.90};
constexpr Rgb frameColour{0.55, 0.55, 0.55};

void setColour(cairo_t* cr, const Rgb& colour)
{
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
}

// Face and size stay set in the context, and textWidth measures with whatever was set last, so the
// font has to be chosen before a text is measured and kept until it is shown.
void setFont(cairo_t* cr, double size, bool bold = false)
{
    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double textWidth(cairo_t* cr, const std::string& text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void showText(cairo_t* cr, double x, double y, const std::string& text)
{
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

double labelWidth(cairo_t* cr, const AxisTick& tick)
{
    return std::max(textWidth(cr, tick.label), textWidth(cr, tick.secondLine));
}

// The values on the band's scale (the band's and its lines'), or those of the other lines.
ValueRange valuesOf(const PlotData& data, std::size_t quantity, bool bandsScale)
{
    ValueRange all;
    for (std::size_t column = 0; column < data.columnCount(); ++column) {
        if (bandsScale) {
            all.include(data.band(quantity, column));
        }
        for (std::size_t policy = 0; policy < data.policies().size(); ++policy) {
            if (onTheBandsScale(data.policies()[policy]) == bandsScale) {
                all.include(data.line(quantity, policy, column));
            }
        }
    }
    return all;
}

double widestLabelOf(cairo_t* cr, const Axis& axis)
{
    double widest = 0;
    for (const AxisTick& tick : axis.ticks) {
        widest = std::max(widest, labelWidth(cr, tick));
    }
    return widest;
}

// Room for the labels of an axis beside the plots.
double marginFor(double widestLabel)
{
    // Labels stand 2 * tickLength away from the plot, as in drawValueLabels, which leaves the
    // widest one 10 pixels or more to the picture's left edge. Rounding up puts the plot's left
    // edge on a whole pixel.
    return std::ceil(widestLabel + 2 * tickLength + 10);
}

std::string joined(const std::vector<std::string>& names)
{
    return fmt::format("{}", fmt::join(names, ", "));
}

// Panels and their value axes first: the widest value label decides where the plots begin.
PlotLayout layOut(cairo_t* cr, int width, int height, const PlotData& data, const PlotDescription& description)
{
    PlotLayout layout;
    setFont(cr, labelSize);
    const double plotHeight = std::max(panelHeightIn(height, data.plottedQuantities().size()), 10.0);
    const double slot = plotHeight + panelNameHeight + panelGap;
    const LabelExtent alongValueAxis = [](const AxisTick&) { return labelSize * 1.2; };
    double widestLabel = 0;
    double widestRightLabel = 0;
    for (std::size_t quantity = 0; quantity < data.plottedQuantities().size(); ++quantity) {
        PanelLayout& panel = layout.panels.emplace_back();
        panel.quantity = data.plottedQuantities()[quantity];
        panel.top = titleHeight + static_cast<double>(quantity) * slot + panelNameHeight;
        panel.height = plotHeight;
        panel.hasValues = data.hasValues(quantity);
        if (panel.hasValues) {
            const ValueRange values = valuesOf(data, quantity, true);
            panel.valueAxis = chooseValueAxis(values.low, values.high, plotHeight, alongValueAxis);
            // The range stays empty when no listed policy needs the right scale. The panel's
            // rightAxis then has no ticks, and if that holds for all panels the right margin is
            // just rightMargin.
            if (const ValueRange others = valuesOf(data, quantity, false); !others.empty()) {
                panel.rightAxis = chooseValueAxis(others.low, others.high, plotHeight, alongValueAxis);
            }
        }
        widestLabel = std::max(widestLabel, widestLabelOf(cr, panel.valueAxis));
        widestRightLabel = std::max(widestRightLabel, widestLabelOf(cr, panel.rightAxis));
    }
    const double left = marginFor(widestLabel);
    const double right = widestRightLabel > 0 ? marginFor(widestRightLabel) : rightMargin;
    const double plotWidth = std::max(width - left - right, 10.0);
    // Left edge and width can be set only after the loop above has seen the labels of all panels;
    // sharing them is what lets one time axis serve the whole stack.
    for (PanelLayout& panel : layout.panels) {
        panel.left = left;
        panel.width = plotWidth;
    }
    // Without data the axis spans one period from time zero, so its ends still differ.
    const unsigned long long begin = data.empty() ? 0 : data.timeBegin();
    const unsigned long long end = data.empty() ? data.periodTicks() : data.timeEnd();
    // Time labels stand side by side: they need more room between them than stacked ones.
    layout.timeAxis = chooseTimeAxis(begin, end, description.timeLabels, plotWidth,
                                     [cr](const AxisTick& tick) { return labelWidth(cr, tick) + 2 * labelGap; });
    return layout;
}

void drawTitle(cairo_t* cr, int width, const PlotData& data, const PlotDescription& description)
{
    setColour(cr, textColour);
    setFont(cr, titleSize, true);
    showText(cr, 12, titleHeight - 12,
             fmt::format("{}  \u00b7  period {}  \u00b7  {}", description.inputName, description.periodText,
                         joined(data.policies())));
    const std::vector<std::string>& policies = data.policies();
    // A single policy on the band's scale needs no legend, but a single "count" gets one, because
    // the reader has to learn that its line belongs to the right axis.
    if (policies.size() < 2 && std::all_of(policies.begin(), policies.end(), onTheBandsScale)) {
        return;
    }
    setFont(cr, labelSize);
    double x = width - rightMargin;
    // Placed from the right edge leftwards, last policy first, so that the names read in listed
    // order. In a picture 800 wide a name of 40 pixels starts at 736, its colour bar spans 712 to
    // 730, and the next name ends at 696.
    for (std::size_t policy = policies.size(); policy-- > 0;) {
        const std::string name = onTheBandsScale(policies[policy]) ? policies[policy] : policies[policy] + " (right)";
        x -= textWidth(cr, name);
        setColour(cr, textColour);
        showText(cr, x, titleHeight - 12, name);
        x -= 24;
        setColour(cr, lineColour(policy));
        cairo_rectangle(cr, x, titleHeight - 17, 18, 3);
        cairo_fill(cr);
        x -= 16;
    }
}

void drawGrid(cairo_t* cr, const PlotLayout& layout, const PanelLayout& panel)
{
    setColour(cr, gridColour);
    cairo_set_line_width(cr, 1);
    for (const AxisTick& tick : panel.valueAxis.ticks) {
        // A line one pixel wide is sharp only when centred on a pixel: 120.3 becomes 120.5, which
        // fills the row from 120 to 121 instead of shading two rows.
        const double y = std::round(panel.yOf(tick.position)) + 0.5;
        cairo_move_to(cr, panel.left, y);
        cairo_line_to(cr, panel.left + panel.width, y);
    }
    for (const AxisTick& tick : layout.timeAxis.ticks) {
        const double x = std::round(layout.xOf(tick.position)) + 0.5;
        cairo_move_to(cr, x, panel.top);
        cairo_line_to(cr, x, panel.top + panel.height);
    }
    cairo_stroke(cr);
}

// The value axis' labels on the left, the right axis' on the right.
void drawValueLabels(cairo_t* cr, const PanelLayout& panel)
{
    setFont(cr, labelSize);
    for (const bool right : {false, true}) {
        const double edge = right ? panel.left + panel.width : panel.left;
        const double outwards = right ? 1 : -1;
        for (const AxisTick& tick : (right ? panel.rightAxis : panel.valueAxis).ticks) {
            const double y = std::round(panel.yOn(right ? panel.rightAxis : panel.valueAxis, tick.position)) + 0.5;
            setColour(cr, frameColour);
            cairo_move_to(cr, edge + outwards * tickLength, y);
            cairo_line_to(cr, edge, y);
            cairo_stroke(cr);
            setColour(cr, textColour);
            const double textLeft = right ? edge + 2 * tickLength : edge - 2 * tickLength - textWidth(cr, tick.label);
            // showText takes the baseline, so it is lowered by about a third of the font size to
            // centre the digits on the tick.
            showText(cr, textLeft, y + labelSize * 0.35, tick.label);
        }
    }
}

void drawFrameAndName(cairo_t* cr, const PanelLayout& panel)
{
    setColour(cr, frameColour);
    cairo_set_line_width(cr, 1);
    // Half a pixel outside the plot area, so that the frame's stroke covers the pixels around it
    // and none of the data.
    cairo_rectangle(cr, panel.left - 0.5, panel.top - 0.5, panel.width + 1, panel.height + 1);
    cairo_stroke(cr);
    setColour(cr, textColour);
    setFont(cr, nameSize, true);
    showText(cr, panel.left, panel.top - 5, panel.quantity);
}

void drawNoValuesNote(cairo_t* cr, const PanelLayout& panel)
{
    const std::string note = "no values";
    setFont(cr, nameSize);
    setColour(cr, frameColour);
    showText(cr, panel.left + (panel.width - textWidth(cr, note)) / 2, panel.top + panel.height / 2 + nameSize / 3,
             note);
}

bool followsBandEdge(const std::string& policy)
{
    return policy == "min" || policy == "max";
}

// Has to split the policies as valuesOf does, or a line would be drawn against an axis whose range
// was chosen without its values.
const Axis& axisOfLine(const PanelLayout& panel, const std::string& policy)
{
    return onTheBandsScale(policy) ? panel.valueAxis : panel.rightAxis;
}

void drawPanel(cairo_t* cr, const PlotData& data, std::size_t quantity, const PlotLayout& layout)
{
    const PanelLayout& panel = layout.panels[quantity];
    drawGrid(cr, layout, panel);
    if (!panel.hasValues) {
        drawNoValuesNote(cr, panel);
    } else {
        // The matching restore drops the clip, which would cut off the labels and the frame, and
        // brings back the line width of 1 from drawGrid, with which drawValueLabels strokes its
        // ticks.
        cairo_save(cr);
        cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
        cairo_clip(cr);
        detail::fillBand(cr, data, quantity, layout, panel, 1);
        // The first policy listed is the one asked for first: it is drawn last, on top. Lines along
        // the band's edges go beneath a second, translucent coat of the band.
        std::vector<std::size_t> edgeLines, otherLines;
        // With the policies mean, min, count the loop visits 2, 1, 0 and leaves min in edgeLines
        // and count, mean in otherLines, so mean ends up on top.
        for (std::size_t policy = data.policies().size(); policy-- > 0;) {
            (followsBandEdge(data.policies()[policy]) ? edgeLines : otherLines).push_back(policy);
        }
        for (const std::size_t policy : edgeLines) {
            detail::strokeLine(cr, data, quantity, policy, layout, panel, panel.valueAxis, bandEdgeLineWidth);
        }
        if (!edgeLines.empty()) {
            detail::fillBand(cr, data, quantity, layout, panel, bandCoatOpacity);
        }
        for (const std::size_t policy : otherLines) {
            detail::strokeLine(cr, data, quantity, policy, layout, panel, axisOfLine(panel, data.policies()[policy]),
                               lineWidth);
        }
        cairo_restore(cr);
        drawValueLabels(cr, panel);
    }
    drawFrameAndName(cr, panel);
}

// Labels stay inside the picture even at the axis' ends.
void drawTimeAxis(cairo_t* cr, int width, const PlotLayout& layout, const PlotDescription& description)
{
    // xOf reads the first panel, so it must not be called without one.
    if (layout.panels.empty()) {
        return;
    }
    const PanelLayout& bottom = layout.panels.back();
    const double axisY = bottom.top + bottom.height;
    setFont(cr, labelSize);
    for (const AxisTick& tick : layout.timeAxis.ticks) {
        const double x = std::round(layout.xOf(tick.position)) + 0.5;
        setColour(cr, frameColour);
        cairo_move_to(cr, x, axisY);
        cairo_line_to(cr, x, axisY + tickLength);
        cairo_stroke(cr);
        setColour(cr, textColour);
        const double firstLineY = axisY + tickLength + labelSize * 1.1;
        for (const auto& [text, y] :
             {std::pair{&tick.label, firstLineY}, {&tick.secondLine, firstLineY + labelSize * 1.2}}) {
            // In a picture 800 wide a 60 pixel label centred on 790.5 would start at 760.5; the
            // upper limit moves it to 738, so it ends 2 pixels before the edge.
            const double textLeft = std::clamp(x - textWidth(cr, *text) / 2, 2.0, width - 2 - textWidth(cr, *text));
            showText(cr, textLeft, y, *text);
        }
    }
    const std::string unit = fmt::format("time ({})", timeLabelUnit(description.timeLabels));
    // The two label lines have their baselines 1.1 and 2.3 times labelSize below the ticks; 3.6
    // gives the unit a line of its own.
    showText(cr, width - rightMargin - textWidth(cr, unit), axisY + tickLength + labelSize * 3.6, unit);
}

} // namespace

Rgb lineColour(std::size_t index)
{
    static constexpr Rgb colours[] = {{0.10, 0.30, 0.70}, {0.90, 0.40, 0.00}, {0.10, 0.60, 0.20}, {0.80, 0.10, 0.15},
                                      {0.50, 0.25, 0.70}, {0.55, 0.35, 0.20}, {0.00, 0.60, 0.65}};
    return colours[index % std::size(colours)];
}

namespace {

// Where `position` lies on `axis`, from 0 at its low end to 1 at its high end; an axis whose
// ends a double cannot tell apart maps everything to its low end.
double shareOf(const Axis& axis, double position)
{
    const double span = axis.high - axis.low;
    return span > 0 ? (position - axis.low) / span : 0;
}

} // namespace

// Pixels count downwards while values grow upwards: with top 100, height 200 and an axis from 0 to
// 10, the value 2.5 lies at 300 - 50 = 250. Values beyond the axis land outside the panel, where
// drawPanel's clip hides the lines.
double PanelLayout::yOn(const Axis& axis, double value) const
{
    return top + height - shareOf(axis, value) * height;
}

// Names not listed here count as on the band's scale, so a new policy that does not yield values
// of the quantity has to be added.
bool onTheBandsScale(const std::string& policy)
{
    return policy != "count" && policy != "sum" && policy != "stddev";
}

double PlotLayout::xOf(double ticks) const
{
    const PanelLayout& first = panels.front();
    return first.left + shareOf(timeAxis, ticks) * first.width;
}

void releaseFontCaches()
{
    // cairo goes first, since its font caches hold fontconfig objects that have to be released
    // before FcFini.
    cairo_debug_reset_static_data();
    FcFini();
}

PlotLayout drawPlot(cairo_t* cr, int width, int height, const PlotData& data, const PlotDescription& description)
{
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PlotLayout layout = layOut(cr, width, height, data, description);
    drawTitle(cr, width, data, description);
    for (std::size_t quantity = 0; quantity < layout.panels.size(); ++quantity) {
        // One mark before each panel and one after the last: three panels get four marks, and the
        // time axis falls outside them.
        markPanelBoundary(cr);
        drawPanel(cr, data, quantity, layout);
    }
    markPanelBoundary(cr);
    drawTimeAxis(cr, width, layout, description);
    cairo_restore(cr);
    return layout;
}

} // namespace quorvel::drevane::decimate::plot
