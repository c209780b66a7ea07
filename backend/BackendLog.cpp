#include "BackendLog.h"

#include <fstream>

#include "platform/Environment.h"
#include "platform/Library.h"

namespace synaplex {

std::string tempFolder() {
    for (const char* name : {"TEMP", "TMP"})
        if (auto folder = platform::environmentVariable(name)) return *folder + platform::pathSeparator;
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
    std::ofstream log(tempFolder() + fileName, std::ios::app | std::ios::binary);
    if (log) log << formatLogLine(now, message);
}

}  // namespace synaplex
