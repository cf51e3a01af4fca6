// Archives made in memory with libarchive's own writer, and demo-like
// bytes to put in them, for the tests of demos inside archives.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace librarytest {

// The time of every entry written.
inline constexpr std::int64_t kMtime = 1700000000;

// ---------------------------------------------------------------- archives

struct Member {
    Member(std::string path, std::string content, unsigned type = AE_IFREG, std::string link = {},
           bool hardlink = false)
        : path(std::move(path)), content(std::move(content)), type(type), link(std::move(link)), hardlink(hardlink)
    {
    }
    std::string path;
    std::string content;
    unsigned type;
    std::string link; // a symbolic link's target
    bool hardlink;    // `link` names an earlier member
};

// How an archive is written: libarchive's names for its format and filters.
struct Recipe {
    const char* label;
    const char* format;
    std::vector<const char*> filters;
    const char* suffix; // of the file's name
    const char* options = nullptr;
};

inline la_ssize_t appendTo(archive*, void* out, const void* data, size_t size)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
}

inline std::string archiveBytes(const Recipe& recipe, const std::vector<Member>& members,
                                const char* passphrase = nullptr)
{
    archive* writer = archive_write_new();
    EXPECT_EQ(archive_write_set_format_by_name(writer, recipe.format), ARCHIVE_OK) << recipe.label;
    for (const char* filter : recipe.filters) {
        EXPECT_EQ(archive_write_add_filter_by_name(writer, filter), ARCHIVE_OK) << recipe.label << " " << filter;
    }
    if (recipe.options) {
        EXPECT_EQ(archive_write_set_options(writer, recipe.options), ARCHIVE_OK) << archive_error_string(writer);
    }
    if (passphrase) {
        EXPECT_EQ(archive_write_set_passphrase(writer, passphrase), ARCHIVE_OK);
    }
    // No padding after the last byte, as in the files players have.
    archive_write_set_bytes_in_last_block(writer, 1);
    std::string bytes;
    EXPECT_EQ(archive_write_open(writer, &bytes, nullptr, appendTo, nullptr), ARCHIVE_OK) << recipe.label;
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.path.c_str());
        archive_entry_set_mtime(entry, kMtime, 0);
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, 0644);
        if (member.hardlink)
            archive_entry_set_hardlink(entry, member.link.c_str());
        else if (member.type == AE_IFLNK)
            archive_entry_set_symlink(entry, member.link.c_str());
        if (member.type == AE_IFREG && !member.hardlink)
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.content.size()));
        EXPECT_GE(archive_write_header(writer, entry), ARCHIVE_WARN) << archive_error_string(writer);
        if (!member.content.empty()) {
            EXPECT_EQ(archive_write_data(writer, member.content.data(), member.content.size()),
                      static_cast<la_ssize_t>(member.content.size()))
                << archive_error_string(writer);
        }
        archive_entry_free(entry);
    }
    EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK) << recipe.label << ": " << archive_error_string(writer);
    archive_write_free(writer);
    return bytes;
}

// Every archive format the tests can write, each compression of a tar.
inline const std::vector<Recipe>& archiveRecipes()
{
    static const std::vector<Recipe> recipes{
        {"zip (deflate)", "zip", {}, ".zip", "zip:compression=deflate"},
        {"zip (stored)", "zip", {}, ".zip", "zip:compression=store"},
        {"7z (lzma2, solid)", "7zip", {}, ".7z"},
        {"7z (deflate)", "7zip", {}, ".7z", "7zip:compression=deflate"},
        {"tar", "pax", {}, ".tar"},
        {"tar.gz", "pax", {"gzip"}, ".tar.gz"},
        {"tar.bz2", "ustar", {"bzip2"}, ".tbz2"},
        {"tar.xz", "pax", {"xz"}, ".tar.xz"},
        {"tar.zst", "gnutar", {"zstd"}, ".tzst"},
    };
    return recipes;
}

// A single compressed file, by the suffix of its name.
inline const std::vector<Recipe>& singleFileRecipes()
{
    static const std::vector<Recipe> recipes{
        {".gz", "raw", {"gzip"}, ".ndm.gz"},
        {".bz2", "raw", {"bzip2"}, ".ndm.bz2"},
        {".xz", "raw", {"xz"}, ".ndm.xz"},
        {".zst", "raw", {"zstd"}, ".ndm.zst"},
    };
    return recipes;
}

// A zip encrypted with a password ("zipcrypt"), when this libarchive can
// write one (null otherwise).
inline const Recipe* zipcryptRecipe()
{
    static const Recipe encrypted{"zip (zipcrypt)", "zip", {}, ".zip", "zip:encryption=zipcrypt"};
    archive* probe = archive_write_new();
    archive_write_set_format_zip(probe);
    const bool canEncrypt = archive_write_set_options(probe, encrypted.options) == ARCHIVE_OK;
    archive_write_free(probe);
    return canEncrypt ? &encrypted : nullptr;
}

// ---------------------------------------------------------------- demos

// Demo-like bytes of any size, which hardly compress (as a demo's): markers
// at both ends and one across the 64 KiB edge that the fingerprint and a
// read block share.
inline std::string bigDemo(std::size_t size, const std::string& map)
{
    std::string content(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : content) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    const auto put = [&](std::size_t at, const std::string& text) { content.replace(at, text.size(), text); };
    put(10, "ETQW 1.4");
    put(64 * 1024 - 5, "maps/" + map);
    put(size - 20, "pigmod");
    return content;
}

} // namespace librarytest
