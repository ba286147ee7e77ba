// fwd.hpp: declarations of the collections, for headers that only name them.
#pragma once

#include <functional>

namespace CollectionsVorn {

class Arena;
template <typename T> class ArenaAllocator;

struct Ordered;
template <typename Policy> struct Freeze;
template <typename Policy> struct Unfreeze;

template <typename K, typename V, typename Policy, typename Hash, typename KeyEqual, typename Alloc>
class Map;

// K needs a std::hash specialization, as ArenaString has; creating a map needs maps.hpp.
template <typename K, typename V, typename Alloc>
using OrderedMap = Map<K, V, Ordered, std::hash<K>, std::equal_to<K>, Alloc>;

} // namespace CollectionsVorn
