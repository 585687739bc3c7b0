// Reading and writing the objects of an uncompressed datafile (big-endian sizes throughout).
#include "datafile_edit.h"

#include <cstdint>

#include "harness.h"

static const std::string UNPACKED_MAGIC = "slh.";
static const std::string DATAFILE_MAGIC = "ALL.";

// Reads four bytes as a big-endian number: 00 00 01 02 gives 258. When fewer than four are left it
// returns false and leaves *value alone.
static bool get_long(const std::string &data, size_t at, int32_t *value) {
    if (at + 4 > data.size()) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = v << 8 | uint8_t(data[at + i]);
    *value = int32_t(v);
    return true;
}

// The reverse of get_long: the highest byte comes first, so 258 becomes 00 00 01 02.
static std::string put_long(int32_t value) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = char(uint32_t(value) >> (24 - 8 * i));
    return s;
}

bool read_objects(const std::string &from, std::vector<StoredObject> *objects) {
    std::string copy = fresh_folder("unpacked") + "/blocks.dat";
    if (!copy_file(from, copy)) return false;
    // The tool rewrites the file it is given, so it works on the copy and `from` stays as it was.
    if (run_command({"dat", "-c0", "-n0", copy}, "", 60000) != 0) return false;
    std::string data = read_file(copy);
    if (data.compare(0, 8, UNPACKED_MAGIC + DATAFILE_MAGIC) != 0) return false;
    int32_t count;
    if (!get_long(data, 8, &count)) return false;
    size_t at = 12;
    objects->clear();
    for (int32_t i = 0; i < count; i++) {
        size_t start = at;
        int32_t size;
        while (data.compare(at, 4, "prop") == 0) { // property: magic, type, size, text
            if (!get_long(data, at + 8, &size) || size < 0) return false;
            at += 12 + size;
        }
        // After its properties an object has a 12-byte header: type, stored size, unpacked size.
        // Only the stored size moves `at`; the other is read just to prove that the header is
        // complete.
        int32_t stored, unpacked;
        if (!get_long(data, at + 4, &stored) || !get_long(data, at + 8, &unpacked)) return false;
        if (stored < 0 || at + 12 + stored > data.size()) return false;
        StoredObject object;
        object.type = data.substr(at, 4);
        at += 12 + stored;
        object.bytes = data.substr(start, at - start);
        objects->push_back(object);
    }
    // Bytes left over after the last counted object make the read fail.
    return at == data.size();
}

bool write_objects(const std::string &to, const std::vector<StoredObject> &objects) {
    // The count comes from the vector, so it matches the objects written after it.
    std::string data = UNPACKED_MAGIC + DATAFILE_MAGIC + put_long(int32_t(objects.size()));
    for (const StoredObject &object : objects)
        data += object.bytes;
    return write_file(to, data);
}
