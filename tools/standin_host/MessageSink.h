#pragma once
// The messages that the plug-in shows the user: in this host they land in the
// process's message sink instead of on a screen.

#include <string>
#include <vector>

namespace standin {

struct SinkMessage {
    std::string text;
    std::string caption;
};

// The messages since the last call, oldest first.
std::vector<SinkMessage> takeSinkMessages();

}  // namespace standin
