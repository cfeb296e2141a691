/*
 * Encodes a picture as an RGB PNG while holding only one strip of its rows as pixels.
 * encodePngInStrips runs the whole drawing once per strip, shifted up each time, and passes the
 * rows to a PngWriter, which appends the encoded bytes to the caller's string; the drawing must
 * therefore give the same picture on each run. PngWriter expects begin(), one writeRow() per row
 * of the height, then end(). The string is not cleared first and may hold a partial picture after
 * a failure.
 */
#include "plot/PngStrips.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quorvel::drevane::decimate::plot {

namespace {

// libpng reports an error by jumping back to where its caller last called setjmp; each step
// below is therefore a function of its own that sets the jump, with nothing to destroy on the way.
class PngWriter {
public:
    explicit PngWriter(std::string& encoded)
        : m_encoded(encoded), m_png(png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning)),
          m_info(m_png ? png_create_info_struct(m_png) : nullptr)
    {
        if (!m_info) {
            m_error = "out of memory";
        }
    }
    ~PngWriter() { png_destroy_write_struct(&m_png, &m_info); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    const std::string& error() const { return m_error; }

    bool begin(int width, int height)
    {
        // After a failed construction m_error is set and m_png may be null, so the message has to
        // be tested before png_jmpbuf touches the pointer.
        if (!m_error.empty() || setjmp(png_jmpbuf(m_png))) {
            return false;
        }
        png_set_write_fn(m_png, &m_encoded, append, flush);
        png_set_IHDR(m_png, m_info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(m_png, m_info);
        return true;
    }

    bool writeRow(const unsigned char* rgb)
    {
        if (setjmp(png_jmpbuf(m_png))) {
            return false;
        }
        png_write_row(m_png, rgb);
        return true;
    }

    bool end()
    {
        if (setjmp(png_jmpbuf(m_png))) {
            return false;
        }
        png_write_end(m_png, m_info);
        return true;
    }

private:
    // libpng requires that an error handler does not return. The message is stored first, then the
    // jump lands in the step that called setjmp last, which returns false.
    static void onError(png_structp png, png_const_charp message)
    {
        static_cast<PngWriter*>(png_get_error_ptr(png))->m_error = message;
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    static void append(png_structp png, png_bytep data, png_size_t length)
    {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
    }
    static void flush(png_structp) {}

    std::string& m_encoded;
    std::string m_error;
    // Declared before m_info, whose initialiser reads it.
    png_structp m_png;
    png_infop m_info;
};

// cairo's RGB24 pixel is a native 32-bit word, 0x00RRGGBB; PNG wants the three bytes in order.
void toRgbBytes(const unsigned char* pixels, int width, unsigned char* rgb)
{
    for (int x = 0; x < width; ++x, rgb += 3) {
        // Copying the four bytes into a native word keeps the shifts right on either byte order:
        // 0x00336699 gives 0x33, 0x66, 0x99.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, pixels + 4 * static_cast<std::ptrdiff_t>(x), sizeof pixel);
        rgb[0] = static_cast<unsigned char>(pixel >> 16);
        rgb[1] = static_cast<unsigned char>(pixel >> 8);
        rgb[2] = static_cast<unsigned char>(pixel);
    }
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// Draws the rows from `firstRow` on into `strip`; returns cairo's status.
cairo_status_t drawStrip(cairo_surface_t* strip, int firstRow, const DrawPicture& draw)
{
    cairo_t* cr = cairo_create(strip);
    // Brings the picture's row `firstRow` to row 0 of the strip; what falls outside the strip is
    // cut off by the surface.
    cairo_translate(cr, 0, -firstRow);
    draw(cr);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Pending drawing has to reach the pixel memory before the caller reads it directly.
    cairo_surface_flush(strip);
    return status != CAIRO_STATUS_SUCCESS ? status : cairo_surface_status(strip);
}

} // namespace

std::string encodePngInStrips(int width, int height, const DrawPicture& draw, std::string& encoded, int stripRows)
{
    stripRows = std::clamp(stripRows, 1, std::max(height, 1));
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> strip(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, stripRows));
    if (const cairo_status_t status = cairo_surface_status(strip.get()); status != CAIRO_STATUS_SUCCESS) {
        return cairo_status_to_string(status);
    }
    PngWriter png(encoded);
    if (!png.begin(width, height)) {
        return png.error();
    }
    std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(width));
    const int stride = cairo_image_surface_get_stride(strip.get());
    // A height of 1000 with 256 rows per strip gives strips at 0, 256, 512 and 768, the last with
    // only 232 rows to write. The surface is reused, so the drawing must cover all of it, or
    // pixels of the previous strip would show.
    for (int firstRow = 0; firstRow < height; firstRow += stripRows) {
        if (const cairo_status_t status = drawStrip(strip.get(), firstRow, draw); status != CAIRO_STATUS_SUCCESS) {
            return cairo_status_to_string(status);
        }
        const unsigned char* pixels = cairo_image_surface_get_data(strip.get());
        for (int row = 0; row < std::min(stripRows, height - firstRow); ++row) {
            // The stride is cairo's row length in bytes and can exceed 4 * width.
            toRgbBytes(pixels + static_cast<std::ptrdiff_t>(row) * stride, width, rgb.data());
            if (!png.writeRow(rgb.data())) {
                return png.error();
            }
        }
    }
    return png.end() ? std::string() : png.error();
}

} // namespace quorvel::drevane::decimate::plot
