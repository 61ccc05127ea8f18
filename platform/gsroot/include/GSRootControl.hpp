// What the host and the kit glue need of the GSRoot stand-in beyond the framework's own
// calls: the debug-output sink, the default character code, resource files, and the
// host-memory ledger.
#pragma once

#include "GSRoot.hpp"

#include <string>
#include <vector>

namespace GSRootControl {

// Where DBPrintf's bytes go. Without a sink they are dropped.
using DebugSink = void (*)(const char* bytes, size_t length, void* context);
void SetDebugSink(DebugSink sink, void* context);

// What CC_Default stands for: CC_UTF8 (as at start) or CC_EE; any other value is CC_UTF8.
void SetDefaultCharCode(GSCharCode code);
GSCharCode DefaultCharCode();

// Told of every text handed to CHANSI2Unicode with CC_UTF8: the bytes it was asked to read.
using Utf8ConversionSink = void (*)(const char* bytes, size_t length, void* context);
void SetUtf8ConversionSink(Utf8ConversionSink sink, void* context);

// The bundle's resource file (see resources/).
struct MenuResource {
    Int32 resID = 0;
    std::string title;
    std::vector<std::string> items;
};
GSResModule OpenResourceModule(const char* path, std::string* error);
void CloseResourceModule(GSResModule module);
const MenuResource* FindMenu(GSResModule module, Int32 resID);
const std::vector<std::string>* FindStringList(GSResModule module, Int32 resID);

// Host memory ledger: every live pointer and handle of BMAllocate*.
size_t LiveHandleCount();
size_t LivePtrCount();
bool IsLiveHandle(GSConstPtr const* handle);
// A number given to each handle at its allocation, never reused; 0 when it is not live.
UInt64 HandleSerial(GSConstPtr const* handle);

// Kills (and reallocations) of a block the ledger does not know: never allocated, or freed
// already. The block is left alone; each is kept here, in order, for the run to fail on.
struct BadFree {
    std::string call;  // "BMKillPtr", "BMKillHandle", "BMReallocHandle"
    UInt64 number = 0; // 1 for the first of the process
};
std::vector<BadFree> BadFrees();
size_t BadFreeCount();

// Asked before every BMAllocatePtr, BMAllocateHandle, BMReallocHandle and GS_realloc with the
// call's name: true makes the call answer null, as when memory is exhausted.
using MemoryFaultHook = bool (*)(const char* call, void* context);
void SetMemoryFaultHook(MemoryFaultHook hook, void* context);

} // namespace GSRootControl
