// The picture of a run (--plot): its file and the drawing module, both made ready before any
// input is read, and the data that the pipeline draws into once the input's quantities are known.
#pragma once

#include "app/CommandLine.h"
#include "plot/PictureEncoding.h"
#include "plot/PlotData.h"
#include "plot/PlotFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::drevane::decimate {

class RunPicture {
public:
    // Null, with `error` set, when the file cannot be the picture or the drawing module cannot be
    // loaded.
    [[nodiscard]] static std::unique_ptr<RunPicture> open(const Options& options, std::string& error);

    RunPicture(std::unique_ptr<plot::PlotFile> file, plot::EncodePicture encode, const Options& options);
    ~RunPicture();

    // The data of a run over `quantities`.
    [[nodiscard]] plot::PlotData& begin(const std::vector<Quantity>& quantities);
    // The picture's height once begun: --plot-size's, or more when that is too low for the panels.
    int height() const { return m_height; }
    // Draws what the run gave into the file: an error message, or empty. Without a run begun the
    // file is left as it was.
    [[nodiscard]] std::string write(const std::string& inputName, TimeFormat timeFormat);

private:
    std::unique_ptr<plot::PlotFile> m_file;
    plot::EncodePicture m_encode;
    const Options& m_options;
    std::optional<plot::PlotData> m_data;
    int m_height = 0;
};

} // namespace quorvel::drevane::decimate
