#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

// dynamic_cast for the casts the model makes by the hundred thousand while a project is
// read: an item to one of its interfaces, across a class with a dozen bases, which costs a
// walk of the class hierarchy each time. The answer is worked out once for each class and
// kept, as the distance from the source to the target within an object of that class.
//
// The distance is the same for every object of a class (and, where a class holds the
// source type more than once, for every object reached through the same one of them,
// which the offset to the whole object tells apart) as long as the classes have no
// virtual bases; the model has none.
template <class To, class From>
To *KeptCast(From *Object)
{
    static_assert(std::is_polymorphic_v<From>, "a cast across classes needs a polymorphic source");
    static_assert(std::is_const_v<To> || !std::is_const_v<From>, "the cast keeps the source's constness");
    if (!Object)
        return nullptr;
    using TByte = std::conditional_t<std::is_const_v<From>, const char, char>;
    using TVoid = std::conditional_t<std::is_const_v<From>, const void, void>;
    struct TSlot
    {
        const std::type_info *Type = nullptr;
        std::ptrdiff_t Top = 0;
        std::ptrdiff_t Offset = 0;
        bool Found = false;
    };
    constexpr std::size_t Slots = 16;
    thread_local std::array<TSlot, Slots> kept;
    const std::type_info *type = &typeid(*Object);
    TByte *self = reinterpret_cast<TByte *>(Object);
    // dynamic_cast to void reads the offset to the whole object from the object itself.
    const std::ptrdiff_t top = self - static_cast<TByte *>(dynamic_cast<TVoid *>(Object));
    TSlot &slot = kept[(reinterpret_cast<std::uintptr_t>(type) >> 4) % Slots];
    if (slot.Type == type && slot.Top == top)
        return slot.Found ? reinterpret_cast<To *>(self + slot.Offset) : nullptr;
    To *to = dynamic_cast<To *>(Object);
    slot = {type, top, to ? reinterpret_cast<const char *>(to) - reinterpret_cast<const char *>(self) : 0, to != nullptr};
    return to;
}
