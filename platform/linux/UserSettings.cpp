// Each key is one small text file under $XDG_CONFIG_HOME (else ~/.config):
// "SOFTWARE\\Synaplex" is SOFTWARE/Synaplex.settings there. Every line holds
// one value as name=text, with '\\', '=' and line breaks escaped.

#include "platform/UserSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Environment.h"

namespace platform {

namespace {

using Values = std::map<std::string, std::string>;

// The settings root is XDG_CONFIG_HOME when set and non-empty, else HOME plus /.config, else
// empty, and empty makes every key path fail.
std::string configFolder() {
    if (auto xdg = environmentVariable("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return *xdg;
    if (auto home = environmentVariable("HOME"); home && !home->empty()) return *home + "/.config";
    return {};
}

// The file of a key; empty when the path is not a plain sequence of names, so
// that no key path can reach outside the settings folder.
std::string keyFile(const std::string& keyPath) {
    const std::string root = configFolder();
    if (root.empty() || keyPath.empty()) return {};
    std::string relative;
    std::string component;
    std::istringstream parts(keyPath);
    // Parts are split at backslashes. An empty, "." or ".." part, or one holding '/', rejects the
    // whole path, and so does a leading backslash, which yields an empty first part.
    while (std::getline(parts, component, '\\')) {
        if (component.empty() || component == "." || component == ".." ||
            component.find('/') != std::string::npos)
            return {};
        relative += (relative.empty() ? "" : "/") + component;
    }
    return root + "/" + relative + ".settings";
}

bool makeFolders(const std::string& file) {
    // Creates each parent folder in turn from the top down. The search starts at 1 so a leading
    // '/' gives no empty folder name. Folders that already exist are accepted, and new ones are
    // private to the user.
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        const std::string folder = file.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Escapes the characters that would end a line or split name from text; e.g. a name "a=b" is
// written as a\=b, and parseLine reverses it.
std::string escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '=': escaped += "\\="; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Splits "name=text" at its first unescaped '=' and unescapes both halves.
bool parseLine(const std::string& line, std::string& name, std::string& text) {
    std::string* target = &name;
    bool splitFound = false;
    name.clear();
    text.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // An escape keeps the next character literally, except that n and r become line breaks; a
        // lone backslash at the end stays as itself.
        if (c == '\\' && i + 1 < line.size()) {
            char next = line[++i];
            *target += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else if (c == '=' && !splitFound) {
            splitFound = true;
            target = &text;
        } else {
            *target += c;
        }
    }
    // A line with no unescaped '=' holds no value, and readValues skips it.
    return splitFound;
}

bool readValues(const std::string& file, Values& values) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line, name, text;
    // A later line with the same name overrides an earlier one. A file that cannot be opened
    // returns false and leaves values untouched.
    while (std::getline(in, line))
        if (parseLine(line, name, text)) values[name] = text;
    return true;
}

// Replaces the file whole, so that a reader never sees half a key.
bool writeValues(const std::string& file, const Values& values) {
    // The process id in the temporary name keeps two processes writing the same key from sharing
    // one temporary file; the rename then puts the finished file in place in one step.
    const std::string temporary = file + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto& [name, text] : values) out << escape(name) << '=' << escape(text) << '\n';
        // A failed write removes the partial temporary and leaves the key file as it was.
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Stores an errno value only for callers that passed somewhere to put it.
void setError(unsigned long* errorCode, int value) {
    if (errorCode) *errorCode = static_cast<unsigned long>(value);
}

}  // namespace

// Opens only an existing key file that the user may both read and write. A bad path reports
// EINVAL, and an inaccessible file reports the errno from access.
std::optional<UserSettingsKey> UserSettingsKey::open(const std::string& keyPath, unsigned long* errorCode) {
    const std::string file = keyFile(keyPath);
    if (file.empty()) {
        setError(errorCode, EINVAL);
        return std::nullopt;
    }
    if (access(file.c_str(), R_OK | W_OK) != 0) {
        setError(errorCode, errno);
        return std::nullopt;
    }
    return UserSettingsKey(file);
}

std::optional<UserSettingsKey> UserSettingsKey::create(const std::string& keyPath, unsigned long* errorCode) {
    const std::string file = keyFile(keyPath);
    if (file.empty()) {
        setError(errorCode, EINVAL);
        return std::nullopt;
    }
    // An existing file is used as it is; only a missing one is created, along with its folders, as
    // an empty file.
    if (access(file.c_str(), F_OK) == 0) return UserSettingsKey(file);
    if (!makeFolders(file) || !writeValues(file, {})) {
        // When the failing step left errno at zero, EIO is reported instead.
        setError(errorCode, errno ? errno : EIO);
        return std::nullopt;
    }
    return UserSettingsKey(file);
}

// Each read parses the whole file anew, so values written by other processes show at once; a
// missing file or name gives no value.
std::optional<std::string> UserSettingsKey::readString(const std::string& valueName) const {
    Values values;
    if (!readValues(location_, values)) return std::nullopt;
    auto found = values.find(valueName);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

bool UserSettingsKey::writeString(const std::string& valueName, const std::string& text) const {
    Values values;
    // An unreadable or missing file counts as empty, so the rewrite then holds only this value.
    readValues(location_, values);
    // A value stored as it stands needs no rewrite of the file.
    if (const auto stored = values.find(valueName); stored != values.end() && stored->second == text) return true;
    // Every other value that was read is written back too, in name order, since the map keeps
    // names sorted.
    values[valueName] = text;
    return writeValues(location_, values);
}

}  // namespace platform
