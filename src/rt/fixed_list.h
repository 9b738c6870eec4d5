// A list with inline storage for at most N elements: bounded lists that never touch the heap
// (routing graphs, the clock's key lists and operation queue).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

namespace tessaphon {

// Vector-like, trivially copyable when T is. A push beyond capacity is refused
// (returns false) instead of growing, so lists can be copied and edited on any
// thread, the audio thread included, without allocating.
template <typename T, std::size_t N>
class FixedList {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    constexpr FixedList() = default;
    constexpr FixedList(std::initializer_list<T> items) {
        for (const T& item : items) push_back(item);
    }

    static constexpr std::size_t capacity() noexcept { return N; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr bool full() const noexcept { return size_ == N; }

    constexpr bool push_back(const T& item) noexcept {
        if (size_ == N) return false;
        items_[size_++] = item;
        return true;
    }
    constexpr void pop_back() noexcept {
        if (size_ > 0) --size_;
    }
    constexpr void clear() noexcept { size_ = 0; }

    // Removes one element, keeping the order of the rest; returns the position after it.
    constexpr iterator erase(const_iterator pos) noexcept {
        auto* at = begin() + (pos - begin());
        if (at < begin() || at >= end()) return end();
        std::move(at + 1, end(), at);
        --size_;
        return at;
    }

    // Removes every copy of `item`, keeping the order of the rest; true when one was there.
    constexpr bool remove(const T& item) noexcept {
        const auto* kept_end = std::remove(begin(), end(), item);
        const bool found = kept_end != end();
        size_ = static_cast<std::size_t>(kept_end - begin());
        return found;
    }

    constexpr bool contains(const T& item) const noexcept {
        return std::find(begin(), end(), item) != end();
    }

    constexpr T& operator[](std::size_t i) noexcept { return items_[i]; }
    constexpr const T& operator[](std::size_t i) const noexcept { return items_[i]; }
    constexpr T& front() noexcept { return items_[0]; }
    constexpr const T& front() const noexcept { return items_[0]; }
    constexpr T& back() noexcept { return items_[size_ - 1]; }
    constexpr const T& back() const noexcept { return items_[size_ - 1]; }

    constexpr iterator begin() noexcept { return items_.data(); }
    constexpr iterator end() noexcept { return items_.data() + size_; }
    constexpr const_iterator begin() const noexcept { return items_.data(); }
    constexpr const_iterator end() const noexcept { return items_.data() + size_; }

    // Only the used slots take part in comparisons.
    friend constexpr bool operator==(const FixedList& a, const FixedList& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::array<T, N> items_{};
    std::size_t size_ = 0;
};

}  // namespace tessaphon
