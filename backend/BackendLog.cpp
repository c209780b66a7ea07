#include "BackendLog.h"

#include <filesystem>
#include <fstream>

#include "platform/Environment.h"
#include "platform/Library.h"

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
    // Opened per line and in append mode, so several writers share the file.
    // The folder's name is UTF-8, whatever the system's 8-bit code page.
    const std::string path = tempFolder() + fileName;
    std::ofstream log(std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str())),
                      std::ios::app | std::ios::binary);
    if (log) log << formatLogLine(now, message);
}

}  // namespace synaplex
