// A receiver of bytes that the embedding program sets, and that any thread may call.
#pragma once

#include <cstddef>
#include <mutex>

namespace GSRootImpl {

class ByteSink {
public:
    using Receiver = void (*)(const char* bytes, size_t length, void* context);

    void set(Receiver receiver, void* context) {
        std::lock_guard<std::mutex> lock(mutex_);
        receiver_ = receiver;
        context_ = context;
    }

    // Hands the bytes to the receiver, if one is set; it runs outside the lock.
    void deliver(const char* bytes, size_t length) {
        Receiver receiver = nullptr;
        void* context = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            receiver = receiver_;
            context = context_;
        }
        if (receiver != nullptr)
            receiver(bytes, length, context);
    }

private:
    std::mutex mutex_;
    Receiver receiver_ = nullptr;
    void* context_ = nullptr;
};

} // namespace GSRootImpl
