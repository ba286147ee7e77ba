#pragma once

#include <list>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "quarn/collections/fwd.hpp"
#include "quarn/collections/policies.hpp"

namespace CollectionsVorn {

struct EmptyIndex {};

// Hash map driven by a policy. With an ordered policy the entries live in a
// linked list in insertion order and a hash index maps each key to its list
// node, so lookups stay constant time on average while iteration keeps the
// order in which keys were first inserted.
template <typename K, typename V, typename Policy, typename Hash, typename KeyEqual, typename Alloc>
class Map {
    static_assert(Policy::ordered, "only ordered maps are implemented");

public:
    using Entry = std::pair<K, V>;
    using ListAlloc = typename std::allocator_traits<Alloc>::template rebind_alloc<Entry>;
    using List = std::list<Entry, ListAlloc>;
    using IdxAlloc = typename std::allocator_traits<
        Alloc>::template rebind_alloc<std::pair<const K, typename List::iterator>>;
    using Index = std::unordered_map<K, typename List::iterator, Hash, KeyEqual, IdxAlloc>;
    using iterator = typename List::iterator;
    using const_iterator = typename List::const_iterator;

    explicit Map(const Alloc& alloc) : data_(ListAlloc(alloc)), index_(IdxAlloc(alloc)) {}

    Map(const Map& other)
        : data_(other.data_.get_allocator()), index_(other.index_.get_allocator()) {
        for (const Entry& entry : other.data_) {
            append(entry.first, entry.second);
        }
    }

    Map(Map&& other) noexcept
        : data_(std::move(other.data_)), index_(std::move(other.index_)) {
        other.data_.clear();
        other.index_.clear();
    }

    // List iterators stay valid when a list is moved, so the index moved
    // along with it still designates the right entries.
    Map& operator=(Map&& other) noexcept {
        if (this != &other) {
            data_ = std::move(other.data_);
            index_ = std::move(other.index_);
            other.data_.clear();
            other.index_.clear();
        }
        return *this;
    }

    Map& operator=(const Map&) = delete;

    V& operator[](const K& key)
        requires(!Policy::immutable)
    {
        auto found = index_.find(key);
        if (found != index_.end()) {
            return found->second->second;
        }
        return append(key, V{});
    }

    void insert(const K& key, V value)
        requires(!Policy::immutable)
    {
        _bulk_insert(key, std::move(value));
    }

    // Inserting an existing key replaces its value and keeps its position.
    void _bulk_insert(const K& key, V value) {
        auto found = index_.find(key);
        if (found != index_.end()) {
            found->second->second = std::move(value);
            return;
        }
        append(key, std::move(value));
    }

    // Inserts unless the key is present; false, with the map unchanged, when
    // it is.
    bool try_insert(const K& key, V value)
        requires(!Policy::immutable)
    {
        if (index_.contains(key)) {
            return false;
        }
        append(key, std::move(value));
        return true;
    }

    // Null when the key is absent.
    V* find(const K& key) {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &found->second->second;
    }
    const V* find(const K& key) const {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &found->second->second;
    }

    bool contains(const K& key) const { return index_.contains(key); }

    // Sizes the index for `count` keys up front, so that filling the map does
    // not leave a trail of outgrown bucket arrays in the arena.
    void reserve(size_t count) { index_.reserve(count); }

    size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }

    iterator begin() { return data_.begin(); }
    iterator end() { return data_.end(); }
    const_iterator begin() const { return data_.begin(); }
    const_iterator end() const { return data_.end(); }

private:
    template <typename Value> V& append(const K& key, Value&& value) {
        data_.emplace_back(key, std::forward<Value>(value));
        auto last = std::prev(data_.end());
        index_.emplace(last->first, last);
        return last->second;
    }

    List data_;
    Index index_;
};

} // namespace CollectionsVorn
