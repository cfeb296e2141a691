/*
 * Flushing and resetting do nothing here, which suits a processor that keeps no state between
 * items.
 */
#include <quorvel/staging/ProcessorInterface.h>

namespace quorvel::staging {

ProcessorInterface::~ProcessorInterface() = default;

void ProcessorInterface::flush() {}

void ProcessorInterface::resetProcessor() {}

QObjectBasedProcessor::QObjectBasedProcessor() = default;

QObjectBasedProcessor::~QObjectBasedProcessor() = default;

} // namespace quorvel::staging
