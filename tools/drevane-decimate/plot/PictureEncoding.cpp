/*
 * Turns a plot into the bytes of a PNG, SVG or PDF. One drawing callback serves all formats: PNG
 * hands it to the strip encoder, while SVG and PDF run it once on a cairo surface that streams its
 * output into the caller's string. Errors travel as text, with an empty string meaning success,
 * and the exported function at the end turns exceptions into the same form.
 */
#include "plot/PictureEncoding.h"
#include "plot/PlotRenderer.h"
#include "plot/PngStrips.h"
#include "plot/SvgPanelGroups.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <exception>
#include <memory>

namespace quorvel::drevane::decimate::plot {

namespace {

// Write callback for cairo's streams; `closure` is the output string. The length is passed on
// explicitly because PDF data may contain zero bytes.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Returns an error message, empty on success. The PNG is drawn in strips, so that its pixels are
// never all held at once.
std::string encodePicture(PlotFormat format, const PlotData& data, const PlotDescription& description, int width,
                          int height, std::string& encoded)
{
    // Captures by reference, so it must not outlive this call.
    const DrawPicture draw = [&](cairo_t* cr) { drawPlot(cr, width, height, data, description); };
    if (format == PlotFormat::Png) {
        return encodePngInStrips(width, height, draw, encoded);
    }
    // Vector pictures measure a pixel as a point.
    Surface surface(format == PlotFormat::Svg
                        ? cairo_svg_surface_create_for_stream(appendToString, &encoded, width, height)
                        : cairo_pdf_surface_create_for_stream(appendToString, &encoded, width, height));
    if (format == PlotFormat::Pdf) {
        // These calls are valid for PDF surfaces only; on an SVG surface cairo would report a type
        // mismatch.
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, description.inputName.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "drevane-decimate");
    }
    {
        // The block destroys the context before the surface is finished, as nothing may be drawn
        // on it after that.
        Context cr(cairo_create(surface.get()));
        draw(cr.get());
    }
    // Finishing writes out what cairo still holds back, so `encoded` is complete only from here
    // on, and the status is read afterwards to include errors from this last write.
    cairo_surface_finish(surface.get());
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
        return cairo_status_to_string(status);
    }
    if (format == PlotFormat::Svg) {
        // Works on the finished SVG text, hence after the surface is finished.
        nameSvgPanelGroups(encoded, data.plottedQuantities().size());
    }
    return {};
}

} // namespace

} // namespace quorvel::drevane::decimate::plot

bool drevane_decimate_encode_picture(quorvel::drevane::decimate::plot::PlotFormat format,
                                     const quorvel::drevane::decimate::plot::PlotData& data,
                                     const quorvel::drevane::decimate::plot::PlotDescription& description, int width,
                                     int height, std::string& encoded, std::string& error) noexcept
{
    using namespace quorvel::drevane::decimate::plot;
    try {
        error = encodePicture(format, data, description, width, height, encoded);
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    // Runs after success and failure alike, once encodePicture has returned and its context and
    // surface are destroyed.
    releaseFontCaches();
    return error.empty();
}
