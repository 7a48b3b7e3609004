/*
 * Keeps the values in a vector in insertion order, plus a hash from each key to its position in
 * that vector. Lookups go through the hash, and iteration walks the vector, so it follows
 * insertion order. Every mutation updates both together so each key's stored position always
 * matches its entry.
 */
#pragma once
// A small map that remembers insertion order: a key removed and set again moves
// to the end. Learner maps hold at most a few hundred keys.

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace quorvel {

template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    bool contains(const QString &key) const { return m_index.contains(key); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    const V *find(const QString &key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_entries[*it].second;
    }

    void set(const QString &key, V value)
    {
        const auto it = m_index.constFind(key);
        if (it != m_index.cend()) {
            // An existing key keeps its position; only its value is replaced.
            m_entries[*it].second = std::move(value);
            return;
        }
        // The position is recorded before the append, so it equals the index the new entry lands
        // at.
        m_index.insert(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
    }

    bool remove(const QString &key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.cend())
            return false;
        const size_t pos = *it;
        m_entries.erase(m_entries.begin() + qsizetype(pos));
        m_index.remove(key);
        // Erasing shifts every later entry down by one, so their recorded positions drop by one
        // too. For example, removing b from a, b, c moves c from 2 to 1. Removal is therefore
        // linear in the map's size.
        for (auto &i : m_index)
            if (i > pos)
                --i;
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

private:
    std::vector<Entry> m_entries;
    QHash<QString, size_t> m_index;
};

} // namespace quorvel
