/*
 * Maps shared memory blocks from descriptor numbers in the environment; an unset or empty
 * variable, or a failed mapping, gives null.
 */
#include "link.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace vireo::host {

LinkBlock* attachLink() {
    const char* fd = std::getenv("VIREO_LINK_FD");
    if (!fd || !*fd) return nullptr;
    // MAP_SHARED makes stores visible to the other process; a private mapping would keep them
    // here.
    void* p = mmap(nullptr, sizeof(LinkBlock), PROT_READ | PROT_WRITE, MAP_SHARED, std::atoi(fd), 0);
    if (p == MAP_FAILED) return nullptr;
    auto* link = static_cast<LinkBlock*>(p);
    return link->magic == LinkMagic ? link : nullptr;
}

RunStatus* attachRunStatus() {
    const char* fd = std::getenv("VIREO_STATUS_FD");
    if (!fd || !*fd) return nullptr;
    void* p = mmap(nullptr, sizeof(RunStatus), PROT_READ | PROT_WRITE, MAP_SHARED, std::atoi(fd), 0);
    return p == MAP_FAILED ? nullptr : static_cast<RunStatus*>(p);
}

}  // namespace vireo::host
