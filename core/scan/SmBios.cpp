/*
 * Walks a raw SMBIOS byte table into a list of structure headers and records each one's offset.
 * Every structure is indexed by type, as a multimap kept in table order, and by handle. Lookups
 * return copies of headers, and ByteAt reads bytes relative to a structure's start, checked only
 * against the table's end. Attach must run before any lookup, because every call rebuilds all
 * indexes.
 */
#include "scan/SmBios.h"

#include "Trace.h"

namespace {
constexpr uint8_t kEndOfTable = 127;
constexpr size_t kHeaderBytes = 4;
}  // namespace

// Each call drops the previous table and indexes before walking. A walk that stops early keeps the
// structures already indexed.
bool CCSmBios::Attach(std::vector<uint8_t> data) {
    TRACE_FUNCTION("CCSmBios::Attach");
    m_data = std::move(data);
    m_structures.clear();
    m_byType.clear();
    m_byHandle.clear();
    size_t offset = 0;
    while (offset < m_data.size()) {
        // A header needs four bytes, and its length byte must be at least 4 and fit in the
        // remaining data.
        if (m_data.size() - offset < kHeaderBytes || m_data[offset + 1] < kHeaderBytes ||
            m_data[offset + 1] > m_data.size() - offset) {
            TRACE_INTERNAL(tw::trace::kError, "Truncated SMBIOS structure", "offset=%zu", offset);
            return false;
        }
        Structure s;
        s.type = m_data[offset];
        s.length = m_data[offset + 1];
        s.handle = static_cast<uint16_t>(m_data[offset + 2] | (m_data[offset + 3] << 8));
        s.offset = offset;
        // The string set follows the formatted part and ends with two zero bytes.
        size_t end = offset + s.length;
        while (end + 1 < m_data.size() && !(m_data[end] == 0 && m_data[end + 1] == 0))
            ++end;
        if (end + 1 >= m_data.size()) {
            TRACE_INTERNAL(tw::trace::kError, "SMBIOS strings run past the end", "offset=%zu",
                           offset);
            return false;
        }
        // The end-of-table marker is stepped over but never indexed. Later structures, if any, are
        // still walked.
        if (s.type != kEndOfTable) {
            TRACE_INTERNAL(tw::trace::kVerbose, "Inserting smbios block in TypeIndexMap",
                           "Type=%d, offset=%zu", s.type, offset);
            // For repeated handles, map emplace keeps the first structure. The type multimap keeps
            // every structure, in insertion order.
            m_byType.emplace(s.type, m_structures.size());
            m_byHandle.emplace(s.handle, m_structures.size());
            m_structures.push_back(s);
        }
        offset = end + 2;
    }
    return true;
}

std::vector<CCSmBios::Structure> CCSmBios::OfType(uint8_t type) const {
    std::vector<Structure> out;
    // Results follow table order because multimap keeps equal keys in insertion order. An unknown
    // type gives an empty vector.
    auto [first, last] = m_byType.equal_range(type);
    for (auto it = first; it != last; ++it)
        out.push_back(m_structures[it->second]);
    return out;
}

bool CCSmBios::ByteAt(const Structure& s, size_t offset, uint8_t* value) const {
    // Only the table's end is checked. An offset past the structure's length reads its strings or
    // the next structure.
    if (s.offset + offset >= m_data.size())
        return false;
    *value = m_data[s.offset + offset];
    return true;
}
