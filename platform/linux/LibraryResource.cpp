/*
 * Finds a section by name in a 64-bit little-endian ELF file and returns its bytes, the Linux form
 * of a library resource. The whole file is read into memory and its header checked. Each section
 * header is then read through recordAt, which checks every offset against the file's size, and its
 * name is looked up in the section-name table.
 */
#include "platform/LibraryResource.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace platform {

namespace {

// The whole file, in one read; libraries are small enough to hold at once.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) throw std::runtime_error(path + ": cannot be opened");
    const std::streamoff size = file.tellg();
    if (size < 0) throw std::runtime_error(path + ": cannot be read");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!file.seekg(0) || !file.read(reinterpret_cast<char*>(bytes.data()), size))
        throw std::runtime_error(path + ": cannot be read");
    return bytes;
}

// A record of type T at `offset`, refused when it does not lie inside the file.
template <typename T>
T recordAt(const std::vector<uint8_t>& file, uint64_t offset, const std::string& path) {
    // The second test is a subtraction so that offset plus size cannot overflow; e.g. offset 100
    // in a 120-byte file leaves 20 bytes, too few for a 64-byte Elf64_Shdr.
    if (offset > file.size() || file.size() - offset < sizeof(T))
        throw std::runtime_error(path + ": damaged library file (a record lies outside the file)");
    T record;
    std::memcpy(&record, file.data() + offset, sizeof(T));
    return record;
}

}  // namespace

std::optional<std::vector<uint8_t>> readLibraryResource(const std::string& libraryPath, const std::string& type,
                                                        int id) {
    const std::vector<uint8_t> file = readFile(libraryPath);
    const auto header = recordAt<Elf64_Ehdr>(file, 0, libraryPath);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB)
        throw std::runtime_error(libraryPath + ": not a 64-bit little-endian ELF library");
    // Entries of another size would be misread by the fixed stride of section(), and the index of
    // the name table must name an existing section.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        throw std::runtime_error(libraryPath + ": damaged library file (section table)");

    auto section = [&](uint64_t index) {
        return recordAt<Elf64_Shdr>(file, header.e_shoff + index * sizeof(Elf64_Shdr), libraryPath);
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    if (names.sh_offset > file.size() || file.size() - names.sh_offset < names.sh_size)
        throw std::runtime_error(libraryPath + ": damaged library file (section names)");
    const char* nameTable = reinterpret_cast<const char*>(file.data() + names.sh_offset);

    const std::string wanted = ".resource." + type + "." + std::to_string(id);
    for (uint64_t index = 0; index < header.e_shnum; ++index) {
        const Elf64_Shdr candidate = section(index);
        // A name offset past the table is skipped, not refused; strnlen stops at the table's end,
        // so an unterminated name cannot be read past it.
        if (candidate.sh_name >= names.sh_size) continue;
        const size_t room = names.sh_size - candidate.sh_name;
        if (std::string(nameTable + candidate.sh_name, strnlen(nameTable + candidate.sh_name, room)) != wanted)
            continue;
        // SHT_NOBITS sections take no room in the file, so such a section has no bytes to return.
        if (candidate.sh_type == SHT_NOBITS || candidate.sh_offset > file.size() ||
            file.size() - candidate.sh_offset < candidate.sh_size)
            throw std::runtime_error(libraryPath + ": damaged library file (resource " + wanted + ")");
        const auto first = file.begin() + static_cast<std::ptrdiff_t>(candidate.sh_offset);
        return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(candidate.sh_size));
    }
    return std::nullopt;
}

}  // namespace platform
