// Broken datafiles for start-up tests, made from the real blocks.dat: the library's dat tool
// stores it uncompressed, then whole objects are dropped or moved, so every object stays valid.
#pragma once
#include <string>
#include <vector>

// One object of an uncompressed datafile: its properties, type, sizes and data, as stored.
struct StoredObject {
    std::string type;  // four characters: "BMP ", "FONT", "MIDI", "SAMP", "info"...
    std::string bytes; // everything from its first property to the end of its data
};

// Reads the objects of datafile `from` after storing it uncompressed, in their order (the tool
// would sort them by name unless told not to); false when that fails.
bool read_objects(const std::string &from, std::vector<StoredObject> *objects);
// Writes an uncompressed datafile holding these objects in this order.
bool write_objects(const std::string &to, const std::vector<StoredObject> &objects);
