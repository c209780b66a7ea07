#pragma once
// The messages that the plug-in shows the user: in this host they land in the
// process's message sink instead of on a screen.

#include <ostream>
#include <string>
#include <vector>

namespace standin {

struct SinkMessage {
    std::string text;
    std::string caption;
    bool operator==(const SinkMessage&) const = default;
};

// "[caption] text", as a failed check shows it.
inline std::ostream& operator<<(std::ostream& out, const SinkMessage& message) {
    return out << "[" << message.caption << "] " << message.text;
}

// The messages since the last call, oldest first.
std::vector<SinkMessage> takeSinkMessages();

}  // namespace standin
