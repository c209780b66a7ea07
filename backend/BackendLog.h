#pragma once
// The backend's log file in the temporary folder, one time-stamped line per call.

#include <ctime>
#include <string>

namespace synaplex {

constexpr const char* logFileName = "synaplex.log";

// TEMP, else TMP, else the system's temporary folder (Linux), followed by the
// path separator; empty when there is none.
std::string tempFolder();

// "2025-2-3 9:5:7 message\n": local time without leading zeros.
std::string formatLogLine(const std::tm& localTime, const std::string& message);

// Appends one line to tempFolder() + fileName, made readable by the user alone;
// a file that cannot be opened, a link or another user's file is skipped silently.
void writeLog(const std::string& fileName, const std::string& message);

}  // namespace synaplex
