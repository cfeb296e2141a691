// A picture drawn into an in-memory image, to read its pixels back.
#pragma once

#include "plot/PlotRenderer.h"

#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quorvel::drevane::decimate::plot {

// The colour of pixel (x, y) of an RGB24 image surface.
inline Rgb pixelOf(cairo_surface_t* surface, int x, int y)
{
    // The stride is the length of a row in bytes and may exceed 4 * width, so rows are stepped by
    // it. The cast makes the product pointer-sized.
    const unsigned char* row = cairo_image_surface_get_data(surface) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
    // An RGB24 pixel is a native-endian 32-bit word with its top byte unused. Copying it whole and
    // shifting gives the same channels on either byte order: 0x00ff8000 is red 1, green 128/255,
    // blue 0.
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, row + 4 * x, sizeof pixel);
    return {static_cast<double>((pixel >> 16) & 0xff) / 255, static_cast<double>((pixel >> 8) & 0xff) / 255,
            static_cast<double>(pixel & 0xff) / 255};
}

class RenderedPicture {
public:
    RenderedPicture(const PlotData& data, int width = 800, int height = 400)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy)
    {
        cairo_t* cr = cairo_create(m_surface.get());
        m_layout = drawPlot(cr, width, height, data, description());
        cairo_destroy(cr);
        // Cairo may hold back drawing, so it must be flushed before the pixels are read directly.
        cairo_surface_flush(m_surface.get());
    }

    ~RenderedPicture()
    {
        // The member would be destroyed only after this body, so it is reset here to be gone
        // before the font caches are released.
        m_surface.reset();
        releaseFontCaches();
    }
    RenderedPicture(const RenderedPicture&) = delete;
    RenderedPicture& operator=(const RenderedPicture&) = delete;

    static PlotDescription description() { return {"signal.csv", "1s", TimeLabels{TimeUnit::Seconds}}; }

    const PlotLayout& layout() const { return m_layout; }
    const PanelLayout& panel(std::size_t index = 0) const { return m_layout.panels.at(index); }

    bool isBand(int x, int y) const { return distanceTo(x, y, bandColour) < 0.01; }
    // Antialiased edges of a line blend with what is below: close to its colour counts.
    bool isLine(int x, int y, std::size_t policy = 0) const { return distanceTo(x, y, lineColour(policy)) < 0.2; }
    // Text and frames are grey to black.
    bool isDark(int x, int y) const
    {
        // Only red is tested for darkness, as green and blue must lie within 0.05 of it.
        const Rgb colour = at(x, y);
        return colour.red < 0.7 && std::fabs(colour.red - colour.green) < 0.05 &&
               std::fabs(colour.red - colour.blue) < 0.05;
    }

    Rgb at(int x, int y) const { return pixelOf(m_surface.get(), x, y); }

private:
    double distanceTo(int x, int y, const Rgb& colour) const
    {
        // The distance is the largest channel difference: 0.1, 0.3 and 0.05 give 0.3.
        const Rgb pixel = at(x, y);
        return std::fmax(std::fabs(pixel.red - colour.red),
                         std::fmax(std::fabs(pixel.green - colour.green), std::fabs(pixel.blue - colour.blue)));
    }

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> m_surface;
    PlotLayout m_layout;
};

} // namespace quorvel::drevane::decimate::plot
