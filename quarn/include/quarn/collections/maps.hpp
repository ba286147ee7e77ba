// maps.hpp: the hash map that keeps insertion order, for document tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quarn/collections/fwd.hpp"
#include "quarn/collections/policies.hpp"

namespace CollectionsVorn {

// Hash map driven by a policy. With an ordered policy the entries are nodes of
// a singly linked list in insertion order. A small map finds a key by walking
// the list; once it holds more than `small_size` keys, an open-addressing
// index of node pointers takes over, so lookups stay constant time on
// average while iteration keeps the order in which keys were first inserted.
//
// Nodes never move and are freed only with the map, so a reference to an
// entry's value stays valid while keys are added. The map itself is five
// words, which keeps small the document values that hold one.
template <typename K, typename V, typename Policy, typename Hash, typename KeyEqual, typename Alloc>
class Map {
    static_assert(Policy::ordered, "only ordered maps are implemented");

public:
    using Entry = std::pair<K, V>;

private:
    struct Node {
        Node* next;
        Entry entry;
    };
    using NodeAlloc = typename std::allocator_traits<Alloc>::template rebind_alloc<Node>;
    using NodeTraits = std::allocator_traits<NodeAlloc>;
    using SlotAlloc = typename std::allocator_traits<Alloc>::template rebind_alloc<Node*>;
    using SlotTraits = std::allocator_traits<SlotAlloc>;

    // Up to this many keys a lookup compares keys along the list; beyond, an
    // index is kept at most half full.
    static constexpr std::uint32_t small_size = 8;

    template <bool Const> class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const Entry&, Entry&>;
        using pointer = std::conditional_t<Const, const Entry*, Entry*>;

        Iterator() = default;
        explicit Iterator(Node* node) : node_(node) {}
        // A mutable iterator converts to a constant one.
        template <bool C = Const, typename = std::enable_if_t<C>>
        Iterator(const Iterator<false>& other) : node_(other.node()) {}

        reference operator*() const { return node_->entry; }
        pointer operator->() const { return &node_->entry; }
        Iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            node_ = node_->next;
            return before;
        }
        bool operator==(const Iterator& other) const = default;

        Node* node() const { return node_; }

    private:
        Node* node_ = nullptr;
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    explicit Map(const Alloc& alloc) : alloc_(alloc) {}

    Map(const Map& other)
        : alloc_(NodeTraits::select_on_container_copy_construction(other.alloc_)) {
        try {
            reserve(other.size_);
            for (const Entry& entry : other) {
                append(entry.first, entry.second);
            }
        } catch (...) {
            destroy();
            throw;
        }
    }

    Map(Map&& other) noexcept
        : alloc_(other.alloc_), head_(other.head_), tail_(other.tail_), index_(other.index_),
          size_(other.size_), index_bits_(other.index_bits_) {
        other.forget();
    }

    // The nodes move with their allocator, which is the one to free them.
    Map& operator=(Map&& other) noexcept {
        if (this != &other) {
            destroy();
            alloc_ = other.alloc_;
            head_ = other.head_;
            tail_ = other.tail_;
            index_ = other.index_;
            size_ = other.size_;
            index_bits_ = other.index_bits_;
            other.forget();
        }
        return *this;
    }

    Map& operator=(const Map&) = delete;

    ~Map() { destroy(); }

