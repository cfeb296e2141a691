// The host's way of constructing processors: processor classes keep their constructors private
// and befriend this factory, which forwards its arguments unchanged. A processor that keeps a
// reference to an argument deletes the constructor taking it as a temporary, so that create()
// refuses a temporary at compile time. The caller owns the processor; remove it from its
// scheduler before destroying it.
#pragma once

#include <memory>
#include <utility>

namespace quorvel::staging {

class ProcessorFactory {
public:
    template <typename Processor, typename... Args>
    [[nodiscard]] static std::unique_ptr<Processor> create(Args&&... args)
    {
        return std::unique_ptr<Processor>(new Processor(std::forward<Args>(args)...));
    }
};

} // namespace quorvel::staging
