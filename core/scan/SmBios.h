#pragma once
// The raw SMBIOS table of the machine, indexed by structure type and handle.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CoreApi.h"

class CCSmBios {
public:
    struct Structure {
        uint8_t type = 0;
        uint8_t length = 0;  // the formatted part
        uint16_t handle = 0;
        size_t offset = 0;  // in the table
    };

    // Takes the table and indexes its structures; a structure whose formatted part or string
    // set runs past the end of the data ends the walk. False when that happened.
    bool Attach(std::vector<uint8_t> data);
    std::vector<Structure> OfType(uint8_t type) const;
    const std::vector<Structure>& Structures() const { return m_structures; }
    // The byte at `offset` from the structure's start, when it lies inside the table.
    bool ByteAt(const Structure& s, size_t offset, uint8_t* value) const;
    // Finds the maker's feature-information structure through its OEM structure and reads the
    // secure-update bit; false when there is none.
    bool FindSecureUpdateFeature(bool* pfSecureUpdateEnabled) const;

private:
    std::vector<uint8_t> m_data;
    std::vector<Structure> m_structures;
    std::multimap<uint8_t, size_t> m_byType;
    std::map<uint16_t, size_t> m_byHandle;
};
