// The host's way of constructing processors: processor classes keep their constructors private
// and befriend this factory.
#pragma once

#include <memory>
#include <utility>

namespace quorvel::staging {

class ProcessorFactory {
public:
    template <typename Processor, typename... Args> static std::unique_ptr<Processor> create(Args&&... args)
    {
        return std::unique_ptr<Processor>(new Processor(std::forward<Args>(args)...));
    }
};

} // namespace quorvel::staging
