/*
 * Checks how a file's kind is told from its first bytes. A table hands raw heads straight to the
 * static ExtensionOf, so the edge of a signature is probed without touching the disk. The second
 * test goes through an object on real files in a temporary folder: SetPath, then Detect, then
 * GetExtension. Unknown content is a success with an empty extension; Detect returns false only
 * for the path it can't open.
 */
#include "explorers/filetypesniffer.h"
#include "platform/fileaccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace std::string_literals;

TEST(FileTypeSniffer, SignaturesAtTheirMinimumLengthAndOneByteShort)
{
    struct Case {
        std::string head;
        const char* extension;
    };
    // The s suffix keeps NUL bytes in a head, where a plain literal would end at the first one.
    // The literal before "free" is split because \x20 would otherwise take in the f as a hex
    // digit.
    const Case cases[] = {
        {"BMx", "bmp"},            {"BM", ""},               {"BAx", "bmp"},
        {"CIx", "bmp"},            {"CPx", "bmp"},           {"ICx", "bmp"},
        {"PTx", "bmp"},            {"GIF87ax", "gif"},       {"GIF89ax", "gif"},
        {"GIF87a", ""},            {"GIF8xax", ""},          {"GIF87Ax", ""},
        {"\xFF\xD8\xFF"s, "jpg"},  {"\xFF\xD8"s, ""},        {"\xFF\xD9\xFF"s, ""},
        {"\x89PNG\r\n\x1A\n\0"s, "png"}, {"\x89PNG\r\n\x1A\n"s, ""},
        {"IIx", "tif"},            {"MMx", "tif"},           {"II", ""},
        {"RIFF\x10\0\0\0WAVE"s, "wav"}, {"RIFF\x10\0\0\0WAV"s, ""},
        {"MThd\0\0\0\x06\0"s, "mid"}, {"MThd\0\0\0\x06"s, ""}, {"MThd\0\0\0\x07\0"s, ""},
        {"RIFF\x10\0\0\0AVI "s, "avi"}, {"RIFF\x10\0\0\0AVX "s, ""},
        {"\0\0\x01\xBA\x44"s, "mpg"}, {"\0\0\x01\xBA"s, ""},
        {"\0\0\0\x20moov\0"s, "mov"}, {"\0\0\0\x20mdat\0"s, "mov"}, {"\0\0\0\x20" "free\0"s, "mov"},
        {"\0\0\0\x20skip\0"s, "mov"}, {"\0\0\0\x20pnot\0"s, "mov"}, {"\0\0\0\x20moov"s, ""},
        {"plain text here", ""},   {"", ""},
        // Only the first 12 bytes count, and the first match in the table's order wins.
        {"............PNG", ""},   {"BMP\x89PNG"s, "bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileTypeSniffer::ExtensionOf(c.head), c.extension) << '"' << c.head << '"';
}

TEST(FileTypeSniffer, DetectReadsTheFileAndFailsOnlyWhenItCannotOpenIt)
{
    char pattern[] = "/tmp/varnolt-sniff-XXXXXX";
    // mkdtemp fills in the X's in place, so the array must be writable and is copied only
    // afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/image", std::ios::binary) << "GIF89a and more";
    std::ofstream(folder + "/short", std::ios::binary) << "\xFF\xD8";

    CFileTypeSniffer sniffer;
    sniffer.SetPath(folder + "/image");
    EXPECT_TRUE(sniffer.Detect());
    EXPECT_EQ(sniffer.GetExtension(), "gif");
    sniffer.SetPath(folder + "/short");
    EXPECT_TRUE(sniffer.Detect());
    EXPECT_EQ(sniffer.GetExtension(), "");
    sniffer.SetPath(folder + "/missing");
    EXPECT_FALSE(sniffer.Detect());
    EXPECT_NE(platform::LastSystemError(), 0);
    std::system(("rm -rf " + folder).c_str());
}
