/*
 * Carries a run's picture from opening its file to writing it. open gets the file and the encoder
 * or fails with an error, begin creates the data that the run fills, and write hands that data to
 * the file with the title and time labels. begin has to come before write, since it sets both
 * m_data and m_height.
 */
#include "app/RunPicture.h"

#include "plot/PictureHeight.h"
#include "plot/PictureModule.h"
#include "plot/PlotDescription.h"
#include "text/CivilTime.h"

#include <filesystem>

namespace quorvel::drevane::decimate {
namespace {

// The picture labels its times as the csv writes them: numbers in the unit, or dates on the
// --utc-offset clock, both without the shift that aligned the periods on that clock.
plot::TimeLabels timeLabelsOf(TimeFormat inputFormat, const PipelineSettings& settings)
{
    const TimeFormat shown = settings.outputTime.value_or(inputFormat);
    long long shift = -static_cast<long long>(clockShift(settings));
    const auto fromUnixEpoch = static_cast<long long>(unixEpochTicks);
    // Iso input's ticks include the Unix epoch's offset and Number input's do not, so only a
    // change of format subtracts or adds it. Dates also move by the UTC offset: 120 minutes adds
    // 7200 seconds' worth of ticks.
    if (shown == TimeFormat::Number) {
        return {settings.timeUnit, inputFormat == TimeFormat::Iso ? shift - fromUnixEpoch : shift, 0};
    }
    shift += settings.utcOffsetMinutes * 60LL * ticksPerSecond;
    return {std::nullopt, inputFormat == TimeFormat::Number ? shift + fromUnixEpoch : shift, settings.utcOffsetMinutes};
}

// The title names the file, not the folders it was reached through ("63", not "/dev/fd/63").
std::string titleNameOf(const std::string& inputName)
{
    // A path ending in a slash has an empty filename, so the whole input name is the title then.
    const std::string name = std::filesystem::path(inputName).filename().string();
    return name.empty() ? inputName : name;
}

} // namespace

std::unique_ptr<RunPicture> RunPicture::open(const Options& options, std::string& error)
{
    plot::PlotFile::Opened opened = plot::PlotFile::open(options.plotPath);
    if (!opened.file) {
        error = opened.error;
        return nullptr;
    }
    const plot::LoadedPictureModule module = plot::loadProgramsPictureModule();
    if (!module.encode) {
        error = module.error;
        return nullptr;
    }
    return std::make_unique<RunPicture>(std::move(opened.file), module.encode, options);
}

// Keeps a reference to the options, not a copy: they must outlive this object.
RunPicture::RunPicture(std::unique_ptr<plot::PlotFile> file, plot::EncodePicture encode, const Options& options)
    : m_file(std::move(file)), m_encode(encode), m_options(options)
{
}

RunPicture::~RunPicture() = default;

plot::PlotData& RunPicture::begin(const std::vector<Quantity>& quantities)
{
    std::vector<std::string> quantityNames;
    for (const Quantity& quantity : quantities)
        quantityNames.push_back(quantity.name);
    std::vector<std::string> policies;
    for (const Policy policy : m_options.pipeline.policies)
        policies.emplace_back(nameOf(policy));
    // A second begin would destroy the earlier data and leave references to it dangling.
    plot::PlotData& data = m_data.emplace(std::move(quantityNames), std::move(policies),
                                          static_cast<unsigned long long>(m_options.pipeline.period.toInteger()),
                                          plot::plotColumnsFor(m_options.plotWidth));
    // Needs the data built first, as the height depends on how many quantities it plots.
    m_height = plot::pictureHeightFor(data.plottedQuantities().size(), m_options.plotHeight);
    return data;
}

std::string RunPicture::write(const std::string& inputName, TimeFormat timeFormat)
{
    if (!m_data)
        return {};
    return m_file->write(m_encode, *m_data,
                         {titleNameOf(inputName), m_options.periodText, timeLabelsOf(timeFormat, m_options.pipeline)},
                         m_options.plotWidth, m_height);
}

} // namespace quorvel::drevane::decimate
