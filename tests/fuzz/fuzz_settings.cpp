// The per-user settings on arbitrary stored text: the backend's reading of
// "logging" and "tilessplit", the plug-in's "synaplexFlags" digit, the store's
// own line format, and a value stored and read back unchanged whatever it holds.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "AIObject.h"
#include "BackendSettings.h"
#include "FuzzCheck.h"
#include "platform/Environment.h"
#include "platform/UserSettings.h"
#include "utils_settings.h"
#include "utils_text.h"

namespace {

// A settings folder of the run's own, in the temporary folder.
const std::filesystem::path& settingsFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = platform::environmentVariable("TEMP").value_or("/tmp") + "/settings-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()));
        setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void storeRaw(const std::string& keyFile, const std::string& text) {
    const std::filesystem::path file = settingsFolder() / "SOFTWARE" / (keyFile + ".settings");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The standard string-to-int conversion, the reference for the backend's numbers.
int32_t standardInt(const std::string& text, int32_t defaultValue) {
    try {
        return text.empty() ? defaultValue : std::stoi(text);
    } catch (const std::logic_error&) {
        return defaultValue;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    settingsFolder();
    FuzzedDataProvider input(data, size);
    const bool createKey = input.ConsumeBool();
    const std::string number = input.ConsumeRandomLengthString(40);
    FUZZ_CHECK(synaplex::parseIntSetting(number, -7) == standardInt(number.c_str(), -7));

    storeRaw("Synaplex", input.ConsumeRandomLengthString(600));
    const std::string logging = synaplex::readSetting("Synaplex", "logging", "0", createKey);
    FUZZ_CHECK(logging.size() < 256 && logging.find('\0') == std::string::npos);
    FUZZ_CHECK(synaplex::readIntSetting("Synaplex", "tilessplit", 0, createKey) ==
               standardInt(synaplex::readSetting("Synaplex", "tilessplit", "0", createKey), 0));

    storeRaw(shadelift::wideToUtf8(shadelift::displayName), input.ConsumeRandomLengthString(200));
    shadelift::readUserSetting(shadelift::displayName, "synaplexFlags", "0", createKey);
    shadelift::AIObject::readFlagsDigit();

    // Whatever a value and its name hold, they are read back as they were stored.
    const std::string name = input.ConsumeRandomLengthString(40);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const auto key = platform::UserSettingsKey::create("SOFTWARE\\Stored");
    const std::string neighbour = name + "~";
    FUZZ_CHECK(key && key->writeString(name, text) && key->writeString(neighbour, "1"));
    FUZZ_CHECK(key->readString(name) == text);
    FUZZ_CHECK(key->readString(neighbour) == "1");
    return 0;
}