    V& operator[](const K& key)
        requires(!Policy::immutable)
    {
        if (Node* found = find_node(key)) {
            return found->entry.second;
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
        if (Node* found = find_node(key)) {
            found->entry.second = std::move(value);
            return;
        }
        append(key, std::move(value));
    }

    // Inserts unless the key is present; false, with the map unchanged, when
    // it is.
    bool try_insert(const K& key, V value)
        requires(!Policy::immutable)
    {
        if (find_node(key) != nullptr) {
            return false;
        }
        append(key, std::move(value));
        return true;
    }

    // Null when the key is absent.
    V* find(const K& key) {
        Node* found = find_node(key);
        return found == nullptr ? nullptr : &found->entry.second;
    }
    const V* find(const K& key) const {
        const Node* found = find_node(key);
        return found == nullptr ? nullptr : &found->entry.second;
    }

    bool contains(const K& key) const { return find_node(key) != nullptr; }

    // Sizes the index for `count` keys up front, so that filling the map does
    // not leave a trail of outgrown indexes.
    void reserve(size_t count) {
        if (count > small_size) {
            const std::uint32_t bits = index_bits_for(count);
            if (bits > index_bits_) {
                rebuild_index(bits);
            }
        }
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    iterator begin() { return iterator(head_); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(head_); }
    const_iterator end() const { return const_iterator(); }

private:
    // The index size, as a power of two, that keeps `count` keys at most half
    // of its slots.
    static std::uint32_t index_bits_for(size_t count) {
        std::uint32_t bits = 4;
        while ((size_t{1} << bits) < 2 * count) {
            ++bits;
        }
        return bits;
    }

    size_t index_capacity() const { return index_ == nullptr ? 0 : size_t{1} << index_bits_; }

    static size_t hash_of(const K& key) { return Hash{}(key); }

    Node* find_node(const K& key) const {
        if (index_ == nullptr) {
            for (Node* node = head_; node != nullptr; node = node->next) {
                if (KeyEqual{}(node->entry.first, key)) {
                    return node;
                }
            }
            return nullptr;
        }
        const size_t mask = index_capacity() - 1;
        for (size_t slot = hash_of(key) & mask;; slot = (slot + 1) & mask) {
            Node* node = index_[slot];
            if (node == nullptr || KeyEqual{}(node->entry.first, key)) {
                return node;
            }
        }
    }

    void place_in_index(Node* node) {
        const size_t mask = index_capacity() - 1;
        size_t slot = hash_of(node->entry.first) & mask;
        while (index_[slot] != nullptr) {
            slot = (slot + 1) & mask;
        }
        index_[slot] = node;
    }

    // A new, empty index of 2^bits slots holding every node; the old one is
    // freed only once the new one exists.
    void rebuild_index(std::uint32_t bits) {
        SlotAlloc slots(alloc_);
        const size_t capacity = size_t{1} << bits;
        Node** fresh = SlotTraits::allocate(slots, capacity);
        std::uninitialized_fill_n(fresh, capacity, nullptr);
        free_index();
        index_ = fresh;
        index_bits_ = bits;
        for (Node* node = head_; node != nullptr; node = node->next) {
            place_in_index(node);
        }
    }

    void free_index() noexcept {
        if (index_ != nullptr) {
            SlotAlloc slots(alloc_);
            SlotTraits::deallocate(slots, index_, index_capacity());
            index_ = nullptr;
        }
    }

    // The index grows before the node is made, so a failure leaves the map
    // as it was.
    template <typename Value> V& append(const K& key, Value&& value) {
        const size_t count = size_t{size_} + 1;
        if (count > small_size && 2 * count > index_capacity()) {
            rebuild_index(index_bits_for(count));
        }
        Node* node = NodeTraits::allocate(alloc_, 1);
        try {
            ::new (static_cast<void*>(&node->entry))
                Entry(std::piecewise_construct, std::forward_as_tuple(key),
                      std::forward_as_tuple(std::forward<Value>(value)));
        } catch (...) {
            NodeTraits::deallocate(alloc_, node, 1);
            throw;
        }
        node->next = nullptr;
        if (tail_ == nullptr) {
            head_ = node;
        } else {
            tail_->next = node;
        }
        tail_ = node;
        ++size_;
        if (index_ != nullptr) {
            place_in_index(node);
        }
        return node->entry.second;
    }

    void destroy() noexcept {
        Node* node = head_;
        while (node != nullptr) {
            Node* next = node->next;
            node->entry.~Entry();
            NodeTraits::deallocate(alloc_, node, 1);
            node = next;
        }
        free_index();
        forget();
    }

    void forget() noexcept {
        head_ = tail_ = nullptr;
        index_ = nullptr;
        size_ = 0;
        index_bits_ = 0;
    }

    [[no_unique_address]] NodeAlloc alloc_;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node** index_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t index_bits_ = 0;
};

} // namespace CollectionsVorn
