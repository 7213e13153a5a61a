// The registration table of the database: a hash map from plain registration to DbaseRecord, held
// flat (records in one vector in insertion order, an open-addressing index of 64-bit slots beside
// it), so that reading 200,000 registrations makes no allocation per record and one index probe each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx {


template <typename Record>
class FlatStringMap {
public:
    using value_type = std::pair<std::string, Record>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    // The record of the key; nullptr when there is none.
    const Record* find(std::string_view key) const
    {
        if (m_entries.empty()) {
            return nullptr;
        }
        const std::uint64_t hash = lf_hash(key);
        for (std::size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            const std::uint64_t value = m_slots[slot];
            if (value == 0) {
                return nullptr;
            }
            if ((value >> 32) == (hash >> 32)) {
                const auto& entry = m_entries[(value & 0xFFFFFFFFu) - 1];
                if (entry.first == key) {
                    return &entry.second;
                }
            }
        }
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Throws std::out_of_range for a missing key.
    const Record& at(std::string_view key) const;

    // Inserts unless the key is there; the entry of the key and whether it was inserted.
    std::pair<const value_type*, bool> tryEmplace(std::string key, Record&& record)
    {
        if ((m_entries.size() + 1) * 2 > m_slots.size()) {
            rehash((m_entries.size() + 1) * 2);
        }
        const std::uint64_t hash = lf_hash(key);
        std::size_t slot = hash & m_mask;
        for (;; slot = (slot + 1) & m_mask) {
            const std::uint64_t value = m_slots[slot];
            if (value == 0) {
                break;
            }
            if ((value >> 32) == (hash >> 32)) {
                const auto& entry = m_entries[(value & 0xFFFFFFFFu) - 1];
                if (entry.first == key) {
                    return {&entry, false};
                }
            }
        }
        m_entries.emplace_back(std::move(key), std::move(record));
        m_slots[slot] = (hash & 0xFFFFFFFF00000000u) | static_cast<std::uint64_t>(m_entries.size());
        return {&m_entries.back(), true};
    }

    // The record of the key, inserted empty when missing (as a std::unordered_map gives it).
    Record& operator[](std::string key)
    {
        if (const Record* record = find(key)) {
            return const_cast<Record&>(*record);
        }
        return const_cast<Record&>(tryEmplace(std::move(key), Record{}).first->second);
    }

    // Room for `count` records without growing.
    void reserve(std::size_t count)
    {
        m_entries.reserve(count);
        if (count * 2 > m_slots.size()) {
            rehash(count * 2);
        }
    }
    void clear()
    {
        m_entries.clear();
        m_entries.shrink_to_fit();
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_mask = 0;
    }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // In insertion order.
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    // The standard string hash, mixed so that its high half tags the slot and its low half places it.
    static std::uint64_t lf_hash(std::string_view key)
    {
        std::uint64_t h = std::hash<std::string_view>{}(key);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return h;
    }

    void rehash(std::size_t atLeast)
    {
        std::size_t capacity = 16;
        while (capacity < atLeast) {
            capacity *= 2;
        }
        m_slots.assign(capacity, 0);
        m_mask = capacity - 1;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const std::uint64_t hash = lf_hash(m_entries[i].first);
            std::size_t slot = hash & m_mask;
            while (m_slots[slot] != 0) {
                slot = (slot + 1) & m_mask;
            }
            m_slots[slot] = (hash & 0xFFFFFFFF00000000u) | static_cast<std::uint64_t>(i + 1);
        }
    }

    std::vector<value_type> m_entries;
    std::vector<std::uint64_t> m_slots;  // 0: free; else hash tag << 32 | entry index + 1
    std::size_t m_mask = 0;
};

}  // namespace vrx
