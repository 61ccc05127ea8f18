/*
 * Allocates pointers and handles while recording each in one mutex-guarded ledger, so that sizes,
 * live counts and kills of unknown blocks can be answered from the records. Allocation asks the
 * fault hook first, gets the memory, and then registers it under the lock; killing looks the block
 * up before touching it. A handle is a separately allocated master cell holding the address of its
 * data, and the ledger is keyed by the cell. GS_realloc and GS_free work on the C heap without
 * entering anything in the ledger.
 */
#include "GSRoot.hpp"
#include "GSRootControl.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// The size is the one the caller asked for, which for an empty block is 0 although one byte is
// really allocated.
struct Block {
    size_t size = 0;
    UInt64 serial = 0;
};

// Every live pointer and handle handed out by BMAllocatePtr / BMAllocateHandle, and every
// kill of a block it did not know.
struct Ledger {
    std::mutex mutex;
    std::unordered_map<const void*, Block> ptrs;
    std::unordered_map<const void*, Block> handles;
    // Shared by pointers and handles. Starting at 1 leaves 0 free to mean "not live" in
    // HandleSerial.
    UInt64 nextSerial = 1;
    std::vector<GSRootControl::BadFree> badFrees;
    GSRootControl::MemoryFaultHook faultHook = nullptr;
    void* faultContext = nullptr;
};

Ledger& ledger() {
    static Ledger* instance = new Ledger; // outlives every static destructor that frees memory
    return *instance;
}

char* allocateBytes(size_t n, GSFlags flags) {
    // Zero bytes become one, because malloc(0) may answer null and that would look like exhausted
    // memory.
    void* p = (flags & ALLCLEAR) != 0 ? std::calloc(n == 0 ? 1 : n, 1) : std::malloc(n == 0 ? 1 : n);
    return static_cast<char*>(p);
}

// Called with the ledger locked.
void noteBadFree(Ledger& l, const char* call) {
    l.badFrees.push_back(GSRootControl::BadFree{call, static_cast<UInt64>(l.badFrees.size()) + 1});
}

// Copies the hook and its context under the lock but calls the hook after releasing it, so the
// hook may itself use ledger functions. The mutex is not recursive, so callers must not hold it
// here.
bool faulted(const char* call) {
    Ledger& l = ledger();
    GSRootControl::MemoryFaultHook hook = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        hook = l.faultHook;
        context = l.faultContext;
    }
    return hook != nullptr && hook(call, context);
}

} // namespace

GSPtr BMAllocatePtr(GSSize nBytes, GSFlags flags, GSSize) {
    if (faulted("BMAllocatePtr") || nBytes < 0)
        return nullptr;
    char* p = allocateBytes(static_cast<size_t>(nBytes), flags);
    if (p == nullptr)
        return nullptr;
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.ptrs[p] = Block{static_cast<size_t>(nBytes), l.nextSerial++};
    return p;
}

void BMKillPtr(GSPtr* ptr) {
    if (ptr == nullptr || *ptr == nullptr)
        return;
    Ledger& l = ledger();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        // A pointer that is not ours is left alone rather than freed, and reported.
        if (l.ptrs.erase(*ptr) == 1)
            std::free(*ptr);
        else
            noteBadFree(l, "BMKillPtr");
    }
    *ptr = nullptr;
}

GSHandle BMAllocateHandle(GSSize nBytes, GSFlags flags, GSSize) {
    if (faulted("BMAllocateHandle") || nBytes < 0)
        return nullptr;
    char* data = allocateBytes(static_cast<size_t>(nBytes), flags);
    if (data == nullptr)
        return nullptr;
    // The master cell stays at one address for the handle's life, while the data it points to may
    // move on reallocation.
    auto* master = static_cast<char**>(std::malloc(sizeof(char*)));
    if (master == nullptr) {
        std::free(data);
        return nullptr;
    }
    *master = data;
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.handles[master] = Block{static_cast<size_t>(nBytes), l.nextSerial++};
    return master;
}

void BMKillHandle(GSHandle* handle) {
    if (handle == nullptr || *handle == nullptr)
        return;
    Ledger& l = ledger();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        // The lookup compares only the address, so an unknown handle is reported without being
        // dereferenced.
        if (l.handles.erase(*handle) == 1) {
            std::free(**handle);
            std::free(*handle);
        } else {
            noteBadFree(l, "BMKillHandle");
        }
    }
    *handle = nullptr;
}

GSHandle BMReallocHandle(GSHandle handle, GSSize nBytes, GSFlags flags, GSSize) {
    if (handle == nullptr)
        return nullptr;
    // Must come before the lock below, since faulted takes the same mutex. The result is used only
    // after the lookup, so an unknown handle is reported even when a fault is requested.
    const bool fault = faulted("BMReallocHandle");
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    const auto it = l.handles.find(handle);
    if (it == l.handles.end()) {
        noteBadFree(l, "BMReallocHandle");
        return nullptr;
    }
    if (fault || nBytes < 0)
        return nullptr;
    const size_t size = static_cast<size_t>(nBytes);
    // On failure the old data, its size and the handle all stay valid. Size 0 asks for one byte,
    // because realloc with 0 may free the block.
    char* data = static_cast<char*>(std::realloc(*handle, size == 0 ? 1 : size));
    if (data == nullptr)
        return nullptr;
    // Only the grown part is cleared: going from 10 to 16 bytes zeroes bytes 10 to 15. This needs
    // the old size, so the record is updated afterwards.
    if ((flags & ALLCLEAR) != 0 && size > it->second.size)
        std::memset(data + it->second.size, 0, size - it->second.size);
    *handle = data;
    it->second.size = size;
    return handle;
}

GSSize BMGetHandleSize(GSConstPtr const* handle) {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    const auto it = l.handles.find(handle);
    // 0 means either an unknown handle or an empty one; IsLiveHandle tells them apart.
    return it == l.handles.end() ? 0 : static_cast<GSSize>(it->second.size);
}

GSSize BMGetPtrSize(GSConstPtr ptr) {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    const auto it = l.ptrs.find(ptr);
    return it == l.ptrs.end() ? 0 : static_cast<GSSize>(it->second.size);
}

void BNFillMemory(void* dst, GSSize nBytes, unsigned char value) {
    if (dst != nullptr && nBytes > 0)
        std::memset(dst, value, static_cast<size_t>(nBytes));
}

void* GS_realloc(void* block, size_t nBytes) {
    // Like realloc: on no memory the block stays as it was.
    if (faulted("GS_realloc"))
        return nullptr;
    return std::realloc(block, nBytes == 0 ? 1 : nBytes);
}

void GS_free(void* block) {
    std::free(block);
}

namespace GSRootControl {

size_t LiveHandleCount() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.handles.size();
}

size_t LivePtrCount() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.ptrs.size();
}

std::vector<BadFree> BadFrees() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.badFrees;
}

size_t BadFreeCount() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.badFrees.size();
}

void SetMemoryFaultHook(MemoryFaultHook hook, void* context) {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.faultHook = hook;
    l.faultContext = context;
}

bool IsLiveHandle(GSConstPtr const* handle) {
    return HandleSerial(handle) != 0;
}

UInt64 HandleSerial(GSConstPtr const* handle) {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    const auto it = l.handles.find(handle);
    return it == l.handles.end() ? 0 : it->second.serial;
}

} // namespace GSRootControl
