#pragma once

#include <QHash>

#include <cstddef>
#include <initializer_list>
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

    LinkedMap() = default;
    // A repeated key keeps its first place and takes the last value, as set() does.
    LinkedMap(std::initializer_list<Item> items) {
        for (const Item& item : items) set(item.first, item.second);
    }
    // The index points into the list it was built for: a copy builds its own.
    LinkedMap(const LinkedMap& other) : items_(other.items_) { reindex(); }
    LinkedMap& operator=(const LinkedMap& other) {
        if (this != &other) {
            items_ = other.items_;
            reindex();
        }
        return *this;
    }
    LinkedMap(LinkedMap&&) noexcept = default;
    LinkedMap& operator=(LinkedMap&&) noexcept = default;

    V* find(const K& key) {
        const auto it = where_.constFind(key);
        return it == where_.cend() ? nullptr : &(*it)->second;
    }
    const V* find(const K& key) const {
        const auto it = where_.constFind(key);
        return it == where_.cend() ? nullptr : &(*it)->second;
    }
    bool contains(const K& key) const { return where_.contains(key); }
    V value(const K& key, const V& fallback = V()) const {
        const V* found = find(key);
        return found ? *found : fallback;
    }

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
    bool isEmpty() const { return items_.empty(); }
    const Item& front() const { return items_.front(); }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // Equal keys and values in the same order.
    friend bool operator==(const LinkedMap& a, const LinkedMap& b) { return a.items_ == b.items_; }

private:
    void reindex() {
        where_.clear();
        where_.reserve(qsizetype(items_.size()));
        for (auto it = items_.begin(); it != items_.end(); ++it) where_.insert(it->first, it);
    }

    std::list<Item> items_;
    QHash<K, iterator> where_;
};

}  // namespace oxlen
