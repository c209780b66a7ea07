#include "BackendLog.h"

#include "platform/Environment.h"
#include "platform/Library.h"
#include "platform/LogFile.h"

namespace synaplex {

std::string tempFolder() {
    for (const char* name : {"TEMP", "TMP"})
        if (auto folder = platform::environmentVariable(name)) return *folder + platform::pathSeparator;
    // Else the log would land in whatever folder the host was started from.
    if (auto folder = platform::systemTemporaryFolder()) return *folder + platform::pathSeparator;
    return {};
}

std::string formatLogLine(const std::tm& localTime, const std::string& message) {
    return std::to_string(localTime.tm_year + 1900) + "-" + std::to_string(localTime.tm_mon + 1) + "-" +
           std::to_string(localTime.tm_mday) + " " + std::to_string(localTime.tm_hour) + ":" +
           std::to_string(localTime.tm_min) + ":" + std::to_string(localTime.tm_sec) + " " + message + "\n";
}

void writeLog(const std::string& fileName, const std::string& message) {
    const std::tm now = platform::localTime(std::time(nullptr));
    // Opened per line and appended to, so several writers share the file; on
    // Linux the folder is often the shared /tmp, where the file must be the user's own.
    platform::appendToLog(tempFolder() + fileName, formatLogLine(now, message));
}

}  // namespace synaplex
