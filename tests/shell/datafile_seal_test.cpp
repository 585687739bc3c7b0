// The blocks.dat seal: the trailer's layout, and refusal of every small damage of a sealed file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "shell/datafile_seal.h"

namespace {

using namespace std::string_literals;

// "123456789" has the crc32 0xCBF43926, the check value every crc32 implementation publishes.
const std::string SEALED = "123456789"s + "SSwpSeal" + "\xCB\xF4\x39\x26"s + "\0\0\0\x09"s;

std::string scratch_path() {
    return testing::TempDir() + "stackswap-seal-test-" + std::to_string(getpid()) + ".dat";
}

bool sealed(const std::string &content) {
    std::string path = scratch_path();
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return false;
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
    bool result = datafile_sealed(path.c_str());
    remove(path.c_str());
    return result;
}

TEST(DatafileSeal, TheTrailerIsMagicCrcAndLengthBigEndian) {
    EXPECT_TRUE(sealed(SEALED));
    unsigned char made[DATAFILE_SEAL_SIZE];
    make_datafile_seal(0xCBF43926u, 9, made);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(made), sizeof made), SEALED.substr(9));
    // Nothing sealed is a file too: an empty payload has the crc 0.
    EXPECT_TRUE(sealed("SSwpSeal"s + std::string(8, '\0')));
}

TEST(DatafileSeal, EveryBitFlipCutAndAppendIsRefused) {
    for (size_t at = 0; at < SEALED.size(); at++)
        for (int bit = 0; bit < 8; bit++) {
            std::string damaged = SEALED;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            EXPECT_FALSE(sealed(damaged)) << "bit " << bit << " of byte " << at;
        }
    for (size_t length = 0; length < SEALED.size(); length++)
        EXPECT_FALSE(sealed(SEALED.substr(0, length))) << "cut to " << length;
    for (const std::string &tail : {"\0"s, "x"s, SEALED.substr(9)})
        EXPECT_FALSE(sealed(SEALED + tail)) << tail.size() << " bytes appended";
}

TEST(DatafileSeal, WhatIsNoFileIsRefused) {
    EXPECT_FALSE(datafile_sealed((scratch_path() + ".missing").c_str()));
    EXPECT_FALSE(datafile_sealed(testing::TempDir().c_str()));
}

} // namespace
