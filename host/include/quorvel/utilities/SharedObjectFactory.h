// Base for classes that are always held by boost::shared_ptr: create() puts the object and its
// reference count into one block from TBB's scalable allocator.
#pragma once

#include <boost/smart_ptr/make_shared_object.hpp>
#include <tbb/scalable_allocator.h>

#include <utility>

namespace quorvel::utilities {

template <typename T> class SharedObjectFactory {
public:
    template <typename... Args> [[nodiscard]] static boost::shared_ptr<T> create(Args&&... args)
    {
        return boost::allocate_shared<T>(tbb::scalable_allocator<T>(), std::forward<Args>(args)...);
    }

protected:
    SharedObjectFactory() = default;
    ~SharedObjectFactory() = default;
};

} // namespace quorvel::utilities
