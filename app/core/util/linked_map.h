#pragma once

#include <QHash>

#include <cstddef>
#include <iterator>
#include <list>
#include <utility>

namespace oxlen {

// A map that keeps its keys in insertion order: replacing a value keeps its place, removing and
// inserting again moves it to the end. Iteration runs oldest first.
template <class K, class V>
class LinkedMap {
public:
    using Item = std::pair<K, V>;
    using iterator = typename std::list<Item>::iterator;
    using const_iterator = typename std::list<Item>::const_iterator;

    V* find(const K& key) {
        const auto it = where_.constFind(key);
        return it == where_.cend() ? nullptr : &(*it)->second;
    }
    const V* find(const K& key) const {
        const auto it = where_.constFind(key);
        return it == where_.cend() ? nullptr : &(*it)->second;
    }
    bool contains(const K& key) const { return where_.contains(key); }

    // Replaces in place, or appends.
    void set(const K& key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        items_.emplace_back(key, std::move(value));
        where_.insert(key, std::prev(items_.end()));
    }
    bool remove(const K& key) {
        const auto it = where_.find(key);
        if (it == where_.end()) return false;
        items_.erase(*it);
        where_.erase(it);
        return true;
    }
    void clear() {
        items_.clear();
        where_.clear();
    }

    void reserve(std::size_t count) { where_.reserve(qsizetype(count)); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const Item& front() const { return items_.front(); }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::list<Item> items_;
    QHash<K, iterator> where_;
};

}  // namespace oxlen
