// policies.hpp: the policies that say how a map behaves.
#pragma once

namespace CollectionsVorn {

// A map policy says whether the map can change and whether it keeps insertion
// order.
struct Ordered {
    static constexpr bool immutable = false;
    static constexpr bool ordered = true;
};

template <typename Policy> struct Freeze {
    static constexpr bool immutable = true;
    static constexpr bool ordered = Policy::ordered;
};

template <typename Policy> struct Unfreeze {
    static constexpr bool immutable = false;
    static constexpr bool ordered = Policy::ordered;
};

} // namespace CollectionsVorn
