// The picture's file: checked and opened before any input is read, so that a wrong name or an
// unwritable place is reported at once; written when the data is complete.
#pragma once

#include "plot/PictureEncoding.h"
#include "plot/PlotData.h"
#include "plot/PlotDescription.h"

#include <memory>
#include <string>

namespace quorvel::drevane::decimate::plot {

class PlotFile {
public:
    struct Opened;

    // The format from the name's ending (".png", ".svg" or ".pdf", in any case). Opens the file for
    // writing without truncating it yet; on failure `error` says why and `file` is null.
    static Opened open(const std::string& path);

    PlotFile(const PlotFile&) = delete;
    PlotFile& operator=(const PlotFile&) = delete;
    // A file that this object created and never wrote is removed again.
    ~PlotFile();

    PlotFormat format() const { return m_format; }
    const std::string& path() const { return m_path; }

    // The largest width and height cairo draws.
    static constexpr int maxPictureSide = 32767;

    // Draws the picture with `encode` into the file; returns an error message, empty on success.
    std::string write(EncodePicture encode, const PlotData& data, const PlotDescription& description, int width,
                      int height);

private:
    PlotFile(std::string path, PlotFormat format, int descriptor, bool created);

    std::string m_path;
    PlotFormat m_format;
    int m_descriptor;
    bool m_created;
    bool m_written = false;
};

struct PlotFile::Opened {
    std::unique_ptr<PlotFile> file;
    std::string error;
};

} // namespace quorvel::drevane::decimate::plot
