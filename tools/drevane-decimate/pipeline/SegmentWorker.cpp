#include "pipeline/SegmentWorker.h"

namespace quorvel::drevane::decimate {
namespace {

// What a part gathers before handing it on, so that a part's text goes out in a few large writes.
constexpr std::size_t handOnBytes = 64 * 1024;

} // namespace

void SegmentWorker::PartText::drop()
{
    m_part.reset();
    m_text.clear();
}

void SegmentWorker::PartText::handOn()
{
    if (m_part && !m_text.empty())
        m_output.append(*m_part, m_text);
}

void SegmentWorker::PartText::end(std::uint64_t part)
{
    handOn();
    drop();
    m_output.end(part);
}

std::streamsize SegmentWorker::PartText::xsputn(const char* text, std::streamsize count)
{
    if (m_part) {
        m_text.append(text, static_cast<std::size_t>(count));
        if (m_text.size() >= handOnBytes)
            handOn();
    }
    return count;
}

SegmentWorker::PartText::int_type SegmentWorker::PartText::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        const char character = traits_type::to_char_type(c);
        xsputn(&character, 1);
    }
    return traits_type::not_eof(c);
}

SegmentWorker::SegmentWorker(const PipelineSettings& settings, const std::vector<Quantity>& quantities,
                             OrderedOutput& output, RowBlockQueue& freeBlocks)
    : m_settings(settings), m_quantities(quantities), m_output(output), m_freeBlocks(freeBlocks), m_text(output),
      m_stream(&m_text), m_thread([this] { run(); })
{
}

SegmentWorker::~SegmentWorker()
{
    m_blocks.close();
    m_thread.join();
}

void SegmentWorker::run()
{
    while (RowBlock* block = m_blocks.pop()) {
        if (!m_error) {
            try {
                process(*block);
            } catch (...) {
                m_error = std::current_exception();
                m_text.drop();
            }
        }
        // After a failure the parts still end, so that the parts after them are written.
        if (m_error && block->endsSegment)
            m_output.end(block->segment);
        block->cells.reset();
        m_freeBlocks.push(block);
    }
    m_pipeline.reset();
}

void SegmentWorker::process(RowBlock& block)
{
    std::size_t row = block.begin;
    if (block.opensSegment) {
        open(block);
        for (; row < block.begin + block.warmUp; ++row)
            feed(*block.cells, row);
        m_text.begin(block.segment);
    }
    for (; row < block.end; ++row)
        feed(*block.cells, row);
    if (block.endsSegment)
        end(block);
    else if (m_blocks.empty())
        m_text.handOn();
    // Nothing more to do for now: what is written is seen at once, as it would be from a single
    // pipeline between batches of a slow input.
    if (m_blocks.empty())
        m_output.flush();
}

void SegmentWorker::open(const RowBlock& block)
{
    m_text.drop();
    if (m_pipeline) {
        m_pipeline->restart();
        return;
    }
    // The pipeline writes the header as it is made: the first segment's, and no later one's.
    if (block.warmUp == 0)
        m_text.begin(block.segment);
    m_pipeline.emplace(m_settings, m_quantities, m_stream);
}

void SegmentWorker::feed(const RowCells& cells, std::size_t row)
{
    MeasurementRow measurement;
    measurement.ticks = cells.ticks(row);
    measurement.values = cells.values(row);
    m_pipeline->feed(measurement);
}

void SegmentWorker::end(const RowBlock& block)
{
    if (block.endsInput) {
        if (block.closeLatestPeriod)
            m_closedLatestPeriod = m_pipeline->closeLatestPeriod();
        m_pipeline->flush();
    }
    m_text.end(block.segment);
}

} // namespace quorvel::drevane::decimate
