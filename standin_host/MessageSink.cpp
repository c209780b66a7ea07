#include "MessageSink.h"

#include <mutex>
#include <utility>

#include "platform/Export.h"

namespace standin {

namespace {
std::mutex messagesLock;
std::vector<SinkMessage> messages;
}  // namespace

std::vector<SinkMessage> takeSinkMessages() {
    std::lock_guard lock(messagesLock);
    return std::exchange(messages, {});
}

}  // namespace standin

// Found by the platform's message boxes in the process's global scope.
PLATFORM_EXPORT void shadeliftMessageSink(const char* text, const char* caption) {
    std::lock_guard lock(standin::messagesLock);
    standin::messages.push_back({text ? text : "", caption ? caption : ""});
}
